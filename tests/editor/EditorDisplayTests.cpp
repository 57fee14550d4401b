// The top row's oversampling and undo controls, the input meter and the curve view's feed.
#include "EditorTestSupport.h"
#include "pipeline/AudioInputFifo.h"
#include "processor/PluginPreferences.h"

#include <gtest/gtest.h>

using namespace editor_test;

namespace
{
bool lockTicked(ui_core::InlineComboBox& combo)
{
    for (const auto& item : combo.getItems())
        if (item.id == ui_core::InlineComboBox::toggleItemId)
            return item.isTicked && item.isTicked();
    ADD_FAILURE() << "no lock item";
    return false;
}
} // namespace

TEST(EditorTopRow, OversamplingChoicesAndTheDefaultLock)
{
    EditorRig rig;
    auto& editor = rig.open();
    auto& combo = *editor.getOversamplingCombo();
    EXPECT_EQ(combo.getTooltip(), "Oversampling: Increase internal sampling rate to mitigate aliasing artifacts.");
    EXPECT_GE(combo.getWidth(), (int) std::ceil(combo.getStyle().textFont.getStringWidthFloat("16x")) + 2 * 6 + 6);

    // With the lock on, choosing 4x releases the lock and switches as one step.
    PluginPreferences::setOversamplingLock(true, 1);
    rig.history().clearUndoHistory();
    combo.onChange(3);
    EXPECT_FALSE(PluginPreferences::isOversamplingLocked());
    EXPECT_FALSE(lockTicked(combo));
    EXPECT_EQ(rig.processor->getOversamplingIndex(), 2);
    EXPECT_EQ(rig.history().getUndoDescription(), "Change Oversampling");

    // "Lock as default" at 8x stores the lock with index 3, and again releases it keeping 3.
    combo.onChange(4);
    combo.onChange(ui_core::InlineComboBox::toggleItemId);
    EXPECT_TRUE(PluginPreferences::isOversamplingLocked());
    EXPECT_EQ(PluginPreferences::getLockedOversamplingIndex(), 3);
    EXPECT_TRUE(lockTicked(combo));
    combo.onChange(ui_core::InlineComboBox::toggleItemId);
    EXPECT_FALSE(PluginPreferences::isOversamplingLocked());
    EXPECT_EQ(PluginPreferences::getLockedOversamplingIndex(), 3);
    EXPECT_EQ(rig.processor->getOversamplingIndex(), 3);

    for (auto [given, stored] : { std::pair { 7, 4 }, std::pair { -1, 0 } })
    {
        PluginPreferences::setOversamplingLock(true, given);
        EXPECT_EQ(PluginPreferences::getLockedOversamplingIndex(), stored);
    }

    // An undo brings the combo back through the settings broadcast, without a new step.
    const int steps = rig.history().getNumActionsInCurrentTransaction();
    ASSERT_TRUE(rig.history().undo());
    EXPECT_TRUE(pumpUntil([&] { return combo.getSelectedId() == 3; }));
    EXPECT_LE(rig.history().getNumActionsInCurrentTransaction(), steps);
}

TEST(EditorTopRow, UndoAndRedoButtonsFollowTheHistory)
{
    EditorRig rig;
    auto& editor = rig.open();
    auto& undo = *editor.getUndoButton();
    auto& redo = *editor.getRedoButton();
    rig.history().clearUndoHistory();
    EXPECT_TRUE(pumpUntil([&] { return ! undo.isEnabled() && ! redo.isEnabled(); }));
    EXPECT_EQ(undo.getTooltip(), "Undo");
    EXPECT_EQ(redo.getTooltip(), "Redo");
    EXPECT_EQ(editor.getMenuButton()->getTooltip(), "Menu");

    rig.processor->setOversamplingIndexWithUndo(2);
    EXPECT_TRUE(pumpUntil([&] { return undo.isEnabled(); }));
    EXPECT_EQ(undo.getTooltip(), "Undo: Change Oversampling");

    undo.triggerClick();
    EXPECT_TRUE(pumpUntil([&] { return ! undo.isEnabled() && redo.isEnabled(); }));
    EXPECT_EQ(rig.processor->getOversamplingIndex(), 0);
    EXPECT_EQ(undo.getTooltip(), "Undo");
    EXPECT_EQ(redo.getTooltip(), "Redo: Change Oversampling");

    redo.triggerClick();
    EXPECT_TRUE(pumpUntil([&] { return undo.isEnabled() && ! redo.isEnabled(); }));
    EXPECT_EQ(rig.processor->getOversamplingIndex(), 2);
}

