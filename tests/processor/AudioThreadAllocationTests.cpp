#include "engine/EventDrivenRenderer.h"
#include "engine/MessageThread.h"
#include "engine/VisualizerUpdateDispatcher.h"
#include "processor/PluginAudioProcessor.h"
#include "processor/ProcessorTestSupport.h"
#include "support/AllocationCounter.h"
#include "support/LockCounter.h"
#include "support/Sanitizers.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

// The audio thread runs on its own thread here, as in a host, while this thread
// (the message thread) runs its loop between blocks and keeps changing the
// plug-in. Posting from the audio thread would show up as allocations there: the
// message queue grows (with the C allocator, which operator new never sees) when
// it already holds messages, so the message thread keeps a few queued.
namespace
{
struct FixedPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> position;
    juce::Optional<PositionInfo> getPosition() const override { return position; }
};

void pump(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

juce::File writeImpulse(const juce::File& file, int delay)
{
    juce::AudioBuffer<float> data(2, 256);
    data.clear();
    data.setSample(0, delay, 1.0f);
    data.setSample(1, delay, 0.5f);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(new juce::FileOutputStream(file), 48000.0, 2, 24, {}, 0));
    writer->writeFromAudioSampleBuffer(data, 0, data.getNumSamples());
    return file;
}

// A host's delivery of a parameter change on its audio thread. The value is
// written (the plug-in's own code for an automation slot) counted; JUCE's
// listener machinery that tells the listeners is the host's side and runs
// uncounted, except for what the plug-in's own listener does (OwnListenerCounted).
void deliverAsHost(juce::AudioProcessorParameter& parameter, float value)
{
    parameter.setValue(value);
    const test_support::ScopedUncountedLocks hostLocks;
    const test_support::ScopedUncountedAllocations hostAllocations;
    parameter.sendValueChangedMessageToListeners(value);
}

// Stands in for the processor's listener on the parameter tree while alive,
// calling it with the counters on: every lock and allocation reached through it
// counts, whatever object it is on.
class OwnListenerCounted : public juce::AudioProcessorValueTreeState::Listener
{
public:
    explicit OwnListenerCounted(PluginAudioProcessor& p) : processor(p)
    {
        for (const auto* id : ids)
        {
            processor.getValueTreeState().removeParameterListener(id, &processor);
            processor.getValueTreeState().addParameterListener(id, this);
        }
    }

    ~OwnListenerCounted() override
    {
        for (const auto* id : ids)
        {
            processor.getValueTreeState().removeParameterListener(id, this);
            processor.getValueTreeState().addParameterListener(id, &processor);
        }
    }

    void parameterChanged(const juce::String& id, float value) override
    {
        const test_support::ScopedLockCounter locks;
        const test_support::ScopedAllocationCounter allocations;
        static_cast<juce::AudioProcessorValueTreeState::Listener&>(processor).parameterChanged(id, value);
    }

private:
    static constexpr const char* ids[] = { "inputGain", "outputGain", "morph" };
    PluginAudioProcessor& processor;
};

// JUCE's FFT takes a spin lock of its own around every transform. The convolution
// engine that owns an FFT is handed to the audio thread whole and used by it alone,
// so that lock never waits; it is left out by where it is taken. Any other spin
// lock still counts (checked here).
void ignoreTheFftsOwnSpinLock()
{
    test_support::ScopedLockCounter::clearIgnoredSites();
    test_support::ScopedLockCounter::ignoreSpinLockSitesOf([]
    {
        juce::dsp::FFT fft(9);
        std::vector<float> data(2 * 512, 0.0f);
        fft.performRealOnlyForwardTransform(data.data());
        fft.performRealOnlyInverseTransform(data.data());
        fft.performFrequencyOnlyForwardTransform(data.data());
    });
    const juce::SpinLock elsewhere;
    const test_support::ScopedLockCounter locks;
    {
        const juce::SpinLock::ScopedLockType held(elsewhere);
    }
    if (test_support::ScopedLockCounter::countsLocks())
        EXPECT_EQ(locks.spinLocks(), 1u) << "a spin lock taken elsewhere is counted";
}

