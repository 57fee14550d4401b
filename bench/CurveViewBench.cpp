// Curve view: the glow of the main curve and a whole view paint with glow. Each
// benchmark times its baseline in the same run; read ratio_vs_baseline.
#include "widgets/GlowRenderer.h"
#include "widgets/WaveformVisualizer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

namespace
{
constexpr int plotSize = 530;

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Fills n samples with tanh(2.6x)/tanh(2.6) for x evenly spaced from -1 to 1, so the first and
// last values are exactly -1 and 1. n must be at least 2, or x divides by zero.
std::vector<double> shapedTable(int n)
{
    std::vector<double> t(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
    {
        const double x = 2.0 * i / (n - 1) - 1.0;
        t[static_cast<size_t>(i)] = std::tanh(2.6 * x) / std::tanh(2.6);
    }
    return t;
}

// The main curve as the view draws it: 1024 points across the plot.
juce::Path mainCurvePath(juce::Rectangle<float> plot)
{
    const auto table = shapedTable(1024);
    juce::Path p;
    for (int k = 0; k < 1024; ++k)
    {
        // A value v maps to height (1 − (v+1)/2) across the plot, so v = 1 is the top edge and v =
        // -1 the bottom. With this plot, v = 0 gives y = 20 + 265 = 285.
        const juce::Point<float> pt(plot.getX() + plot.getWidth() * static_cast<float>(k) / 1023.0f,
                                    plot.getY() + plot.getHeight() * static_cast<float>(1.0 - (table[static_cast<size_t>(k)] + 1.0) / 2.0));
        if (k == 0)
            p.startNewSubPath(pt);
        else
            p.lineTo(pt);
    }
    return p;
}

void BM_GlowRenderMainCurve(benchmark::State& state)
{
    // The plot is inset by 20 on each side of a 570-pixel canvas.
    const juce::Rectangle<float> plot(20.0f, 20.0f, plotSize, plotSize);
    const auto path = mainCurvePath(plot);
    juce::Image canvas(juce::Image::ARGB, plotSize + 40, plotSize + 40, true);
    juce::Graphics g(canvas);
    ui_core::GlowRenderer::State glow;
    glow.colour = juce::Colour(0xffe0604c);
    glow.width = 2.0f;
    glow.intensity = 0.716f;
    glow.spread = 24.0f;
    const juce::PathStrokeType stroke(2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    double measured = 0.0, baseline = 0.0;
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        ui_core::GlowRenderer::render(glow, g, path, plot, false, 1.0e18);
        measured += seconds(start);

        start = std::chrono::steady_clock::now();
        // The baseline strokes the same path with the same colour and stroke, without glow.
        g.setColour(glow.colour);
        g.strokePath(path, stroke);
        baseline += seconds(start);
    }
    state.counters["ratio_vs_baseline"] = baseline > 0.0 ? measured / baseline : 0.0;
    // Where the time goes, averaged over the current window of renders.
    const auto phases = ui_core::GlowRenderer::getPhaseTimes();
    // The guard avoids dividing by zero renders. Spaces in each phase name become underscores and
    // "_ms" is appended, so "a b" becomes "a_b_ms".
    if (phases.renders > 0)
        for (int i = 0; i < 5; ++i)
            state.counters[juce::String(ui_core::GlowRenderer::phaseName(i)).replaceCharacter(' ', '_').toStdString() + "_ms"] =
                phases.totalsMs[static_cast<size_t>(i)] / phases.renders;
}
BENCHMARK(BM_GlowRenderMainCurve)->Unit(benchmark::kMicrosecond);

void BM_GlowRenderMainCurve_Baseline_PlainStroke(benchmark::State& state)
{
    const juce::Rectangle<float> plot(20.0f, 20.0f, plotSize, plotSize);
    const auto path = mainCurvePath(plot);
    juce::Image canvas(juce::Image::ARGB, plotSize + 40, plotSize + 40, true);
    juce::Graphics g(canvas);
    const juce::PathStrokeType stroke(2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    for (auto _ : state)
    {
        g.setColour(juce::Colours::red);
        g.strokePath(path, stroke);
    }
}
BENCHMARK(BM_GlowRenderMainCurve_Baseline_PlainStroke)->Unit(benchmark::kMicrosecond);

// A view with glow on or off and otherwise identical style, painting into a square canvas. Members
// are destroyed in reverse order, so the view goes before the table and version it was given.
struct ViewRig
{
    explicit ViewRig(bool glow, int size = plotSize) : canvas(juce::Image::ARGB, size, size, true)
    {
        auto style = view.getStyle();
        style.glowEnabled = glow;
        style.glowIntensity = 0.716f;
        style.glowSpread = 24.0f;
        style.fineGridEnabled = true;
        style.innerShadowEnabled = true;
        view.setStyle(style);
        view.setSize(size, size);
        view.setTableSource(table.data(), &version, 16384, 1024);
    }
    void paint()
    {
        juce::Graphics g(canvas);
        // Calls only the view's own paint, not paintEntireComponent, so child components are not
        // drawn.
        view.paint(g);
    }
    std::vector<double> table = shapedTable(16384);
    std::atomic<std::uint64_t> version { 1 };
    ui_core::WaveformVisualizer view;
    juce::Image canvas;
};

void BM_ViewPaintWithGlow(benchmark::State& state)
{
    // The two rigs differ only in glow, and each paints once before timing.
    ViewRig glow(true), plain(false);
    glow.paint();
    plain.paint();
    double measured = 0.0, baseline = 0.0;
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        glow.paint();
        measured += seconds(start);
        start = std::chrono::steady_clock::now();
        plain.paint();
        baseline += seconds(start);
    }
    state.counters["ratio_vs_baseline"] = baseline > 0.0 ? measured / baseline : 0.0;
    // Reports whether the glow view was in low quality when the run ended.
    state.counters["low_quality"] = glow.view.isLowQuality() ? 1.0 : 0.0;
}
BENCHMARK(BM_ViewPaintWithGlow)->Unit(benchmark::kMicrosecond);

void BM_ViewPaintWithGlow_Baseline_CachedCurveLayer(benchmark::State& state)
{
    ViewRig plain(false);
    plain.paint();
    for (auto _ : state)
        plain.paint();
}
BENCHMARK(BM_ViewPaintWithGlow_Baseline_CachedCurveLayer)->Unit(benchmark::kMicrosecond);
} // namespace

// A whole curve-view paint with a selected lane, against the 16 ms display tick it must
// fit in (ratio_vs_baseline is the share of the tick). Arguments: the view's size, and
// 1 for the glow built up and settled at normal quality, 0 for the glow faded (low
// quality, once nothing of it is left to draw), 2 for the glow building up after the
// view was resized (the paints until the view rests again, per paint).
void BM_ViewPaintAgainstTheTick(benchmark::State& state)
{
    const int size = static_cast<int>(state.range(0));
    const int mode = static_cast<int>(state.range(1));
    // Adaptive quality is turned off so the quality set for each mode holds for the whole run. It
    // is turned back on at the end.
    ui_core::WaveformVisualizer::setAdaptiveQuality(false);
    ViewRig rig(true, size);
    rig.view.setLowQuality(mode == 0);
    std::vector<juce::Point<double>> lane;
    for (int i = 0; i < 256; ++i)
    {
        const double x = 2.0 * i / 255.0 - 1.0;
        lane.push_back({ x, 0.8 * std::sin(1.5 * x) });
    }
    rig.view.setLaneOverlayCurve(lane);
    // These untimed paints give the glow enough renders to build up fully, or, in low quality, to
    // fade out, before timing starts.
    for (int i = 0; i < 2 * ui_core::GlowRenderer::fadeOutRenders + 40; ++i)
        rig.paint();
    double seconds = 0.0;
    std::int64_t paints = 0;
    int resizes = 0;
    for (auto _ : state)
    {
        if (mode == 2)
        {
            state.PauseTiming();
            // ++resizes % 2 alternates width size−1 and size, so every iteration really changes
            // the view's size.
            rig.view.setSize(size - (++resizes % 2), size);
            rig.view.markCurvesChanged();
            state.ResumeTiming();
            const auto start = std::chrono::steady_clock::now();
            const auto settling = [&] {
                return rig.view.getMainGlowState().transitionCounter > 0 || rig.view.getLaneGlowState().transitionCounter > 0;
            };
            // Paints until both glow transition counters reach zero, capped at 200. Every paint is
            // counted, so the counter gives time per paint rather than per iteration.
            for (int i = 0; i < 200 && settling(); ++i, ++paints)
                rig.paint();
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            continue;
        }
        const auto start = std::chrono::steady_clock::now();
        rig.paint();
        ++paints;
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // Seconds × 1e9 / paints is nanoseconds per paint, and dividing by 16e6 gives its share of a
    // 16 ms tick. For example, 4 ms per paint gives 0.25.
    state.counters["ratio_vs_baseline"] = paints > 0 ? seconds * 1e9 / static_cast<double>(paints) / 16.0e6 : 0.0;
    ui_core::WaveformVisualizer::setAdaptiveQuality(true);
}
BENCHMARK(BM_ViewPaintAgainstTheTick)
    ->Args({ 550, 1 })
    ->Args({ 550, 0 })
    ->Args({ 1000, 1 })
    ->Args({ 1000, 0 })
    ->Args({ 550, 2 })
    ->Args({ 1000, 2 })
    ->Unit(benchmark::kMicrosecond);
