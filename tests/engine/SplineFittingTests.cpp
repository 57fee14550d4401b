/*
 * Tests the greedy fit of sampled curves to spline anchors and the helpers checked alongside it.
 * The helpers densify the fit points and average descending pairs, choose turning points as
 * feature anchors within a budget, and score odd symmetry. Fit results are checked for anchor
 * count, strictly increasing x, error figures and message. Odd curves must come out as mirrored
 * anchor pairs, and a worst point at the centre must not yield two anchors at x = 0.
 */
#include "engine/SplineFitting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace dsp_core;

namespace
{
// The sample count the fits use; sampled takes it as its default.
constexpr int fitSamples = 16384;

// Samples f at count evenly spaced x from xMin to xMax, both ends included, so sample k sits at
// xMin + (xMax − xMin)·k/(count − 1); count must be at least 2.
std::vector<double> sampled(const std::function<double(double)>& f, int count = fitSamples, double xMin = -1.0, double xMax = 1.0)
{
    std::vector<double> s((size_t) count);
    for (int k = 0; k < count; ++k)
        s[(size_t) k] = f(xMin + (xMax - xMin) * k / double(count - 1));
    return s;
}

void expectStrictlyIncreasingX(const std::vector<SplineAnchorPoint>& anchors)
{
    // ASSERT_LT returns only from this helper at the first out-of-order pair; the calling test
    // carries on.
    for (size_t i = 1; i < anchors.size(); ++i)
        ASSERT_LT(anchors[i - 1].x, anchors[i].x) << "anchor " << i;
}

// 100 turning points with amplitudes growing to the right, so their scores differ.
double manyTurns(double x)
{
    // u maps x in [−1, 1] onto [0, 1]. The sine turns near 100.5·u = k + 0.5 for k = 0…99, and the
    // envelope 0.3 + 0.7u makes each extremum larger than the one before.
    const double u = (x + 1.0) / 2.0;
    return (0.3 + 0.7 * u) * std::sin(M_PI * 100.5 * u);
}
} // namespace

TEST(SplineFit, StraightLineNeedsOnlyItsEnds)
{
    const auto samples = sampled([](double x) { return x; });
    const auto result = spline::fitGreedy(samples.data(), fitSamples, -1.0, 1.0, SplineFitConfig {});
    ASSERT_TRUE(result.success);
    ASSERT_EQ(result.anchorCount, 2);
    EXPECT_EQ(result.anchors.front().x, -1.0);
    EXPECT_EQ(result.anchors.back().x, 1.0);
    // Only the end midpoints, interpolated with a repeated end sample, deviate.
    EXPECT_LT(result.maxError, 1e-5);
    EXPECT_LT(result.meanError, 1e-8);
    // The message prints the max error with four decimals, so any error below 5e-5 shows as
    // 0.0000.
    EXPECT_EQ(result.message, "Fitted 2 anchors, max error: 0.0000");
    for (const auto& a : result.anchors)
    {
        // Both end tangents come out equal to the line's slope of 1 without being set by hand, and
        // no gesture is attached.
        EXPECT_NEAR(a.tangent, 1.0, 1e-9);
        EXPECT_FALSE(a.hasCustomTangent);
        EXPECT_TRUE(a.gesture.empty());
    }
}

TEST(SplineFit, Failures)
{
    const double one = 0.5;
    struct Case
    {
        const double* samples;
        int count;
        const char* message;
    };
    // A null pointer and a zero count fail alike, while one sample fails with its own message;
    // failure leaves the anchors empty and every figure zero.
    for (const auto& c : { Case { nullptr, 0, "No samples to fit" }, Case { &one, 0, "No samples to fit" },
                           Case { &one, 1, "Need at least 2 samples" } })
    {
        const auto result = spline::fitGreedy(c.samples, c.count, -1.0, 1.0, SplineFitConfig {});
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.message, c.message);
        EXPECT_TRUE(result.anchors.empty());
        EXPECT_EQ(result.anchorCount, 0);
        EXPECT_EQ(result.maxError, 0.0);
        EXPECT_EQ(result.meanError, 0.0);
    }
}

