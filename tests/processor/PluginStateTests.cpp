/*
 * Tests how PluginAudioProcessor saves and restores its state. The host sees 86 tree parameters
 * followed by 400 automation slots, in four kinds of 100. A save and restore reproduces the same
 * bytes. Impulse-response paths follow fixed rules, and corrupt or hostile blobs leave an instance
 * that still processes finite audio and saves four valid streams. A restore from another thread
 * applies parameters and settings at once and defers the lane phase to the message thread. Slots
 * follow lanes through restores, removal and host writes. Mixer-mode and composite snapshot steps
 * undo together, and the last impulse response picked is the one heard. pumpFor runs posted
 * message-thread work between steps.
 */
#include "processor/PluginAudioProcessor.h"
#include "processor/LaneMixerSlotSource.h"
#include "processor/commands/CompositeSnapshotCommand.h"
#include "processor/OverflowMode.h"
#include "processor/PluginStateBlob.h"
#include "pipeline/ToneStage.h"
#include "processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <numeric>
#include <thread>

namespace
{
juce::MemoryBlock saveState(PluginAudioProcessor& p)
{
    juce::MemoryBlock block;
    // The block is filled by the same getStateInformation a host calls.
    p.getStateInformation(block);
    return block;
}

void expectFourValidStreams(PluginAudioProcessor& p)
{
    const auto block = saveState(p);
    const auto s = PluginStateBlob::read(block.getData(), (int) block.getSize());
    ASSERT_TRUE(s.parameters.hasType("PARAMETERS"));
    EXPECT_TRUE(s.settings.hasType("PluginSettings"));
    EXPECT_TRUE(s.laneMixer.hasType("LaneMixer"));
    EXPECT_TRUE(s.mappings.hasType("AutomationMappings"));
    // At least 86 parameter children are required, one per tree parameter, so a restore can never
    // shrink the parameters stream.
    EXPECT_GE(s.parameters.getNumChildren(), 86);
}

// Each input channel gets 256 samples of 0.5·sin(0.05·i). The result is false if any output sample
// is NaN or infinite.
bool processesFiniteAudio(PluginAudioProcessor& p)
{
    juce::AudioBuffer<float> buffer(p.getTotalNumInputChannels(), 256);
    juce::MidiBuffer midi;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample(ch, i, 0.5f * std::sin(0.05f * (float) i));
    p.processBlock(buffer, midi);
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (!std::isfinite(buffer.getSample(ch, i)))
                return false;
    return true;
}

LaneMixerSlotSource slotSourceFor(PluginAudioProcessor& p)
{
    return LaneMixerSlotSource(p.getEngine().getMixer());
}

void pumpFor(int ms = 20)
{
    // Runs the JUCE message loop for the given milliseconds so that restore work posted to the
    // message thread can run. getInstance creates the message manager if none exists yet.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(ms);
}
} // namespace

TEST(PluginState, HostSeesTreeParametersThenFourHundredSlots)
{
    processor_test::TempRoots roots;
    PluginAudioProcessor p;
    const auto& params = p.getParameters();
    // 486 = 86 tree parameters + 4 kinds × 100 automation slots, and no slot appears among the
    // first 86.
    ASSERT_EQ(params.size(), 486);
    for (int i = 0; i < 86; ++i)
        EXPECT_EQ(dynamic_cast<AutomationSlot*>(params[i]), nullptr) << i;
    const char* firstIds[] = { "auto_slot_0", "auto_mod1_slot_0", "auto_mod2_slot_0", "auto_morph_slot_0" };
    for (int kind = 0; kind < 4; ++kind)
    {
        // Each kind's block starts at 86 + 100·kind: slot 0 carries the kind's id prefix and the
        // block ends at slot index 99.
        auto* first = dynamic_cast<AutomationSlot*>(params[86 + 100 * kind]);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->getParameterID(), firstIds[kind]);
        EXPECT_EQ(dynamic_cast<AutomationSlot*>(params[86 + 100 * kind + 99])->getSlotIndex(), 99);
    }
}

