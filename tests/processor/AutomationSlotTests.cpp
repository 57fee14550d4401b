/*
 * Unit tests drive AutomationSlot and AutomationSlotBank against FakeLanes, a fixed array of lane
 * records. Each slot reads and writes a lane through a ValueRef made of an address and load and
 * store functions. The lanes' publisher counts every published write. The Bank helper builds a
 * bank over those lanes and keeps the slots it creates. Tests bind slots in several ways (initial
 * binding, syncing to the lane list, explicit bind calls, restoring saved mappings), then check
 * names, normalised values, clamping, echoes to host listeners and the saved mapping tree. Two
 * tests race a second thread against rebinding.
 */
#include "processor/AutomationSlotBank.h"

#include <gtest/gtest.h>

#include <array>
#include <thread>
#include <vector>

namespace
{
// A fixed array of lane records that moves lanes on removal, as the lane mixer does.
class FakeLanes : public AutomationLaneSource
{
public:
    // One lane record. The id stays with the lane when remove shifts it to a lower position.
    // values holds one plain value per slot kind, indexed by kind 0 to 3.
    struct Lane
    {
        int id = 0;
        std::array<double, 4> values {};
    };

    // Adds count lanes with ids 0 to count-1, so at first each lane's id equals its position.
    explicit FakeLanes(int count)
    {
        for (int i = 0; i < count; ++i)
            add();
    }

    void add()
    {
        // Ids come from nextId and are not reused, so a lane added after removals gets an id that
        // no current lane has.
        lanes[(size_t) numLanes] = Lane { nextId++, {} };
        ++numLanes;
    }

    // Shifts every later lane down one position. A lane keeps its id, but its position and the
    // addresses of its values change.
    void remove(int position)
    {
        for (int p = position; p + 1 < numLanes; ++p)
            lanes[(size_t) p] = lanes[(size_t) p + 1];
        --numLanes;
        // Resets the vacated last record, so nothing past numLanes keeps an old id or value.
        lanes[(size_t) numLanes] = Lane {};
    }

    Lane& at(int position) { return lanes[(size_t) position]; }

    int getNumLanes() const override { return numLanes; }
    int getLaneId(int position) const override { return lanes[(size_t) position].id; }
    // Values are loaded and stored through std::atomic_ref, so test code and a host thread can
    // touch the same lane value at once. The address is that of the lane's current position, so it
    // no longer matches the lane after remove shifts it.
    AutomationSlot::ValueRef getLaneValue(int position, int kind) override
    {
        return { &lanes[(size_t) position].values[(size_t) kind],
                 [](const void* a) noexcept { return std::atomic_ref<double>(*static_cast<double*>(const_cast<void*>(a))).load(); },
                 [](void* a, double v) noexcept { std::atomic_ref<double>(*static_cast<double*>(a)).store(v); } };
    }
    // Counts a weight change and wakes the renderer, as the lane mixer does.
    AutomationSlot::Publisher getPublisher() override
    {
        // Each publish adds one to all three counters, so tests read version as the number of
        // published writes.
        return [this]
        {
            weights.fetch_add(1);
            version.fetch_add(1);
            triggers.fetch_add(1);
        };
    }

    // Only the first numLanes records are live lanes.
    std::array<Lane, 100> lanes {};
    int numLanes = 0;
    int nextId = 0;
    std::atomic<std::uint64_t> version { 0 }, weights { 0 };
    std::atomic<int> triggers { 0 };
};

struct Bank
{
    // lanes is declared before bank, so it is built first and the bank is constructed over a live
    // lane source.
    explicit Bank(int laneCount) : lanes(laneCount), bank(lanes)
    {
        // The bank hands over each slot it creates; owned keeps them alive for the test, and
        // slot() dereferences what getSlot returns.
        bank.createSlots([this](std::unique_ptr<AutomationSlot> s) { owned.push_back(std::move(s)); });
    }

    // With 10 lanes, the test below shows slot i of every kind then bound to lane i.
    void bindInitial()
    {
        for (int k = 0; k < AutomationSlot::numKinds; ++k)
            bank.bindInitial(k);
    }

