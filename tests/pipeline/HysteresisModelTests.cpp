/*
 * These tests check the HysteresisModel defaults and how width ramps into reversibility. They also
 * cover how zero, constant, non-finite and out-of-range fields are handled, the lag between the
 * rising and falling branches, and supplied anhysteretic curves against the built-in Langevin
 * curve. The defaults match those of ReferenceHysteresisModel.
 */
#include "pipeline/HysteresisModel.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace dsp_core::audio_pipeline;

TEST(HysteresisModelTest, StartsWithItsDefaults)
{
    HysteresisModel model;
    EXPECT_EQ(model.M, 0.0);
    EXPECT_EQ(model.direction, 1.0);
    EXPECT_EQ(model.saturation, 1.0);
    EXPECT_EQ(model.shape, 0.25);
    EXPECT_EQ(model.inverseShape, 4.0);
    EXPECT_EQ(model.coercivity, 0.47875);
    EXPECT_EQ(model.getReversibility(), 0.17);
    EXPECT_EQ(model.timeStep, 1.0 / 768000.0);
    EXPECT_EQ(model.curveScale, 1.0);
    EXPECT_DOUBLE_EQ(HysteresisModel::outputLimit, std::pow(10.0, 1.2));
}

TEST(HysteresisModelTest, WidthMapsToReversibilityThroughTheRamp)
{
    struct Case
    {
        double width, reversibility;
    };
    // The mapping is linear from 0.98 at width 0 to 0.05 at width 1, so 0.5 gives 0.98 - 0.5 *
    // 0.93 = 0.515. Widths outside 0 to 1 clamp to the end values.
    for (const auto& c : {Case{0.0, 0.98}, Case{0.5, 0.515}, Case{1.0, 0.05}, Case{3.0, 0.05}, Case{-1.0, 0.98}})
    {
        HysteresisModel model;
        model.setRampLength(480);
        model.setWidth(c.width);
        model.processSample(0.0);
        // After one of the 480 ramp samples, the value must still be short of the target.
        EXPECT_NE(model.getReversibility(), c.reversibility) << "ramps, not jumps";
        for (int i = 1; i < 480; ++i)
            model.processSample(0.0);
        EXPECT_NEAR(model.getReversibility(), c.reversibility, 1e-12) << c.width;
    }
    HysteresisModel immediate;
    // A ramp length of 0 reaches the target on the first sample.
    immediate.setRampLength(0);
    immediate.setWidth(1.0);
    immediate.processSample(0.0);
    EXPECT_NEAR(immediate.getReversibility(), 0.05, 1e-15);
}

TEST(HysteresisModelTest, ZeroAndConstantInputsLeaveTheStateAlone)
{
    HysteresisModel model;
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(model.processSample(0.0), 0.0);

    for (int i = 0; i < 200; ++i)
        model.processSample(-0.5 * i / 200.0);
    const double settled = model.processSample(-0.5);
    const double direction = model.direction;
    // A constant field gives zero change, so direction is left alone and each output repeats
    // exactly.
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(model.processSample(-0.5), settled);
    EXPECT_EQ(model.direction, direction);
}

TEST(HysteresisModelTest, NonFiniteInputsOutputZeroAndRestart)
{
    for (double bad : {std::nan(""), double(INFINITY), -double(INFINITY)})
    {
        HysteresisModel model;
        for (int i = 0; i < 500; ++i)
            model.processSample(std::sin(i * 0.01));
        // A non-finite field returns zero and clears M and previousH, so the next zero input also
        // gives zero.
        EXPECT_EQ(model.processSample(bad), 0.0);
        EXPECT_EQ(model.M, 0.0);
        EXPECT_EQ(model.previousH, 0.0);
        EXPECT_EQ(model.processSample(0.0), 0.0);
    }
}

TEST(HysteresisModelTest, ClampsTheInputField)
{
    HysteresisModel a, b;
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(a.processSample(50.0), b.processSample(10.0));
    EXPECT_EQ(a.previousH, 10.0);
}

TEST(HysteresisModelTest, RisingAndFallingBranchesDiffer)
{
    HysteresisModel model;
    const double hz = 100.0, fs = 768000.0;
    // At the default 768 kHz step, one period of 100 Hz is 7680 samples.
    const int period = static_cast<int>(fs / hz);
    double risingAtZero = 0.0, fallingAtZero = 0.0;
    for (int i = 0; i < 3 * period; ++i)
    {
        const double out = model.processSample(std::sin(2.0 * juce::MathConstants<double>::pi * i / period));
        // The first two cycles are skipped for settling. Sample 2 * period is the rising zero
        // crossing and 2.5 periods is the falling one.
        if (i == 2 * period)
            risingAtZero = out;
        if (i == 2 * period + period / 2)
            fallingAtZero = out;
    }
    // The magnetisation lags the field: negative on the way up, positive on the way down.
    EXPECT_LT(risingAtZero, -0.01);
    EXPECT_GT(fallingAtZero, 0.01);
}

TEST(HysteresisModelTest, NumericDerivativeOfASuppliedCurveMatchesTheExactOne)
{
    HysteresisModel numeric, exact;
    numeric.setAnhystereticFunction([](double x) { return x; });
    exact.setAnhystereticFunction([](double x) { return x; });
    // For the identity curve, the central difference gives exactly the slope 1, so the two models
    // agree closely.
    exact.setAnhystereticDerivative([](double) { return 1.0; });
    for (int i = 0; i < 4000; ++i)
    {
        const double h = 0.8 * std::sin(i * 0.002);
        EXPECT_NEAR(numeric.processSample(h), exact.processSample(h), 1e-9) << i;
    }

    // An empty callback brings the Langevin curve back.
    HysteresisModel langevin;
    numeric.setAnhystereticFunction({});
    numeric.setAnhystereticDerivative({});
    numeric.clearState();
    // direction is set back to 1.0 as in a fresh model, so both start from the same state and can
    // be compared exactly.
    numeric.direction = 1.0;
    for (int i = 0; i < 1000; ++i)
    {
        const double h = 0.8 * std::sin(i * 0.002);
        EXPECT_EQ(numeric.processSample(h), langevin.processSample(h));
    }
}
