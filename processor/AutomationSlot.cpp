/*
 * Implements a host parameter that mirrors one lane value, or keeps its own value while unbound.
 * Host reads and writes bracket their use of the binding with beginAccess/endAccess, and bind,
 * moveBinding and unbind swap the binding only inside changeBinding, which waits until no access
 * is running. getValue caches its result in lastNormalised for reads that arrive during a rebind.
 * hostValue records what the host was last told, so announceToHost skips unchanged values, and
 * suppressWrite stops echoToHost's own notification from writing back through setValue.
 */
#include "processor/AutomationSlot.h"

#include <cmath>
#include <thread>

namespace
{
// Any kind other than the three depth kinds, amplitude included, falls to "auto_slot_", so
// amplitude ids carry no kind tag.
const char* prefixForKind(int kind)
{
    switch (kind)
    {
        case AutomationSlot::modulationDepth1: return "auto_mod1_slot_";
        case AutomationSlot::modulationDepth2: return "auto_mod2_slot_";
        case AutomationSlot::morphDepth: return "auto_morph_slot_";
        default: return "auto_slot_";
    }
}

const char* suffixForKind(int kind)
{
    switch (kind)
    {
        case AutomationSlot::modulationDepth1: return " Mod 1 Depth";
        case AutomationSlot::modulationDepth2: return " Mod 2 Depth";
        case AutomationSlot::morphDepth: return " Morph Depth";
        default: return " Amount";
    }
}

// Non-finite input becomes 0 instead of spreading NaN; finite values are clipped to [0, 1].
float clampNormalised(float v) noexcept
{
    return std::isfinite(v) ? juce::jlimit(0.0f, 1.0f, v) : 0.0f;
}
} // namespace

// Both cached values start at the position of plain 0: 0 for amplitude and 0.5 for the bipolar
// kinds, the same as getDefaultValue.
AutomationSlot::AutomationSlot(int index, int slotKind)
    : juce::RangedAudioParameter(juce::ParameterID { makeParameterId(index, slotKind), 1 }, makeDefaultName(index, slotKind)),
      slotIndex(index),
      kind(slotKind),
      range(makeRange(slotKind)),
      lastNormalised(range.convertTo0to1(0.0f)),
      hostValue(range.convertTo0to1(0.0f))
{
}

AutomationSlot::~AutomationSlot() = default;

juce::String AutomationSlot::makeDefaultName(int index, int slotKind)
{
    return "Lane " + juce::String(index).paddedLeft('0', 2) + suffixForKind(slotKind);
}

// Example: index 5 with modulationDepth2 gives "auto_mod2_slot_5", unpadded, unlike the display
// name.
juce::String AutomationSlot::makeParameterId(int index, int slotKind)
{
    return juce::String(prefixForKind(slotKind)) + juce::String(index);
}

juce::NormalisableRange<float> AutomationSlot::makeRange(int slotKind)
{
    return slotKind == amplitude ? juce::NormalisableRange<float>(0.0f, 1.0f)
                                 : juce::NormalisableRange<float>(-1.0f, 1.0f);
}

// The counter goes up before the flag is checked. changeBinding sets the flag before it reads the
// counter, so with the default sequentially consistent ordering, either this access sees the flag
// and backs out, or the binding change sees the count and waits.
bool AutomationSlot::beginAccess() const noexcept
{
    activeAccesses.fetch_add(1);
    if (rebinding.load())
    {
        activeAccesses.fetch_sub(1);
        return false;
    }
    return true;
}

void AutomationSlot::endAccess() const noexcept
{
    activeAccesses.fetch_sub(1);
}

// While rebinding is true, new accesses are turned away. The loop then waits for those already
// inside, so fn runs with nothing reading boundValue, publish or laneId.
template <typename Fn>
void AutomationSlot::changeBinding(Fn&& fn)
{
    rebinding.store(true);
    while (activeAccesses.load() != 0)
        std::this_thread::yield();
    fn();
    rebinding.store(false);
}

// The name is set under its own lock, before and outside the handshake, so getName can briefly
// show the new name with the old binding.
void AutomationSlot::bind(ValueRef value, int id, const juce::String& name, Publisher publisher)
{
    if (!value.isValid())
    {
        unbind();
        return;
    }
    {
        const juce::SpinLock::ScopedLockType lock(nameLock);
        boundName = name;
    }
    changeBinding([&]
    {
        laneId = id;
        publish = std::move(publisher);
        boundValue = value;
    });
}

void AutomationSlot::moveBinding(ValueRef value, const juce::String& name)
{
    if (!value.isValid())
    {
        unbind();
        return;
    }
    {
        const juce::SpinLock::ScopedLockType lock(nameLock);
        boundName = name;
    }
    changeBinding([&] { boundValue = value; });
}

