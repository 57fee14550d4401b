#pragma once

#include "engine/SplineAnchorPoint.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace transfer_function_editor
{
// Where the curve view draws the curve: its plot rectangle and the two axis-warp
// switches. The tools that hit-test anchors themselves keep a copy, set by the panel.
struct PlotMapping
{
    juce::Rectangle<float> plot;
    bool xWarp = false;
    bool yWarp = false;

    bool isUsable() const noexcept { return plot.getWidth() > 0.0f && plot.getHeight() > 0.0f; }

    // A curve point (x, y in [-1, 1]) on screen.
    juce::Point<float> toScreen(double x, double y) const noexcept;
    // A screen point back on the curve, clamped to [-1, 1]; (0, 0) maps the
    // rectangle's top-left when the plot is empty.
    juce::Point<double> toCurve(juce::Point<float> p) const noexcept;

    // The anchor whose screen position is nearest to a point within radius (ties
    // to the lower index); -1 when none is, or while the plot is empty.
    int nearestAnchor(const std::vector<dsp_core::SplineAnchorPoint>& anchors, juce::Point<float> point, float radius) const;
};

// Pick radius for anchors: 8 pixels times the primary display's scale (a scale of 1
// without a display).
float defaultAnchorHitRadius();

// |a - b| <= tolerance.
inline bool withinTolerance(double a, double b, double tolerance) noexcept
{
    return std::abs(a - b) <= tolerance;
}
} // namespace transfer_function_editor
