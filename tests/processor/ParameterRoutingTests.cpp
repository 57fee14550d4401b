/*
 * Checks that parameter values and processor settings reach the audio pipeline's stages, and how
 * the gain link keeps the sum of input and output gain across threads. The fixture holds one
 * processor and runs silent stereo blocks through processBlock; stage state is read back through
 * getStages and getEngine. The gain-link tests use AudioThreadHost, which applies changes on a
 * separate thread and records each host notification about the output gain. They show four things:
 * a linked output plays in the same block while the host hears of it later from the message
 * thread; a host's own output change wins; saves and restores carry the output that plays; and
 * saves racing input changes still hold consistent pairs. The last test counts latency-change
 * notifications.
 */
#include "pipeline/BiasStage.h"
#include "pipeline/DCBlockingFilter.h"
#include "pipeline/DryWetMixStage.h"
#include "pipeline/GainStage.h"
#include "pipeline/HysteresisStage.h"
#include "pipeline/SurgeStage.h"
#include "pipeline/ToneStage.h"
#include "processor/PluginAudioProcessor.h"
#include "processor/PluginStateBlob.h"
#include "processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>

namespace
{
class RoutingTest : public ::testing::Test
{
protected:
    processor_test::TempRoots roots;
    PluginAudioProcessor processor;

    // Requires an id of the layout; the pointer is dereferenced without a check.
    juce::RangedAudioParameter& param(const char* id) { return *processor.getValueTreeState().getParameter(id); }
    void set(const char* id, float plain) { param(id).setValueNotifyingHost(param(id).convertTo0to1(plain)); }
    float plain(const char* id) { return processor.getValueTreeState().getRawParameterValue(id)->load(); }

    // Processes one cleared stereo block of n samples. Tests run one after changing parameters so
    // the processor has passed them to its stages before these are read.
    void runBlock(int n = 64)
    {
        juce::AudioBuffer<float> buffer(2, n);
        buffer.clear();
        juce::MidiBuffer midi;
        processor.processBlock(buffer, midi);
    }
};
} // namespace

TEST_F(RoutingTest, UnmodulatedParametersReachTheirStages)
{
    // Prepared first, so the stages exist at 48 kHz before any value is routed.
    processor.prepareToPlay(48000.0, 64);
    set("inputGain", -36.0f);
    set("outputGain", 6.0f);
    set("dry_wet_mix", 25.0f);
    set("bias", 0.3f);
    set("surgeDuration", 0.0f);
    set("tonePreType", 3.0f);
    set("tonePostType", 9.0f);
    processor.setDCBlockingEnabled(false);
    runBlock();

    const auto& s = processor.getStages();
    // −36 dB is 10^(−36/20) = 10^−1.8 ≈ 0.0158 and +6 dB is 10^0.3 ≈ 1.995. A 25% mix reaches the
    // dry/wet stage as 0.25.
    EXPECT_NEAR(s.inputGain->getTargetGain(), std::pow(10.0, -1.8), 1e-12);
    EXPECT_NEAR(s.outputGain->getTargetGain(), std::pow(10.0, 0.3), 1e-12);
    EXPECT_NEAR(s.dryWet->getMixTarget(), 0.25, 1e-6);
    EXPECT_NEAR(s.bias->getBias(), 0.3, 1e-6);
    EXPECT_TRUE(s.bias->isEnabled());
    EXPECT_FALSE(s.dcBlock->isEnabled());
    EXPECT_EQ(s.surge->getStep(), 1.0) << "a surge of 0 ms clamps from the first sample";
    // Tone types arrive as the raw choice index, pre in tone[0] and post in tone[1].
    EXPECT_EQ(s.tone[0]->getType(), 3);
    EXPECT_EQ(s.tone[1]->getType(), 9);
}

TEST_F(RoutingTest, OnlyTheSurgeOverflowModeEnablesTheSurgeStage)
{
    processor.prepareToPlay(48000.0, 64);
    // Each overflow mode is checked after a block of its own; only mode 4 turns the surge stage
    // on.
    for (int mode = 0; mode <= 4; ++mode)
    {
        processor.setOverflowMode(mode);
        runBlock();
        EXPECT_EQ(processor.getStages().surge->isEnabled(), mode == 4) << mode;
    }
}

