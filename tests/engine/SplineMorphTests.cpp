/*
 * Tests rendering a lane at a morph position. Each anchor may carry a home point and a recorded
 * gesture of offsets from it. renderAtMorph moves the anchors along their gestures, keeps the end
 * x values pinned, fits Fritsch-Carlson tangents and renders the 16384-point table. Also covered
 * are the constraint that keeps moved anchors ordered and the arc-length resampling of raw gesture
 * paths to 64 samples.
 */
#include "engine/SplineMorph.h"
#include "ContentTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <cmath>

using namespace dsp_core;
using content_test::anchors;

namespace
{
// Turns (x, y) pairs into gesture samples, in order.
std::vector<MorphGestureSample> gesture(std::initializer_list<std::pair<double, double>> points)
{
    std::vector<MorphGestureSample> g;
    for (const auto& [x, y] : points)
        g.push_back({ x, y });
    return g;
}
} // namespace

TEST(SplineMorph, WithoutGesturesRendersTheAnchorsWithFritschCarlsonTangents)
{
    const auto input = anchors({ { -1, -0.5 }, { 0, 0.8 }, { 1, 0.9 } });
    std::vector<SplineAnchorPoint> moved;
    std::vector<double> curve;
    // With no gestures the anchors keep their places, and both the tangents and the table equal a
    // Fritsch-Carlson fit rendered on the standard grid.
    ASSERT_TRUE(spline::renderAtMorph(input, 0.7, moved, curve));

    auto expected = input;
    spline::computeTangentsFritschCarlson(expected, SplineFitConfig {});
    ASSERT_EQ(moved.size(), expected.size());
    for (size_t i = 0; i < moved.size(); ++i)
    {
        EXPECT_EQ(moved[i].x, expected[i].x);
        EXPECT_EQ(moved[i].y, expected[i].y);
        EXPECT_EQ(moved[i].tangent, expected[i].tangent);
    }
    std::vector<double> reference;
    spline::renderToTable(expected, spline::standardGrid(), reference);
    EXPECT_EQ(curve, reference);
}

TEST(SplineMorph, EmptyAnchorsFailWithoutTouchingOutputs)
{
    std::vector<SplineAnchorPoint> moved = anchors({ { 0.5, 0.5 } });
    std::vector<double> curve(3, 2.0);
    // Empty input returns false and leaves moved and curve with their old contents.
    EXPECT_FALSE(spline::renderAtMorph({}, 0.5, moved, curve));
    EXPECT_EQ(moved.size(), 1u);
    EXPECT_EQ(curve, std::vector<double>(3, 2.0));
}

