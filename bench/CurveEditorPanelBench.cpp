// The curve editor panel: the lane mixer's 33 ms refresh with 100 unchanged
// lanes against reading the same lane values, and painting the whole panel at
// 900 x 600 against painting its curve view alone. Each benchmark times its
// baseline in the same run; read ratio_vs_baseline.
#include "curve_editor/LaneMixerPanel.h"
#include "curve_editor/TransferFunctionPanel.h"
#include "editing/ContentStore.h"
#include "editing/CurveEditorController.h"
#include "engine/LaneMixer.h"
#include "widgets/WaveformVisualizer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

namespace
{
// Returns the seconds elapsed on the steady clock since start. Each benchmark adds these up for
// its measured section and its baseline section separately, so both are timed inside the same loop
// iteration.
double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Builds a mixer with at least `lanes` lanes and a controller over it. Members are destroyed in
// reverse order, so the controller goes before the store, undo manager and mixer it was given.
struct ControllerRig
{
    explicit ControllerRig(int lanes)
    {
        // This only ever adds lanes, so a mixer that starts with more than `lanes` keeps them all.
        while (mixer.getNumLanes() < lanes)
            mixer.addLane();
        for (int i = 0; i < mixer.getNumLanes(); ++i)
        {
            // Each lane gets its own amplitude (lane 10 gets 0.1, lane 99 gets 0.99) and the same
            // blend depth, so no two lanes look alike.
            mixer.setLaneAmplitude(i, 0.01 * i);
            mixer.setLaneBlendDepth(i, 0.3);
        }
        controller = std::make_unique<transfer_function_editor::Controllers::CurveEditorController>(mixer, &undo, nullptr,
                                                                                                   nullptr, &store);
    }

    // The destructor body runs before any member is destroyed, so the controller still exists when
    // its tool coordinator is cleared and the undo history is emptied.
    ~ControllerRig()
    {
        controller->setToolCoordinator(nullptr);
        undo.clearUndoHistory();
    }

    dsp_core::LaneMixer mixer;
    juce::UndoManager undo;
    transfer_function_editor::ContentStore store;
    std::unique_ptr<transfer_function_editor::Controllers::CurveEditorController> controller;
};

// Sums what the refresh reads per lane: amplitude, blend depth, both
// modulation depths and the name.
double readLaneValues(const dsp_core::LaneMixer& mixer)
{
    // Adding up every value read gives one result that DoNotOptimize can hold, so the compiler
    // cannot drop the loads.
    double sum = 0.0;
    for (int i = 0; i < mixer.getNumLanes(); ++i)
    {
        const auto& lane = mixer.getLane(i);
        sum += lane.amplitude.load() + lane.blendDepth.load() + lane.modulationDepth[0].load()
             + lane.modulationDepth[1].load() + lane.customName.length();
    }
    // The two modulator values are read once for the whole mixer rather than once per lane.
    return sum + mixer.getModulatorValue(0) + mixer.getModulatorValue(1);
}

void BM_LaneMixerRefresh_100UnchangedLanes(benchmark::State& state)
{
    ControllerRig rig(100);
    transfer_function_editor::LaneMixerPanel panel(*rig.controller);
    panel.setBounds(0, 0, 1200, 140);
    // This untimed first refresh means every timed refresh finds the lanes unchanged since the
    // last one, which is the case the benchmark measures.
    panel.refresh();
    double measured = 0.0, baseline = 0.0;
    // Each iteration times one panel refresh and then one plain read of the same values. The
    // counter is total refresh time over total read time: 3 µs against 0.5 µs gives 6.
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        panel.refresh();
        measured += secondsSince(start);

        start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(readLaneValues(rig.mixer));
        baseline += secondsSince(start);
    }
    // If the baseline adds up to nothing, the counter reports 0 instead of dividing by zero.
    state.counters["ratio_vs_baseline"] = baseline > 0.0 ? measured / baseline : 0.0;
}
BENCHMARK(BM_LaneMixerRefresh_100UnchangedLanes)->Unit(benchmark::kMicrosecond);

void BM_TransferFunctionPanelPaint_900x600(benchmark::State& state)
{
    ControllerRig rig(10);
    rig.controller->selectLane(0);
    transfer_function_editor::TransferFunctionPanel panel(*rig.controller);
    panel.setBounds(0, 0, 900, 600);
    // The layout is applied before the curve view is used, because its width and height set the
    // size of the view-only image below.
    panel.applyLayoutImmediately();
    // The mixer renders into a 16384-sample table. The version counter stays at 1, so the view is
    // always shown the same, unchanged table.
    std::vector<double> table(16384);
    rig.mixer.mix(table.data());
    std::atomic<std::uint64_t> version { 1 };
    auto& view = *panel.getCurveView();
    view.setTableSource(table.data(), &version, 16384, 1024);

    juce::Image whole(juce::Image::ARGB, 900, 600, true);
    // jmax keeps both image dimensions at 1 or more, even if the layout leaves the view with zero
    // size.
    juce::Image viewOnly(juce::Image::ARGB, juce::jmax(1, view.getWidth()), juce::jmax(1, view.getHeight()), true);
    auto paintWhole = [&]
    {
        juce::Graphics g(whole);
        panel.paintEntireComponent(g, true);
    };
    auto paintView = [&]
    {
        juce::Graphics g(viewOnly);
        view.paintEntireComponent(g, true);
    };
    // One paint of each image before timing, so work done only on the first paint does not fall in
    // the timed loop.
    paintWhole();
    paintView();
    double measured = 0.0, baseline = 0.0;
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        paintWhole();
        measured += secondsSince(start);
        start = std::chrono::steady_clock::now();
        paintView();
        baseline += secondsSince(start);
    }
    state.counters["ratio_vs_baseline"] = baseline > 0.0 ? measured / baseline : 0.0;
}
BENCHMARK(BM_TransferFunctionPanelPaint_900x600)->Unit(benchmark::kMicrosecond);
} // namespace