// Records on which threads the host hears of the output gain.
struct OutputGainHostListener : juce::AudioProcessorListener
{
    explicit OutputGainHostListener(PluginAudioProcessor& p) : processor(p), index(p.getValueTreeState().getParameter("outputGain")->getParameterIndex())
    {
        processor.addListener(this);
    }
    ~OutputGainHostListener() override { processor.removeListener(this); }

    void audioProcessorParameterChanged(juce::AudioProcessor*, int i, float) override { note(i, values); }
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int i) override { note(i, gestures); }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}

    void note(int i, std::atomic<int>& onMessageThread)
    {
        if (i != index)
            return;
        if (juce::Thread::getCurrentThreadId() == audioThread.load())
            ++onAudioThread;
        else if (dsp_core::isMessageThread())
            ++onMessageThread;
    }

    PluginAudioProcessor& processor;
    const int index;
    std::atomic<juce::Thread::ThreadID> audioThread { nullptr };
    std::atomic<int> onAudioThread { 0 }, values { 0 }, gestures { 0 };
};

struct AudioThreadCounts
{
    std::size_t allocations = 0, frees = 0, locks = 0;
};

// Runs `blocks` blocks on an audio thread, one at a time: before each, `beforeBlock`
// runs here (the message thread), after each the message loop runs. The audio
// thread counts its own allocations, frees and locks from block `warmUp` on.
AudioThreadCounts runAudioThread(int blocks, int warmUp, const std::function<void(int)>& beforeBlock,
                                 const std::function<void(int)>& audioBlock)
{
    std::atomic<int> requested { -1 }, done { -1 };
    AudioThreadCounts counts;
    std::thread audio([&]
    {
        std::optional<test_support::ScopedAllocationCounter> counter;
        std::optional<test_support::ScopedLockCounter> locks;
        for (int i = 0; i < blocks; ++i)
        {
            while (requested.load() < i)
                std::this_thread::yield();
            if (i == warmUp)
            {
                counter.emplace();
                locks.emplace();
            }
            audioBlock(i);
            done.store(i);
        }
        if (counter.has_value())
            counts = { counter->count(), counter->frees(), locks->count() };
    });

    for (int i = 0; i < blocks; ++i)
    {
        beforeBlock(i);
        requested.store(i);
        while (done.load() < i)
            std::this_thread::yield();
        pump(1);
    }
    audio.join();
    return counts;
}
} // namespace