TEST(SplineMorph, GesturePlaybackFollowsHomeAndClampsMorph)
{
    auto input = anchors({ { -1, 0 }, { 0, 0 }, { 1, 0 } });
    input[1].homeX = 0.0;
    input[1].homeY = 0.1;
    // Offsets are read from home: at morph 0.5 the middle anchor sits halfway along (0, 0)→(0,
    // 0.5), so y = 0.1 + 0.25 = 0.35, and the first anchor gets y = 0 + 0.5·(−0.3) = −0.15 while
    // its x stays at −1.
    input[1].gesture = gesture({ { 0, 0 }, { 0, 0.5 } });
    // The first anchor's gesture pushes it right: only its y may follow.
    input[0].homeX = -1.0;
    input[0].homeY = 0.0;
    input[0].gesture = gesture({ { 0, 0 }, { 0.4, -0.3 } });

    struct Case
    {
        double morph;
        double middleY;
        double firstY;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Morph is clamped to [0, 1]: 2 and +∞ play the whole gesture, −1 and −∞ play none of it, and
    // NaN is treated as 0.
    for (const auto& c : { Case { 0.5, 0.35, -0.15 }, Case { 2.0, 0.6, -0.3 }, Case { -1.0, 0.1, 0.0 },
                           Case { std::nan(""), 0.1, 0.0 }, Case { inf, 0.6, -0.3 }, Case { -inf, 0.1, 0.0 } })
    {
        SCOPED_TRACE(c.morph);
        std::vector<SplineAnchorPoint> moved;
        std::vector<double> curve;
        ASSERT_TRUE(spline::renderAtMorph(input, c.morph, moved, curve));
        EXPECT_NEAR(moved[1].y, c.middleY, 1e-12);
        EXPECT_EQ(moved[0].x, -1.0);
        EXPECT_NEAR(moved[0].y, c.firstY, 1e-12);
        EXPECT_NEAR(curve[8191], spline::evaluate(moved, spline::standardGrid()[8191]), 1e-12);
        EXPECT_EQ(curve.size(), 16384u);
        // Home and gesture travel along unchanged.
        EXPECT_EQ(moved[1].homeY, 0.1);
        EXPECT_EQ(moved[1].gesture.size(), 2u);
    }

    // Playing back in place (the controller keeps the moved anchors) is stable.
    auto lane = input;
    std::vector<double> first, second;
    // The same vector is both input and output; since home and gesture are carried over, a second
    // call from the moved anchors yields the identical table.
    ASSERT_TRUE(spline::renderAtMorph(lane, 0.3, lane, first));
    ASSERT_TRUE(spline::renderAtMorph(lane, 0.3, lane, second));
    EXPECT_EQ(first, second);
}

TEST(SplineMorph, ConstraintKeepsOrderAndPinsTheEnds)
{
    const auto points = anchors({ { -1, 0 }, { 0.1, 0 }, { 0.2, 0 }, { 1, 0 } });

    // Anchor 1 moves to x 0.5, with its y of 2.0 clamped to 1.0; anchor 2's target of 0.2 would
    // cross it, so it is pushed to 0.5 + gap = 0.501.
    auto crossing = spline::constrainAnchorTargets({ { 1, { 0.5, 2.0 } }, { 2, { 0.2, -0.3 } } }, points, { 1, 2 }, 0.001);
    EXPECT_DOUBLE_EQ(crossing.xs.at(1), 0.5);
    EXPECT_DOUBLE_EQ(crossing.xs.at(2), 0.501);
    EXPECT_EQ(crossing.ys.at(1), 1.0);
    EXPECT_EQ(crossing.ys.at(2), -0.3);

    // A target past a fixed neighbour stops one gap short of it.
    auto blocked = spline::constrainAnchorTargets({ { 1, { 0.5, 0 } } }, points, { 1 }, 0.001);
    EXPECT_DOUBLE_EQ(blocked.xs.at(1), 0.199);

    // Targets for the first and last anchor leave their x pinned at −1 and 1.
    auto ends = spline::constrainAnchorTargets({ { 0, { 0.3, 0 } }, { 3, { 0.2, 0 } } }, points, { 0, 3 }, 0.001);
    EXPECT_EQ(ends.xs.at(0), -1.0);
    EXPECT_EQ(ends.xs.at(3), 1.0);

    // A lone anchor is both first and last; the backward pass has the last word.
    auto single = spline::constrainAnchorTargets({ { 0, { 0.0, 0.5 } } }, anchors({ { 0, 0 } }), { 0 }, 0.001);
    EXPECT_EQ(single.xs.at(0), 1.0);
}

TEST(SplineMorph, ArcLengthResampling)
{
    // No samples, one sample, or samples differing by only fractions of a nanounit give no usable
    // length, and the result is empty.
    EXPECT_TRUE(spline::resampleGestureByArcLength({}).empty());
    EXPECT_TRUE(spline::resampleGestureByArcLength(gesture({ { 0.2, 0.2 } })).empty());
    EXPECT_TRUE(spline::resampleGestureByArcLength(gesture({ { 0.1, 0.1 }, { 0.1 + 1e-10, 0.1 }, { 0.1, 0.1 + 5e-10 } })).empty());

    // Evenly spaced collinear samples: the inner segment, away from the
    // repeated end points of the interpolation, is spaced evenly by length.
    const auto line = spline::resampleGestureByArcLength(gesture({ { 0, 0 }, { 0.5, 0 }, { 1, 0 }, { 1.5, 0 } }));
    // On this 1.5-long line, point j of the evenly spaced middle stretch sits at 1.5·j/63.
    ASSERT_EQ(line.size(), 64u);
    for (size_t j = 0; j < line.size(); ++j)
    {
        EXPECT_NEAR(line[j].y, 0.0, 1e-12);
        if (j > 0)
            EXPECT_GT(line[j].x, line[j - 1].x);
        if (j >= 21 && j <= 42)
            EXPECT_NEAR(line[j].x, 1.5 * j / 63.0, 1e-12) << j;
    }

    // Any path starts at home and ends exactly at its last distinct sample.
    const auto bent = spline::resampleGestureByArcLength(
        gesture({ { 0.05, 0.05 }, { 0.05, 0.05 }, { 0.3, 0.0 }, { 0.3, 0.4 }, { -0.2, 0.4 }, { -0.2, 0.4 } }));
    // The repeated samples at either end add no extra points and do not shift where the path ends.
    ASSERT_EQ(bent.size(), 64u);
    EXPECT_EQ(bent.front().x, 0.0);
    EXPECT_EQ(bent.front().y, 0.0);
    EXPECT_NEAR(bent.back().x, -0.2, 1e-12);
    EXPECT_NEAR(bent.back().y, 0.4, 1e-12);
}
