#pragma once

#include <vector>

namespace dsp_core::curve_ops
{
struct ZeroCrossing
{
    double x = 0.0;
    bool found = false;
};

// Scales the curve to a largest magnitude of 1; curves with a peak below 1e-10 are left alone.
void normalizeToPeak(std::vector<double>& curve);

// Centred moving average over 2h + 1 points, the ends extended linearly with a slope
// limited to 0.1 per point; results clamped to [-1, 1]. A negative half-width means 0.
void smooth(std::vector<double>& curve, int halfWidth);

// Averages the curve with the identity line, then scales it to peak 1. Curves of fewer
// than 2 points are left alone.
void linearize(std::vector<double>& curve);

// Piecewise-linear warp of the x axis that carries the point at from to to; ends fixed.
void warpHorizontal(std::vector<double>& curve, double from, double to);

// The zero crossing between points index and index + 1 of a curve of count points.
ZeroCrossing findZeroCrossing(const std::vector<double>& curve, int index, int count);
} // namespace dsp_core::curve_ops