TEST(EditorMeter, HoldsThenFallsAndNeverGoesNegative)
{
    InputMeter meter;
    meter.tick(1.0);
    for (int i = 1; i < InputMeter::holdTicks; ++i)
    {
        meter.tick(0.0);
        EXPECT_DOUBLE_EQ(meter.level, 1.0) << i;
    }
    double expected = 1.0;
    for (int i = 0; i < 10; ++i)
    {
        meter.tick(0.0);
        expected *= 0.8464;
        EXPECT_NEAR(meter.level, expected, 1.0e-12);
    }
    EXPECT_NEAR(meter.level, 0.19, 0.005);
    // A new peak above the falling level is caught at once.
    meter.tick(0.5);
    EXPECT_DOUBLE_EQ(meter.level, 0.5);

    // The fall ends at exactly 0 once the level is below anything the curve view can
    // show (-100 dBFS), about 70 ticks after a full-scale peak, not a minute later in
    // denormals.
    InputMeter fall;
    fall.tick(1.0);
    int ticks = 0;
    for (; fall.level > 0.0 && ticks < 5000; ++ticks)
    {
        fall.tick(0.0);
        ASSERT_TRUE(fall.level == 0.0 || fall.level >= InputMeter::lowestShownLevel) << fall.level;
    }
    EXPECT_EQ(fall.level, 0.0);
    EXPECT_EQ(fall.peakHold, 0.0);
    EXPECT_LE(ticks, InputMeter::holdTicks + 70);
    fall.tick(0.0);
    EXPECT_EQ(fall.level, 0.0);

    for (int i = 0; i < 2000; ++i)
        meter.tick(0.0);
    EXPECT_EQ(meter.level, 0.0);
    meter.tick(std::numeric_limits<double>::quiet_NaN());
    EXPECT_GE(meter.level, 0.0);
    meter.tick(4.0);
    EXPECT_DOUBLE_EQ(meter.shownLevel(), 1.5);
}

TEST(EditorMeter, AnyLevelBelowTheFloorReadsAsSilence)
{
    // A hiss below -100 dBFS, arriving on a silent meter or after a peak has fallen
    // away, never lifts the level off 0; the floor itself and anything above it show.
    struct Case
    {
        const char* name;
        double firstPeak;
        double hiss;
        double expected;
    };
    const Case cases[] = {
        { "hiss on silence", 0.0, 0.9e-5, 0.0 },
        { "hiss after a peak fell away", 1.0, 0.5e-5, 0.0 },
        { "denormal hiss", 0.0, 1.0e-310, 0.0 },
        { "at the floor", 0.0, InputMeter::lowestShownLevel, InputMeter::lowestShownLevel },
        { "above it", 0.0, 1.0e-4, 1.0e-4 },
    };
    for (const auto& c : cases)
    {
        InputMeter meter;
        meter.tick(c.firstPeak);
        for (int i = 0; i < 200; ++i)
            meter.tick(0.0);
        ASSERT_EQ(meter.level, 0.0) << c.name;
        for (int i = 0; i < 200; ++i)
        {
            // Varying a little from tick to tick, as a hiss does.
            meter.tick(c.hiss * (i % 2 == 0 ? 1.0 : 0.999));
            if (c.expected == 0.0)
                ASSERT_EQ(meter.level, 0.0) << c.name << ", tick " << i;
        }
        EXPECT_GE(meter.level, c.expected * 0.999) << c.name;
        EXPECT_LE(meter.level, juce::jmax(c.expected, 0.0)) << c.name;
    }
}