TEST(AudioThreadAllocations, NoneUnderAutomationModulationLaneEditsAndLoads)
{
    processor_test::TempRoots roots;
    const auto responseA = writeImpulse(roots.base.getChildFile("a.wav"), 0);
    const auto responseB = writeImpulse(roots.base.getChildFile("b.wav"), 7);

    PluginAudioProcessor processor;
    auto& apvts = processor.getValueTreeState();
    const auto set = [&](const char* id, float plain)
    {
        auto* p = apvts.getParameter(id);
        p->setValueNotifyingHost(p->convertTo0to1(plain));
    };
    auto& controller = *processor.getController();

    // An LFO moves the morph and the lanes that listen to it; equation lanes follow the morph.
    set("slot1_type", 1.0f);
    set("slot1_lfo_rate", 9.0f);
    set("modAmount_slot1", 1.0f);
    set("modDepth_slot1_morph", 0.6f);
    set("tonePreType", 10.0f); // impulse-response convolution
    for (int lane = 0; lane < 4; ++lane)
    {
        controller.selectLane(lane);
        ASSERT_TRUE(controller.applyUnifiedExpression("sin(2*x + m)", true).success);
    }
    controller.setLaneModulationDepth(3, 0, 0.5);
    processor.setImpulseResponseFile(responseA);

    juce::MemoryBlock preset;
    processor.savePluginPresetData(preset, roots.base.getChildFile("p.qvxpreset"));
    ASSERT_GT(preset.getSize(), 0u);

    constexpr int block = 256;
    processor.prepareToPlay(48000.0, block);
    FixedPlayHead head;
    juce::AudioPlayHead::PositionInfo info;
    info.setBpm(120.0);
    info.setIsPlaying(true);
    processor.setPlayHead(&head);

    auto* amountSlot = processor.getAutomationSlots().getSlot(AutomationSlot::amplitude, 1);
    auto* depthSlot = processor.getAutomationSlots().getSlot(AutomationSlot::modulationDepth1, 2);
    auto* morph = apvts.getParameter("morph");
    ASSERT_NE(amountSlot, nullptr);
    ASSERT_NE(depthSlot, nullptr);

    juce::AudioBuffer<float> buffer(processor.getTotalNumInputChannels(), block);
    juce::MidiBuffer midi;
    const auto versionBefore = processor.getEngine().getMixer().getVersion();
    const auto displaysBefore = processor.getEngine().getDispatcher()->getUpdateCounter();
    int presetLoads = 0;

    const auto beforeBlock = [&](int i)
    {
        // A busy message thread: messages already queued when the audio thread runs.
        for (int k = 0; k < 8 + i % 41; ++k)
            juce::MessageManager::callAsync([] {});
        if (i % 3 == 0)
            controller.setLaneAmplitude(2, (i % 10) / 10.0);
        if (i % 50 == 20)
            presetLoads += processor.loadPluginPresetData(preset.getData(), (int) preset.getSize(),
                                                          juce::File(), "Reload") ? 1 : 0;
        if (i % 50 == 45)
            processor.setImpulseResponseFile(i % 100 == 45 ? responseB : responseA);
    };
    const auto audioBlock = [&](int i)
    {
        // Host automation arrives on the audio thread, as a VST3 host delivers it.
        const float v = (float) (i % 20) / 20.0f;
        deliverAsHost(*amountSlot, v);
        deliverAsHost(*depthSlot, 1.0f - v);
        deliverAsHost(*morph, v);
        info.setPpqPosition(i * block / 24000.0);
        head.position = info;
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int s = 0; s < block; ++s)
                buffer.setSample(ch, s, 0.4f * (float) std::sin(0.02 * (i * block + s) + ch));
        processor.processBlock(buffer, midi);
    };

    ignoreTheFftsOwnSpinLock();
    const OwnListenerCounted ownListener(processor);
    const auto counts = runAudioThread(400, 40, beforeBlock, audioBlock);
    EXPECT_EQ(counts.allocations, 0u) << (test_support::ScopedAllocationCounter::countsCAllocations()
                                              ? "operator new and the C allocator counted"
                                              : "operator new counted (sanitizer build)");
    EXPECT_EQ(counts.frees, 0u);
    EXPECT_EQ(counts.locks, 0u);
    EXPECT_GE(presetLoads, 7);

    // What the audio thread changed still reached the renderer and the displays.
    pump(100);
    EXPECT_GT(processor.getEngine().getMixer().getVersion(), versionBefore);
    EXPECT_GT(processor.getEngine().getDispatcher()->getUpdateCounter(), displaysBefore);
    for (int s = 0; s < block; ++s)
        ASSERT_TRUE(std::isfinite(buffer.getSample(0, s)));
    processor.setPlayHead(nullptr);
}

TEST(AudioThreadAllocations, ChangesFromOtherThreadsReachRendererDisplaysAndMorph)
{
    processor_test::TempRoots roots;
    PluginAudioProcessor processor;
    auto& engine = processor.getEngine();
    auto& mixer = engine.getMixer();
    auto& controller = *processor.getController();
    pump(50);

    const auto displays = engine.getDispatcher()->getUpdateCounter();

    std::thread other([&]
    {
        mixer.setLaneAmplitude(0, 0.25);
        controller.setMorphPosition(0.7);
    });
    other.join();

    const auto deadline = juce::Time::getMillisecondCounter() + 2000;
    while (juce::Time::getMillisecondCounter() < deadline
           && (engine.getDispatcher()->getLastDispatchedVersion() != mixer.getVersion()
               || controller.getMorphPosition() != 0.7))
        pump(5);

    EXPECT_EQ(engine.getDispatcher()->getLastDispatchedVersion(), mixer.getVersion())
        << "the dispatcher's timer picks up a version changed on another thread";
    EXPECT_GT(engine.getDispatcher()->getUpdateCounter(), displays);
    EXPECT_DOUBLE_EQ(controller.getMorphPosition(), 0.7) << "the morph is applied by the controller's timer";

    std::vector<double> preview(16384);
    std::uint64_t previewVersion = 0;
    ASSERT_TRUE(engine.getRenderer()->copyPreview(preview.data(), previewVersion));
    EXPECT_EQ(previewVersion, mixer.getVersion()) << "the renderer woke and mixed the change";
}