TEST(PluginState, RoundTripRestoresParametersAndSettingsAndSavesTheSameBytes)
{
    processor_test::TempRoots roots;
    const auto response = roots.user.getChildFile("cab.wav");
    ASSERT_TRUE(processor_test::writeWav(response, 0.8f));

    PluginAudioProcessor first;
    int index = 0;
    for (auto* param : first.getParameters())
    {
        if (dynamic_cast<AutomationSlot*>(param) == nullptr)
            param->setValueNotifyingHost(std::fmod(0.37f * (float) ++index, 1.0f));
    }
    first.setOversamplingIndex(3);
    first.setDCBlockingEnabled(false);
    first.setOverflowMode(Mir);
    first.setGainLinkEnabled(true);
    first.setAutoEnabled(true);
    first.setImpulseResponseFile(response);
    first.editorWidth = 812;
    first.editorHeight = 733;
    first.lastSelectedLane = 3;
    first.pluginPresetPath = "/presets/x.qvxpreset";
    const auto saved = saveState(first);

    PluginAudioProcessor second;
    // The second instance is already prepared and processing audio, so the restore lands on a
    // running instance.
    second.prepareToPlay(48000.0, 64);
    ASSERT_TRUE(processesFiniteAudio(second));
    second.setStateInformation(saved.getData(), (int) saved.getSize());
    EXPECT_FALSE(second.isOutputCrossfadePending()) << "a restore arms no fade";
    for (int i = 0; i < 86; ++i)
    {
        auto* a = dynamic_cast<juce::RangedAudioParameter*>(first.getParameters()[i]);
        auto* b = dynamic_cast<juce::RangedAudioParameter*>(second.getParameters()[i]);
        // Values are compared in plain units after snapping to the legal range. The tolerance
        // grows with magnitude: an expected value of 100 allows 0.0101.
        const float expected = a->getNormalisableRange().snapToLegalValue(a->convertFrom0to1(a->getValue()));
        EXPECT_NEAR(b->convertFrom0to1(b->getValue()), expected, 1e-4f * (1.0f + std::abs(expected))) << a->getName(100);
    }
    EXPECT_EQ(second.getOversamplingIndex(), 3);
    EXPECT_FALSE(second.isDCBlockingEnabled());
    EXPECT_EQ(second.getOverflowMode(), Mir);
    EXPECT_TRUE(second.isGainLinkEnabled());
    EXPECT_TRUE(second.isAutoEnabled());
    EXPECT_EQ(second.getImpulseResponseFile(), response);
    EXPECT_EQ(second.editorWidth, 812);
    EXPECT_EQ(second.editorHeight, 733);
    EXPECT_EQ(second.lastSelectedLane, 3);
    EXPECT_EQ(second.pluginPresetPath, "/presets/x.qvxpreset");

    // A restored instance must save exactly the bytes it was restored from.
    EXPECT_EQ(saveState(second), saved);
}

TEST(PluginState, ImpulseResponsePathRules)
{
    processor_test::TempRoots roots;
    const auto loaded = roots.user.getChildFile("loaded.wav");
    const auto other = roots.user.getChildFile("other.wav");
    const auto refused = roots.user.getChildFile("refused.wav");
    ASSERT_TRUE(processor_test::writeWav(loaded, 0.5f));
    ASSERT_TRUE(processor_test::writeWav(other, 0.7f));
    ASSERT_TRUE(refused.replaceWithText("not audio"));

    // Whatever the state names, the instance plays what any fresh instance restoring
    // it would play; a path it cannot load is kept for the next save.
    struct Case
    {
        juce::String irPath, expected;
        bool plays;
    };
    const auto missing = roots.user.getChildFile("missing.wav").getFullPathName();
    const Case cases[] = {
        { {}, {}, false },                                                 // none in the state clears the loaded one
        { other.getFullPathName(), other.getFullPathName(), true },
        { missing, missing, false },                                       // a missing file keeps its path
        { roots.user.getFullPathName(), roots.user.getFullPathName(), false }, // a folder too
        { refused.getFullPathName(), refused.getFullPathName(), false },   // and a file that is no response
    };
    for (const auto& c : cases)
    {
        PluginAudioProcessor p;
        p.prepareToPlay(48000.0, 64);
        // Each case starts from an instance that already plays a valid response, so clearing and
        // replacing it are both tested.
        ASSERT_TRUE(p.setImpulseResponseFile(loaded));
        PluginStateBlob::Streams s;
        // Only the settings stream is given; the other three are written as defaults.
        s.settings = juce::ValueTree("PluginSettings").setProperty("irPath", c.irPath, nullptr);
        juce::MemoryBlock block;
        PluginStateBlob::write(block, s);
        p.setStateInformation(block.getData(), (int) block.getSize());
        EXPECT_EQ(p.getImpulseResponseFile().getFullPathName(), c.expected) << c.irPath;
        // Every tone stage must agree with the stored path on whether a response is loaded.
        for (auto* tone : p.getStages().tone)
            EXPECT_EQ(tone->getImpulseResponseStrategy().isLoaded(), c.plays) << c.irPath;
    }
}

