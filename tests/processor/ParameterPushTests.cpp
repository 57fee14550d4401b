/*
 * Checks ParameterMath's modulation, gain, makeup and step helpers against worked tables, then
 * checks the processor calls that apply them to live parameters. Linear modulation adds each depth
 * times its modulator output times the range width, then clamps to the range. Log modulation
 * multiplies by a power of max/min and clamps in the same way. In the cases shown, a non-finite
 * value is pinned to a bound and a non-finite modulator output is ignored.
 */
#include "processor/ParameterMath.h"
#include "processor/PluginAudioProcessor.h"
#include "processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
constexpr double qnan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
} // namespace

TEST(ParameterMath, LinearModulation)
{
    struct Case
    {
        double value, depth1, mod1, depth2, mod2, min, max, expected;
    };
    // Each slot moves the value by depth × modulator × (max − min). In the both-slots row, 0.5 +
    // (0.1×0.5 + 0.2×0.25) × 2 = 0.7. In the bottom-clamp row, 0 + (−0.25×1 + 0.25×0.5) × 100 =
    // −12.5, which clamps to 0. A NaN value falls to min, and a NaN or infinite modulator output
    // leaves 0.2 unchanged.
    const Case cases[] = {
        { 0.3, 0.0, 1.0, 0.0, 1.0, 0.0, 1.0, 0.3 },        // no depth: unmodulated
        { 0.0, 0.5, 1.0, 0.0, 0.0, -36.0, 36.0, 36.0 },    // half the range
        { 10.0, 0.5, 1.0, 0.0, 0.0, -36.0, 36.0, 36.0 },   // clamped at the top
        { 0.0, -0.25, 1.0, 0.25, 0.5, 0.0, 100.0, 0.0 },   // clamped at the bottom
        { 50.0, 0.2, 0.5, -0.1, 1.0, 0.0, 100.0, 50.0 },   // opposing depths cancel
        { 0.5, 0.1, 0.5, 0.2, 0.25, 0.0, 2.0, 0.7 },       // both slots add
        { qnan, 0.0, 0.0, 0.0, 0.0, -1.0, 1.0, -1.0 },      // non-finite inputs stay in range
        { 0.2, 1.0, qnan, 0.0, 0.0, 0.0, 1.0, 0.2 },
        { 0.2, 1.0, inf, 0.0, 0.0, 0.0, 1.0, 0.2 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR(ParameterMath::modulated(c.value, c.depth1, c.mod1, c.depth2, c.mod2, c.min, c.max), c.expected, 1e-12)
            << c.value << " " << c.depth1 << " " << c.mod1;
}

TEST(ParameterMath, LogModulationForFrequencies)
{
    struct Case
    {
        double value, depth1, mod1, depth2, mod2, expected;
    };
    // The value is multiplied by (20000/20)^(depth × modulator) = 1000^(…). Depth 0.5 from 20 Hz
    // gives 20 × 1000^0.5 ≈ 632 Hz. Depth −1 from 1000 Hz gives 1 Hz, which clamps to 20. The
    // second slot adds in the same way: 1/3 × 0.5 gives 1000^(1/6).
    const Case cases[] = {
        { 1000.0, 1.0, 1.0, 0.0, 0.0, 20000.0 },
        { 1000.0, -1.0, 1.0, 0.0, 0.0, 20.0 },
        { 1000.0, 0.0, 1.0, 0.0, 1.0, 1000.0 },
        { 20.0, 0.5, 1.0, 0.0, 0.0, std::sqrt(20.0 * 20000.0) },  // half the decades
        { 1000.0, 0.0, 0.0, 1.0 / 3.0, 0.5, 1000.0 * std::pow(1000.0, 1.0 / 6.0) },
        { -5.0, 0.0, 0.0, 0.0, 0.0, 20.0 },                          // a negative value never reaches the log
        { qnan, 0.0, 0.0, 0.0, 0.0, 20.0 },
        { 1.0e9, 0.0, 0.0, 0.0, 0.0, 20000.0 },
    };
    for (const auto& c : cases)
    {
        const double v = ParameterMath::modulatedLog(c.value, c.depth1, c.mod1, c.depth2, c.mod2, 20.0, 20000.0);
        // The tolerance is relative, so 20 Hz and 20000 Hz results are held to the same precision.
        EXPECT_NEAR(v, c.expected, 1e-9 * c.expected) << c.value << " " << c.depth1;
    }
}

TEST(ParameterMath, GainsMakeupAndSurgeStep)
{
    // The gain is 10^(dB/20), as the first two rows show. −100 dB and NaN give exactly 0, not a
    // tiny gain.
    EXPECT_NEAR(ParameterMath::decibelsToGain(-36.0), std::pow(10.0, -1.8), 1e-15);
    EXPECT_NEAR(ParameterMath::decibelsToGain(-0.1), std::pow(10.0, -0.005), 1e-15);
    EXPECT_EQ(ParameterMath::decibelsToGain(0.0), 1.0);
    EXPECT_EQ(ParameterMath::decibelsToGain(-100.0), 0.0);
    EXPECT_EQ(ParameterMath::decibelsToGain(qnan), 0.0);

    struct Makeup
    {
        double width, gain;
    };
    // The makeup gain is 1 at width 0, below 0 and for NaN. It rises to 1.593 at width 1 and holds
    // there for wider settings, as the 1.7 row shows.
    for (const auto& c : { Makeup { 0.0, 1.0 }, Makeup { 0.45, 1.202 }, Makeup { 0.5, 1.229 }, Makeup { 0.95, 1.5485 },
                           Makeup { 1.0, 1.593 }, Makeup { 1.7, 1.593 }, Makeup { -0.3, 1.0 }, Makeup { qnan, 1.0 } })
        EXPECT_NEAR(ParameterMath::hysteresisMakeupGain(c.width), c.gain, 1e-12) << c.width;

    struct Surge
    {
        double duration, rate, step;
    };
    // The step is 1/(duration × rate), capped at 1. 2 ms at 96 kHz is 192 samples, so the step is
    // 1/192. Zero duration and a one-sample duration both give 1, and a zero rate gives 0.
    for (const auto& c : { Surge { 0.0, 48000.0, 1.0 }, Surge { 1.0 / 48000.0, 48000.0, 1.0 }, Surge { 0.002, 96000.0, 1.0 / 192.0 },
                           Surge { 0.001, 0.0, 0.0 } })
        EXPECT_NEAR(ParameterMath::surgeStep(c.duration, c.rate), c.step, 1e-15) << c.duration << " " << c.rate;
}

TEST(ParameterPush, ModulatedValuesReadTheLiveParameters)
{
    processor_test::TempRoots roots;
    PluginAudioProcessor processor;
    auto& apvts = processor.getValueTreeState();
    auto set = [&](const char* id, float v) { apvts.getParameter(id)->setValueNotifyingHost(apvts.getParameter(id)->convertTo0to1(v)); };

    set("tonePreCutoff", 1000.0f);
    set("modDepth_slot1_tonePreCutoff", 1.0f);
    set("inputGain", -6.0f);
    set("modDepth_slot2_inputGain", 0.5f);
    // Without modulator output nothing moves.
    EXPECT_NEAR(processor.getModulatedParameterValueLog("tonePreCutoff", "modDepth_slot1_tonePreCutoff", "modDepth_slot2_tonePreCutoff", 20.0, 20000.0), 1000.0, 0.01);
    // Depth 1 on the cutoff would reach 20 kHz at full modulator output, so reading 1000 Hz here
    // shows the output is still zero.
    EXPECT_NEAR(processor.getModulatedParameterValue("inputGain", "modDepth_slot1_inputGain", "modDepth_slot2_inputGain", -36.0, 36.0), -6.0, 1e-6);
}

TEST(ParameterPush, UnknownIdsReadAsZeroInsteadOfCrashing)
{
    processor_test::TempRoots roots;
    PluginAudioProcessor processor;
    EXPECT_EQ(processor.getModulatedParameterValue("noSuchParameter", "modDepth_slot1_bias", "modDepth_slot2_bias", -1.0, 1.0), 0.0);
    // The unknown value reads as 0, which stays 0 in the linear call on −1..1 and is lifted to the
    // lower bound 20 by the log call, as in the −5 Hz row above.
    EXPECT_NEAR(processor.getModulatedParameterValueLog("noSuchParameter", "nope", "nope", 20.0, 20000.0), 20.0, 1e-9);
}
