// Curve-editing model: snapshot capture and restore, and equation re-renders
// on a morph change. Each benchmark has a baseline next to it in the same run;
// compare the pair (or read ratio_vs_baseline).
#include "editing/ContentStore.h"
#include "editing/CurveEditorController.h"
#include "editing/EquationLaneRenderer.h"
#include "engine/EquationSlot.h"
#include "engine/HarmonicBasis.h"
#include "engine/LaneMixer.h"

#include <benchmark/benchmark.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <chrono>
#include <cmath>
#include <memory>

using transfer_function_editor::ContentStore;
using transfer_function_editor::Controllers::CurveEditorController;

namespace
{
// Owns a mixer, an undo manager and a store, and builds the controller over them. They are
// declared before the controller, so they are constructed before it and destroyed after it.
struct Rig
{
    Rig()
    {
        // The controller gets the mixer and the addresses of the undo manager and the store, so
        // all three must outlive it.
        controller = std::make_unique<CurveEditorController>(mixer, &undoManager, nullptr, nullptr, &store);
    }

    ~Rig()
    {
        // The undo history is cleared while the controller still exists. Then the controller is
        // destroyed, and the message loop runs for 1 ms so messages posted during teardown are
        // dispatched before the remaining members go.
        undoManager.clearUndoHistory();
        controller.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    }

    // Grows the mixer to at least count lanes and never removes any. Each of the first count lanes
    // then gets a 16384-point sine whose rate scales with the lane number and is marked Drawn. For
    // example, lane 0 starts at sin(1e-4) and lane 1 rises twice as fast.
    void makeDrawnLanes(int count)
    {
        while (mixer.getNumLanes() < count)
            mixer.addLane();
        for (int i = 0; i < count; ++i)
        {
            std::vector<double> curve(16384);
            for (size_t k = 0; k < curve.size(); ++k)
                curve[k] = std::sin((k + 1.0) * (i + 1) * 1e-4);
            mixer.setLaneCurve(i, curve);
            mixer.getLane(i).contentType = dsp_core::LaneMixer::ContentType::Drawn;
        }
    }