TEST(PluginState, CorruptBlobsLeaveAWorkingInstance)
{
    processor_test::TempRoots roots;
    PluginAudioProcessor source;
    source.getParameters()[0]->setValueNotifyingHost(0.9f);
    source.setOverflowMode(Soft);
    const auto good = saveState(source);

    PluginAudioProcessor p;
    p.prepareToPlay(48000.0, 256);

    auto restore = [&](const void* data, size_t size)
    {
        // Pumping with 0 ms lets posted lane-phase work run after each restore, so the next
        // restore meets a settled instance.
        p.setStateInformation(data, (int) size);
        pumpFor(0);
    };

    // Truncation at every offset.
    for (size_t n = 0; n <= good.getSize(); n += (n < 64 ? 1 : 13))
        restore(good.getData(), n);
    ASSERT_TRUE(processesFiniteAudio(p));
    expectFourValidStreams(p);

    // Bit flips across the whole blob.
    juce::Random random(1234);
    for (int round = 0; round < 400; ++round)
    {
        juce::MemoryBlock bad(good);
        auto* bytes = static_cast<std::uint8_t*>(bad.getData());
        bytes[(size_t) random.nextInt((int) bad.getSize())] ^= (std::uint8_t) (1 << random.nextInt(8));
        restore(bad.getData(), bad.getSize());
    }
    ASSERT_TRUE(processesFiniteAudio(p));
    expectFourValidStreams(p);

    // A first stream of the wrong type, then NaN and infinite values everywhere.
    {
        PluginStateBlob::Streams s;
        // A first stream with the wrong root type makes the restore reset parameters to their
        // defaults, as the next line checks.
        s.parameters = juce::ValueTree("LaneMixer");
        juce::MemoryBlock block;
        PluginStateBlob::write(block, s);
        restore(block.getData(), block.getSize());
        EXPECT_NEAR(p.getParameters()[0]->getValue(), p.getParameters()[0]->getDefaultValue(), 1e-6f);
        expectFourValidStreams(p);
    }
    {
        PluginStateBlob::Streams s;
        s.parameters = p.getValueTreeState().copyState();
        // Even-indexed children get an infinite value and odd-indexed children get NaN.
        for (auto child : s.parameters)
            child.setProperty("value", (s.parameters.indexOf(child) & 1) ? std::numeric_limits<double>::quiet_NaN()
                                                                   : std::numeric_limits<double>::infinity(), nullptr);
        s.settings = juce::ValueTree("PluginSettings");
        for (const char* key : { "oversampling", "overflowMode", "dcBlocking", "lastSelectedLane", "editorWidth" })
            s.settings.setProperty(key, std::numeric_limits<double>::quiet_NaN(), nullptr);
        juce::MemoryBlock block;
        PluginStateBlob::write(block, s);
        restore(block.getData(), block.getSize());
        for (int i = 0; i < 86; ++i)
            EXPECT_TRUE(std::isfinite(p.getParameters()[i]->getValue())) << i;
        // A NaN oversampling reads as index 0, matching the PluginSettings read rule.
        EXPECT_EQ(p.getOversamplingIndex(), 0);
        ASSERT_TRUE(processesFiniteAudio(p));
        expectFourValidStreams(p);
    }

    // Huge counts in a few bytes.
    {
        juce::MemoryOutputStream hostile;
        hostile.writeString("PARAMETERS");
        hostile.writeCompressedInt(0);
        hostile.writeCompressedInt(std::numeric_limits<int>::max());
        restore(hostile.getData(), hostile.getDataSize());
        expectFourValidStreams(p);
    }

    // The good state still restores after all that.
    restore(good.getData(), good.getSize());
    EXPECT_NEAR(p.getParameters()[0]->getValue(), 0.9f, 1e-6f);
    EXPECT_EQ(p.getOverflowMode(), Soft);
}

TEST(PluginState, RestoreOffTheMessageThreadAppliesParametersAtOnceAndTheRestLater)
{
    processor_test::TempRoots roots;
    PluginAudioProcessor source;
    source.getParameters()[1]->setValueNotifyingHost(0.8f);
    source.setOversamplingIndex(2);
    const auto saved = saveState(source);

    PluginAudioProcessor p;
    int presetStateCalls = 0;
    p.onPresetStateChanged = [&] { ++presetStateCalls; };
    // The restore runs on a thread that is not the message thread. After join, parameters and
    // oversampling are already applied, while onPresetStateChanged waits for the loop.
    std::thread host([&] { p.setStateInformation(saved.getData(), (int) saved.getSize()); });
    host.join();
    EXPECT_NEAR(p.getParameters()[1]->getValue(), 0.8f, 1e-6f);
    EXPECT_EQ(p.getOversamplingIndex(), 2);
    EXPECT_EQ(presetStateCalls, 0) << "the lane phase waits for the message thread";

    // Pumps for at most 200 × 10 ms = 2 s until the deferred lane phase has run once.
    for (int i = 0; i < 200 && presetStateCalls == 0; ++i)
        pumpFor(10);
    EXPECT_EQ(presetStateCalls, 1);
}

