// Widget kit: knob painting from its cached body images, and the style makers
// between theme changes. Each benchmark measures its baseline in the same run
// (read ratio_vs_baseline).
#include "widgets/Rotary3DKnob.h"
#include "widgets/StyleMakers.h"
#include "widgets/ThemeSettings.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct KnobRig
{
    KnobRig()
    {
        knob.setStyle(ui_core::makeRotary3DKnobStyle());
        knob.setRange(0.0, 1.0);
        knob.setValue(0.4);
        knob.setBounds(0, 0, 64, 64);
        knob.ensureDepthRing();
    }

    void paint()
    {
        juce::Graphics g(image);
        knob.paintEntireComponent(g, false);
    }

    ui_core::Rotary3DKnob knob;
    juce::Image image { juce::Image::ARGB, 64, 64, true };
};

void runAllMakers()
{
    benchmark::DoNotOptimize(ui_core::makeToolbarIconButtonStyle());
    benchmark::DoNotOptimize(ui_core::makeSubtleIconButtonStyle());
    benchmark::DoNotOptimize(ui_core::makeNavIconButtonStyle());
    benchmark::DoNotOptimize(ui_core::makeToolIconButtonStyle());
    benchmark::DoNotOptimize(ui_core::makeVerticalSliderStyle());
    benchmark::DoNotOptimize(ui_core::makeSliderTextEntryStyle());
    benchmark::DoNotOptimize(ui_core::makeModDepthRingStyle());
    benchmark::DoNotOptimize(ui_core::makeRotary3DKnobStyle());
    benchmark::DoNotOptimize(ui_core::makeTextButtonStyle());
    benchmark::DoNotOptimize(ui_core::makeTextEditorStyle());
    benchmark::DoNotOptimize(ui_core::makeTextLabelStyle());
    benchmark::DoNotOptimize(ui_core::makeDropdownStyle());
    benchmark::DoNotOptimize(ui_core::makeInlineComboBoxStyle());
    benchmark::DoNotOptimize(ui_core::makeEditorPanelStyle());
    benchmark::DoNotOptimize(ui_core::makeScrollBarStyle());
    benchmark::DoNotOptimize(ui_core::makeWaveformVisualizerStyle());
    benchmark::DoNotOptimize(ui_core::makeInlineToggleButtonStyle());
    benchmark::DoNotOptimize(ui_core::makeNumberBoxStyle());
    benchmark::DoNotOptimize(ui_core::makeErrorOverlayStyle());
}

void touchTheme()
{
    setThemeSettings(themeSettings, themeSettings.primaryHue, themeSettings.secondaryHue, themeSettings.primarySaturationScale,
                     themeSettings.secondarySaturationScale, themeSettings.glowEnabled, themeSettings.glowIntensity);
}
} // namespace

// Baseline: the same paint with the body images drawn again every time.
void BM_KnobPaint_WarmImageCache(benchmark::State& state)
{
    KnobRig rig;
    rig.paint();
    double measured = 0.0, baseline = 0.0;
    for (auto _ : state)
    {
        auto start = Clock::now();
        rig.paint();
        measured += secondsSince(start);

        rig.knob.invalidateImageCache();
        start = Clock::now();
        rig.paint();
        baseline += secondsSince(start);
    }
    state.counters["ratio_vs_baseline"] = baseline > 0.0 ? measured / baseline : 0.0;
}
BENCHMARK(BM_KnobPaint_WarmImageCache)->Unit(benchmark::kMicrosecond);

// Baseline: the same makers right after a theme change, when every palette and
// token record is rebuilt.
void BM_StyleMakers_BetweenThemeChanges(benchmark::State& state)
{
    runAllMakers();
    double measured = 0.0, baseline = 0.0;
    for (auto _ : state)
    {
        auto start = Clock::now();
        runAllMakers();
        measured += secondsSince(start);

        touchTheme();
        start = Clock::now();
        runAllMakers();
        baseline += secondsSince(start);
    }
    state.counters["ratio_vs_baseline"] = baseline > 0.0 ? measured / baseline : 0.0;
}
BENCHMARK(BM_StyleMakers_BetweenThemeChanges)->Unit(benchmark::kMicrosecond);