// storedValue is zeroed inside the handshake, so an unbound slot then reads as plain 0.
void AutomationSlot::unbind()
{
    {
        const juce::SpinLock::ScopedLockType lock(nameLock);
        boundName = {};
    }
    changeBinding([&]
    {
        boundValue = {};
        publish = {};
        laneId = 0;
        storedValue.store(0.0f);
    });
}

// Unlike getValue, this does not fall back to a cached answer; it retries until no binding change
// is in progress.
std::optional<int> AutomationSlot::readBoundLaneId() const
{
    while (!beginAccess())
        std::this_thread::yield();
    const auto id = boundValue.address != nullptr ? std::optional<int>(laneId) : std::nullopt;
    endAccess();
    return id;
}

juce::String AutomationSlot::getBoundName() const
{
    const juce::SpinLock::ScopedLockType lock(nameLock);
    return boundName;
}

// hostValue is set first, so a later announceToHost sees no difference. suppressWrite makes the
// setValue call inside setValueNotifyingHost return at once, leaving the lane value untouched.
void AutomationSlot::echoToHost(double plainValue)
{
    const float normalised = normalisedFromPlain((float) plainValue);
    hostValue.store(normalised);
    suppressWrite.store(true);
    setValueNotifyingHost(normalised);
    suppressWrite.store(false);
}

bool AutomationSlot::announceToHost()
{
    const float now = getValue();
    if (now == hostValue.load())
        return false;
    hostValue.store(now);
    sendValueChangedMessageToListeners(now);
    return true;
}

void AutomationSlot::markValueKnownToHost()
{
    hostValue.store(getValue());
}

// Clamps before converting. Example: a depth plain value of -0.5 gives 0.25, and an amplitude
// plain value of 1.4 becomes 1.0.
float AutomationSlot::normalisedFromPlain(float plain) const noexcept
{
    return std::isfinite(plain) ? clampNormalised(range.convertTo0to1(juce::jlimit(range.start, range.end, plain)))
                                : range.convertTo0to1(0.0f);
}

// During a rebind, this answers with the value from the last successful read or write. Only the
// load happens inside the handshake.
float AutomationSlot::getValue() const
{
    if (!beginAccess())
        return lastNormalised.load(std::memory_order_relaxed);

    const float plain = boundValue.address != nullptr ? (float) boundValue.load(boundValue.address)
                                                      : storedValue.load(std::memory_order_relaxed);
    endAccess();

    const float normalised = normalisedFromPlain(plain);
    lastNormalised.store(normalised, std::memory_order_relaxed);
    return normalised;
}

// hostValue is updated even when the write is later dropped because a rebind is in progress.
// Example: depth normalised 0.75 gives plain 0.5.
void AutomationSlot::setValue(float newValue)
{
    if (suppressWrite.load())
        return;
    if (!std::isfinite(newValue))
        return;

    const float normalised = clampNormalised(newValue);
    hostValue.store(normalised);
    const float plain = range.convertFrom0to1(normalised);
    if (!beginAccess())
        return;

    if (boundValue.address == nullptr)
    {
        storedValue.store(plain, std::memory_order_relaxed);
    }
    else if (normalisedFromPlain((float) boundValue.load(boundValue.address)) != normalised)
    {
        // A host sending back the value it was told leaves the lane's own (finer)
        // value as it is.
        boundValue.store(boundValue.address, (double) plain);
        if (publish)
            publish();
    }
    endAccess();
    lastNormalised.store(normalised, std::memory_order_relaxed);
}

float AutomationSlot::getDefaultValue() const
{
    return range.convertTo0to1(0.0f);
}

// An empty bound name, whether the slot is unbound or was bound with no name, falls back to the
// default name.
juce::String AutomationSlot::getName(int maximumStringLength) const
{
    auto name = getBoundName();
    if (name.isEmpty())
        name = makeDefaultName(slotIndex, kind);
    return name.substring(0, maximumStringLength);
}

// Shown and parsed texts are both plain values in the slot's range.
juce::String AutomationSlot::getText(float normalisedValue, int maximumStringLength) const
{
    // Example: a depth at normalised 0.25 shows as "-0.50".
    return juce::String(range.convertFrom0to1(clampNormalised(normalisedValue)), 2).substring(0, maximumStringLength);
}

// Text that does not parse reads as plain 0, which is normalised 0 for amplitude and 0.5 for a
// depth. A depth of "2" is clipped to 1.
float AutomationSlot::getValueForText(const juce::String& text) const
{
    const float plain = text.trim().getFloatValue();
    return clampNormalised(range.convertTo0to1(juce::jlimit(range.start, range.end, plain)));
}