TEST(PluginState, PendingRestoreOutlivedByItsInstanceDoesNothing)
{
    processor_test::TempRoots roots;
    juce::MemoryBlock saved;
    {
        PluginAudioProcessor source;
        saved = saveState(source);
    }
    bool called = false;
    {
        auto p = std::make_unique<PluginAudioProcessor>();
        p->onPresetStateChanged = [&] { called = true; };
        std::thread host([&] { p->setStateInformation(saved.getData(), (int) saved.getSize()); });
        host.join();
        // The instance is destroyed while its lane phase is still queued. Pumping afterwards must
        // then neither call the callback nor touch the freed instance.
        p.reset();
    }
    pumpFor(50);
    EXPECT_FALSE(called);
}

TEST(PluginState, RestoresAlternatingWithProcessingOnAnotherThread)
{
    processor_test::TempRoots roots;
    PluginAudioProcessor source;
    source.setOversamplingIndex(1);
    const auto a = saveState(source);
    source.setOversamplingIndex(0);
    source.getParameters()[2]->setValueNotifyingHost(0.1f);
    const auto b = saveState(source);

    PluginAudioProcessor p;
    p.prepareToPlay(48000.0, 128);
    std::atomic<bool> stop { false };
    std::atomic<bool> finite { true };
    // Audio thread: processes constant 0.25 blocks in a loop until stopped and records any
    // non-finite output sample.
    std::thread audio([&]
    {
        juce::AudioBuffer<float> buffer(p.getTotalNumInputChannels(), 128);
        juce::MidiBuffer midi;
        while (!stop.load())
        {
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                juce::FloatVectorOperations::fill(buffer.getWritePointer(ch), 0.25f, 128);
            p.processBlock(buffer, midi);
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < 128; ++i)
                    if (!std::isfinite(buffer.getSample(ch, i)))
                        finite = false;
        }
    });
    // Forty restores alternate between states with oversampling 1 and 0 while audio runs, and each
    // one pumps 1 ms of message work.
    for (int round = 0; round < 40; ++round)
    {
        const auto& blob = (round & 1) ? a : b;
        p.setStateInformation(blob.getData(), (int) blob.getSize());
        pumpFor(1);
    }
    stop = true;
    audio.join();
    EXPECT_TRUE(finite.load());
    expectFourValidStreams(p);
}

TEST(PluginState, FreshSlotsFollowTheDefaultLanesAndHostWritesMoveThem)
{
    processor_test::TempRoots roots;
    PluginAudioProcessor p;
    auto& slots = p.getAutomationSlots();
    for (int i = 0; i < 10; ++i)
    {
        // A fresh instance binds slots 0..9 of kind 0 to the default lanes, using default names.
        ASSERT_TRUE(slots.getSlot(0, i)->isBound()) << i;
        EXPECT_EQ(slots.getSlot(0, i)->getName(100), AutomationSlot::makeDefaultName(i, 0));
    }
    EXPECT_FALSE(slots.getSlot(0, 10)->isBound());
    // Slot 10 has no lane, yet it still carries the name its lane would have.
    EXPECT_EQ(slots.getSlot(0, 10)->getName(100), "Lane 10 Amount");

    auto& mixer = p.getEngine().getMixer();
    const auto version = mixer.getVersion();
    slots.getSlot(0, 2)->setValueNotifyingHost(0.4f);
    // The slot's float 0.4 is stored widened to double on lane 2. The write bumps the mixer
    // version and adds no undo step.
    EXPECT_DOUBLE_EQ(mixer.getLane(2).amplitude.load(), (double) 0.4f);
    EXPECT_GT(mixer.getVersion(), version);
    EXPECT_FALSE(p.getUndoManager().canUndo()) << "host automation records no step";
}