TEST(SplineFit, PreparedPointsAreDensifiedAndDescendingPairsAveraged)
{
    const double samples[] = { 0.0, 1.0, 0.5 };
    // Three samples at x = −1, 0, 1 become five points, with a midpoint inserted in each gap by
    // Catmull-Rom interpolation with the end samples repeated. For example, between 0 and 1 at t =
    // 0.5: 0.5·(0.5 + 3.5·0.25 − 2.5·0.125) = 0.53125.
    const auto points = spline::prepareFitPoints(samples, 3, -1.0, 1.0, SplineFitConfig {});
    // Read left to right, the descending pair at x = 0 and 0.5 (1, 0.8125) is replaced twice by
    // its mean 0.90625; that value and the end's 0.5 then descend in turn and both become
    // 0.703125.
    const std::vector<std::pair<double, double>> expected = {
        { -1, 0 }, { -0.5, 0.53125 }, { 0, 0.90625 }, { 0.5, 0.703125 }, { 1, 0.703125 }
    };
    ASSERT_EQ(points.size(), expected.size());
    for (size_t i = 0; i < points.size(); ++i)
    {
        EXPECT_DOUBLE_EQ(points[i].first, expected[i].first) << i;
        EXPECT_DOUBLE_EQ(points[i].second, expected[i].second) << i;
    }

    SplineFitConfig plain;
    plain.averageDescendingPairs = false;
    const auto raw = spline::prepareFitPoints(samples, 3, -1.0, 1.0, plain);
    // Without averaging, the raw densified values remain: the sample 1.0 at x = 0 and the
    // interpolated 0.8125 at x = 0.5.
    EXPECT_DOUBLE_EQ(raw[2].second, 1.0);
    EXPECT_DOUBLE_EQ(raw[3].second, 0.8125);

    // Points outside [-1, 1] are clamped onto the range.
    const double wide[] = { -3.0, 3.0 };
    // With samples on [−2, 2], both the end x values and the y values ±3 are clamped to [−1, 1];
    // two samples give three points after densifying.
    const auto clamped = spline::prepareFitPoints(wide, 2, -2.0, 2.0, plain);
    ASSERT_EQ(clamped.size(), 3u);
    EXPECT_EQ(clamped.front(), std::make_pair(-1.0, -1.0));
    EXPECT_EQ(clamped.back(), std::make_pair(1.0, 1.0));
}

TEST(SplineFit, FeaturePassKeepsTheMostTellingTurningPoints)
{
    const auto samples = sampled(manyTurns);
    // A budget of 89 keeps the two end samples plus the 87 turning points lying farthest from the
    // midpoint between the curve's minimum and maximum, returned in index order.
    const auto features = spline::selectFeatureAnchors(samples.data(), fitSamples, -1.0, 1.0, SplineFitConfig {}, 89);
    ASSERT_EQ(features.turningPoints.size(), 100u);

    const auto [lo, hi] = std::minmax_element(samples.begin(), samples.end());
    const double mid = (*lo + *hi) / 2.0;
    auto byScore = features.turningPoints;
    std::sort(byScore.begin(), byScore.end(), [&](int a, int b)
              { return std::abs(samples[(size_t) a] - mid) > std::abs(samples[(size_t) b] - mid); });
    std::vector<int> expected(byScore.begin(), byScore.begin() + 87);
    expected.push_back(0);
    expected.push_back(fitSamples - 1);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(features.anchorIndices, expected);

    // No budget keeps every turning point.
    const auto all = spline::selectFeatureAnchors(samples.data(), fitSamples, -1.0, 1.0, SplineFitConfig {}, 0);
    // Budget 0 keeps all 100 turning points plus both ends.
    EXPECT_EQ(all.anchorIndices.size(), 102u);
}

TEST(SplineFit, CurveWithManyTurningPoints)
{
    const auto samples = sampled(manyTurns);
    const auto result = spline::fitGreedy(samples.data(), fitSamples, -1.0, 1.0, SplineFitConfig {});
    ASSERT_TRUE(result.success);
    EXPECT_GE(result.anchorCount, 89);
    EXPECT_LE(result.anchorCount, 129);
    EXPECT_EQ(result.anchorCount, (int) result.anchors.size());
    expectStrictlyIncreasingX(result.anchors);
    EXPECT_GT(result.maxError, 0.0);
    EXPECT_LE(result.meanError, result.maxError);

    // Without an anchor budget the fit is the ends plus every turning point.
    SplineFitConfig noBudget;
    // maxAnchors = 0 removes the budget: the fit has exactly the 102 feature anchors, and at least
    // one of them gets a nonzero fitted tangent.
    noBudget.maxAnchors = 0;
    const auto bare = spline::fitGreedy(samples.data(), fitSamples, -1.0, 1.0, noBudget);
    ASSERT_TRUE(bare.success);
    EXPECT_EQ(bare.anchorCount, 102);
    expectStrictlyIncreasingX(bare.anchors);
    EXPECT_TRUE(std::any_of(bare.anchors.begin(), bare.anchors.end(), [](const auto& a) { return a.tangent != 0.0; }));
}

