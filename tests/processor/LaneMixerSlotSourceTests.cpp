/*
 * Sets automation slots from an AutomationSlotBank built over a LaneMixer through
 * LaneMixerSlotSource, and checks that each write lands in the right lane field and bumps the
 * mixer's version and weight-change count once. It also checks that a slot reads back the value it
 * was given, and that after a lane is removed and the bank is resynced, slots follow lane ids
 * rather than positions.
 */
#include "processor/LaneMixerSlotSource.h"

#include <gtest/gtest.h>

#include <vector>

TEST(LaneMixerSlotSource, SlotsWriteLaneValuesAndFollowRemovedLanes)
{
    dsp_core::LaneMixer mixer;
    mixer.resetToDefaults();
    LaneMixerSlotSource source(mixer);
    AutomationSlotBank bank(source);
    std::vector<std::unique_ptr<AutomationSlot>> owned;
    bank.createSlots([&](std::unique_ptr<AutomationSlot> s) { owned.push_back(std::move(s)); });
    ASSERT_TRUE(bank.syncAll());

    // Each case pairs a slot kind with the lane field it writes and the field value expected.
    // Kinds 1 to 3 map 0..1 onto -1..1 (0.75 gives 2*0.75-1 = 0.5), while kind 0 passes 0.25
    // through unchanged.
    struct Case
    {
        int kind;
        float normalised;
        double expected;
        const dsp_core::AtomicDouble& (*field)(const dsp_core::LaneMixer::Lane&);
    };
    const Case cases[] = {
        { 0, 0.25f, 0.25, [](const auto& l) -> const dsp_core::AtomicDouble& { return l.amplitude; } },
        { 1, 0.0f, -1.0, [](const auto& l) -> const dsp_core::AtomicDouble& { return l.modulationDepth[0]; } },
        { 2, 1.0f, 1.0, [](const auto& l) -> const dsp_core::AtomicDouble& { return l.modulationDepth[1]; } },
        { 3, 0.75f, 0.5, [](const auto& l) -> const dsp_core::AtomicDouble& { return l.blendDepth; } },
    };
    for (const auto& c : cases)
    {
        const auto version = mixer.getVersion(), weights = mixer.getWeightChangeCount();
        bank.getSlot(c.kind, 6)->setValue(c.normalised);
        EXPECT_DOUBLE_EQ(c.field(mixer.getLane(6)).load(), c.expected) << c.kind;
        EXPECT_EQ(mixer.getVersion(), version + 1) << c.kind;
        EXPECT_EQ(mixer.getWeightChangeCount(), weights + 1) << c.kind;
        EXPECT_NEAR(bank.getSlot(c.kind, 6)->getValue(), c.normalised, 1e-6f);
    }

    // The slot's second index follows the lane id, not the position. The slot for id 3 comes
    // unbound, and the slot for id 6 takes its name from its new position.
    ASSERT_TRUE(mixer.removeLane(3));
    bank.syncAll();
    EXPECT_FALSE(bank.getSlot(0, 3)->isBound());
    EXPECT_EQ(bank.getSlot(0, 6)->getName(100), "Lane 05 Amount");
    bank.getSlot(0, 6)->setValue(0.5f);
    EXPECT_DOUBLE_EQ(mixer.getLane(5).amplitude.load(), 0.5) << "lane id 6 now sits at position 5";
}
