// The window's timer tick (idle, and with both modulators moving) and a full paint of the
// 550 by 550 window, each against the 16 ms display tick they must fit in.
#include "editor/PluginProcessorEditor.h"
#include "platform/Folders.h"
#include "editing/CurveEditorController.h"
#include "processor/PluginAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>

namespace
{
constexpr double kTickNanos = 16.0e6;

// A processor and its window over private folder roots, so the run leaves no files behind.
struct WindowRig
{
    juce::File base = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getNonexistentChildFile("qvx-editor-bench", {}, false);
    std::unique_ptr<platform::ScopedFolderRoots> roots;
    std::unique_ptr<PluginAudioProcessor> processor;
    std::unique_ptr<PluginProcessorEditor> editor;

    WindowRig()
    {
        base.getChildFile("user").createDirectory();
        base.getChildFile("machine").createDirectory();
        roots = std::make_unique<platform::ScopedFolderRoots>(base.getChildFile("user"), base.getChildFile("machine"));
        processor = std::make_unique<PluginAudioProcessor>();
        editor = std::make_unique<PluginProcessorEditor>(*processor);
        editor->getDisplayTick().stop();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    }

    ~WindowRig()
    {
        editor.reset();
        processor.reset();
        roots.reset();
        base.deleteRecursively();
    }
};

void reportAgainstTick(benchmark::State& state, double seconds)
{
    state.counters["ratio_vs_baseline"] = seconds * 1e9 / static_cast<double>(state.iterations()) / kTickNanos;
}

void BM_Editor_IdleTick(benchmark::State& state)
{
    WindowRig rig;
    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        rig.editor->timerCallback();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    reportAgainstTick(state, seconds);
}
BENCHMARK(BM_Editor_IdleTick)->Unit(benchmark::kMicrosecond);

void BM_Editor_FullPaint550(benchmark::State& state)
{
    WindowRig rig;
    juce::Image image(juce::Image::ARGB, 550, 550, true);
    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        juce::Graphics g(image);
        rig.editor->paintEntireComponent(g, true);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    reportAgainstTick(state, seconds);
}
BENCHMARK(BM_Editor_FullPaint550)->Unit(benchmark::kMicrosecond);

// A tick while both modulators move: slot 1's LFO page is open (its cycle drawn over the
// curve, the lane mixer in its depth view), slot 2's random LFO moves the knobs, and the
// processor runs 16 ms of audio between ticks (not timed: that is the audio thread's).
void BM_Editor_TickWithModulatorsMoving(benchmark::State& state)
{
    WindowRig rig;
    auto& tree = rig.processor->getValueTreeState();
    const auto set = [&tree](const char* id, float plain)
    {
        auto* p = tree.getParameter(id);
        p->setValueNotifyingHost(p->convertTo0to1(plain));
    };
    set("slot1_type", 1.0f);
    set("slot1_lfo_shape", 1.0f);
    set("slot1_lfo_rate", 3.0f);
    set("slot2_type", 1.0f);
    set("slot2_lfo_shape", 5.0f);
    set("slot2_lfo_rate", 7.0f);
    for (const char* id : { "modDepth_slot1_morph", "modDepth_slot2_dryWetMix", "modDepth_slot2_inputGain",
                            "modDepth_slot1_outputGain", "modDepth_slot2_slot1Amount", "modDepth_slot1_tonePreCutoff" })
        set(id, 0.3f);
    set("tonePreType", 1.0f);
    rig.processor->getController()->setLaneModulationDepth(0, 0, 0.5);
    constexpr int blockSize = 768; // 16 ms at 48 kHz
    rig.processor->prepareToPlay(48000.0, blockSize);
    juce::AudioBuffer<float> block(2, blockSize);
    juce::MidiBuffer midi;
    rig.editor->setOpenOptionsPage(0);
    double seconds = 0.0;
    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                block.setSample(ch, i, 0.5f * std::sin(0.02f * (float) i + (float) ch));
        rig.processor->processBlock(block, midi);
        const auto start = std::chrono::steady_clock::now();
        rig.editor->timerCallback();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    rig.processor->releaseResources();
    reportAgainstTick(state, seconds);
}
BENCHMARK(BM_Editor_TickWithModulatorsMoving)->Unit(benchmark::kMicrosecond);
} // namespace