TEST_F(RoutingTest, HysteresisSwitchFollowsItsParameterAndPreparingRestartsIt)
{
    // A fresh instance is prepared in the mode of the parameter: it starts plain,
    // without fading out of hysteresis models that never ran.
    processor.prepareToPlay(48000.0, 64);
    EXPECT_FALSE(processor.getStages().hysteresis->isEnabled());
    EXPECT_FALSE(processor.getStages().hysteresis->wasLastEnabled());
    runBlock();
    EXPECT_FALSE(processor.getStages().hysteresis->isEnabled());
    EXPECT_EQ(processor.getStages().hysteresis->getState(), dsp_core::audio_pipeline::HysteresisStage::State::steady);
    set("hysteresisEnabled", 1.0f);
    runBlock();
    EXPECT_TRUE(processor.getStages().hysteresis->isEnabled());
    // Preparing again with the switch on restarts the transition: the fade position returns to 0
    // and the state leaves its default value.
    processor.prepareToPlay(48000.0, 64);
    EXPECT_TRUE(processor.getStages().hysteresis->isEnabled());
    EXPECT_EQ(processor.getStages().hysteresis->getFadePosition(), 0);
    EXPECT_NE(processor.getStages().hysteresis->getState(), dsp_core::audio_pipeline::HysteresisStage::State{}) << "the switch-on transition starts again";
}

TEST_F(RoutingTest, TableCrossfadeCountsAtTheCoresRate)
{
    struct Case
    {
        double rate;
        int index;
        double coreRate;
        int length;
    };
    // The crossfade is 5 ms at the core rate, rounded down, and the core rate is the host rate ×
    // 2^index. 48 kHz at index 2 runs at 192 kHz, so 0.005 × 192000 = 960 samples; 44.1 kHz gives
    // 220.5, which becomes 220.
    for (const auto& c : { Case { 44100.0, 0, 44100.0, 220 }, Case { 48000.0, 0, 48000.0, 240 }, Case { 96000.0, 0, 96000.0, 480 },
                           Case { 48000.0, 2, 192000.0, 960 }, Case { 48000.0, 3, 384000.0, 1920 } })
    {
        processor.setOversamplingIndex(c.index);
        processor.prepareToPlay(c.rate, 512);
        const auto& lut = processor.getEngine().getLutState();
        EXPECT_EQ(lut.getSampleRate(), c.coreRate) << c.rate << " x" << (1 << c.index);
        EXPECT_EQ(lut.getCrossfadeLength(), c.length) << c.rate << " x" << (1 << c.index);
    }
}

TEST_F(RoutingTest, MorphGoesToScanOrBlendByMixerMode)
{
    using Mode = dsp_core::LaneMixer::MixerMode;
    auto& mixer = processor.getEngine().getMixer();
    processor.prepareToPlay(48000.0, 64);

    // In Blend mode morph drives the blend amount and the scan position stays 0. In Scan mode it
    // drives the scan position and the blend is 0.
    processor.setMixerMode(Mode::Blend);
    set("morph", 0.4f);
    EXPECT_NEAR(mixer.getBlendAmount(), 0.4, 1e-6) << "the listener routes a change at once";
    runBlock();
    EXPECT_NEAR(mixer.getBlendAmount(), 0.4, 1e-6);
    EXPECT_EQ(mixer.getScanPosition(), 0.0);

    Mode reported = Mode::Blend;
    processor.onMixerModeChanged = [&](Mode m) { reported = m; };
    // Switching to Scan carries the current morph of 0.4 into the scan position at once and
    // reports the new mode through onMixerModeChanged.
    processor.setMixerMode(Mode::Scan);
    EXPECT_EQ(reported, Mode::Scan);
    EXPECT_NEAR(mixer.getScanPosition(), 0.4, 1e-6);
    EXPECT_EQ(mixer.getBlendAmount(), 0.0);
    set("morph", 0.7f);
    EXPECT_NEAR(mixer.getScanPosition(), 0.7, 1e-6);
    runBlock();
    EXPECT_NEAR(mixer.getScanPosition(), 0.7, 1e-6);
    EXPECT_EQ(mixer.getBlendAmount(), 0.0);

    processor.setMixerMode(Mode::Blend);
    EXPECT_EQ(mixer.getBlendAmount(), 0.0) << "switching to Blend zeroes the blend until the next block";
    runBlock();
    EXPECT_NEAR(mixer.getBlendAmount(), 0.7, 1e-6);
}

