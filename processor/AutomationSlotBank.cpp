/*
 * Keeps a numKinds-by-slotsPerKind grid of slots bound to lanes from an AutomationLaneSource, and
 * keeps each binding attached to its lane's id as lanes move, vanish or appear. A lane's value and
 * the slot name come from its position, while bindings are persisted by lane id. Syncing first
 * moves or releases the slots already bound, then gives each lane still without a slot the first
 * free one. Only the first slotsPerKind lane positions are ever considered, and null entries in
 * slots are skipped everywhere.
 */
#include "processor/AutomationSlotBank.h"

#include <limits>

namespace
{
const juce::Identifier mappingsType { "AutomationMappings" };
const juce::Identifier slotType { "Slot" };
const juce::Identifier indexId { "index" };
const juce::Identifier laneIdId { "laneId" };
const juce::Identifier kindId { "kind" };
} // namespace

AutomationSlotBank::AutomationSlotBank(AutomationLaneSource& laneSource) : lanes(laneSource) {}

AutomationSlot* AutomationSlotBank::getSlot(int kind, int index) const
{
    // The unsigned casts reject negative and too-large values in one comparison; for example, -1
    // becomes a huge unsigned value.
    if ((unsigned) kind >= (unsigned) AutomationSlot::numKinds || (unsigned) index >= (unsigned) AutomationSlot::slotsPerKind)
        return nullptr;
    return slots[(size_t) kind][(size_t) index];
}

// The name uses the lane's position, not the slot index, so moveBinding renames a slot when its
// lane moves.
juce::String AutomationSlotBank::slotName(int lanePosition, int kind)
{
    return AutomationSlot::makeDefaultName(lanePosition, kind);
}

void AutomationSlotBank::bindSlot(AutomationSlot& slot, int position, int kind)
{
    slot.bind(lanes.getLaneValue(position, kind), lanes.getLaneId(position), slotName(position, kind), lanes.getPublisher());
}

// Linear search. Lanes past slotsPerKind count as absent (-1), and for duplicate ids the first
// position wins.
int AutomationSlotBank::findPosition(int laneId) const
{
    const int count = juce::jmin(lanes.getNumLanes(), AutomationSlot::slotsPerKind);
    for (int p = 0; p < count; ++p)
        if (lanes.getLaneId(p) == laneId)
            return p;
    return -1;
}

// Matches by the lane value's address, which identifies the lane at its current position.
bool AutomationSlotBank::laneHasSlot(int kind, const void* laneValue) const
{
    for (auto* slot : slots[(size_t) kind])
        if (slot != nullptr && slot->isBound() && slot->getBoundAddress() == laneValue)
            return true;
    return false;
}

// Slot p goes to lane p, replacing whatever those slots held before.
void AutomationSlotBank::bindInitial(int kind)
{
    const int count = juce::jmin(lanes.getNumLanes(), AutomationSlot::slotsPerKind);
    for (int p = 0; p < count; ++p)
        if (auto* slot = getSlot(kind, p))
            bindSlot(*slot, p, kind);
}

// Moves come before bindUnboundLanes, so lanes that kept a slot are already found by laneHasSlot
// before free slots are handed out. changed becomes true for every bound slot, even one whose lane
// did not move.
bool AutomationSlotBank::syncKind(int kind)
{
    bool changed = false;

    for (auto* slot : slots[(size_t) kind])
    {
        if (slot == nullptr || !slot->isBound())
            continue;
        const int p = findPosition(slot->getBoundLaneId());
        if (p < 0)
            slot->unbind();
        else
            slot->moveBinding(lanes.getLaneValue(p, kind), slotName(p, kind));
        changed = true;
    }

    bindUnboundLanes(kind, &changed);
    return changed;
}

bool AutomationSlotBank::syncAll()
{
    bool changed = false;
    for (int kind = 0; kind < AutomationSlot::numKinds; ++kind)
        changed = syncKind(kind) || changed;
    return changed;
}

void AutomationSlotBank::bindUnboundLanes(int kind)
{
    bindUnboundLanes(kind, nullptr);
}

// Each lane without a slot takes the first unbound slot in array order. Example: lanes 0 to 2,
// with only slot 0 bound to lane 1, gives lane 0 the next free slot and lane 2 the one after. When
// no slot is free, the lane stays unbound.
void AutomationSlotBank::bindUnboundLanes(int kind, bool* changed)
{
    const int count = juce::jmin(lanes.getNumLanes(), AutomationSlot::slotsPerKind);
    for (int p = 0; p < count; ++p)
    {
        if (laneHasSlot(kind, lanes.getLaneValue(p, kind).address))
            continue;
        for (auto* slot : slots[(size_t) kind])
        {
            if (slot != nullptr && !slot->isBound())
            {
                bindSlot(*slot, p, kind);
                if (changed != nullptr)
                    *changed = true;
                break;
            }
        }
    }
}

// Stops at the first slot bound to laneId. Returns false for an out-of-range kind or when no slot
// of that kind is bound to the lane.
bool AutomationSlotBank::echo(int kind, int laneId, double value)
{
    if ((unsigned) kind >= (unsigned) AutomationSlot::numKinds)
        return false;
    for (auto* slot : slots[(size_t) kind])
    {
        // A host restoring on its own thread may rebind meanwhile: read the binding
        // through the slot's access handshake.
        if (slot != nullptr && slot->readBoundLaneId() == std::optional<int>(laneId))
        {
            slot->echoToHost(value);
            return true;
        }
    }
    return false;
}