    AutomationSlot& slot(int kind, int index) { return *bank.getSlot(kind, index); }

    FakeLanes lanes;
    AutomationSlotBank bank;
    std::vector<std::unique_ptr<AutomationSlot>> owned;
};

// Records each normalised value a slot reports, which is what a host listener would be told.
struct RecordingListener : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged(int, float v) override { values.push_back(v); }
    void parameterGestureChanged(int, bool) override {}
    std::vector<float> values;
};
} // namespace

TEST(AutomationSlot, IdsNamesRangesAndDefaultsPerKind)
{
    struct Case
    {
        int index, kind;
        const char* id;
        const char* name;
        float defaultValue, start;
    };
    // Range start is 0 for kind 0 and -1 for the depth kinds. So a plain 0 normalises to 0 for
    // amplitude and to (0 - (-1)) / 2 = 0.5 for the rest, which matches defaultValue.
    const Case cases[] = {
        { 0, 0, "auto_slot_0", "Lane 00 Amount", 0.0f, 0.0f },
        { 7, 1, "auto_mod1_slot_7", "Lane 07 Mod 1 Depth", 0.5f, -1.0f },
        { 42, 2, "auto_mod2_slot_42", "Lane 42 Mod 2 Depth", 0.5f, -1.0f },
        { 99, 3, "auto_morph_slot_99", "Lane 99 Morph Depth", 0.5f, -1.0f },
    };
    for (const auto& c : cases)
    {
        AutomationSlot slot(c.index, c.kind);
        EXPECT_EQ(slot.getParameterID(), c.id);
        EXPECT_EQ(slot.getName(100), c.name);
        // getName's argument caps the length: 4 keeps "Lane".
        EXPECT_EQ(slot.getName(4), juce::String(c.name).substring(0, 4));
        EXPECT_FLOAT_EQ(slot.getDefaultValue(), c.defaultValue);
        EXPECT_FLOAT_EQ(slot.getNormalisableRange().start, c.start);
        EXPECT_FLOAT_EQ(slot.getNormalisableRange().end, 1.0f);
        EXPECT_FLOAT_EQ(slot.getValue(), c.defaultValue) << "a fresh unbound slot stores 0";
        EXPECT_TRUE(slot.isAutomatable());
    }
    // Kind 9 is outside the four kinds yet gives the Amount name, the same text that kind 0 gives.
    EXPECT_EQ(AutomationSlot::makeDefaultName(5, 9), "Lane 05 Amount");
}

TEST(AutomationSlot, ShownAndParsedTextsUseThePlainValue)
{
    AutomationSlot depth(0, AutomationSlot::modulationDepth1);
    // getText takes a normalised value and shows the plain one: 0.5 on -1..1 is plain 0.00.
    EXPECT_EQ(depth.getText(0.5f, 100), "0.00");
    // Parsing goes the other way: plain 0.5 normalises to (0.5 + 1) / 2 = 0.75.
    EXPECT_FLOAT_EQ(depth.getValueForText("0.5"), 0.75f);
    // Plain -7 clamps to -1, which normalises to 0.
    EXPECT_FLOAT_EQ(depth.getValueForText("-7"), 0.0f) << "out of range text is clamped";
    for (const char* text : { "-1.00", "-0.25", "0.00", "0.50", "1.00" })
        EXPECT_EQ(depth.getText(depth.getValueForText(text), 100), text);

    AutomationSlot amount(0, AutomationSlot::amplitude);
    // On the 0..1 amplitude range, plain and normalised values are equal.
    EXPECT_EQ(amount.getText(0.25f, 100), "0.25");
    EXPECT_FLOAT_EQ(amount.getValueForText("0.25"), 0.25f);
}