// With the link on, the output moves against each input change so that input + output keeps the
// sum at the moment of linking, here 0 + −3 = −3. Input 6 gives −9 and input 30 gives −33. Input
// 36 would need −39, so the output clamps at −36.
TEST_F(RoutingTest, GainLinkKeepsTheSumOfBothGains)
{
    set("inputGain", 0.0f);
    set("outputGain", -3.0f);
    processor.setGainLinkEnabled(true);

    set("inputGain", 6.0f);
    EXPECT_NEAR(plain("outputGain"), -9.0f, 0.02f);
    set("inputGain", 30.0f);
    EXPECT_NEAR(plain("outputGain"), -33.0f, 0.02f);
    set("inputGain", 36.0f);
    EXPECT_NEAR(plain("outputGain"), -36.0f, 0.02f) << "clamped at the bottom";

    // The first hand move of the output after a linked change captures nothing; the next one does.
    set("inputGain", 0.0f);
    // Input back to 0 gives −3 again, so the clamp at −36 did not lose the sum.
    EXPECT_NEAR(plain("outputGain"), -3.0f, 0.02f);
    set("outputGain", 0.0f);
    set("outputGain", 2.0f);
    set("inputGain", 4.0f);
    // The output set by hand to 2 is captured, so the sum becomes 0 + 2 = 2 and input 4 gives
    // output −2.
    EXPECT_NEAR(plain("outputGain"), -2.0f, 0.02f);

    processor.setGainLinkEnabled(false);
    set("inputGain", -10.0f);
    // With the link off, the output keeps −2 whatever the input does.
    EXPECT_NEAR(plain("outputGain"), -2.0f, 0.02f);
}

namespace
{
// A host that delivers parameter changes on its audio thread and listens to the
// output gain as a host does, noting the thread of each notification.
struct AudioThreadHost : juce::AudioProcessorListener
{
    // Looks up the output gain's index once; note keeps only notifications for that index.
    explicit AudioThreadHost(PluginAudioProcessor& p)
        : processor(p), outputIndex(p.getValueTreeState().getParameter("outputGain")->getParameterIndex())
    {
        processor.addListener(this);
    }
    // Removes itself in the destructor so the processor holds no listener pointer to a destroyed
    // host.
    ~AudioThreadHost() override { processor.removeListener(this); }

    // Runs fn on a thread of its own, as the host's audio thread.
    template <typename Fn>
    void onAudioThread(Fn&& fn)
    {
        // The thread is joined at once, which keeps the by-reference capture of fn valid and makes
        // each call finish before the test goes on.
        std::thread audio([&] { fn(); });
        audio.join();
    }

    // Applies a plain value and sends the change to the parameter's listeners from the calling
    // thread, which is the audio thread in onAudioThread.
    void deliver(const char* id, float plain)
    {
        auto& p = *processor.getValueTreeState().getParameter(id);
        p.setValue(p.convertTo0to1(plain));
        p.sendValueChangedMessageToListeners(p.getValue());
    }

    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override { note(index, "value"); }
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override { note(index, "begin"); }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override { note(index, "end"); }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}

    // Entries made on the message thread are the bare names "begin", "value" and "end". One made
    // on any other thread gets a suffix, so an expected string such as "begin, value, end" fails
    // if any notification came from the wrong thread.
    void note(int index, const char* what)
    {
        if (index == outputIndex)
            heard.add(juce::String(what) + (juce::MessageManager::getInstance()->isThisTheMessageThread() ? "" : " off the message thread"));
    }

