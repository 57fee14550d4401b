// Curve editor tools: a paint stroke per brush and one spline drag step. Each
// benchmark measures its baseline in the same run and reports ratio_vs_baseline.
#include "curve_editor/PaintOperationHandler.h"
#include "curve_editor/SplineTool.h"
#include "editing/ContentStore.h"
#include "editing/CurveEditorController.h"
#include "engine/LaneMixer.h"
#include "engine/SplineEvaluation.h"
#include "platform/System.h"

#include <benchmark/benchmark.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <cmath>
#include <memory>

using transfer_function_editor::ContentStore;
using transfer_function_editor::Controllers::CurveEditorController;
using namespace transfer_function_editor::Services;

namespace
{
using Clock = std::chrono::steady_clock;

// Returns the seconds elapsed on the steady clock since start, so the tool and raw timings can be
// added up separately.
double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Lane 2 gets a drawn curve of 16384 samples with odd symmetry off, and it is selected so the
// controller's tools act on it.
struct Rig
{
    Rig()
    {
        controller = std::make_unique<CurveEditorController>(mixer, &undoManager, nullptr, nullptr, &store);
        auto& lane = mixer.getLane(2);
        lane.curve.assign(16384, 0.0);
        // The value at sample k is 0.6·sin(k·4e-4). At k = 16383 the angle is about 6.55 rad, so
        // the curve spans a little more than one period.
        for (size_t k = 0; k < lane.curve.size(); ++k)
            lane.curve[k] = 0.6 * std::sin(k * 4e-4);
        lane.contentType = dsp_core::LaneMixer::ContentType::Drawn;
        lane.oddSymmetryEnabled = false;
        controller->selectLane(2);
    }

    // Undo history is cleared while the controller still exists. The controller is then reset
    // explicitly, and after that the message loop runs for 1 ms to handle any queued messages.
    ~Rig()
    {
        undoManager.clearUndoHistory();
        controller.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    }

    dsp_core::LaneMixer mixer;
    juce::UndoManager undoManager;
    ContentStore store;
    std::unique_ptr<CurveEditorController> controller;
};

constexpr int strokePositions = 64;

double strokeX(int k) noexcept
{
    // Spreads the positions evenly from 0.2 to 0.8: k = 0 gives 0.2, k = 63 gives 0.8, and each
    // step is 0.6/63, about 0.0095.
    return 0.2 + 0.6 * k / (strokePositions - 1.0);
}

// The same dab ranges written raw, one lane lock per position.
double rawDabsSeconds(Rig& rig, int radius)
{
    // For each position, the handler's own index mapping finds the centre. Every sample within the
    // radius is scaled by 0.999 under one lane lock, clamped to 0..16383. A centre of 100 with
    // radius 400 covers indices 0..500.
    const auto start = Clock::now();
    auto& curve = rig.mixer.getLane(2).curve;
    for (int k = 0; k < strokePositions; ++k)
    {
        const int centre = transfer_function_editor::Handlers::PaintOperationHandler::indexForPosition(strokeX(k));
        const dsp_core::LaneMixer::ScopedLaneLock lock(rig.mixer);
        for (int i = std::max(centre - radius, 0); i <= std::min(centre + radius, 16383); ++i)
            curve[static_cast<size_t>(i)] = 0.999 * curve[static_cast<size_t>(i)];
    }
    // This keeps the writes to the curve from being optimised away.
    benchmark::DoNotOptimize(curve.data());
    return secondsSince(start);
}

void BM_PaintStroke64_Large(benchmark::State& state)
{
    Rig rig;
    auto& brush = rig.controller->getBrushSettings();
    // state.range(0) runs from 0 to 4 and picks both the brush type and its label below.
    brush.setType(static_cast<BrushType>(state.range(0)));
    brush.setSize(BrushSize::Large);
    auto& handler = rig.controller->getPaintOperationHandler();
    double measured = 0.0, baseline = 0.0;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        handler.beginStroke();
        // Both the handler and the brush strategy are told a stroke starts before the first
        // paintAt.
        brush.strategy->beginStroke();
        for (int k = 0; k < strokePositions; ++k)
            handler.paintAt(strokeX(k), 0.5 + 0.3 * std::sin(k * 0.2), k > 0);
        handler.endStroke();
        measured += secondsSince(start);
        // The framework's timer is paused around the raw-dab baseline, but rawDabsSeconds still
        // times it on the steady clock. The radius comes from the brush parameters after Large is
        // set.
        state.PauseTiming();
        baseline += rawDabsSeconds(rig, brush.params.radiusSamples);
        state.ResumeTiming();
    }
    // The label is indexed by the same range value that picked the brush type.
    state.SetLabel(std::array<const char*, 5> { "standard", "roller", "spray", "smudge", "texture" }[static_cast<size_t>(state.range(0))]);
    state.counters["ratio_vs_baseline"] = baseline > 0.0 ? measured / baseline : 0.0;
}
BENCHMARK(BM_PaintStroke64_Large)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