// The audio, host and message threads all at once, as in a session: the audio
// thread runs blocks of 32, 256 (the prepared size) and 1000 samples in single
// and double precision with the side chain on, host automation of every one of
// the 486 parameters (the input gain every 4th block, with the gain link on; the
// output gain follows the link) and modulation; a host thread restores and saves
// states; the message thread runs the editor, loads presets, edits lanes,
// switches impulse responses, the oversampling factor and the overflow mode.
// Counted by where they happen: the blocks, the automation slots' writes and
// everything the plug-in's own parameter listener does, whatever object it locks;
// JUCE's delivery of a host's change to its listeners (the editor's attachments
// among them) is the host's and runs uncounted.
TEST(AudioThreadRealtime, NoLockAllocationOrFreeWhileHostAndMessageThreadsWork)
{
    const bool sanitized = test_support::runsUnderSanitizer();
    const int blocks = sanitized ? 90 : 240, warmUp = sanitized ? 30 : 40;
    processor_test::TempRoots roots;
    const juce::File responses[] = { writeImpulse(roots.base.getChildFile("a.wav"), 0),
                                     writeImpulse(roots.base.getChildFile("b.wav"), 9) };

    PluginAudioProcessor processor;
    // Saved with the states and presets below, so the restores keep it on.
    processor.setGainLinkEnabled(true);
    auto layout = processor.getBusesLayout();
    layout.inputBuses.getReference(1) = juce::AudioChannelSet::stereo();
    ASSERT_TRUE(processor.setBusesLayout(layout));
    auto& apvts = processor.getValueTreeState();
    auto& controller = *processor.getController();
    for (int lane = 0; lane < 3; ++lane)
    {
        controller.selectLane(lane);
        ASSERT_TRUE(controller.applyUnifiedExpression("sin(2*x + m)", true).success);
    }
    controller.setLaneModulationDepth(3, 0, 0.5);
    processor.setImpulseResponseFile(responses[0]);

    juce::MemoryBlock preset, states[2];
    processor.savePluginPresetData(preset, roots.base.getChildFile("p.qvxpreset"));
    processor.getStateInformation(states[0]);
    controller.addLane(0);
    controller.setLaneAmplitude(1, 0.4);
    processor.setOversamplingIndex(2);
    processor.getStateInformation(states[1]);

    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
    ASSERT_NE(editor, nullptr);
    constexpr int prepared = 256, longest = 1000;
    processor.prepareToPlay(48000.0, prepared);
    FixedPlayHead head;
    juce::AudioPlayHead::PositionInfo info;
    info.setBpm(128.0);
    info.setIsPlaying(true);
    processor.setPlayHead(&head);

    std::vector<juce::AudioProcessorParameter*> treeParameters, slots;
    for (auto* parameter : processor.getParameters())
        (dynamic_cast<AutomationSlot*>(parameter) != nullptr ? slots : treeParameters).push_back(parameter);
    ASSERT_EQ(treeParameters.size() + slots.size(), 486u);
    auto* const inputGain = apvts.getParameter("inputGain");
    auto* const outputGain = apvts.getParameter("outputGain");
    ignoreTheFftsOwnSpinLock();
    const OwnListenerCounted ownListener(processor);
    OutputGainHostListener hostView(processor);

    std::atomic<int> audioBlocks { 0 }, messageSteps { 0 }, hostSteps { 0 };
    std::atomic<bool> audioDone { false }, finite { true };
    AudioThreadCounts counts;
    std::atomic<std::size_t> spinLocks { 0 };
    std::thread audio([&]
    {
        hostView.audioThread = juce::Thread::getCurrentThreadId();
        juce::AudioBuffer<float> floats(processor.getTotalNumInputChannels(), longest);
        juce::AudioBuffer<double> doubles(processor.getTotalNumInputChannels(), longest);
        juce::MidiBuffer midi;
        const int sizes[] = { 32, prepared, longest };
        long phase = 0;
        for (int i = 0; i < blocks; ++i)
        {
            // The three threads keep pace: each kind of work meets the others.
            while (messageSteps.load() < i / 2 || hostSteps.load() < i / 12)
                std::this_thread::yield();

            const int n = sizes[i % 3];
            const bool inDouble = i % 4 == 3;
            for (int ch = 0; ch < floats.getNumChannels(); ++ch)
                for (int s = 0; s < n; ++s)
                {
                    const double x = 0.5 * std::sin(0.011 * (double) (phase + s) + ch) * (ch >= 2 ? 0.8 : 1.0);
                    floats.setSample(ch, s, (float) x);
                    doubles.setSample(ch, s, x);
                }
            phase += n;
            info.setPpqPosition((double) phase / 22500.0);
            head.position = info;

            // Host automation, as a VST3 host's audio thread delivers it: every
            // parameter moves every block, choices stepping through their values.
            const auto automated = [i](size_t k) { return (float) std::fmod(0.618 * i + 0.137 * (double) k, 1.0); };
            {
                test_support::ScopedAllocationCounter allocations;
                test_support::ScopedLockCounter locks;
                for (size_t k = 0; k < treeParameters.size(); ++k)
                    if (treeParameters[k] != outputGain && (treeParameters[k] != inputGain || i % 4 == 0))
                        deliverAsHost(*treeParameters[k], automated(k));
                for (size_t k = 0; k < slots.size(); ++k)
                    deliverAsHost(*slots[k], automated(k));
                if (inDouble)
                {
                    juce::AudioBuffer<double> view(doubles.getArrayOfWritePointers(), doubles.getNumChannels(), n);
                    processor.processBlock(view, midi);
                }
                else
                {
                    juce::AudioBuffer<float> view(floats.getArrayOfWritePointers(), floats.getNumChannels(), n);
                    processor.processBlock(view, midi);
                }
                if (i >= warmUp)
                {
                    counts.allocations += allocations.count();
                    counts.frees += allocations.frees();
                    counts.locks += locks.count();
                    spinLocks += locks.spinLocks();
                }
            }
            for (int s = 0; s < n; ++s)
                if (! std::isfinite(inDouble ? doubles.getSample(0, s) : (double) floats.getSample(0, s)))
                    finite = false;
            audioBlocks.store(i + 1);
        }
        audioDone = true;
    });

    std::thread host([&]
    {
        for (int k = 0; ! audioDone.load(); ++k)
        {
            while (audioBlocks.load() < 12 * k && ! audioDone.load())
                std::this_thread::yield();
            const auto& state = states[k % 2];
            processor.setStateInformation(state.getData(), (int) state.getSize());
            juce::MemoryBlock saved;
            processor.getStateInformation(saved);
            hostSteps.store(k + 1);
        }
    });

    int presetLoads = 0;
    for (int step = 0; ! audioDone.load(); ++step)
    {
        switch (step % 8)
        {
            case 0: controller.setLaneAmplitude(0, (step % 10) / 10.0); break;
            case 1: processor.setImpulseResponseFile(responses[(step / 8) % 2]); break;
            case 2: processor.setOversamplingIndex((step / 8) % 5); break;
            case 3: presetLoads += processor.loadPluginPresetData(preset.getData(), (int) preset.getSize(), {}, "Reload") ? 1 : 0; break;
            case 4: processor.setOverflowMode((step / 8) % 5); break;
            case 5: controller.addLane(0); break;
            case 6: controller.removeLane(processor.getEngine().getMixer().getNumLanes() - 1); break;
            case 7: controller.setMorphPosition((step % 7) / 7.0); break;
        }
        messageSteps.store(step + 1);
        while (audioBlocks.load() < 2 * step && ! audioDone.load())
            pump(1);
        pump(1);
    }
    audio.join();
    host.join();
    pump(20);
    processor.setPlayHead(nullptr);
    editor.reset();

    EXPECT_EQ(counts.allocations, 0u);
    EXPECT_EQ(counts.frees, 0u);
    EXPECT_EQ(counts.locks, 0u) << (test_support::ScopedLockCounter::countsLocks() ? "" : "(not counted in sanitizer builds)")
                                << ", of which spin locks: " << spinLocks.load();
    // The link's output reached the host, and only from the message thread.
    EXPECT_EQ(hostView.onAudioThread.load(), 0);
    EXPECT_GT(hostView.gestures.load(), 0);
    EXPECT_GT(hostView.values.load(), 0);
    EXPECT_TRUE(finite.load());
    EXPECT_GE(presetLoads, 3);
    EXPECT_GE(hostSteps.load(), blocks / 12);
}