TEST(PluginState, RoundTripRestoresLanesEditingModeAndSlotBindings)
{
    processor_test::TempRoots roots;
    PluginAudioProcessor first;
    auto& mixer = first.getEngine().getMixer();
    // Two added lanes make 12 in total, so lane 11 exists for the amplitude set below.
    mixer.addLane();
    mixer.addLane();
    mixer.setLaneAmplitude(11, 0.35);
    mixer.setLaneBlendDepth(4, -0.5);
    mixer.setMixerMode(dsp_core::LaneMixer::MixerMode::Series);
    first.editingMode = 3;
    // Slots are synced to the new lanes before slot 5 is unbound and slot 30 is bound to lane 5,
    // so the save carries non-default mappings.
    first.syncAutomationSlots();
    auto& slots = first.getAutomationSlots();
    slots.getSlot(0, 5)->unbind();
    slots.getSlot(0, 30)->bind(slotSourceFor(first).getLaneValue(5, 0), 5, "Lane 05 Amount", {});
    const auto saved = saveState(first);

    PluginAudioProcessor second;
    int presetStateCalls = 0;
    second.onPresetStateChanged = [&] { ++presetStateCalls; };
    second.setStateInformation(saved.getData(), (int) saved.getSize());
    // By the time setStateInformation returns here, the callback has fired once, meaning the lane
    // phase has already run.
    EXPECT_EQ(presetStateCalls, 1);
    EXPECT_EQ(second.editingMode, 3);
    auto& restored = second.getEngine().getMixer();
    EXPECT_EQ(restored.getNumLanes(), 12);
    EXPECT_DOUBLE_EQ(restored.getLane(11).amplitude.load(), 0.35);
    EXPECT_DOUBLE_EQ(restored.getLane(4).blendDepth.load(), -0.5);
    EXPECT_EQ(restored.getMixerMode(), dsp_core::LaneMixer::MixerMode::Series);

    auto& restoredSlots = second.getAutomationSlots();
    EXPECT_EQ(restoredSlots.getSlot(0, 30)->getBoundLaneId(), 5) << "named slots keep their index";
    EXPECT_EQ(restoredSlots.getSlot(0, 11)->getBoundLaneId(), 11);
    // Mappings and the whole blob must match the source after the restore.
    EXPECT_EQ(restoredSlots.writeMappings().toXmlString(), slots.writeMappings().toXmlString());
    EXPECT_EQ(saveState(second), saved);
}

TEST(PluginState, EmptyMappingsGiveEveryLaneTheFirstFreeSlots)
{
    processor_test::TempRoots roots;
    PluginAudioProcessor source;
    source.getEngine().getMixer().addLane();
    source.getEngine().getMixer().addLane();
    auto saved = saveState(source);
    auto streams = PluginStateBlob::read(saved.getData(), (int) saved.getSize());
    // The lanes are kept but the mappings stream is replaced with an empty one.
    streams.mappings = juce::ValueTree("AutomationMappings");
    juce::MemoryBlock block;
    PluginStateBlob::write(block, streams);

    PluginAudioProcessor p;
    p.setStateInformation(block.getData(), (int) block.getSize());
    for (int kind = 0; kind < AutomationSlot::numKinds; ++kind)
    {
        // With no mappings, slots 0..11 of every kind bind to lanes 0..11 in order, and slot 12
        // stays free.
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(p.getAutomationSlots().getSlot(kind, i)->getBoundLaneId(), i) << kind;
        EXPECT_FALSE(p.getAutomationSlots().getSlot(kind, 12)->isBound());
    }
}

