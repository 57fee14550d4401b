#include "engine/EventDrivenRenderer.h"
#include "engine/VisualizerUpdateDispatcher.h"
#include "processor/PluginAudioProcessor.h"
#include "processor/ProcessorTestSupport.h"
#include "support/AllocationCounter.h"

#include <juce_audio_formats/juce_audio_formats.h>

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

// Runs `blocks` blocks on an audio thread, one at a time: before each, `beforeBlock`
// runs here (the message thread), after each the message loop runs. The audio
// thread counts its own allocations from block `warmUp` on.
std::size_t runAudioThread(int blocks, int warmUp, const std::function<void(int)>& beforeBlock,
                           const std::function<void(int)>& audioBlock)
{
    std::atomic<int> requested { -1 }, done { -1 };
    std::atomic<std::size_t> counted { 0 };
    std::thread audio([&]
    {
        std::optional<test_support::ScopedAllocationCounter> counter;
        for (int i = 0; i < blocks; ++i)
        {
            while (requested.load() < i)
                std::this_thread::yield();
            if (i == warmUp)
                counter.emplace();
            audioBlock(i);
            done.store(i);
        }
        counted = counter.has_value() ? counter->count() : 0;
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
    return counted.load();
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
        amountSlot->setValue(v);
        amountSlot->sendValueChangedMessageToListeners(v);
        depthSlot->setValue(1.0f - v);
        depthSlot->sendValueChangedMessageToListeners(1.0f - v);
        morph->setValue(v);
        morph->sendValueChangedMessageToListeners(v);
        info.setPpqPosition(i * block / 24000.0);
        head.position = info;
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int s = 0; s < block; ++s)
                buffer.setSample(ch, s, 0.4f * (float) std::sin(0.02 * (i * block + s) + ch));
        processor.processBlock(buffer, midi);
    };

    const auto allocations = runAudioThread(400, 40, beforeBlock, audioBlock);
    EXPECT_EQ(allocations, 0u) << (test_support::ScopedAllocationCounter::countsCAllocations()
                                       ? "operator new and the C allocator counted"
                                       : "operator new counted (sanitizer build)");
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
