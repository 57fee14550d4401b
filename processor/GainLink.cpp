#include "processor/GainLink.h"

#include "engine/MessageThread.h"

#include <cmath>
#include <cstring>
#include <tuple>
#include <utility>

namespace
{
std::uint64_t pack(float output, float input) noexcept
{
    std::uint32_t a, b;
    std::memcpy(&a, &output, sizeof a);
    std::memcpy(&b, &input, sizeof b);
    return (std::uint64_t) a << 32 | b;
}

std::pair<float, float> unpack(std::uint64_t word) noexcept
{
    const auto a = (std::uint32_t) (word >> 32), b = (std::uint32_t) word;
    float output, input;
    std::memcpy(&output, &a, sizeof a);
    std::memcpy(&input, &b, sizeof b);
    return { output, input };
}
} // namespace

GainLink::GainLink(juce::RangedAudioParameter& in, juce::RangedAudioParameter& out) : input(in), output(out)
{
    notedInput.store(input.convertFrom0to1(input.getValue()));
}

void GainLink::inputNoted(float plain) noexcept
{
    // Stored after the linked request for this input is published: whoever reads
    // this input reads that request too.
    notedInput.store(plain, std::memory_order_release);
}

void GainLink::captureSum()
{
    linkSum.store(input.getValue() + output.getValue());
}

bool GainLink::isOwnChange() const noexcept
{
    const auto self = juce::Thread::getCurrentThreadId();
    return self == ownChangesThread.load() || self == announcingThread.load();
}

void GainLink::inputChanged()
{
    if (isOwnChange())
        return;
    const float in = input.getValue();
    const float target = juce::jlimit(0.0f, 1.0f, linkSum.load() - in);
    adjusting.store(true);
    targetNormalised.store(target);
    requestWord.store(pack(output.convertFrom0to1(target), in), std::memory_order_release);
    // Published after the target, so whoever sees the request reads it.
    requested.fetch_add(1, std::memory_order_acq_rel);
    if (dsp_core::isMessageThread())
        announce();
}

void GainLink::outputChanged(bool linkOn)
{
    if (isOwnChange())
        return;
    // The user's output wins over a linked one the host has not been told yet.
    dropPending();
    if (! linkOn || adjusting.exchange(false))
        return;
    captureSum();
}

float GainLink::outputPlainValue(float parameterPlain) const noexcept
{
    return pendingOutputPlain().value_or(parameterPlain);
}

GainLink::Pending GainLink::readPending() const noexcept
{
    Pending p;
    p.input = notedInput.load(std::memory_order_acquire);
    p.requested = requested.load(std::memory_order_acquire);
    for (;;)
    {
        p.announced = announced.load(std::memory_order_acquire);
        std::tie(p.plain, p.requestInput) = unpack(requestWord.load(std::memory_order_acquire));
        // A request published meanwhile may have replaced the target: read again.
        const auto again = requested.load(std::memory_order_acquire);
        if (again == p.requested)
            return p;
        p.requested = again;
    }
}

std::optional<float> GainLink::pendingOutputPlain() const noexcept
{
    const auto p = readPending();
    if (p.requested == p.announced || ! std::isfinite(p.plain))
        return std::nullopt;
    return p.plain;
}

juce::ValueTree GainLink::copyStateAsPlayed(juce::AudioProcessorValueTreeState& parameters, bool linkOn)
{
    // On the message thread the host hears of a pending output first.
    if (dsp_core::isMessageThread())
        announce();

    // The copy is taken between two reads of the requests; when they differ, an
    // announce or a new linked change ran during the copy and it is taken again.
    // A host automating the input without pause gets the last copy, with the
    // output that was pending at its end.
    constexpr int attempts = 8;
    juce::ValueTree copy;
    Pending after;
    bool settled = false;
    for (int attempt = 0; attempt < attempts && ! settled; ++attempt)
    {
        const auto before = readPending();
        copy = parameters.copyState();
        after = readPending();
        settled = after == before;
    }
    static const juce::Identifier idKey { "id" }, valueKey { "value" };
    auto outputNode = copy.getChildWithProperty(idKey, output.getParameterID());
    if (! outputNode.isValid())
        return copy;
    // The output that plays belongs to an input: the pending one to the input it
    // was asked for, the parameter's to the input the link last heard of. A copy
    // whose input is another (an input change caught on its way), or taken while
    // the requests kept changing, pairs with no output read here: the copy's input
    // takes the output the link gives it.
    const bool pending = after.requested != after.announced && std::isfinite(after.plain);
    const auto inputNode = copy.getChildWithProperty(idKey, input.getParameterID());
    const float copiedInput = inputNode.isValid() ? input.convertTo0to1((float) (double) inputNode.getProperty(valueKey)) : -1.0f;
    const float outputsInput = pending ? after.requestInput : input.convertTo0to1(after.input);
    constexpr float sameInput = 1.0e-6f;
    if (linkOn && std::isfinite(copiedInput) && copiedInput >= 0.0f && (! settled || std::abs(copiedInput - outputsInput) > sameInput))
    {
        const float linked = juce::jlimit(0.0f, 1.0f, linkSum.load() - copiedInput);
        outputNode.setProperty(valueKey, output.convertFrom0to1(linked), nullptr);
    }
    else if (pending)
        outputNode.setProperty(valueKey, after.plain, nullptr);
    return copy;
}

bool GainLink::isAnnouncePending() const noexcept
{
    return requested.load(std::memory_order_acquire) != announced.load(std::memory_order_acquire);
}

void GainLink::markAnnounced(std::uint32_t upTo) noexcept
{
    // Only moves forward: an announce that ends after a newer request was dropped
    // must not bring the dropped one back.
    auto current = announced.load();
    while (static_cast<std::int32_t>(upTo - current) > 0 && ! announced.compare_exchange_weak(current, upTo))
    {
    }
}

void GainLink::dropPending() noexcept
{
    markAnnounced(requested.load(std::memory_order_acquire));
}

void GainLink::announce()
{
    const auto upTo = requested.load(std::memory_order_acquire);
    if (upTo == announced.load(std::memory_order_acquire))
        return;
    const float target = targetNormalised.load();
    const auto previous = announcingThread.exchange(juce::Thread::getCurrentThreadId());
    output.beginChangeGesture();
    output.setValueNotifyingHost(target);
    output.endChangeGesture();
    announcingThread.store(previous);
    markAnnounced(upTo);
}

GainLink::ScopedOwnChanges::ScopedOwnChanges(GainLink& l)
    : link(l), previous(l.ownChangesThread.exchange(juce::Thread::getCurrentThreadId()))
{
}

GainLink::ScopedOwnChanges::~ScopedOwnChanges()
{
    link.ownChangesThread.store(previous);
}