    dsp_core::LaneMixer mixer;
    juce::UndoManager undoManager;
    ContentStore store;
    std::unique_ptr<CurveEditorController> controller;
};

// What a snapshot would cost if it copied the samples instead of sharing them.
double copyAllCurvesSeconds(Rig& rig)
{
    // The timed region includes the reserve and every deep copy of every lane's samples.
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::vector<double>> copies;
    copies.reserve(static_cast<size_t>(rig.mixer.getNumLanes()));
    for (int i = 0; i < rig.mixer.getNumLanes(); ++i)
        copies.emplace_back(rig.mixer.getLane(i).curve.begin(), rig.mixer.getLane(i).curve.end());
    // Passing the data pointer keeps the compiler from discarding the copies.
    benchmark::DoNotOptimize(copies.data());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Only the capture call is measured with this benchmark's own clock. The copy baseline runs with
// framework timing paused but still adds to its own sum, so the ratio compares two sums taken in
// the same iterations.
void BM_SnapshotCapture_100DrawnLanes(benchmark::State& state)
{
    Rig rig;
    rig.makeDrawnLanes(100);
    double baseline = 0.0, measured = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        auto snapshot = rig.controller->captureSnapshot();
        benchmark::DoNotOptimize(snapshot.lanes.data());
        measured += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        baseline += copyAllCurvesSeconds(rig);
        state.ResumeTiming();
    }
    // The ratio is reported as 0 when the baseline sum is zero, which avoids a division by zero.
    state.counters["ratio_vs_baseline"] = baseline > 0.0 ? measured / baseline : 0.0;
}
BENCHMARK(BM_SnapshotCapture_100DrawnLanes)->Unit(benchmark::kMicrosecond);

void BM_SnapshotCapture_100DrawnLanes_Baseline_CopyCurves(benchmark::State& state)
{
    Rig rig;
    rig.makeDrawnLanes(100);
    for (auto _ : state)
        benchmark::DoNotOptimize(copyAllCurvesSeconds(rig));
}
BENCHMARK(BM_SnapshotCapture_100DrawnLanes_Baseline_CopyCurves)->Unit(benchmark::kMicrosecond);

void BM_SnapshotRestore_100DrawnLanes(benchmark::State& state)
{
    Rig rig;
    rig.makeDrawnLanes(100);
    // The snapshot is captured once before the loop. Every iteration restores that same snapshot.
    const auto full = rig.controller->captureSnapshot();
    for (auto _ : state)
    {
        rig.controller->restoreSnapshot(full, plugin_core::ApplyReason::undoRedo);
        state.PauseTiming();
        // The message loop runs with timing paused, so work that restore leaves for the message
        // thread is handled between iterations and not counted.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(0);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SnapshotRestore_100DrawnLanes)->Unit(benchmark::kMicrosecond);

void BM_SnapshotRestore_100DrawnLanes_Baseline_SetCurves(benchmark::State& state)
{
    Rig rig;
    rig.makeDrawnLanes(100);
    // The curves are copied once before the loop, so the loop times only the sets.
    std::vector<std::vector<double>> curves;
    for (int i = 0; i < 100; ++i)
        curves.emplace_back(rig.mixer.getLane(i).curve.begin(), rig.mixer.getLane(i).curve.end());
    for (auto _ : state)
    {
        // The batch covers the 100 sets of one iteration and ends when that loop body ends.
        dsp_core::LaneMixer::ScopedBatch batch(rig.mixer);
        for (int i = 0; i < 100; ++i)
            rig.mixer.setLaneCurve(i, curves[static_cast<size_t>(i)]);
    }
}
BENCHMARK(BM_SnapshotRestore_100DrawnLanes_Baseline_SetCurves)->Unit(benchmark::kMicrosecond);

void BM_MorphRenderEquationLanes(benchmark::State& state)
{
    // The lane count comes from Arg, which registers it as 1, 10 and 100.
    const int lanes = static_cast<int>(state.range(0));
    Rig rig;
    while (rig.mixer.getNumLanes() < lanes)
        rig.mixer.addLane();
    for (int i = 0; i < lanes; ++i)
    {
        rig.controller->selectLane(i);
        // Every lane is selected in turn and given the same expression, so all lanes render the
        // same formula.
        rig.controller->applyUnifiedExpression("tanh((2 + m) * x)", true);
    }
    auto& renderer = rig.controller->getEquationLaneRenderer();

    // Baseline: one direct render of a compiled slot.
    dsp_core::EquationSlot slot;
    slot.compile("tanh((2 + m) * x)", true);
    dsp_core::HarmonicBasis basis(40);
    std::vector<double> out;
    const auto start = std::chrono::steady_clock::now();
    constexpr int baselineRuns = 20;
    for (int i = 0; i < baselineRuns; ++i)
        slot.render(i / 20.0, basis, out);
    // Dividing by baselineRuns gives the time of one bare render.
    const double baselineSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / baselineRuns;

    double morph = 0.0, measured = 0.0;
    for (auto _ : state)
    {
        // The first iteration renders at 0.05. Once morph exceeds 0.9 the next iteration restarts
        // at 0, so morph stays within about 0 to 0.95.
        morph = morph > 0.9 ? 0.0 : morph + 0.05;
        const auto t0 = std::chrono::steady_clock::now();
        renderer.renderEquationLanes(morph);
        measured += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    // Against one bare render per lane: the renderer's own overhead.
    const double perMorph = measured / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
    // Per-morph time is divided by one bare render multiplied by the lane count. For example, 100
    // lanes, a 0.1 ms bare render and a 12 ms morph give 12 / (0.1 * 100) = 1.2.
    state.counters["ratio_vs_baseline"] = baselineSeconds > 0.0 ? perMorph / (baselineSeconds * lanes) : 0.0;
    state.counters["lanes"] = lanes;
}
BENCHMARK(BM_MorphRenderEquationLanes)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
} // namespace
