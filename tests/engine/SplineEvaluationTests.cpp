/*
 * Checks how anchors become a curve: the tangent rules of each mode, which segment an x falls in,
 * and point evaluation with flat extension beyond the end anchors. It also covers table rendering
 * on the 16384-point standard grid and snapping a point to a grid step. Tangents are set with
 * computeTangents and read back in anchor order with tangentsOf, so each expected list is the
 * tangent of each anchor from left to right.
 */
#include "engine/SplineEvaluation.h"
#include "ContentTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace dsp_core;
using content_test::anchors;
using content_test::tangentsOf;

TEST(SplineTangents, RulesOnSmallAnchorSets)
{
    struct Case
    {
        const char* name;
        int mode;
        std::vector<SplineAnchorPoint> points;
        std::vector<double> expected;
    };
    // In "catmull-rom interior" the middle tangent is the secant across its neighbours, (0.5 −
    // 0)/(1 − (−1)) = 0.25, and the ends take their one-sided secants 1 and −0.5. In "clamped
    // secant" the secant 1/0.02 = 50 is cut to 8, so tangents stay within ±8 in every mode tested.
    // Mode 7 matches no named mode and gives the Monotone result.
    const Case cases[] = {
        { "catmull-rom line", spline::CatmullRom, anchors({ { -1, -1 }, { 1, 1 } }), { 1, 1 } },
        { "catmull-rom interior", spline::CatmullRom, anchors({ { -1, 0 }, { 0, 1 }, { 1, 0.5 } }), { 1, 0.25, -0.5 } },
        // Middle secants change sign; wide segments scale every tangent by 0.3.
        { "monotone peak", spline::Monotone, anchors({ { -1, 0 }, { 0, 1 }, { 1, 0 } }), { 0.3, 0, -0.3 } },
        { "unknown mode is monotone", 7, anchors({ { -1, 0 }, { 0, 1 }, { 1, 0 } }), { 0.3, 0, -0.3 } },
        // Interior 0.55 is limited to 0.3 while the end tangents are still 0.
        { "fritsch-carlson limit", spline::FritschCarlson, anchors({ { -1, 0 }, { 0, 1 }, { 1, 1.1 } }), { 1, 0.3, 0.1 } },
        { "fritsch-carlson extremum", spline::FritschCarlson, anchors({ { -1, 0 }, { 0, 1 }, { 1, 0 } }), { 1, 0, -1 } },
        // Two anchors: the extended secants are 2s, 2s, s, 0, 0.
        { "akima two anchors", spline::Akima, anchors({ { -1, -1 }, { 1, 1 } }), { 2, 0 } },
        { "akima line", spline::Akima, anchors({ { -1, -1 }, { 0, 0 }, { 0.5, 0.5 }, { 1, 1 } }), { 1, 1, 1, 1 } },
        { "clamped secant", spline::CatmullRom, anchors({ { 0, 0 }, { 0.02, 1 } }), { 8, 8 } },
        { "clamped negative", spline::FritschCarlson, anchors({ { 0, 1 }, { 0.02, 0 } }), { -8, -8 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto points = c.points;
        SplineFitConfig config;
        config.tangentMode = c.mode;
        spline::computeTangents(points, config);
        const auto t = tangentsOf(points);
        ASSERT_EQ(t.size(), c.expected.size());
        for (size_t i = 0; i < t.size(); ++i)
            EXPECT_NEAR(t[i], c.expected[i], 1e-12) << "anchor " << i;
    }
}

// With a single anchor, every mode from 0 to 3 leaves the tangent unwritten, so a tangent set by
// hand (3.0) survives.
TEST(SplineTangents, FewerThanTwoAnchorsAreLeftAlone)
{
    auto one = anchors({ { 0.2, 0.5 } });
    one[0].tangent = 3.0;
    for (int mode = 0; mode < 4; ++mode)
    {
        SplineFitConfig config;
        config.tangentMode = mode;
        spline::computeTangents(one, config);
        EXPECT_EQ(one[0].tangent, 3.0);
    }
}

TEST(SplineEvaluation, SegmentsAndFlatExtension)
{
    auto points = anchors({ { -0.5, -0.25 }, { 0, 0.5 }, { 0.5, 0.25 } });
    SplineFitConfig config;
    spline::computeTangents(points, config);

    // findSegment returns i when x lies in (x_i, x_{i+1}], −1 at or left of the first anchor, and
    // the last index past the last anchor; an empty list gives −1.
    EXPECT_EQ(spline::findSegment({}, 0.0), -1);
    struct Case
    {
        double x;
        int segment;
    };
    for (const auto& c : { Case { -0.9, -1 }, Case { -0.5, -1 }, Case { -0.4, 0 }, Case { 0.0, 0 },
                           Case { 0.1, 1 }, Case { 0.5, 1 }, Case { 0.7, 2 } })
        EXPECT_EQ(spline::findSegment(points, c.x), c.segment) << c.x;

    // evaluate gives 0 with no anchors, a lone anchor's y everywhere, and the end anchors' y
    // beyond either end.
    EXPECT_EQ(spline::evaluate({}, 0.3), 0.0);
    EXPECT_EQ(spline::evaluate(anchors({ { 0.1, 0.7 } }), -0.9), 0.7);
    EXPECT_EQ(spline::evaluate(points, -0.9), -0.25);
    EXPECT_EQ(spline::evaluate(points, 0.9), 0.25);
    EXPECT_DOUBLE_EQ(spline::evaluate(points, 0.0), 0.5);

    // Two anchors at the same x: the zero-width segment answers the first y.
    const auto twin = anchors({ { 0.2, 0.1 }, { 0.2, 0.9 } });
    EXPECT_EQ(spline::evaluateSegment(twin[0], twin[1], 0.2), 0.1);
}

TEST(SplineEvaluation, TableRenderMatchesPointEvaluation)
{
    const auto& grid = spline::standardGrid();
    ASSERT_EQ(grid.size(), 16384u);
    EXPECT_EQ(grid.front(), -1.0);
    EXPECT_EQ(grid.back(), 1.0);

    auto points = anchors({ { -0.7, 0.2 }, { -0.1, -0.6 }, { 0.0, 0.0 }, { 0.3, 0.9 }, { 0.8, -0.4 } });
    // All four modes reuse the same anchors, since computeTangents overwrites the previous mode's
    // tangents; the table must agree with evaluate at every seventh grid point.
    for (int mode = 0; mode < 4; ++mode)
    {
        SplineFitConfig config;
        config.tangentMode = mode;
        spline::computeTangents(points, config);
        std::vector<double> out;
        spline::renderToTable(points, grid, out);
        ASSERT_EQ(out.size(), grid.size());
        for (size_t i = 0; i < grid.size(); i += 7)
            ASSERT_NEAR(out[i], spline::evaluate(points, grid[i]), 1e-12) << i;
    }

    // Identity from two anchors with Catmull-Rom tangents.
    auto line = anchors({ { -1, -1 }, { 1, 1 } });
    SplineFitConfig config;
    config.tangentMode = spline::CatmullRom;
    spline::computeTangents(line, config);
    std::vector<double> out;
    spline::renderToTable(line, grid, out);
    for (size_t i = 0; i < grid.size(); i += 101)
        ASSERT_NEAR(out[i], grid[i], 1e-12);

    // out is resized to the grid even when the anchor list is empty: no anchors fill it with
    // zeros, and one anchor fills it with its y.
    spline::renderToTable({}, grid, out);
    EXPECT_EQ(out, std::vector<double>(grid.size(), 0.0));
    spline::renderToTable(anchors({ { 0.3, -0.4 } }), grid, out);
    EXPECT_EQ(out, std::vector<double>(grid.size(), -0.4));
}

TEST(SplineEvaluation, SnapToGrid)
{
    // Each coordinate is rounded to the nearest multiple of the step: 0.3/0.25 = 1.2 gives 0.25,
    // and −0.13/0.25 = −0.52 gives −0.25; exact halves go away from zero, so 0.25 becomes 0.5 and
    // −0.25 becomes −0.5.
    const auto snapped = spline::snapToGrid(0.25, { 0.3, -0.13 });
    EXPECT_DOUBLE_EQ(snapped.first, 0.25);
    EXPECT_DOUBLE_EQ(snapped.second, -0.25);
    const auto half = spline::snapToGrid(0.5, { 0.25, -0.25 });
    EXPECT_DOUBLE_EQ(half.first, 0.5);
    EXPECT_DOUBLE_EQ(half.second, -0.5);
    // A step of zero or below returns the point unchanged.
    EXPECT_EQ(spline::snapToGrid(0.0, { 0.3, -0.13 }), std::make_pair(0.3, -0.13));
    EXPECT_EQ(spline::snapToGrid(-1.0, { 0.3, -0.13 }), std::make_pair(0.3, -0.13));
}
