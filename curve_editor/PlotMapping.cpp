/*
 * Converts between curve coordinates in [-1, 1] and screen points inside the plot rectangle, with
 * an optional warp on each axis. toScreen and toCurve are inverse mappings, nearestAnchor
 * hit-tests anchors through toScreen, and the pick radius scales with the primary display.
 */
#include "curve_editor/PlotMapping.h"

#include "widgets/AxisWarp.h"

#include <algorithm>

namespace transfer_function_editor
{
juce::Point<float> PlotMapping::toScreen(double x, double y) const noexcept
{
    // The curve's [-1, 1] is moved to [0, 1] before warping; on a 200-pixel plot at x 0, an
    // unwarped x of 0 lands at 100.
    const double fx = ui_core::warpAxis((x + 1.0) / 2.0, xWarp);
    const double fy = ui_core::warpAxis((y + 1.0) / 2.0, yWarp);
    // Screen y grows downward, so the fraction is inverted and y = 1 sits at the plot's top edge.
    return { plot.getX() + static_cast<float>(fx * plot.getWidth()),
             plot.getY() + static_cast<float>((1.0 - fy) * plot.getHeight()) };
}

juce::Point<double> PlotMapping::toCurve(juce::Point<float> p) const noexcept
{
    if (!isUsable())
        return {};
    const double fx = ui_core::unwarpAxis((static_cast<double>(p.x) - plot.getX()) / plot.getWidth(), xWarp);
    const double fy = ui_core::unwarpAxis(1.0 - (static_cast<double>(p.y) - plot.getY()) / plot.getHeight(), yWarp);
    return { 2.0 * std::clamp(fx, 0.0, 1.0) - 1.0, 2.0 * std::clamp(fy, 0.0, 1.0) - 1.0 };
}

int PlotMapping::nearestAnchor(const std::vector<dsp_core::SplineAnchorPoint>& anchors, juce::Point<float> point,
                               float radius) const
{
    if (!isUsable())
        return -1;
    int best = -1;
    float bestDistance = 0.0f;
    for (size_t i = 0; i < anchors.size(); ++i)
    {
        const float d = toScreen(anchors[i].x, anchors[i].y).getDistanceFrom(point);
        // The strict comparison keeps the earlier anchor when two are equally close.
        if (d <= radius && (best < 0 || d < bestDistance))
        {
            best = static_cast<int>(i);
            bestDistance = d;
        }
    }
    return best;
}

float defaultAnchorHitRadius()
{
    double scale = 1.0; // no display at all
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        scale = display->scale;
    return 8.0f * static_cast<float>(scale);
}
} // namespace transfer_function_editor
