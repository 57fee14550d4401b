/*
 * Checks the curve operations on sample tables: scaling a curve to a peak of 1, a moving-average
 * smooth with its extension past both ends, its slope limit and clamp to [-1, 1], linearizing,
 * horizontal warping and the search for a zero crossing. Most cases are traced by hand, including
 * degenerate and non-finite input, which must leave the curve usable.
 */
#include "engine/CurveOps.h"
#include "engine/TableGrid.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ops = dsp_core::curve_ops;
using dsp_core::gridX;
using dsp_core::transferTableSize;

namespace
{
// A straight line from -1 at index 0 to 1 at index n - 1, the reference that smoothing,
// linearizing and warping are checked against.
std::vector<double> identity(int n = transferTableSize)
{
    std::vector<double> curve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        curve[static_cast<std::size_t>(i)] = (2.0 * i) / (n - 1) - 1.0;
    return curve;
}

// Reads b at a's indices, so b must be at least as long as a.
double maxDifference(const std::vector<double>& a, const std::vector<double>& b)
{
    double worst = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}
} // namespace

TEST(CurveOps, NormalizeToPeak)
{
    std::vector<double> curve { 0.25, -0.5, 0.1 };
    ops::normalizeToPeak(curve);
    EXPECT_EQ(curve, (std::vector<double> { 0.5, -1.0, 0.2 }));

    // A peak this far below 1 is expected to leave the curve as it was rather than be scaled up.
    std::vector<double> tiny { 5e-11, -2e-11 };
    ops::normalizeToPeak(tiny);
    EXPECT_EQ(tiny, (std::vector<double> { 5e-11, -2e-11 }));

    std::vector<double> empty;
    ops::normalizeToPeak(empty);
    EXPECT_TRUE(empty.empty());
}

TEST(CurveOps, SmoothKeepsLinesAndConstants)
{
    std::vector<double> constant(static_cast<std::size_t>(transferTableSize), 0.3);
    ops::smooth(constant, 100);
    EXPECT_LT(maxDifference(constant, std::vector<double>(constant.size(), 0.3)), 1e-12);

    auto line = identity();
    ops::smooth(line, 300);
    EXPECT_LT(maxDifference(line, identity()), 1e-9);
}

TEST(CurveOps, SmoothLimitsTheEndSlopeAndClamps)
{
    std::vector<double> jump(64, -1.0);
    jump.back() = 1.0;
    ops::smooth(jump, 4);
    // Every smoothed sample stays within [-1, 1] even though the extension points go past 1.
    for (double v : jump)
        EXPECT_TRUE(v >= -1.0 && v <= 1.0);
    // The last window holds 4 points of -1, the 1 and 4 extension points of 1 + k * 0.1.
    EXPECT_NEAR(jump.back(), (-4.0 + 1.0 + (1.1 + 1.2 + 1.3 + 1.4)) / 9.0, 1e-12);
}

TEST(CurveOps, SmoothShrinksTheWindowToTheCurve)
{
    std::vector<double> five { 0.0, 0.1, 0.2, 0.3, 1.0 };
    auto expected = five;
    // h = 2: a window of 5 points.
    const auto s = [&](int i) {
        // Before the start, the extension continues the first step of 0.1 down from 0.0.
        if (i < 0)
            return 0.0 + i * 0.1;
        if (i > 4)
            return 1.0 + (i - 4) * 0.1; // slope 0.7 limited to 0.1
        return five[static_cast<std::size_t>(i)];
    };
    for (int i = 0; i < 5; ++i)
    {
        double sum = 0.0;
        for (int k = i - 2; k <= i + 2; ++k)
            sum += s(k);
        expected[static_cast<std::size_t>(i)] = std::clamp(sum / 5.0, -1.0, 1.0);
    }
    // A half-width of 100 on 5 points is expected to shrink to 2; for i = 4 the window is 0.2,
    // 0.3, 1.0, 1.1, 1.2, whose mean is 0.76.
    ops::smooth(five, 100);
    EXPECT_LT(maxDifference(five, expected), 1e-12);
}

