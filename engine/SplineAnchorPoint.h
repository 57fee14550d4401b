#pragma once

#include <vector>

namespace dsp_core
{
// One step of a recorded morph gesture: the anchor's offset from its home position.
struct MorphGestureSample
{
    double x = 0.0;
    double y = 0.0;
};

// One anchor of a spline lane. A lane keeps its anchors in ascending order of x.
struct SplineAnchorPoint
{
    SplineAnchorPoint() = default;

    // An anchor at (x, y) with no custom tangent, tangent 0, no gesture and home (0, 0).
    SplineAnchorPoint(double xIn, double yIn) noexcept : x(xIn), y(yIn) {}

    double x = 0.0;
    double y = 0.0;
    bool hasCustomTangent = false;
    double tangent = 0.0;
    std::vector<MorphGestureSample> gesture;
    double homeX = 0.0;
    double homeY = 0.0;
};

namespace spline
{
// The gesture of the mirrored anchor of an odd-symmetric lane: every offset negated, same order.
std::vector<MorphGestureSample> mirrorPointsThroughOrigin(const std::vector<MorphGestureSample>& gesture);
} // namespace spline
} // namespace dsp_core
