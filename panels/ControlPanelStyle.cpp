/*
 * Draws the frame shared by control panels and supplies a rounding helper.
 * makeControlPanelFramePath builds the outline. paintControlPanelFrame layers shadow, fill and
 * border onto it in that order, skipping any layer whose alpha or width leaves nothing to see.
 */
#include "panels/ControlPanelStyle.h"

#include "widgets/ColourHelpers.h"
#include "widgets/ShadowCache.h"

#include <cmath>

namespace ui_panels
{
juce::Path makeControlPanelFramePath(float width, float height, float cornerRadius)
{
    // Radii clamp to half of each side, so the two top corners never cross. For example, radius 12
    // on a 20 x 100 panel gives rx = 10 while ry stays 12. A negative radius becomes 0, which
    // gives square corners.
    const float rx = std::max(0.0f, std::min(cornerRadius, width / 2.0f));
    const float ry = std::max(0.0f, std::min(cornerRadius, height / 2.0f));
    juce::Path path;
    path.startNewSubPath(0.0f, ry);
    // Control points 0.45 of the radius from the corner approximate a quarter ellipse.
    path.cubicTo(0.0f, 0.45f * ry, 0.45f * rx, 0.0f, rx, 0.0f);
    path.lineTo(width - rx, 0.0f);
    path.cubicTo(width - 0.45f * rx, 0.0f, width, 0.45f * ry, width, ry);
    path.lineTo(width, height);
    path.lineTo(0.0f, height);
    path.closeSubPath();
    return path;
}

void paintControlPanelFrame(juce::Graphics& g, int width, int height, const ControlPanelStyle& style)
{
    // An empty or negative size paints nothing.
    if (width <= 0 || height <= 0)
        return;
    const auto path = makeControlPanelFramePath(static_cast<float>(width), static_cast<float>(height), style.cornerRadius);
    if (style.shadowAlpha > 0.0f)
    {
        const juce::DropShadow shadow(ui_core::withAlpha(juce::Colour(0xff000000), style.shadowAlpha),
                                      style.shadowRadius, { 0, style.shadowOffsetY });
        // The shadow goes first, so the fill and border cover it inside the outline.
        ui_core::drawCachedShadow(g, path, shadow);
    }
    const auto fill = ui_core::withAlpha(style.fillColour, style.fillAlpha);
    if (fill.getAlpha() != 0)
    {
        g.setColour(fill);
        g.fillPath(path);
    }
    const auto border = ui_core::withAlpha(style.borderColour, style.borderAlpha);
    if (border.getAlpha() != 0 && style.borderWidth > 0.0f)
    {
        g.setColour(border);
        g.strokePath(path, juce::PathStrokeType(style.borderWidth));
    }
}

int roundHalfEven(double value) noexcept
{
    // NaN and infinities read as 0.
    if (!std::isfinite(value))
        return 0;
    const double floorValue = std::floor(value);
    const double fraction = value - floorValue;
    double result = floorValue;
    if (fraction > 0.5)
        result = floorValue + 1.0;
    else if (fraction == 0.5)
        result = std::fmod(floorValue, 2.0) == 0.0 ? floorValue : floorValue + 1.0;
    return static_cast<int>(result);
}
} // namespace ui_panels