TEST(AutomationSlotBank, FreshBindingNamesAndReadsTheLanes)
{
    Bank b(10);
    b.bindInitial();
    for (int k = 0; k < AutomationSlot::numKinds; ++k)
        for (int i = 0; i < 10; ++i)
        {
            ASSERT_TRUE(b.slot(k, i).isBound());
            EXPECT_EQ(b.slot(k, i).getBoundLaneId(), i);
            EXPECT_EQ(b.slot(k, i).getName(100), AutomationSlot::makeDefaultName(i, k));
        }
    // Only 10 lanes exist, so slot 10 stays unbound but still carries its default name.
    EXPECT_FALSE(b.slot(0, 10).isBound());
    EXPECT_EQ(b.slot(0, 10).getName(100), "Lane 10 Amount");

    // The slot reads the lane live through its ValueRef: 1.7 is clamped to the top of 0..1.
    b.lanes.at(2).values[0] = 1.7;
    EXPECT_FLOAT_EQ(b.slot(0, 2).getValue(), 1.0f) << "out of range lane values are clamped";
    // Morph depth -0.5 normalises to (-0.5 + 1) / 2 = 0.25.
    b.lanes.at(3).values[3] = -0.5;
    EXPECT_FLOAT_EQ(b.slot(3, 3).getValue(), 0.25f);
    b.lanes.at(4).values[1] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FLOAT_EQ(b.slot(1, 4).getValue(), 0.5f) << "a NaN lane value reads as the default";
}