TEST(SplineFit, OddSymmetryTest)
{
    struct Case
    {
        const char* name;
        std::vector<double> samples;
        double score;
        // The verdict is 0 for the clearly odd curves (score near 1), 1 for the weakly odd one,
        // and 2 for curves scoring 0. The all-zero curve counts as odd, and two samples count as
        // not odd.
        int verdict;
    };
    const Case cases[] = {
        { "tanh", sampled([](double x) { return std::tanh(3.0 * x); }), 1.0, 0 },
        { "zero", std::vector<double>(fitSamples, 0.0), 1.0, 0 },
        { "raised centre", sampled([](double x) { return x + 0.2; }), 0.0, 2 },
        { "even", sampled([](double x) { return x * x - 0.05; }), 0.0, 2 },
        { "two samples", { -1.0, 1.0 }, 0.0, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto check = spline::detectOddSymmetry(c.samples, {});
        EXPECT_NEAR(check.score, c.score, 1e-3);
        EXPECT_EQ(check.verdict, c.verdict);
    }

    // Slightly skewed: correlated enough to be weakly odd only.
    const auto skewed = sampled([](double x) { return x + 0.4 * x * x; });
    const auto weak = spline::detectOddSymmetry(skewed, {});
    EXPECT_EQ(weak.verdict, 1);
}

TEST(SplineFit, SymmetricCurvesGetAntisymmetricPairs)
{
    const auto samples = sampled([](double x) { return std::tanh(3.0 * x); });
    const auto result = spline::fitGreedy(samples.data(), fitSamples, -1.0, 1.0, SplineFitConfig {});
    ASSERT_TRUE(result.success);
    ASSERT_GT(result.anchorCount, 2);
    expectStrictlyIncreasingX(result.anchors);
    // Every anchor of the odd fit must have a partner at −x with −y; an anchor at x = 0 matches
    // itself and so needs y = 0 within 1e-9.
    for (const auto& a : result.anchors)
    {
        const auto mirror = std::find_if(result.anchors.begin(), result.anchors.end(), [&](const SplineAnchorPoint& b)
                                         { return std::abs(b.x + a.x) < 1e-9; });
        ASSERT_NE(mirror, result.anchors.end()) << a.x;
        EXPECT_NEAR(mirror->y, -a.y, 1e-9);
    }

    // With the test switched off the same curve is fitted one anchor at a time:
    // some anchor then has no mirror image.
    SplineFitConfig off;
    // symmetryOverride = 1 turns the symmetry test off; finding an anchor with no mirror image
    // shows that pairs were not forced.
    off.symmetryOverride = 1;
    const auto single = spline::fitGreedy(samples.data(), fitSamples, -1.0, 1.0, off);
    ASSERT_TRUE(single.success);
    expectStrictlyIncreasingX(single.anchors);
    const auto unpaired = std::count_if(single.anchors.begin(), single.anchors.end(), [&](const SplineAnchorPoint& a)
    {
        return std::none_of(single.anchors.begin(), single.anchors.end(), [&](const SplineAnchorPoint& b)
                            { return std::abs(b.x + a.x) < 1e-9 && std::abs(b.y + a.y) < 1e-9; });
    });
    EXPECT_GT(unpaired, 0);
}

TEST(SplineFit, WorstPointAtTheCentreNeverDuplicatesAnAnchor)
{
    // Nearly odd and monotone, with a broad bump whose peak sits on the centre
    // sample (odd sample count): the worst point is its own mirror.
    constexpr int count = 16383;
    // With 16383 samples on [−1, 1], sample 8191 lies exactly at x = 0, where the bump adds its
    // full 0.09. The assert checks that the bump still leaves the curve nearly odd (score at least
    // 0.9).
    const auto samples = sampled([](double x) { return x + 0.09 * std::exp(-(x / 0.1) * (x / 0.1)); }, count);
    ASSERT_GE(spline::detectOddSymmetry(samples, {}).score, 0.9);
    const auto result = spline::fitGreedy(samples.data(), count, -1.0, 1.0, SplineFitConfig {});
    ASSERT_TRUE(result.success);
    // Strictly increasing x rules out a second anchor at x = 0, while one anchor must still sit
    // there at the bump's height.
    expectStrictlyIncreasingX(result.anchors);
    const auto centre = std::find_if(result.anchors.begin(), result.anchors.end(), [](const auto& a) { return a.x == 0.0; });
    ASSERT_NE(centre, result.anchors.end());
    EXPECT_NEAR(centre->y, 0.09, 1e-9);
}
