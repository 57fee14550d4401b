#include "processor/PluginAudioProcessor.h"
#include "processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace
{
using Mode = dsp_core::LaneMixer::MixerMode;

class ControllerWiringTest : public ::testing::Test
{
protected:
    processor_test::TempRoots roots;
    PluginAudioProcessor processor;

    transfer_function_editor::Controllers::CurveEditorController& controller() { return *processor.getController(); }
    dsp_core::LaneMixer& mixer() { return processor.getEngine().getMixer(); }

    void setMorph(float value)
    {
        auto* p = processor.getValueTreeState().getParameter("morph");
        p->setValueNotifyingHost(p->convertTo0to1(value));
    }

    static void pump() { juce::MessageManager::getInstance()->runDispatchLoopUntil(20); }

    // The last of several blocks of a fixed sine, after the table has been rendered.
    std::vector<float> render()
    {
        processor.getEngine().renderNow();
        constexpr int block = 512;
        processor.prepareToPlay(48000.0, block); // same filter states for every render
        juce::AudioBuffer<float> buffer(2, block);
        juce::MidiBuffer midi;
        for (int pass = 0; pass < 6; ++pass)
        {
            for (int i = 0; i < block; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample(ch, i, 0.8f * (float) std::sin(0.05 * i));
            processor.processBlock(buffer, midi);
        }
        return { buffer.getReadPointer(0), buffer.getReadPointer(0) + block };
    }

    static double distance(const std::vector<float>& a, const std::vector<float>& b)
    {
        double d = 0.0;
        for (size_t i = 0; i < a.size(); ++i)
            d = std::max(d, (double) std::abs(a[i] - b[i]));
        return d;
    }
};
} // namespace

TEST_F(ControllerWiringTest, LaneEditsThroughTheControllerReachTheSoundAndUndoWithTheProcessorHistory)
{
    processor.prepareToPlay(48000.0, 512);
    EXPECT_EQ(&controller().getLaneMixer(), &mixer());
    EXPECT_EQ(controller().getUndoManager(), &processor.getUndoManager());

    const auto original = render();

    const double before = mixer().getLane(2).amplitude.load();
    controller().beginGesture();
    controller().setLaneAmplitude(2, 0.8);
    controller().commitGesture("Lane Amount");
    const auto edited = render();
    EXPECT_GT(distance(original, edited), 0.05) << "the edited lane is heard";
    EXPECT_TRUE(processor.getUndoManager().canUndo());
    EXPECT_EQ(processor.getUndoManager().getUndoDescription(), "Lane Amount");

    processor.getUndoManager().undo();
    EXPECT_EQ(mixer().getLane(2).amplitude.load(), before);
    // The lanes come back exactly; renders differ a little because each starts from the
    // processing state the previous one left (two renders of the same lanes differ too).
    EXPECT_LT(distance(original, render()), 0.02 * distance(original, edited)) << "undo brings the sound back";

    processor.getUndoManager().redo();
    EXPECT_LT(distance(edited, render()), 0.02 * distance(original, edited));
}

TEST_F(ControllerWiringTest, RemovingDownToOneLaneLeavesOnlyBlendForScan)
{
    struct Case
    {
        Mode start;
        Mode expected;
        int modeCallbacks;
    };
    for (const auto& c : { Case { Mode::Blend, Mode::Scan, 1 }, Case { Mode::Scan, Mode::Scan, 0 }, Case { Mode::Series, Mode::Series, 0 } })
    {
        mixer().reset();
        mixer().setMixerMode(c.start);
        int calls = 0;
        processor.onMixerModeChanged = [&](Mode mode)
        {
            ++calls;
            EXPECT_EQ(mode, Mode::Scan);
        };
        while (mixer().getNumLanes() > 2)
            controller().removeLane(mixer().getNumLanes() - 1);
        EXPECT_EQ(mixer().getMixerMode(), c.start) << "two lanes keep the mode";
        controller().removeLane(1);
        EXPECT_EQ(mixer().getNumLanes(), 1);
        EXPECT_EQ(mixer().getMixerMode(), c.expected);
        EXPECT_EQ(calls, c.modeCallbacks);
    }
    processor.onMixerModeChanged = nullptr;
}

TEST_F(ControllerWiringTest, AddingALaneInScanModeKeepsTheScannedSpotThroughTheMorphParameter)
{
    // Ten lanes scanned halfway (between lanes 4 and 5); a copy of lane 0 shifts them up by one.
    struct Case
    {
        Mode mode;
        float expectedMorph;
    };
    for (const auto& c : { Case { Mode::Scan, 0.55f }, Case { Mode::Blend, 0.5f }, Case { Mode::Series, 0.5f } })
    {
        mixer().reset();
        processor.setMixerMode(c.mode);
        setMorph(0.5f);
        ASSERT_EQ(controller().addLane(0), 1);
        EXPECT_NEAR(processor.getValueTreeState().getRawParameterValue("morph")->load(), c.expectedMorph, 1.0e-6);
    }
}

TEST_F(ControllerWiringTest, MorphReachesTheControllerFromTheParameterAndFromEachBlock)
{
    setMorph(0.7f);
    pump();
    EXPECT_NEAR(controller().getMorphPosition(), 0.7, 1.0e-6);

    // A host write while processing: only the block sees it.
    processor.prepareToPlay(48000.0, 64);
    processor.getValueTreeState().getRawParameterValue("morph")->store(0.25f);
    juce::AudioBuffer<float> buffer(2, 64);
    juce::MidiBuffer midi;
    processor.processBlock(buffer, midi);
    pump();
    EXPECT_NEAR(controller().getMorphPosition(), 0.25, 1.0e-6);

    // Moves of at most 0.0001 since the last push are not sent.
    processor.getValueTreeState().getRawParameterValue("morph")->store(0.25009f);
    processor.processBlock(buffer, midi);
    pump();
    EXPECT_NEAR(controller().getMorphPosition(), 0.25, 1.0e-6);
    processor.getValueTreeState().getRawParameterValue("morph")->store(0.2502f);
    processor.processBlock(buffer, midi);
    pump();
    EXPECT_NEAR(controller().getMorphPosition(), 0.2502, 1.0e-6);
}

// Automation moves Morph on the audio thread after a curve step: undoing the step,
// before the message thread has picked the new position up, already places the
// anchor of a recorded morph gesture where the Morph that plays puts it, and so
// does redo.
TEST_F(ControllerWiringTest, UndoAfterAutomationMovedMorphPlacesTheAnchorsForTheMorphThatPlays)
{
    auto& c = controller();
    auto& lane = mixer().getLane(2);
    lane.contentType = dsp_core::LaneMixer::ContentType::Spline;
    lane.splineAnchors = { { -1.0, -1.0 }, { 0.0, 0.1 }, { 1.0, 1.0 } };
    lane.splineAnchors[1].homeY = 0.1;
    lane.splineAnchors[1].gesture = { { 0.0, 0.0 }, { 0.2, 0.4 } };
    c.applyMorphPosition(0.0);
    processor.getUndoManager().clearUndoHistory();
    c.beginGesture();
    c.setLaneAmplitude(0, mixer().getLane(0).amplitude.load() > 0.5 ? 0.25 : 0.75);
    c.commitGesture("Adjust Harmonics");

    processor.prepareToPlay(48000.0, 64);
    processor.getValueTreeState().getRawParameterValue("morph")->store(0.5f);
    std::thread([this]
    {
        juce::AudioBuffer<float> buffer(2, 64);
        juce::MidiBuffer midi;
        processor.processBlock(buffer, midi);
    }).join();

    for (const bool undo : { true, false })
    {
        SCOPED_TRACE(undo ? "undo" : "redo");
        undo ? c.undo() : c.redo();
        EXPECT_NEAR(lane.splineAnchors[1].x, 0.1, 1.0e-6);
        EXPECT_NEAR(lane.splineAnchors[1].y, 0.3, 1.0e-6);
    }
    pump();
}
