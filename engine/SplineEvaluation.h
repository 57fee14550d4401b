#pragma once

#include "engine/SplineAnchorPoint.h"
#include "engine/SplineFitConfig.h"

#include <utility>
#include <vector>

namespace dsp_core::spline
{

using Anchors = std::vector<SplineAnchorPoint>;

// Uniform Catmull-Rom interpolation between p1 and p2 at t in [0, 1].
inline double catmullRom(double p0, double p1, double p2, double p3, double t)
{
    return 0.5 * (2.0 * p1 + (p2 - p0) * t + (2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3) * t * t
                  + (3.0 * p1 - p0 - 3.0 * p2 + p3) * t * t * t);
}

// Hermite cubic between two neighbouring anchors.
double evaluateSegment(const SplineAnchorPoint& a, const SplineAnchorPoint& b, double x);

// -1 left of (or at) the first anchor, count - 1 beyond the last, otherwise k
// with anchor k's x < x <= anchor k+1's x.
int findSegment(const Anchors& anchors, double x);

// Curve value at x; flat outside the anchors' span.
double evaluate(const Anchors& anchors, double x);

// Curve at every grid point; grid ascending, out sized like grid.
void renderToTable(const Anchors& anchors, const std::vector<double>& grid, std::vector<double>& out);

// The standard 16384-point grid x = 2i/16383 - 1.
const std::vector<double>& standardGrid();

void computeTangents(Anchors& anchors, const SplineFitConfig& config);
void computeTangentsMonotone(Anchors& anchors, const SplineFitConfig& config);
void computeTangentsFritschCarlson(Anchors& anchors, const SplineFitConfig& config);
void computeTangentsAkima(Anchors& anchors, const SplineFitConfig& config);
void computeTangentsCatmullRom(Anchors& anchors, const SplineFitConfig& config);

// Moves x and y to the nearest multiples of step (unchanged when step <= 0).
std::pair<double, double> snapToGrid(double step, std::pair<double, double> point);

} // namespace dsp_core::spline