TEST(PluginState, MixerModeStepConvertsAmplitudesAndUndoesThem)
{
    processor_test::TempRoots roots;
    PluginAudioProcessor p;
    auto& mixer = p.getEngine().getMixer();
    auto amplitudes = [&]
    {
        std::vector<double> a;
        for (int i = 0; i < mixer.getNumLanes(); ++i)
            a.push_back(mixer.getLane(i).amplitude.load());
        return a;
    };
    const auto blend = amplitudes();

    p.setMixerModeWithUndo(dsp_core::LaneMixer::MixerMode::Series);
    EXPECT_EQ(mixer.getMixerMode(), dsp_core::LaneMixer::MixerMode::Series);
    // Blend to Series sets all 10 lane amplitudes to 0.5, recorded as one "Change Mixer Mode"
    // step.
    EXPECT_EQ(amplitudes(), std::vector<double>(10, 0.5));
    EXPECT_EQ(p.getUndoManager().getUndoDescription(), "Change Mixer Mode");

    // Asking for the mode that is already set adds no step, so the undo below reverts the first
    // call.
    p.setMixerModeWithUndo(dsp_core::LaneMixer::MixerMode::Series);
    ASSERT_TRUE(p.getUndoManager().undo());
    EXPECT_EQ(mixer.getMixerMode(), dsp_core::LaneMixer::MixerMode::Blend);
    EXPECT_EQ(amplitudes(), blend);
    EXPECT_FALSE(p.getUndoManager().canUndo()) << "the repeated call added no step";
    ASSERT_TRUE(p.getUndoManager().redo());
    EXPECT_EQ(amplitudes(), std::vector<double>(10, 0.5));

    // Series to Blend leaves the amplitudes alone.
    p.setMixerModeWithUndo(dsp_core::LaneMixer::MixerMode::Blend);
    EXPECT_EQ(amplitudes(), std::vector<double>(10, 0.5));

    // Scan to Blend puts the weight on the lanes around the scan position.
    mixer.setMixerMode(dsp_core::LaneMixer::MixerMode::Scan);
    mixer.setScanPosition(0.5);
    p.setMixerModeWithUndo(dsp_core::LaneMixer::MixerMode::Blend);
    const auto split = amplitudes();
    // With Scan at position 0.5 across 10 lanes, Blend puts 0.5 on lanes 4 and 5 and zero
    // elsewhere, for a total of 1.0.
    EXPECT_NEAR(split[4], 0.5, 1e-12);
    EXPECT_NEAR(split[5], 0.5, 1e-12);
    EXPECT_NEAR(std::accumulate(split.begin(), split.end(), 0.0), 1.0, 1e-12);
}

TEST(PluginState, ControllerEditsEchoToTheHostAndLaneRemovalRebindsSlots)
{
    processor_test::TempRoots roots;
    PluginAudioProcessor p;
    auto* controller = p.getController();
    ASSERT_NE(controller, nullptr);
    auto& slots = p.getAutomationSlots();
    auto& mixer = p.getEngine().getMixer();

    struct Listener : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged(int, float v) override { values.push_back(v); }
        void parameterGestureChanged(int, bool) override {}
        std::vector<float> values;
    } listener;
    slots.getSlot(3, 4)->addListener(&listener);
    const auto version = mixer.getVersion();
    // A controller edit sets depth 0.5 on lane 4, which reaches the morph slot (kind 3) of lane 4
    // as a normalised 0.75.
    controller->setLaneBlendDepth(4, 0.5);
    ASSERT_EQ(listener.values.size(), 1u);
    EXPECT_FLOAT_EQ(listener.values[0], 0.75f);
    EXPECT_DOUBLE_EQ(mixer.getLane(4).blendDepth.load(), 0.5);
    // The edit raises the version by exactly 1. Echoing the value to the host slot therefore does
    // not write the lane a second time.
    EXPECT_EQ(mixer.getVersion(), version + 1) << "the echo does not write the lane again";
    slots.getSlot(3, 4)->removeListener(&listener);

    struct HostListener : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& d) override { infoChanges += d.parameterInfoChanged ? 1 : 0; }
        int infoChanges = 0;
    } host;
    p.addListener(&host);
    // Removing lane 3 sends a single parameter-info change to the host. The slot for lane 3
    // becomes unbound, while the slot bound to lane id 4 keeps index 4 but takes the name and
    // position of lane 3.
    controller->removeLane(3);
    p.removeListener(&host);
    EXPECT_EQ(host.infoChanges, 1);
    EXPECT_FALSE(slots.getSlot(0, 3)->isBound());
    EXPECT_EQ(slots.getSlot(0, 4)->getName(100), "Lane 03 Amount");
    slots.getSlot(0, 4)->setValueNotifyingHost(0.2f);
    EXPECT_NEAR(mixer.getLane(3).amplitude.load(), 0.2, 1e-6) << "the slot of lane id 4 follows it to position 3";
}

namespace
{
// A state saved with that preset path in the controller and lane 2 selected.
juce::MemoryBlock stateWithPathAndSelection(const juce::String& path)
{
    PluginAudioProcessor first;
    first.getController()->setCurrentPresetPath(path);
    first.lastSelectedLane = 2;
    return saveState(first);
}
} // namespace

TEST(PluginState, RoundTripRestoresControllerPathAndSelection)
{
    processor_test::TempRoots roots;
    const auto saved = stateWithPathAndSelection("/curves/a.tfunc");

    PluginAudioProcessor second;
    // Both the controller's preset path and its selected lane come from the restored state.
    second.setStateInformation(saved.getData(), (int) saved.getSize());
    EXPECT_EQ(second.getController()->getCurrentPresetPath(), "/curves/a.tfunc");
    EXPECT_EQ(second.getController()->getSelectedLane(), 2);
    EXPECT_FALSE(second.getUndoManager().canUndo()) << "a restore records no step";
}