// A standalone raw-dab run with a fixed radius of 400, timed by the framework itself.
void BM_PaintStroke64_Large_Baseline_RawDabs(benchmark::State& state)
{
    Rig rig;
    for (auto _ : state)
        benchmark::DoNotOptimize(rawDabsSeconds(rig, 400));
}
BENCHMARK(BM_PaintStroke64_Large_Baseline_RawDabs)->Unit(benchmark::kMicrosecond);

// One processed drag step of one anchor among 64.
void BM_SplineDragStep_64Anchors(benchmark::State& state)
{
    Rig rig;
    auto& lane = rig.mixer.getLane(2);
    lane.contentType = dsp_core::LaneMixer::ContentType::Spline;
    lane.splineAnchors.clear();
    // 64 anchors are spread evenly from x = -1 to 1 in steps of 2/63, with y = 0.8·tanh(2x). The
    // first anchor is about (-1, -0.771), and anchor 31 sits just left of 0.
    for (int i = 0; i < 64; ++i)
    {
        const double x = -1.0 + 2.0 * i / 63.0;
        lane.splineAnchors.emplace_back(x, 0.8 * std::tanh(2.0 * x));
    }
    double now = 1000.0;
    // Time from the platform clock comes from `now`, which each step moves forward by 10, so each
    // drag sees time passing.
    platform::ScopedClock clock([&] { return now; });
    transfer_function_editor::SplineTool tool(*rig.controller);
    tool.setBounds(0, 0, 800, 400);
    tool.setPlotMapping({ { 0.0f, 0.0f, 800.0f, 400.0f }, false, false });
    tool.activate(rig.controller->captureSnapshot());
    // A copy of the anchors before any drag. The baseline renders these unchanged anchors every
    // step.
    const auto anchorsAlone = tool.getAnchors();

    auto event = [&](juce::Point<float> p, bool dragged)
    {
        const auto t = juce::Time::getCurrentTime();
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), p,
                                juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                &tool, &tool, t, p, t, 1, dragged);
    };
    // The press lands on anchor 31's screen position, so the drags move that anchor.
    const auto pressAt = tool.getPlotMapping().toScreen(anchorsAlone[31].x, anchorsAlone[31].y);
    tool.mouseDown(event(pressAt, false));

    std::vector<double> table;
    double measured = 0.0, baseline = 0.0;
    int step = 0;
    for (auto _ : state)
    {
        now += 10.0;
        // Drags alternate 6 px below and 6 px above the press point, so the anchor swings back and
        // forth instead of drifting.
        const auto p = pressAt + juce::Point<float>(0.0f, (step++ % 2 == 0) ? 6.0f : -6.0f);
        const auto start = Clock::now();
        tool.mouseDrag(event(p, true));
        measured += secondsSince(start);
        state.PauseTiming();
        const auto baseStart = Clock::now();
        // The baseline is evaluating the anchors into a table on the standard grid, without the
        // tool's event handling.
        dsp_core::spline::renderToTable(anchorsAlone, dsp_core::spline::standardGrid(), table);
        benchmark::DoNotOptimize(table.data());
        baseline += secondsSince(baseStart);
        state.ResumeTiming();
    }
    // Releasing and deactivating after the loop ends the drag begun by mouseDown.
    tool.mouseUp(event(pressAt, true));
    tool.deactivate();
    state.counters["ratio_vs_baseline"] = baseline > 0.0 ? measured / baseline : 0.0;
}
BENCHMARK(BM_SplineDragStep_64Anchors)->Unit(benchmark::kMicrosecond);
} // namespace