TEST(AutomationSlotBank, BoundWritesReachTheLaneAndWakeTheRenderer)
{
    Bank b(10);
    b.bindInitial();
    // Normalised 0.75 on a -1..1 kind is plain 2 * 0.75 - 1 = 0.5. It lands in lane 5's kind-2
    // value, followed by one publish.
    b.slot(2, 5).setValue(0.75f);
    EXPECT_DOUBLE_EQ(b.lanes.at(5).values[2], 0.5);
    EXPECT_EQ(b.lanes.version.load(), 1u);
    EXPECT_EQ(b.lanes.weights.load(), 1u);
    EXPECT_EQ(b.lanes.triggers.load(), 1);

    b.slot(0, 1).setValue(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(b.lanes.version.load(), 1u) << "a NaN write is dropped";
    // This write publishes, taking version to 2.
    b.slot(0, 1).setValue(3.0f);
    EXPECT_DOUBLE_EQ(b.lanes.at(1).values[0], 1.0) << "writes are clamped to the range";

    // Host writes to unbound slots publish nothing.
    b.slot(0, 50).setValue(0.5f);
    // Still 2: the clamped write above published, but the unbound write did not.
    EXPECT_EQ(b.lanes.version.load(), 2u);
}

TEST(AutomationSlotBank, UnboundSlotStoresItsValueUntilBound)
{
    Bank b(12);
    b.bindInitial();
    // Lane id 12 arrives after the initial binding, so no kind-1 slot serves it yet.
    b.lanes.add(); // lane 12, no slot yet
    auto& slot = b.slot(1, 12);
    ASSERT_FALSE(slot.isBound());
    slot.setValue(0.8f);
    EXPECT_NEAR(slot.getValue(), 0.8f, 1e-6f);
    for (int p = 0; p < b.lanes.getNumLanes(); ++p)
        EXPECT_EQ(b.lanes.at(p).values[1], 0.0) << "an unbound write changes no lane";
    EXPECT_EQ(b.lanes.version.load(), 0u);

    // Plain -1 normalises to 0, unlike the stored 0.8, so the next checks show which value the
    // bound slot reads.
    b.lanes.at(12).values[1] = -1.0;
    // syncKind returns true here, having bound the new lane to slot 12.
    EXPECT_TRUE(b.bank.syncKind(1));
    ASSERT_TRUE(slot.isBound());
    EXPECT_FLOAT_EQ(slot.getValue(), 0.0f) << "a bound slot shows the lane, not the stored value";
    slot.unbind();
    EXPECT_FLOAT_EQ(slot.getValue(), 0.5f) << "unbinding stores 0";
    EXPECT_EQ(slot.getName(100), "Lane 12 Mod 1 Depth");
}

TEST(AutomationSlotBank, EchoTellsTheHostWithoutWritingTheLane)
{
    Bank b(10);
    b.bindInitial();
    // Two morph slots bound to lane id 4: the lower index echoes.
    b.slot(3, 20).bind(b.lanes.getLaneValue(4, 3), 4, "x", {});
    RecordingListener first, second;
    b.slot(3, 4).addListener(&first);
    b.slot(3, 20).addListener(&second);

    b.lanes.at(4).values[3] = 0.5; // the controller already changed the lane
    // echo takes a kind, a lane id and a plain value. Here 0.5 normalises to 0.75, which is
    // reported only to the listener of the lower-index slot 4.
    EXPECT_TRUE(b.bank.echo(3, 4, 0.5));
    ASSERT_EQ(first.values.size(), 1u);
    EXPECT_FLOAT_EQ(first.values[0], 0.75f);
    EXPECT_TRUE(second.values.empty());
    EXPECT_EQ(b.lanes.version.load(), 0u) << "the echo does not write the lane again";
    EXPECT_DOUBLE_EQ(b.lanes.at(4).values[3], 0.5);

    EXPECT_FALSE(b.bank.echo(3, 77, 0.1)) << "no slot for that lane";
    EXPECT_FALSE(b.bank.echo(9, 4, 0.1));

    b.slot(3, 0).setValue(1.0f);
    EXPECT_DOUBLE_EQ(b.lanes.at(0).values[3], 1.0) << "writes work again after the echo";
    // first and second are destroyed before b, so they are taken off the slots here.
    b.slot(3, 4).removeListener(&first);
    b.slot(3, 20).removeListener(&second);
}

TEST(AutomationSlotBank, SlotsFollowTheirLanesWhenLanesAreRemoved)
{
    Bank empty(0);
    // With no lanes and nothing bound, syncAll reports false.
    EXPECT_FALSE(empty.bank.syncAll()) << "nothing bound before or after: no change";

    Bank b(10);
    // syncAll on its own, without bindInitial, binds slot i to lane i.
    EXPECT_TRUE(b.bank.syncAll()) << "binds slot i to lane i";
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(b.slot(0, i).getBoundLaneId(), i);

    // Removing position 3 drops lane id 3 and shifts ids 4..9 to positions 3..8.
    b.lanes.remove(3);
    EXPECT_TRUE(b.bank.syncAll());
    for (int k = 0; k < AutomationSlot::numKinds; ++k)
    {
        EXPECT_FALSE(b.slot(k, 3).isBound()) << "the removed lane's slots are released";
        for (int i : { 0, 1, 2 })
            EXPECT_EQ(b.slot(k, i).getName(100), AutomationSlot::makeDefaultName(i, k));
        // Slots keep their lane ids, but their names and addresses follow the new positions: slot
        // 4 is now named for position 3.
        for (int i = 4; i < 10; ++i)
        {
            EXPECT_EQ(b.slot(k, i).getBoundLaneId(), i);
            EXPECT_EQ(b.slot(k, i).getName(100), AutomationSlot::makeDefaultName(i - 1, k));
            EXPECT_EQ(b.slot(k, i).getBoundAddress(), b.lanes.getLaneValue(i - 1, k).address);
        }
    }
    b.slot(0, 9).setValue(0.3f);
    EXPECT_NEAR(b.lanes.at(8).values[0], 0.3, 1e-6) << "slot of lane id 9 writes its new position";

    EXPECT_TRUE(b.bank.syncAll()) << "a run with bound slots always reports";
}

TEST(AutomationSlotBank, LaneWithoutAFreeSlotStaysUnbound)
{
    Bank b(1);
    // Every amplitude slot from 0 to 99 is bound to lane id 0, leaving none free for a new lane.
    for (int i = 0; i < 100; ++i)
        b.slot(0, i).bind(b.lanes.getLaneValue(0, 0), 0, "x", {});
    b.lanes.add();
    // syncKind finds no free slot, so lane id 1 stays unbound and no existing binding is taken
    // over.
    b.bank.syncKind(0);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(b.slot(0, i).getBoundLaneId(), 0);
    // syncKind(0) leaves kind 1 alone; its slot 0 was never bound.
    EXPECT_TRUE(b.slot(1, 0).isBound() == false);
}

TEST(AutomationSlotBank, MappingsRoundTripAndRestoreRules)
{
    Bank b(12);
    b.bindInitial();
    // Unbinding everything first means only the two explicit bindings are saved.
    b.bank.unbindAll();
    b.slot(0, 30).bind(b.lanes.getLaneValue(5, 0), 5, "x", {});
    b.slot(2, 7).bind(b.lanes.getLaneValue(11, 2), 11, "x", {});
    // Only bound slots are written, each as a child with index and laneId; kind is left out for
    // kind 0.
    const auto mappings = b.bank.writeMappings();
    ASSERT_EQ(mappings.getNumChildren(), 2);
    EXPECT_FALSE(mappings.getChild(0).hasProperty("kind")) << "amplitude slots are written without kind";
    EXPECT_EQ((int) mappings.getChild(1).getProperty("kind"), 2);

    // restored gets no bindInitial, so its bindings come from the mappings.
    Bank restored(12);
    restored.bank.restoreMappings(mappings);
    EXPECT_EQ(restored.slot(0, 30).getBoundLaneId(), 5);
    EXPECT_EQ(restored.slot(0, 30).getName(100), "Lane 05 Amount");
    EXPECT_EQ(restored.slot(2, 7).getBoundLaneId(), 11);
    // Saving the restored bank gives the same XML, so restore and save round-trip.
    EXPECT_EQ(restored.bank.writeMappings().toXmlString(), mappings.toXmlString());

    struct Case
    {
        const char* xml;
        int kind, index; // -1: nothing bound
    };
    // There are 4 lanes (ids 0..3). Index 100, index -1, a missing index and lane id 55 are all
    // rejected. Kind 9, kind -2 and a missing kind fall back to kind 0, while kind 3 is kept. A
    // root other than AutomationMappings is ignored.
    const Case cases[] = {
        { R"(<AutomationMappings><Slot index="100" laneId="1"/></AutomationMappings>)", -1, -1 },
        { R"(<AutomationMappings><Slot index="-1" laneId="1"/></AutomationMappings>)", -1, -1 },
        { R"(<AutomationMappings><Slot laneId="1"/></AutomationMappings>)", -1, -1 },
        { R"(<AutomationMappings><Slot index="3" laneId="55"/></AutomationMappings>)", -1, -1 },
        { R"(<AutomationMappings><Slot index="3" laneId="1" kind="9"/></AutomationMappings>)", 0, 3 },
        { R"(<AutomationMappings><Slot index="3" laneId="1" kind="-2"/></AutomationMappings>)", 0, 3 },
        { R"(<AutomationMappings><Slot index="3" laneId="1"/></AutomationMappings>)", 0, 3 },
        { R"(<AutomationMappings><Slot index="3" laneId="1" kind="3"/></AutomationMappings>)", 3, 3 },
        { R"(<Other><Slot index="3" laneId="1"/></Other>)", -1, -1 },
    };
    for (const auto& c : cases)
    {
        Bank t(4);
        t.bank.restoreMappings(juce::ValueTree::fromXml(c.xml));
        if (c.kind < 0)
        {
            EXPECT_FALSE(t.bank.anyBound()) << c.xml;
        }
        else
        {
            ASSERT_TRUE(t.slot(c.kind, c.index).isBound()) << c.xml;
            EXPECT_EQ(t.slot(c.kind, c.index).getBoundLaneId(), 1);
        }
    }
}

TEST(AutomationSlotBank, BindUnboundLanesFillsGapsAroundRestoredSlots)
{
    Bank b(12);
    // Slot 0 of kind 0 is pinned to lane id 5 before any other binding.
    b.bank.restoreMappings(juce::ValueTree::fromXml(R"(<AutomationMappings><Slot index="0" laneId="5"/></AutomationMappings>)"));
    // The remaining lanes then take free slots. Lanes 0..4 land on slots 1..5 and lanes 6..11 on
    // slots 6..11. Slot 12 stays empty because only 11 lanes were left.
    for (int k = 0; k < AutomationSlot::numKinds; ++k)
        b.bank.bindUnboundLanes(k);

    EXPECT_EQ(b.slot(0, 0).getBoundLaneId(), 5) << "named slots keep their index";
    EXPECT_EQ(b.slot(0, 1).getBoundLaneId(), 0);
    EXPECT_EQ(b.slot(0, 5).getBoundLaneId(), 4);
    EXPECT_EQ(b.slot(0, 6).getBoundLaneId(), 6);
    EXPECT_FALSE(b.slot(0, 12).isBound());
    // Other kinds had nothing restored, so slot i takes lane i.
    for (int k = 1; k < AutomationSlot::numKinds; ++k)
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(b.slot(k, i).getBoundLaneId(), i);
}

TEST(AutomationSlotBank, HostWritesDuringRebindingNeverReachAStaleLane)
{
    Bank b(3);
    b.bindInitial();
    std::atomic<bool> stop { false };
    std::atomic<int> hostWrites { 0 };
    // The host thread writes and reads slot 0 nonstop, stepping v by 0.1 and going back to 0 once
    // it passes 0.9.
    std::thread host([&]
    {
        float v = 0.0f;
        while (!stop.load())
        {
            b.slot(0, 0).setValue(v);
            (void) b.slot(0, 0).getValue();
            v = v > 0.9f ? 0.0f : v + 0.1f;
            hostWrites.fetch_add(1, std::memory_order_relaxed);
        }
    });

    // The slot moves between lane 0 and lane 2. Once a move has returned, no host
    // write may land in the lane it left: a marker put there stays until the slot
    // comes back. (A write that took the old lane before the move and stored after
    // it would overwrite the marker.)
    auto value = [&](int lane) { return std::atomic_ref<double>(b.lanes.at(lane).values[0]); };
    constexpr double marker = -1.0; // the host only writes 0..1
    int from = 0, staleWrites = 0;
    // Moves go on until the host has written often enough for the two to overlap many times.
    for (int round = 0; round < 2000000 && (round < 20000 || hostWrites.load() < 200000); ++round)
    {
        // to alternates between positions 2 and 0; position 1 is never bound.
        const int to = 2 - from;
        // to is the lane the slot left in the previous round, marked then. If the marker is gone,
        // a host write landed there after that move returned.
        if (round > 0 && value(to).load() != marker)
            ++staleWrites;
        b.slot(0, 0).moveBinding(b.lanes.getLaneValue(to, 0), "x");
        // The marker goes in only after moveBinding returns, so only a write that reaches the old
        // lane after the move is counted.
        value(from).store(marker);
        from = to;
    }
    stop.store(true);
    host.join();
    EXPECT_EQ(staleWrites, 0);
    EXPECT_EQ(value(1).load(), 0.0) << "a lane the slot was never bound to";
}

TEST(AutomationSlotBank, MappingsSavedOnAnotherThreadDuringRebindingStayWhole)
{
    Bank b(3);
    b.bindInitial();
    std::atomic<bool> stop { false };
    std::atomic<int> torn { 0 }, seen { 0 };
    // The saver thread saves the mappings repeatedly and looks only at slot 50's child.
    std::thread saver([&]
    {
        while (!stop.load())
            for (const auto& child : b.bank.writeMappings())
            {
                // Slot 50 is bound with id 1 or 3, or not at all: an id of 0 is a read
                // that met an unbinding half done (the lane still set, its id cleared).
                const int index = child["index"], laneId = child["laneId"];
                if (index != 50)
                    continue;
                ++seen;
                if (laneId != 1 && laneId != 3)
                    ++torn;
            }
    });
    // The loop runs at least 20000 rounds, then until the saver has seen slot 50 20000 times,
    // capped at 4000000 rounds.
    for (int round = 0; round < 4000000 && (round < 20000 || seen.load() < 20000); ++round)
    {
        // Even rounds bind lane position 2 and odd rounds position 0. The lane id passed is p + 1
        // (3 or 1), so a whole save never shows id 0.
        const int p = (round % 2) == 0 ? 2 : 0;
        b.slot(0, 50).bind(b.lanes.getLaneValue(p, 0), p + 1, "x", {});
        // Every third round unbinds right after binding, so saves meet binds, unbinds and the
        // states between them.
        if (round % 3 == 0)
            b.slot(0, 50).unbind();
    }
    stop = true;
    saver.join();
    EXPECT_EQ(torn.load(), 0);
}
