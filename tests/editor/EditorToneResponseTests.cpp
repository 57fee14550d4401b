// The tone filter's response over the curve: the values drawn for each filter kind, the
// limits at the edges, which side is drawn, and that idle ticks compute nothing.
#include "EditorTestSupport.h"
#include "pipeline/LadderFilters.h"
#include "pipeline/ToneStage.h"

#include <gtest/gtest.h>

using namespace editor_test;
using Inputs = PluginProcessorEditor::ToneResponseInputs;

namespace
{
std::vector<double> toneGrid()
{
    dsp_core::audio_pipeline::ToneStage stage;
    const auto& f = stage.getDisplayFrequencies();
    return { f.begin(), f.end() };
}

std::vector<double> response(const Inputs& in)
{
    const auto f = toneGrid();
    std::vector<double> out(f.size(), -1.0);
    PluginProcessorEditor::computeToneResponse(in, f.data(), out.data(), (int) out.size());
    return out;
}

int indexNear(double hz)
{
    const auto f = toneGrid();
    return (int) (std::lower_bound(f.begin(), f.end(), hz) - f.begin());
}
} // namespace

TEST(EditorToneResponse, ValuesForEachFilterKindAndTheirLimits)
{
    const auto f = toneGrid();
    Inputs in;
    in.type = 7; // hysteresis: flat
    for (double r : response(in))
        ASSERT_EQ(r, 0.0);

    // LP 24, resonance 1: the ladder magnitude raised by 20 log10(4.5).
    in.type = 2;
    in.cutoff = 1000.0;
    in.resonance = 1.0;
    const auto lp = response(in);
    for (int i : { 10, 300, 700 })
        EXPECT_NEAR(lp[(size_t) i],
                    20.0 * std::log10(std::max(1.0e-9, dsp_core::audio_pipeline::ladderLowpassMagnitude(f[(size_t) i], 1000.0, 3.5, 4)))
                        + 20.0 * std::log10(4.5),
                    1.0e-9);
    EXPECT_NEAR(20.0 * std::log10(4.5), 13.06, 0.01);

    // IR with mix 0, or with no curve: flat.
    in = {};
    in.type = 10;
    in.mix = 0.0;
    std::vector<double> curve(f.size(), -12.0);
    in.irCurve = curve.data();
    for (double r : response(in))
        ASSERT_NEAR(r, 0.0, 1.0e-12);
    in.mix = 1.0;
    EXPECT_NEAR(response(in)[500], -12.0, 1.0e-9);
    in.irCurve = nullptr;
    EXPECT_EQ(response(in)[500], 0.0);

    // A -30 dB low shelf is drawn at -24 dB; a 5 Hz cutoff at 20 Hz.
    in = {};
    in.type = 3;
    in.cutoff = 1000.0;
    in.gain = -30.0;
    EXPECT_NEAR(response(in)[0], -24.0, 0.1);
    in.gain = -24.0;
    in.cutoff = 5.0;
    Inputs at20 = in;
    at20.cutoff = 20.0;
    EXPECT_EQ(response(in), response(at20));

    // At 32 kHz the cutoff stays below Nyquist and points past it hold the last value.
    in = {};
    in.type = 6;
    in.cutoff = 20000.0;
    in.gain = 12.0;
    in.sampleRate = 32000.0;
    const auto bell = response(in);
    const int nyquist = indexNear(16000.0);
    for (size_t i = 0; i < bell.size(); ++i)
        ASSERT_TRUE(std::isfinite(bell[i])) << i;
    EXPECT_EQ(bell.back(), bell[(size_t) nyquist - 1]);
    // The 20 kHz bell is drawn as the one at 0.45 of the rate the audio path limits it to.
    Inputs limited = in;
    limited.cutoff = 0.45 * 32000.0;
    EXPECT_EQ(bell, response(limited));
    EXPECT_GT(bell[(size_t) indexNear(14400.0)], 11.0);
}

TEST(EditorToneResponse, DrawsTheEditedSideAndIdleTicksComputeNothing)
{
    EditorRig rig;
    auto& e = rig.open();
    auto set = [&](const char* id, float plain)
    {
        auto* p = rig.tree().getParameter(id);
        p->setValueNotifyingHost(p->convertTo0to1(plain));
    };
    set("tonePreType", 2.0f);
    e.timerCallback();
    const int computed = e.getToneResponseComputeCount();
    for (int i = 0; i < 100; ++i)
        e.timerCallback();
    EXPECT_EQ(e.getToneResponseComputeCount(), computed);

    // With the pre tone page open, a change on the post side computes nothing.
    e.handleToneChipClick(PluginProcessorEditor::pre);
    e.timerCallback();
    const int withPage = e.getToneResponseComputeCount();
    set("tonePostCutoff", 500.0f);
    e.timerCallback();
    EXPECT_EQ(e.getToneResponseComputeCount(), withPage);
    set("tonePreCutoff", 500.0f);
    e.timerCallback();
    EXPECT_EQ(e.getToneResponseComputeCount(), withPage + 1);

    // Shown while the page is open and the side's filter is on; hidden for Off.
    auto* view = e.getCurveArea()->getCurveView();
    ASSERT_TRUE(view->hasCurveOverlay(PluginProcessorEditor::toneOverlayId));
    EXPECT_NE(view->getOverlayPath(PluginProcessorEditor::toneOverlayId), nullptr);
    set("tonePreType", 0.0f);
    e.timerCallback();
    EXPECT_EQ(e.getToneResponse()[100], 0.0);
}
