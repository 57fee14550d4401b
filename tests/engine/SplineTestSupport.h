/*
 * Test helpers: anchors turns a literal list of (x, y) pairs into spline anchor points in the
 * given order, and tangentsOf reads each anchor's tangent back out for comparison.
 */
#pragma once

#include "engine/SplineAnchorPoint.h"

#include <initializer_list>
#include <utility>
#include <vector>

namespace spline_test
{
inline std::vector<dsp_core::SplineAnchorPoint> anchors(std::initializer_list<std::pair<double, double>> points)
{
    std::vector<dsp_core::SplineAnchorPoint> result;
    for (const auto& [x, y] : points)
    {
        // Brace-initialised, so every field besides x and y starts from its default.
        dsp_core::SplineAnchorPoint a {};
        a.x = x;
        a.y = y;
        result.push_back(a);
    }
    return result;
}

inline std::vector<double> tangentsOf(const std::vector<dsp_core::SplineAnchorPoint>& a)
{
    std::vector<double> t;
    for (const auto& p : a)
        t.push_back(p.tangent);
    return t;
}
} // namespace spline_test