juce::ValueTree AutomationSlotBank::writeMappings() const
{
    juce::ValueTree mappings(mappingsType);
    for (int kind = 0; kind < AutomationSlot::numKinds; ++kind)
        writeMappings(mappings, kind);
    return mappings;
}

// readBoundLaneId takes the lane id through the slot's handshake, so a slot released meanwhile is
// simply left out.
void AutomationSlotBank::writeMappings(juce::ValueTree& mappings, int kind) const
{
    // May run on the host's saving thread while the message thread rebinds.
    for (auto* slot : slots[(size_t) kind])
    {
        const auto laneId = slot != nullptr ? slot->readBoundLaneId() : std::nullopt;
        if (!laneId)
            continue;
        juce::ValueTree child(slotType);
        child.setProperty(indexId, slot->getSlotIndex(), nullptr);
        child.setProperty(laneIdId, *laneId, nullptr);
        // Kind 0 is omitted because restoreMappings reads a missing kind as 0.
        if (slot->getKind() != 0)
            child.setProperty(kindId, slot->getKind(), nullptr);
        mappings.appendChild(child, nullptr);
    }
}

int AutomationSlotBank::announceChangedValues()
{
    int told = 0;
    for (auto& kindSlots : slots)
        for (auto* slot : kindSlots)
            if (slot != nullptr && slot->announceToHost())
                ++told;
    return told;
}

void AutomationSlotBank::markValuesKnownToHost()
{
    for (auto& kindSlots : slots)
        for (auto* slot : kindSlots)
            if (slot != nullptr)
                slot->markValueKnownToHost();
}

void AutomationSlotBank::unbindAll()
{
    for (auto& kindSlots : slots)
        for (auto* slot : kindSlots)
            if (slot != nullptr && slot->isBound())
                slot->unbind();
}

// The default passes through setValue, so for an unbound slot it becomes storedValue, and
// hostValue is updated too.
void AutomationSlotBank::resetUnboundValues()
{
    for (auto& kindSlots : slots)
        for (auto* slot : kindSlots)
            if (slot != nullptr && !slot->isBound())
                slot->setValue(slot->getDefaultValue());
}

// Bindings not named in the tree are left as they are, and a later entry for the same slot
// overrides an earlier one. A missing laneId reads as 0 and is looked up like any other id.
void AutomationSlotBank::restoreMappings(const juce::ValueTree& mappings)
{
    if (!mappings.isValid() || !mappings.hasType(mappingsType))
        return;

    for (const auto& child : mappings)
    {
        const int index = (int) child.getProperty(indexId, -1);
        const int laneId = (int) child.getProperty(laneIdId, 0);
        int kind = (int) child.getProperty(kindId, 0);
        // An out-of-range kind is treated as amplitude rather than dropped.
        if ((unsigned) kind >= (unsigned) AutomationSlot::numKinds)
            kind = 0;
        if ((unsigned) index >= (unsigned) AutomationSlot::slotsPerKind)
            continue;
        const int p = findPosition(laneId);
        if (p < 0)
            continue;
        if (auto* slot = getSlot(kind, index))
            bindSlot(*slot, p, kind);
    }
}

bool AutomationSlotBank::anyBound() const
{
    for (auto& kindSlots : slots)
        for (auto* slot : kindSlots)
            if (slot != nullptr && slot->isBound())
                return true;
    return false;
}

// Fields are read directly, not through the handshake, so this follows the same lane-lock rule as
// isBound.
std::vector<transfer_function_editor::SlotBinding> AutomationSlotBank::readBindings() const
{
    std::vector<transfer_function_editor::SlotBinding> bindings;
    for (int kind = 0; kind < AutomationSlot::numKinds; ++kind)
        for (auto* slot : slots[(size_t) kind])
            if (slot != nullptr && slot->isBound())
                bindings.push_back({ kind, slot->getSlotIndex(), slot->getBoundLaneId() });
    return bindings;
}

// Builds a wanted lane id per slot, with INT_MIN meaning none; later duplicates win. A slot whose
// lane is missing is unbound. A slot already on the wanted lane only moves, keeping its publisher;
// any other slot is fully rebound. Two slots may end up on the same lane.
void AutomationSlotBank::restoreBindings(const std::vector<transfer_function_editor::SlotBinding>& bindings)
{
    constexpr int none = std::numeric_limits<int>::min();
    std::array<std::array<int, AutomationSlot::slotsPerKind>, AutomationSlot::numKinds> wanted {};
    for (auto& kindLanes : wanted)
        kindLanes.fill(none);
    for (const auto& b : bindings)
        if ((unsigned) b.kind < (unsigned) AutomationSlot::numKinds && (unsigned) b.index < (unsigned) AutomationSlot::slotsPerKind)
            wanted[(size_t) b.kind][(size_t) b.index] = b.laneId;

    for (int kind = 0; kind < AutomationSlot::numKinds; ++kind)
    {
        for (auto* slot : slots[(size_t) kind])
        {
            if (slot == nullptr)
                continue;
            const int laneId = wanted[(size_t) kind][(size_t) slot->getSlotIndex()];
            const int p = laneId != none ? findPosition(laneId) : -1;
            if (p < 0)
            {
                if (slot->isBound())
                    slot->unbind();
            }
            else if (slot->isBound() && slot->getBoundLaneId() == laneId)
                slot->moveBinding(lanes.getLaneValue(p, kind), slotName(p, kind));
            else
                bindSlot(*slot, p, kind);
        }
        // Lanes that no listed binding covered still get free slots, so the result can hold more
        // bindings than were passed in.
        bindUnboundLanes(kind);
    }
}