    // Runs the message loop in 5 ms slices, at most 400 times (about 2 s), until no gain-link
    // announce is pending. Returns whether the announce cleared.
    bool pumpUntilAnnounced()
    {
        for (int i = 0; i < 400 && processor.isGainLinkAnnouncePending(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        return ! processor.isGainLinkAnnouncePending();
    }

    PluginAudioProcessor& processor;
    const int outputIndex;
    juce::StringArray heard;
};
} // namespace

// A host automating the input gain on its audio thread: the linked output plays
// from that block on, and the host hears of it (gesture and value) only from the
// message thread. Every way a pending announce ends is taken in turn.
TEST_F(RoutingTest, GainLinkFromTheAudioThreadPlaysAtOnceAndIsAnnouncedFromTheMessageThread)
{
    processor.prepareToPlay(48000.0, 64);
    set("inputGain", 0.0f);
    set("outputGain", -3.0f);
    processor.setGainLinkEnabled(true);
    AudioThreadHost host(processor);
    const auto& stages = processor.getStages();
    // Turns dB into linear gain, 10^(dB/20).
    const auto gainOf = [](double dB) { return std::pow(10.0, dB / 20.0); };

    // Announced by the message thread's timer.
    host.onAudioThread([&]
    {
        // With input 0 and output −3 the sum is −3, so input 6 links the output to −9 dB.
        host.deliver("inputGain", 6.0f);
        runBlock();
    });
    EXPECT_NEAR(stages.outputGain->getTargetGain(), gainOf(-9.0), 1e-3) << "the linked output plays at once";
    EXPECT_NEAR(plain("outputGain"), -3.0f, 0.02f) << "the host has not been told yet";
    EXPECT_TRUE(host.heard.isEmpty()) << host.heard.joinIntoString(", ");
    ASSERT_TRUE(host.pumpUntilAnnounced());
    EXPECT_NEAR(plain("outputGain"), -9.0f, 0.02f);
    // The announce is wrapped in a gesture, and all three notifications came on the message
    // thread, since none carries a suffix.
    EXPECT_EQ(host.heard.joinIntoString(", "), "begin, value, end");
    runBlock();
    EXPECT_NEAR(stages.outputGain->getTargetGain(), gainOf(-9.0), 1e-3);

    // A change of the output by the host before the announce wins over the link's.
    host.heard.clear();
    host.onAudioThread([&]
    {
        host.deliver("inputGain", 12.0f);
        // The sum is still −3, so input 12 would link the output to −15. The host's own −1 dB in
        // the same turn drops that pending value, and −1 dB plays.
        host.deliver("outputGain", -1.0f);
        runBlock();
    });
    EXPECT_FALSE(processor.isGainLinkAnnouncePending());
    EXPECT_NEAR(stages.outputGain->getTargetGain(), gainOf(-1.0), 1e-3);
    // Three announce intervals give the timer room to fire. The output must still read −1, and no
    // gesture may have been opened.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(3 * PluginAudioProcessor::gainLinkAnnounceIntervalMs);
    EXPECT_NEAR(plain("outputGain"), -1.0f, 0.02f);
    EXPECT_FALSE(host.heard.contains("begin")) << host.heard.joinIntoString(", ");

    // Switching the link off leaves a pending output to be announced: the host learns what plays.
    host.onAudioThread([&] { host.deliver("inputGain", 10.0f); });
    ASSERT_TRUE(processor.isGainLinkAnnouncePending());
    // Turning the link off with an announce pending still lets the announce through.
    processor.setGainLinkEnabled(false);
    ASSERT_TRUE(host.pumpUntilAnnounced());
    // The output is read back instead of being worked out, and the next block must play exactly
    // that value.
    const float linked = plain("outputGain");
    runBlock();
    EXPECT_NEAR(stages.outputGain->getTargetGain(), gainOf(linked), 1e-3);

    // A restore replaces both gains: a pending linked output is given up.
    processor.setGainLinkEnabled(true);
    set("inputGain", 0.0f);
    set("outputGain", 4.0f);
    // The state is saved with input 0 and output 4. The input then moves to −12 on the audio
    // thread, leaving a linked output pending, and the restore runs on yet another thread.
    juce::MemoryBlock state;
    processor.getStateInformation(state);
    host.onAudioThread([&] { host.deliver("inputGain", -12.0f); });
    ASSERT_TRUE(processor.isGainLinkAnnouncePending());
    std::thread([&] { processor.setStateInformation(state.getData(), (int) state.getSize()); }).join();
    // After three timer intervals nothing from the dropped announce may have reached the output.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(3 * PluginAudioProcessor::gainLinkAnnounceIntervalMs);
    EXPECT_NEAR(plain("inputGain"), 0.0f, 0.02f);
    EXPECT_NEAR(plain("outputGain"), 4.0f, 0.02f) << "the restored output stays";
    runBlock();
    EXPECT_NEAR(stages.outputGain->getTargetGain(), gainOf(4.0), 1e-3);

    // The link still works after the restore, and an instance going away with an
    // announce pending takes its timer with it.
    host.onAudioThread([&] { host.deliver("inputGain", 6.0f); });
    // After the restore the sum is 0 + 4 = 4, so input 6 links the output to −2.
    ASSERT_TRUE(host.pumpUntilAnnounced());
    EXPECT_NEAR(plain("outputGain"), -2.0f, 0.02f);
    {
        // A second instance destroyed with an announce pending. The dispatch loop after the block
        // is where a timer it left behind would fire.
        PluginAudioProcessor leaving;
        leaving.setGainLinkEnabled(true);
        auto& in = *leaving.getValueTreeState().getParameter("inputGain");
        // The change goes through another thread, so the instance only marks an announce pending
        // instead of applying the output parameter.
        std::thread([&] { in.setValue(in.convertTo0to1(9.0f)); in.sendValueChangedMessageToListeners(in.getValue()); }).join();
        EXPECT_TRUE(leaving.isGainLinkAnnouncePending());
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil(3 * PluginAudioProcessor::gainLinkAnnounceIntervalMs);
}

// A host saving on its own thread while a linked output plays but is not yet
// announced: the state, the preset and an undo step keep the output that plays, so
// an instance restored from them plays what the saving one played, and keeps the
// link's sum when the host brings the input back.
TEST_F(RoutingTest, GainLinkSavedWhileItsOutputIsPendingRestoresWhatPlays)
{
    processor.prepareToPlay(48000.0, 64);
    set("inputGain", 0.0f);
    set("outputGain", 0.0f);
    processor.setGainLinkEnabled(true);
    AudioThreadHost host(processor);
    host.onAudioThread([&]
    {
        host.deliver("inputGain", 10.0f);
        runBlock();
    });
    ASSERT_TRUE(processor.isGainLinkAnnouncePending());
    // Input 0 → 10 with a sum of 0 makes the playing output −10 dB, while the parameter has not
    // been announced yet.
    const double playing = processor.getStages().outputGain->getTargetGain();
    ASSERT_NEAR(juce::Decibels::gainToDecibels(playing), -10.0, 0.05);

    juce::MemoryBlock state, preset;
    // The saves run off the message thread and leave the announce pending, so the state and the
    // preset must carry the playing −10 dB themselves.
    std::thread([&]
    {
        processor.getStateInformation(state);
        processor.savePluginPresetData(preset, roots.user.getChildFile("pending.qvxpreset"));
    }).join();
    ASSERT_TRUE(processor.isGainLinkAnnouncePending()) << "saved while the output was still pending";

    // On the message thread the host is told first, and the step holds the same output.
    CompositeSnapshot step;
    // Capturing an undo step on the message thread announces first, so the step's stored
    // outputGain is −10.
    processor.getUndoCoordinator().capture(step);
    EXPECT_FALSE(processor.isGainLinkAnnouncePending());
    const auto stepOutput = step.parameterState.getChildWithProperty("id", "outputGain").getProperty("value");
    EXPECT_NEAR((double) stepOutput, -10.0, 0.05);

    // Runs one block so restored values reach the stage, then reads the output stage's target
    // gain.
    const auto outputOf = [](PluginAudioProcessor& p) {
        juce::AudioBuffer<float> buffer(2, 64);
        buffer.clear();
        juce::MidiBuffer midi;
        p.processBlock(buffer, midi);
        return p.getStages().outputGain->getTargetGain();
    };
    // Moves the input by the host path, so the link on that instance answers as it would for a
    // host.
    const auto bringInputBack = [](PluginAudioProcessor& p) {
        auto& in = *p.getValueTreeState().getParameter("inputGain");
        in.setValueNotifyingHost(in.convertTo0to1(0.0f));
    };

    struct Restore
    {
        const char* what;
        std::function<void(PluginAudioProcessor&)> into;
    };
    const Restore restores[] = {
        { "state", [&](PluginAudioProcessor& p) { p.setStateInformation(state.getData(), (int) state.getSize()); } },
        { "preset", [&](PluginAudioProcessor& p) {
              ASSERT_TRUE(p.loadPluginPresetData(preset.getData(), (int) preset.getSize(), {}, "pending"));
          } },
    };
    // On the saving instance, input back to 0 gives output 0 dB, since the sum is 0. Each restored
    // instance must match both the −10 dB and this 0 dB.
    bringInputBack(processor);
    const double playingAfter = outputOf(processor);
    ASSERT_NEAR(juce::Decibels::gainToDecibels(playingAfter), 0.0, 0.05);
    for (const auto& restore : restores)
    {
        SCOPED_TRACE(restore.what);
        // Each restore goes into a new instance prepared like the saving one. The short loop run
        // lets any announce the restore starts finish before outputs are read.
        PluginAudioProcessor fresh;
        fresh.prepareToPlay(48000.0, 64);
        restore.into(fresh);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        ASSERT_TRUE(fresh.isGainLinkEnabled());
        EXPECT_NEAR(outputOf(fresh), playing, 1e-3) << "the restored output is the one that played";
        bringInputBack(fresh);
        EXPECT_NEAR(outputOf(fresh), playingAfter, 1e-3) << "and the link keeps the sum that played";
    }
}

// A host saving on one thread while another moves the input gain with the link on,
// the message thread telling the host of linked outputs meanwhile: every save holds
// an input with the output the link gives it, the pair that plays, also when the
// save lands while an input change is on its way.
TEST_F(RoutingTest, GainLinkSavesRacingInputChangesHoldPairsThatPlay)
{
    set("inputGain", 0.0f);
    set("outputGain", -6.0f);
    processor.setGainLinkEnabled(true);
    auto& input = param("inputGain");
    auto& output = param("outputGain");
    // Both gains share −36..36, so a fixed plain sum is a fixed normalised sum: (−6 + 72)/72 =
    // 66/72 ≈ 0.917.
    const float sum = input.getValue() + output.getValue();

    constexpr int saves = 1500;
    std::atomic<bool> saving { true };
    std::atomic<int> inconsistent { 0 }, linkedOff { 0 };
    juce::String first;
    std::thread mover([&]
    {
        // As a host delivers its automation, within -12..12 dB so that the link never clamps.
        juce::Random random(5);
        while (saving.load())
        {
            // The link makes output = −6 − input, which stays within −18..6 dB for inputs in
            // −12..12.
            input.setValue(input.convertTo0to1(-12.0f + 24.0f * random.nextFloat()));
            input.sendValueChangedMessageToListeners(input.getValue());
        }
    });
    std::thread saver([&]
    {
        for (int i = 0; i < saves; ++i)
        {
            juce::MemoryBlock block;
            processor.getStateInformation(block);
            // PluginStateBlob::read splits the saved block into its streams: settings carries the
            // gainLink flag and parameters the PARAM children.
            const auto streams = PluginStateBlob::read(block.getData(), (int) block.getSize());
            if (! (bool) streams.settings.getProperty("gainLink"))
                ++linkedOff;
            const auto valueOf = [&](juce::RangedAudioParameter& p)
            { return p.convertTo0to1((float) (double) streams.parameters.getChildWithProperty("id", p.getParameterID()).getProperty("value")); };
            const float in = valueOf(input), out = valueOf(output);
            // A saved pair is consistent when the output's normalised value equals the sum minus
            // the input's, within 1e-4. Every mismatch is counted, but only the first is
            // described.
            if (std::abs(out - juce::jlimit(0.0f, 1.0f, sum - in)) > 1.0e-4f && inconsistent++ == 0)
                first = "input " + juce::String(input.convertFrom0to1(in)) + " dB with output " + juce::String(output.convertFrom0to1(out)) + " dB";
        }
        saving = false;
    });
    // The test thread is the message thread. It keeps dispatching in 2 ms slices while the saves
    // run, so announces interleave with them.
    while (saving.load())
        juce::MessageManager::getInstance()->runDispatchLoopUntil(2);
    // The saver is joined first because it clears saving, and that is what ends the mover's loop.
    saver.join();
    mover.join();
    EXPECT_EQ(linkedOff.load(), 0);
    EXPECT_EQ(inconsistent.load(), 0) << "of " << saves << " saves; the first: " << first;
}

TEST_F(RoutingTest, LatencyChangesAreReportedOnceEach)
{
    struct Counter : juce::AudioProcessorListener
    {
        int latencyChanges = 0;
        void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override
        {
            latencyChanges += details.latencyChanged ? 1 : 0;
        }
    } counter;
    processor.addListener(&counter);
    processor.prepareToPlay(48000.0, 256);
    EXPECT_EQ(counter.latencyChanges, 0) << "no oversampling, no latency";
    // Index 2 adds oversampling latency and reports it once.
    processor.setOversamplingIndex(2);
    EXPECT_EQ(counter.latencyChanges, 1);
    processor.prepareToPlay(48000.0, 256);
    processor.prepareToPlay(48000.0, 256);
    EXPECT_EQ(counter.latencyChanges, 1) << "preparing again with the same settings reports nothing new";
    const int atTwo = processor.getLatencySamples();
    // Setting the same index twice reports one change only, since the second call leaves the
    // latency as it is.
    processor.setOversamplingIndex(1);
    processor.setOversamplingIndex(1);
    ASSERT_NE(processor.getLatencySamples(), atTwo);
    EXPECT_EQ(counter.latencyChanges, 2);
    processor.setOversamplingIndex(0);
    // Back at index 0 the latency is 0 again, which makes three reported changes in all.
    EXPECT_EQ(processor.getLatencySamples(), 0);
    EXPECT_EQ(counter.latencyChanges, 3);
    processor.removeListener(&counter);
}
