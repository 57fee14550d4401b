/*
 * Test helpers for engine content: they build spline anchors from (x, y) pairs, read back the
 * tangents, and set a lane mixer to a given lane count by removing or adding lanes at the end.
 */
#pragma once

#include "engine/LaneMixer.h"
#include "engine/SplineAnchorPoint.h"

#include <initializer_list>
#include <utility>
#include <vector>

namespace content_test
{
inline std::vector<dsp_core::SplineAnchorPoint> anchors(std::initializer_list<std::pair<double, double>> points)
{
    std::vector<dsp_core::SplineAnchorPoint> result;
    for (const auto& [x, y] : points)
    {
        // The empty braces zero every other field of the anchor, so only x and y carry the pair's
        // values.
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

// Trims or grows the mixer to count active lanes.
inline void keepLanes(dsp_core::LaneMixer& mixer, int count)
{
    // Lanes are removed from the last index, so the first count lanes keep their places.
    while (mixer.getNumLanes() > count)
        mixer.removeLane(mixer.getNumLanes() - 1);
    while (mixer.getNumLanes() < count)
        mixer.addLane();
}
} // namespace content_test
