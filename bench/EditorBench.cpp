// The window's idle timer tick and a full paint of the 550 by 550 window, each against
// the 16 ms display tick they must fit in.
#include "editor/PluginProcessorEditor.h"
#include "platform/Folders.h"
#include "processor/PluginAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>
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
        editor->stopTimer();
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
} // namespace