// Before any message manager exists there is no message thread to post the
// restore's second half to: it runs in place. Checked in a child run of this
// runner that leaves JUCE uninitialised.
TEST(PluginStateWithoutMessageManager, RestoreRunsItsMessageThreadHalfInPlace)
{
    // Without the variable, the test runs this same executable as a child process, with the
    // variable set and only this suite selected, so the child starts before anything creates a
    // message manager. The parent waits up to 120 s and requires exit code 0 and one passed test.
    if (std::getenv("QVX_TEST_WITHOUT_MESSAGE_MANAGER") == nullptr)
    {
        const auto runner = juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFullPathName();
        juce::ChildProcess child;
        ASSERT_TRUE(child.start(juce::StringArray { "/usr/bin/env", "QVX_TEST_WITHOUT_MESSAGE_MANAGER=1", runner,
                                                    "--gtest_filter=PluginStateWithoutMessageManager.*" }));
        const auto output = child.readAllProcessOutput();
        ASSERT_TRUE(child.waitForProcessToFinish(120000));
        EXPECT_EQ(child.getExitCode(), 0u) << output;
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output;
        return;
    }

    processor_test::TempRoots roots;
    const auto saved = stateWithPathAndSelection("/curves/b.tfunc");

    PluginAudioProcessor second;
    ASSERT_NE(second.getController()->getSelectedLane(), 2);
    int presetStateCalls = 0;
    second.onPresetStateChanged = [&] { ++presetStateCalls; };
    // Nothing created a message manager before the restore, so there is no loop for deferred work
    // to be posted to.
    ASSERT_EQ(juce::MessageManager::getInstanceWithoutCreating(), nullptr) << "no message manager was made meanwhile";
    second.setStateInformation(saved.getData(), (int) saved.getSize());
    // The selection, the path and the single callback are all in place when setStateInformation
    // returns, and the restore itself made no message manager.
    EXPECT_EQ(second.getController()->getSelectedLane(), 2) << "the restored selection is applied at once";
    EXPECT_EQ(second.getController()->getCurrentPresetPath(), "/curves/b.tfunc");
    EXPECT_EQ(presetStateCalls, 1);
    EXPECT_EQ(juce::MessageManager::getInstanceWithoutCreating(), nullptr);
}

TEST(PluginState, CompositeStepUndoesParametersSettingsAndLanesTogether)
{
    processor_test::TempRoots roots;
    PluginAudioProcessor p;
    auto& coordinator = p.getUndoCoordinator();
    CompositeSnapshot before, after;
    // The snapshot is captured before the change of gain and overflow mode and again after it.
    coordinator.capture(before);

    // A change of parameters and settings only, as a preset load may make.
    auto* gain = p.getValueTreeState().getParameter("inputGain");
    const float initialGain = gain->getValue();
    gain->setValueNotifyingHost(0.9f);
    p.setOverflowMode(Lin);
    coordinator.capture(after);
    ASSERT_FALSE(UndoCoordinator::snapshotsEqual(before, after)) << "a parameter-only change is a step";

    auto* step = new plugin_undo::CompositeSnapshotCommand(&coordinator, before, after, "Load Preset");
    // The instance already holds the "after" state, so the UndoManager's first perform must not
    // apply it again.
    step->skipFirstPerform = true;
    p.getUndoManager().beginNewTransaction("Load Preset");
    p.getUndoManager().perform(step);
    int presetStateCalls = 0;
    p.onPresetStateChanged = [&] { ++presetStateCalls; };

    ASSERT_TRUE(p.getUndoManager().undo());
    EXPECT_NEAR(gain->getValue(), initialGain, 1e-5f);
    EXPECT_EQ(p.getOverflowMode(), Hard);
    // Undo also restores the mixer's edge mode, so the lane-mixer effect of the overflow mode
    // reverts together with it, and the preset callback runs once.
    EXPECT_EQ(p.getEngine().getMixer().getEdgeMode(), dsp_core::LaneMixer::EdgeMode::Clamp);
    EXPECT_EQ(presetStateCalls, 1);
    ASSERT_TRUE(p.getUndoManager().redo());
    EXPECT_NEAR(gain->getValue(), 0.9f, 1e-5f);
    EXPECT_EQ(p.getOverflowMode(), Lin);
}

