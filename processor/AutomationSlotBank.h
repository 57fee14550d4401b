#pragma once

#include "editing/Snapshot.h"
#include "processor/AutomationSlot.h"

#include <array>

// What the slots need to know of the lanes: the active lanes by position, their
// ids, each lane value, and how a write is published.
class AutomationLaneSource
{
public:
    virtual ~AutomationLaneSource() = default;

    virtual int getNumLanes() const = 0;
    virtual int getLaneId(int position) const = 0;
    virtual AutomationSlot::ValueRef getLaneValue(int position, int kind) = 0;
    virtual AutomationSlot::Publisher getPublisher() = 0;
};

// The 400 automation slots by kind and index, and how they follow the lanes.
// The slots themselves are owned by the processor's parameter list. Message
// thread, or any thread holding the lane lock.
class AutomationSlotBank
{
public:
    using KindSlots = std::array<AutomationSlot*, AutomationSlot::slotsPerKind>;

    explicit AutomationSlotBank(AutomationLaneSource& lanes);

    // Creates the 400 slots, kind by kind, index by index; the caller adds each
    // to its parameter list in that order.
    template <typename AddParameter>
    void createSlots(AddParameter&& add)
    {
        for (int kind = 0; kind < AutomationSlot::numKinds; ++kind)
            for (int index = 0; index < AutomationSlot::slotsPerKind; ++index)
            {
                auto slot = std::make_unique<AutomationSlot>(index, kind);
                slots[(size_t) kind][(size_t) index] = slot.get();
                add(std::move(slot));
            }
    }

    AutomationSlot* getSlot(int kind, int index) const;
    const KindSlots& getSlots(int kind) const { return slots[(size_t) kind]; }

    // The name a slot bound to the lane at this position carries.
    static juce::String slotName(int lanePosition, int kind);

    // Binds slot i of the kind to lane i for every active lane below 100.
    void bindInitial(int kind);

    // Bound slots follow their lane ids (or are released); free lanes get the
    // first free slot. True when any slot was bound before or is bound now.
    bool syncKind(int kind);
    bool syncAll();

    // The host-side echo of a lane value changed in the editor: the first slot of
    // the kind bound to laneId tells the host. False when no slot matches.
    bool echo(int kind, int laneId, double value);

    // "AutomationMappings" with one "Slot" child per bound slot.
    juce::ValueTree writeMappings() const;
    void writeMappings(juce::ValueTree& mappings, int kind) const;

    // Message thread, outside the lane lock: the host learns every slot value a
    // load, an undo or a lane change moved. Returns how many slots it was told of.
    int announceChangedValues();
    // After a state restore: the host reads every value back itself.
    void markValuesKnownToHost();

    void unbindAll();
    // Every unbound slot back to its default value.
    void resetUnboundValues();
    // Rebinds the slots named in an "AutomationMappings" tree; other trees are ignored.
    void restoreMappings(const juce::ValueTree& mappings);
    // Every lane below 100 without a slot of the kind gets the first free one.
    void bindUnboundLanes(int kind);

    bool anyBound() const;

    // Every bound slot with its lane id, kind by kind, index by index.
    std::vector<transfer_function_editor::SlotBinding> readBindings() const;
    // Binds exactly the listed slots to their lanes (those still present) and
    // releases the others; a lane left without a slot of a kind then gets the
    // first free one. Slots already bound as listed only follow their lane.
    void restoreBindings(const std::vector<transfer_function_editor::SlotBinding>& bindings);

private:
    void bindSlot(AutomationSlot& slot, int position, int kind);
    void bindUnboundLanes(int kind, bool* changed);
    int findPosition(int laneId) const;
    bool laneHasSlot(int kind, const void* laneValue) const;

    AutomationLaneSource& lanes;
    std::array<KindSlots, AutomationSlot::numKinds> slots {};
};