TEST(EditorMeter, TimerDrainsTheInputTapIncludingAWrappedSpan)
{
    using dsp_core::audio_pipeline::AudioInputFifo;
    EditorRig rig;
    auto& editor = rig.open();
    editor.getDisplayTick().stop();
    auto& tap = rig.processor->getInputFifo();
    tap.prepare(2);

    // Move the ring's positions near its end, so the next block wraps around it.
    juce::AudioBuffer<double> filler(2, AudioInputFifo::capacity - 10);
    filler.clear();
    tap.write(filler);
    editor.timerCallback();

    juce::AudioBuffer<double> block(2, 30);
    block.clear();
    block.setSample(0, 25, -0.8);
    block.setSample(1, 3, 0.5);
    ASSERT_EQ(tap.write(block), 30);
    editor.timerCallback();
    EXPECT_DOUBLE_EQ(editor.getInputMeter().level, 0.8);
    EXPECT_EQ(tap.getNumReady(), 0);
    EXPECT_EQ(tap.readPeak(), 0.0);

    block.setSample(0, 25, 3.0);
    tap.write(block);
    editor.timerCallback();
    EXPECT_DOUBLE_EQ(editor.getInputMeter().level, 3.0);
    EXPECT_DOUBLE_EQ(editor.getInputMeter().shownLevel(), 1.5);
}

TEST(EditorCurveFeed, TableLanePreviewAndLoopReachTheView)
{
    EditorRig rig;
    auto& editor = rig.open();
    editor.getDisplayTick().stop();
    auto* view = editor.getCurveArea()->getCurveView();
    auto& controller = *rig.processor->getController();

    controller.addLane(-1);
    controller.selectLane(0);
    EXPECT_EQ(rig.processor->getEngine().getPreviewLane(), 0);
    EXPECT_EQ(rig.processor->lastSelectedLane, 0);
    editor.handleVisualizerUpdate();
    paintEditor(editor);
    EXPECT_FALSE(view->getMainCurvePath().isEmpty());
    EXPECT_FALSE(view->getLaneCurvePath().isEmpty());

    controller.selectLane(-1);
    EXPECT_EQ(rig.processor->getEngine().getPreviewLane(), -1);
    editor.handleVisualizerUpdate();
    paintEditor(editor);
    EXPECT_TRUE(view->getLaneCurvePath().isEmpty());

    // The loop: computed as its parameters change (their listeners refresh it), not again
    // for a width move below 0.001, again above it; the tick adds nothing of its own.
    const int before = editor.getLoopComputeCount();
    rig.setNormalised("hysteresisEnabled", 1.0f);
    rig.setNormalised("hysteresisWidth", 0.5f);
    editor.timerCallback();
    const int computed = editor.getLoopComputeCount();
    EXPECT_GT(computed, before);
    rig.setNormalised("hysteresisWidth", 0.5005f);
    editor.timerCallback();
    EXPECT_EQ(editor.getLoopComputeCount(), computed);
    rig.setNormalised("hysteresisWidth", 0.52f);
    editor.timerCallback();
    EXPECT_EQ(editor.getLoopComputeCount(), computed + 1);

    // Leaving loop mode brings the plain curve back once; idle ticks then touch nothing.
    const int refreshes = editor.getDisplaySourceRefreshCount();
    rig.setNormalised("hysteresisEnabled", 0.0f);
    editor.timerCallback();
    EXPECT_EQ(editor.getDisplaySourceRefreshCount(), refreshes + 1);
    for (int i = 0; i < 5; ++i)
        editor.timerCallback();
    EXPECT_EQ(editor.getDisplaySourceRefreshCount(), refreshes + 1);
    EXPECT_EQ(editor.getLoopComputeCount(), computed + 1);
}

TEST(EditorCurveFeed, BiasAndDCBlockingReachTheViewEachTick)
{
    EditorRig rig;
    auto& editor = rig.open();
    editor.getDisplayTick().stop();
    auto& view = *editor.getCurveArea()->getCurveView();
    rig.setNormalised("bias", rig.tree().getParameter("bias")->convertTo0to1(-0.25f));
    editor.timerCallback();
    EXPECT_NEAR(view.getBias(), -0.25, 1.0e-6);

    // The DC-blocking copy follows the processor's setting, both ways.
    for (const bool on : { false, true, false })
    {
        rig.processor->setDCBlockingEnabled(on);
        editor.timerCallback();
        EXPECT_EQ(view.isDCBlocking(), on);
    }
}