namespace
{
juce::File writeDelayedImpulse(const juce::File& file, int delay)
{
    juce::AudioBuffer<float> ir(2, 128);
    ir.clear();
    for (int ch = 0; ch < 2; ++ch)
    {
        // The 1.0 sample at the delay is the peak that impulsePosition finds, and the response is
        // written as a 128-sample, 24-bit stereo WAV at 48 kHz.
        ir.setSample(ch, 0, 0.4f); // a lead-in: the convolution trims silence before the first sample
        ir.setSample(ch, delay, 1.0f);
    }
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(new juce::FileOutputStream(file), 48000.0, 2, 24, {}, 0));
    EXPECT_NE(writer, nullptr);
    writer->writeFromAudioSampleBuffer(ir, 0, ir.getNumSamples());
    return file;
}

// The plug-in with the pre tone stage convolving fully wet and nothing else that
// moves a peak: plain identity curve, no oversampling.
void prepareForImpulses(PluginAudioProcessor& p)
{
    // Sets a parameter by plain value, converting it to the normalised value the host interface
    // takes.
    const auto set = [&p](const char* id, float plain)
    {
        auto* param = p.getValueTreeState().getParameter(id);
        param->setValueNotifyingHost(param->convertTo0to1(plain));
    };
    set("tonePreType", 10.0f);
    set("tonePreIRMix", 1.0f);
    set("hysteresisEnabled", 0.0f);
    p.setOversamplingIndex(0);
    p.prepareToPlay(48000.0, 64);
}

void runSilence(PluginAudioProcessor& p, int blocks)
{
    juce::AudioBuffer<float> buffer(p.getTotalNumInputChannels(), 64);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        buffer.clear();
        p.processBlock(buffer, midi);
    }
}

// Where an impulse sent now comes out: the response's own delay.
int impulsePosition(PluginAudioProcessor& p)
{
    // 40 silent blocks (2560 samples) flush earlier output. A 0.5 impulse then goes into channel 0
    // of the first block, and the loop scans four blocks (256 samples) of channel 0 for the
    // largest magnitude. The result is the absolute sample index of that peak, or -1 if every
    // output is zero. Delays up to 80 fit well inside that window.
    runSilence(p, 40);
    juce::MidiBuffer midi;
    int peak = -1;
    float largest = 0.0f;
    for (int b = 0; b < 4; ++b)
    {
        juce::AudioBuffer<float> buffer(p.getTotalNumInputChannels(), 64);
        buffer.clear();
        if (b == 0)
            buffer.setSample(0, 0, 0.5f);
        p.processBlock(buffer, midi);
        for (int i = 0; i < 64; ++i)
            if (std::abs(buffer.getSample(0, i)) > largest)
            {
                largest = std::abs(buffer.getSample(0, i));
                peak = b * 64 + i;
            }
    }
    return peak;
}
} // namespace

// Responses picked in quick succession, each before the 20 ms switch to the one
// before has ended: the last one picked is the one heard, also after the state
// is saved and read by another instance.
TEST(PluginState, LastImpulseResponsePickedWithinOneSwitchIsHeard)
{
    processor_test::TempRoots roots;
    const int delays[] = { 5, 30, 55, 80 };
    juce::File files[4];
    for (int k = 0; k < 4; ++k)
        files[k] = writeDelayedImpulse(roots.user.getChildFile("r" + juce::String(k) + ".wav"), delays[k]);

    // Either files 1 and 2 or files 1 to 3 are picked in turn, with two blocks of silence between
    // picks.
    for (const int picks : { 2, 3 })
    {
        SCOPED_TRACE(juce::String(picks) + " picks after the first");
        PluginAudioProcessor p;
        prepareForImpulses(p);
        ASSERT_TRUE(p.setImpulseResponseFile(files[0]));
        ASSERT_EQ(impulsePosition(p), delays[0]);

        for (int k = 1; k <= picks; ++k)
        {
            ASSERT_TRUE(p.setImpulseResponseFile(files[k]));
            runSilence(p, 2); // 2.7 ms at 48 kHz
        }
        EXPECT_EQ(p.getImpulseResponseFile(), files[picks]);
        EXPECT_EQ(impulsePosition(p), delays[picks]) << "the last pick plays";
        EXPECT_EQ(impulsePosition(p), delays[picks]) << "and stays";

        juce::MemoryBlock state;
        p.getStateInformation(state);
        PluginAudioProcessor restored;
        prepareForImpulses(restored);
        restored.setStateInformation(state.getData(), (int) state.getSize());
        // The default 20 ms pump lets the restored instance's deferred work run before its impulse
        // is measured.
        pumpFor();
        EXPECT_EQ(impulsePosition(restored), delays[picks]) << "restored from the saved state";
    }
}