TEST(CurveOps, DegenerateInputsLeaveTheCurveUsable)
{
    struct Case
    {
        const char* name;
        std::vector<double> curve;
        std::function<void(std::vector<double>&)> op;
    };
    // Each case expects the curve to come back exactly as it went in.
    const Case cases[] = {
        { "linearize one point", { 0.7 }, [](auto& c) { ops::linearize(c); } },
        { "linearize empty", {}, [](auto& c) { ops::linearize(c); } },
        { "smooth one point", { 0.7 }, [](auto& c) { ops::smooth(c, 10); } },
        { "warp one point", { 0.7 }, [](auto& c) { ops::warpHorizontal(c, 0.0, 0.5); } },
        { "warp NaN", { 0.1, 0.2, 0.3 }, [](auto& c) { ops::warpHorizontal(c, std::nan(""), 0.5); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto curve = c.curve;
        c.op(curve);
        EXPECT_EQ(curve, c.curve);
    }

    // A negative half-width is a window of one point.
    std::vector<double> curve { 0.1, 0.5, -0.2, 2.0 };
    // With a one-point window only the clamp acts, so 2.0 becomes 1.0 and the rest is unchanged.
    ops::smooth(curve, -5);
    EXPECT_EQ(curve, (std::vector<double> { 0.1, 0.5, -0.2, 1.0 }));
}

TEST(CurveOps, SmoothTreatsNonFiniteSamplesAsZero)
{
    std::vector<double> curve(50, 0.5);
    curve[10] = std::nan("");
    // With a half-width of 3 the NaN at index 10 reaches only indices 7 to 13, so index 40 must
    // still read 0.5.
    ops::smooth(curve, 3);
    for (double v : curve)
        ASSERT_TRUE(std::isfinite(v));
    EXPECT_NEAR(curve[40], 0.5, 1e-12);
}

TEST(CurveOps, Linearize)
{
    auto line = identity();
    ops::linearize(line);
    EXPECT_LT(maxDifference(line, identity()), 1e-12);

    // Linearizing replaces the content with the straight line, so even an all-zero curve becomes
    // the identity.
    std::vector<double> zeros(static_cast<std::size_t>(transferTableSize), 0.0);
    ops::linearize(zeros);
    EXPECT_LT(maxDifference(zeros, identity()), 1e-12);
}

TEST(CurveOps, WarpHorizontal)
{
    auto line = identity();
    ops::warpHorizontal(line, 0.0, -0.05);
    EXPECT_DOUBLE_EQ(line.front(), -1.0);
    EXPECT_DOUBLE_EQ(line.back(), 1.0);
    // The value 0 now sits at x = -0.05.
    const double pos = (-0.05 + 1.0) * 0.5 * (transferTableSize - 1);
    const auto k = static_cast<std::size_t>(pos);
    const double at = line[k] + (line[k + 1] - line[k]) * (pos - static_cast<double>(k));
    EXPECT_NEAR(at, 0.0, 1e-6);

    auto unchanged = identity();
    // Warping 0.95 to 0.95 moves nothing, so the line must be identical.
    ops::warpHorizontal(unchanged, 0.99, 0.96); // both clamp to 0.95
    EXPECT_EQ(unchanged, identity());
}

TEST(CurveOps, FindZeroCrossing)
{
    // Between indices 8191 (-0.25) and 8192 (0.75) the line crosses zero a quarter of the way
    // along, at index 8191.25; the run from 0.2 to 0.3 has no crossing, and the NaN at 300 must
    // give none either.
    std::vector<double> curve(static_cast<std::size_t>(transferTableSize), 0.5);
    curve[8191] = -0.25;
    curve[8192] = 0.75;
    curve[100] = 0.0;
    curve[200] = 0.2;
    curve[201] = 0.3;
    curve[300] = std::nan("");

    struct Case
    {
        int index;
        int count;
        bool found;
        double x;
    };
    // Index 99 reads 0.5 followed by the exact 0.0 at index 100, so its crossing is index 100.
    // Index -1 and index 16383 have no pair of samples to test.
    const Case cases[] = {
        { 8191, transferTableSize, true, (2.0 * 8191.25) / 16383.0 - 1.0 },
        { 100, transferTableSize, true, (2.0 * 100) / 16383.0 - 1.0 },
        { 99, transferTableSize, true, (2.0 * 100) / 16383.0 - 1.0 },
        { 200, transferTableSize, false, 0.0 },
        { 300, transferTableSize, false, 0.0 },
        { -1, transferTableSize, false, 0.0 },
        { 16383, transferTableSize, false, 0.0 },
        { 16383, 20000, false, 0.0 }, // a count beyond the curve is never read past its end
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.index);
        const auto result = ops::findZeroCrossing(curve, c.index, c.count);
        EXPECT_EQ(result.found, c.found);
        if (c.found)
            EXPECT_NEAR(result.x, c.x, 1e-15);
    }
}
