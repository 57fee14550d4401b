/*
 * Checks that each settings setter with an undo variant records one named, reversible step, and
 * that it records nothing and sends no change message when the value is unchanged. It also checks
 * that out-of-range values are clamped, and that impulse-response loads undo and redo. A file
 * refused as an impulse response must leave the state, the saved state and the audio output
 * untouched. pushApvtsParamUndo must turn an already-applied parameter gesture into one step that
 * tells the host on undo and redo. Change messages from the settings broadcaster arrive
 * asynchronously, so the tests run the message loop briefly before counting them.
 */
#include "processor/OverflowMode.h"
#include "processor/PluginAudioProcessor.h"
#include "processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
struct ChangeCounter : juce::ChangeListener
{
    // Counts every broadcast delivered, so a test can see whether a setter announced a change.
    void changeListenerCallback(juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

void pumpBriefly()
{
    // Runs the message loop for about 5 ms, so pending asynchronous change messages reach the
    // listener before the count is checked.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
}
} // namespace

TEST(SettingsUndo, EverySetterUndoesAndRedoesAsOneNamedStep)
{
    processor_test::TempRoots roots;
    struct Case
    {
        const char* step;
        std::function<void(PluginAudioProcessor&)> change;
        std::function<int(PluginAudioProcessor&)> read;
        int before, after;
    };
    // Out-of-range values clamp: oversampling 9 becomes 4 and overflow mode 42 becomes Sur. Each
    // row starts from the defaults of a fresh instance.
    const Case cases[] = {
        { "Change Oversampling", [](auto& p) { p.setOversamplingIndexWithUndo(9); }, [](auto& p) { return p.getOversamplingIndex(); }, 0, 4 },
        { "Disable DC Block", [](auto& p) { p.setDCBlockingEnabledWithUndo(false); }, [](auto& p) { return (int) p.isDCBlockingEnabled(); }, 1, 0 },
        { "Change Overflow Mode", [](auto& p) { p.setOverflowModeWithUndo(Mir); }, [](auto& p) { return p.getOverflowMode(); }, Hard, Mir },
        { "Change Overflow Mode", [](auto& p) { p.setOverflowModeWithUndo(42); }, [](auto& p) { return p.getOverflowMode(); }, Hard, Sur },
        { "Enable Auto", [](auto& p) { p.setAutoEnabledWithUndo(true); }, [](auto& p) { return (int) p.isAutoEnabled(); }, 0, 1 },
        { "Link Gain", [](auto& p) { p.setGainLinkEnabledWithUndo(true); }, [](auto& p) { return (int) p.isGainLinkEnabled(); }, 0, 1 },
    };
    for (const auto& c : cases)
    {
        // A fresh processor per row, so undo history and change counts never carry over.
        PluginAudioProcessor p;
        ChangeCounter changes;
        p.getSettingsBroadcaster().addChangeListener(&changes);
        auto& undo = p.getUndoManager();
        ASSERT_EQ(c.read(p), c.before) << c.step;

        c.change(p);
        EXPECT_EQ(c.read(p), c.after) << c.step;
        EXPECT_EQ(undo.getUndoDescription(), c.step);
        pumpBriefly();
        EXPECT_GE(changes.count, 1) << c.step;

        // The same value again: no step, no change message.
        changes.count = 0;
        c.change(p);
        pumpBriefly();
        EXPECT_EQ(changes.count, 0) << c.step;
        // Only the step from the first call sits in the open transaction.
        EXPECT_EQ(undo.getNumActionsInCurrentTransaction(), 1) << c.step;

        ASSERT_TRUE(undo.undo());
        EXPECT_EQ(c.read(p), c.before) << c.step;
        // Nothing left to undo shows the change was a single step.
        EXPECT_FALSE(undo.canUndo()) << c.step;
        ASSERT_TRUE(undo.redo());
        EXPECT_EQ(c.read(p), c.after) << c.step;
        p.getSettingsBroadcaster().removeChangeListener(&changes);
    }

    // The opposite directions carry their own names.
    PluginAudioProcessor p;
    p.setDCBlockingEnabledWithUndo(false);
    p.setDCBlockingEnabledWithUndo(true);
    // After disabling then enabling, the latest step is named for its own direction.
    EXPECT_EQ(p.getUndoManager().getUndoDescription(), "Enable DC Block");
    p.setAutoEnabledWithUndo(true);
    p.setAutoEnabledWithUndo(false);
    EXPECT_EQ(p.getUndoManager().getUndoDescription(), "Disable Auto");
    p.setGainLinkEnabledWithUndo(true);
    p.setGainLinkEnabledWithUndo(false);
    EXPECT_EQ(p.getUndoManager().getUndoDescription(), "Unlink Gain");
}

TEST(SettingsUndo, PlainOverflowSetterClampsSoAReloadKeepsTheSound)
{
    processor_test::TempRoots roots;
    PluginAudioProcessor p;
    // The plain setter clamps too: 7 becomes Sur and -3 becomes Hard, and the saved state reloads
    // to the same mode.
    p.setOverflowMode(7);
    EXPECT_EQ(p.getOverflowMode(), Sur);
    juce::MemoryBlock saved;
    p.getStateInformation(saved);
    PluginAudioProcessor q;
    q.setStateInformation(saved.getData(), (int) saved.getSize());
    EXPECT_EQ(q.getOverflowMode(), p.getOverflowMode());
    p.setOverflowMode(-3);
    EXPECT_EQ(p.getOverflowMode(), Hard);
}

TEST(SettingsUndo, ImpulseResponseFileStep)
{
    processor_test::TempRoots roots;
    const auto first = roots.user.getChildFile("a.wav");
    ASSERT_TRUE(processor_test::writeWav(first, 0.5f));
    PluginAudioProcessor p;
    auto& undo = p.getUndoManager();

    p.setImpulseResponseFileWithUndo(first);
    EXPECT_EQ(p.getImpulseResponseFile(), first);
    EXPECT_EQ(undo.getUndoDescription(), "Load Impulse Response");

    p.setImpulseResponseFileWithUndo(juce::File());
    EXPECT_EQ(p.getImpulseResponseFile(), juce::File()) << "an empty file clears the response";
    EXPECT_EQ(undo.getUndoDescription(), "Load Impulse Response");
    // Two steps were recorded, so the first undo restores the file and the second clears it again.
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(p.getImpulseResponseFile(), first) << "undo loads the previous file again";
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(p.getImpulseResponseFile(), juce::File());
    ASSERT_TRUE(undo.redo());
    EXPECT_EQ(p.getImpulseResponseFile(), first);

    undo.clearUndoHistory();
    p.setImpulseResponseFileWithUndo(first);
    EXPECT_FALSE(undo.canUndo()) << "the same file adds no step";

    // A file that is no impulse response changes nothing: no step, the current one kept.
    const auto refused = roots.user.getChildFile("b.wav");
    // Text, not WAV data, so the file cannot be read as an impulse response.
    ASSERT_TRUE(refused.replaceWithText("x"));
    p.setImpulseResponseFileWithUndo(refused);
    EXPECT_FALSE(undo.canUndo());
    EXPECT_EQ(p.getImpulseResponseFile(), first);
    juce::MemoryBlock saved;
    // The saved state keeps the accepted file, not the refused one.
    p.getStateInformation(saved);
    PluginAudioProcessor restored;
    restored.setStateInformation(saved.getData(), (int) saved.getSize());
    EXPECT_EQ(restored.getImpulseResponseFile(), first) << "a restored instance plays what this one plays";
}

// A refused pick touches nothing that plays: the output is sample for sample the
// one of an instance that never saw the pick.
TEST(SettingsUndo, RefusedImpulseResponseLeavesTheSoundAlone)
{
    processor_test::TempRoots roots;
    const auto response = roots.user.getChildFile("cab.wav");
    ASSERT_TRUE(processor_test::writeWav(response, 0.6f));
    const auto refused = roots.user.getChildFile("notes.wav");
    ASSERT_TRUE(refused.replaceWithText("not audio"));

    PluginAudioProcessor picked, untouched;
    for (auto* p : { &picked, &untouched })
    {
        for (const char* id : { "tonePreType", "tonePostType" })
        {
            auto* type = p->getValueTreeState().getParameter(id);
            // Both tone stages get the same value 10, mapped through convertTo0to1, identically on
            // both instances, so the two chains match before the pick.
            type->setValueNotifyingHost(type->convertTo0to1(10.0f));
        }
        p->prepareToPlay(48000.0, 128);
        // Both instances load the same response, so only the refused pick differs between them.
        ASSERT_TRUE(p->setImpulseResponseFile(response));
    }

    juce::AudioBuffer<float> a(2, 128), b(2, 128);
    juce::MidiBuffer midi;
    long phase = 0;
    double largestDifference = 0.0;
    for (int block = 0; block < 60; ++block)
    {
        // Midway through, the refused file goes through both the plain setter, which reports
        // false, and the undo setter.
        if (block == 20)
        {
            EXPECT_FALSE(picked.setImpulseResponseFile(refused));
            picked.setImpulseResponseFileWithUndo(refused);
        }
        for (int i = 0; i < 128; ++i, ++phase)
            for (int ch = 0; ch < 2; ++ch)
            {
                // The same sine, with its phase carried across blocks, feeds both instances.
                a.setSample(ch, i, 0.25f * (float) std::sin(0.05 * (double) phase));
                b.setSample(ch, i, a.getSample(ch, i));
            }
        picked.processBlock(a, midi);
        untouched.processBlock(b, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 128; ++i)
                largestDifference = std::max(largestDifference, (double) std::abs(a.getSample(ch, i) - b.getSample(ch, i)));
    }
    // Exact equality, not a tolerance: the outputs must match sample for sample over all 60
    // blocks.
    EXPECT_EQ(largestDifference, 0.0);
    EXPECT_EQ(picked.getImpulseResponseFile(), response);
    // No undo step was recorded for the refused file either.
    EXPECT_FALSE(picked.getUndoManager().canUndo());
}

TEST(SettingsUndo, ParameterGestureBecomesOneStep)
{
    processor_test::TempRoots roots;
    PluginAudioProcessor p;
    auto& undo = p.getUndoManager();
    auto* gain = p.getValueTreeState().getParameter("inputGain");
    ASSERT_NE(gain, nullptr);

    // None of these four calls may record a step: in the first two the old and new values are
    // equal, the third names an unknown id, and the fourth has a NaN old value.
    p.pushApvtsParamUndo("inputGain", 0.5f, 0.5f, "Input Gain");
    p.pushApvtsParamUndo("inputGain", 0.5f, 0.5f + 1e-9f, "Input Gain");
    p.pushApvtsParamUndo("noSuchParameter", 0.1f, 0.9f, "Nothing");
    p.pushApvtsParamUndo("inputGain", std::numeric_limits<float>::quiet_NaN(), 0.9f, "Nothing");
    EXPECT_FALSE(undo.canUndo());

    // The editor applies the gesture, then records it.
    gain->setValueNotifyingHost(0.8f);
    // The step carries old 0.25 and new 0.8 under the given name. Undo and redo then move the
    // parameter between these two values.
    p.pushApvtsParamUndo("inputGain", 0.25f, 0.8f, "Input Gain");
    EXPECT_EQ(undo.getUndoDescription(), "Input Gain");

    struct Listener : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged(int, float v) override { values.push_back(v); }
        void parameterGestureChanged(int, bool) override {}
        std::vector<float> values;
    } listener;
    gain->addListener(&listener);
    // Undo sets the value through the parameter, so its listeners, and thus the host, see the
    // change.
    ASSERT_TRUE(undo.undo());
    EXPECT_NEAR(gain->getValue(), 0.25f, 1e-6f);
    ASSERT_FALSE(listener.values.empty()) << "the host is told";
    EXPECT_NEAR(listener.values.back(), 0.25f, 1e-6f);
    ASSERT_TRUE(undo.redo());
    EXPECT_NEAR(gain->getValue(), 0.8f, 1e-6f);
    gain->removeListener(&listener);
}
