/*
 * Holds the geometry, colour and opacity its owner pushes through setters, and each setter
 * repaints only when a value changes. It paints either a dot or a rounded vertical bar, with a
 * quarter-opacity halo while hovered or dragged. Mouse presses turn into drag and double-click
 * callbacks. Hit testing, hover and presses are ignored while it is not interactive.
 */
#include "widgets/BiasIndicatorDot.h"

#include "widgets/ColourHelpers.h"

#include <cmath>

namespace ui_core
{

BiasIndicatorDot::BiasIndicatorDot()
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

void BiasIndicatorDot::setDotColour(juce::Colour c)
{
    if (c == colour)
        return;
    colour = c;
    repaint();
}

void BiasIndicatorDot::setDotRadii(float r, float halo)
{
    if (approximatelyEqual(r, radius) && approximatelyEqual(halo, haloRadius))
        return;
    radius = r;
    haloRadius = halo;
    repaint();
}

void BiasIndicatorDot::setBarWidths(float w, float halo)
{
    if (approximatelyEqual(w, barWidth) && approximatelyEqual(halo, barHaloWidth))
        return;
    barWidth = w;
    barHaloWidth = halo;
    repaint();
}

void BiasIndicatorDot::setCentre(juce::Point<float> c)
{
    if (c == centre)
        return;
    centre = c;
    repaint();
}

void BiasIndicatorDot::setBarSpan(float top, float bottom)
{
    if (approximatelyEqual(top, barTop) && approximatelyEqual(bottom, barBottom))
        return;
    barTop = top;
    barBottom = bottom;
    repaint();
}

void BiasIndicatorDot::setLineMode(bool on)
{
    if (on == lineMode)
        return;
    lineMode = on;
    repaint();
}

void BiasIndicatorDot::setOpacity(float o)
{
    // A NaN or infinite opacity becomes 0 and so hides the indicator; any other value is clamped
    // to 0..1.
    o = juce::jlimit(0.0f, 1.0f, std::isfinite(o) ? o : 0.0f);
    if (approximatelyEqual(o, opacity))
        return;
    opacity = o;
    repaint();
}

void BiasIndicatorDot::setInteractive(bool on)
{
    // Turning interaction off also drops the hover flag, so the halo does not stay drawn after the
    // mouse can no longer reach it.
    interactive = on;
    if (! on && hovered)
    {
        hovered = false;
        repaint();
    }
}

bool BiasIndicatorDot::hitTest(int x, int y)
{
    if (! interactive)
        return false;
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    if (lineMode)
        return std::abs(fx - centre.x) <= barHaloWidth / 2.0f && fy >= barTop - 4.0f && fy <= barBottom + 4.0f;
    // The dot is hit anywhere inside its halo circle, which is larger than the drawn dot (7
    // against 3.5 by default).
    return centre.getDistanceFrom({ fx, fy }) <= haloRadius;
}

void BiasIndicatorDot::paint(juce::Graphics& g)
{
    // Opacity starts at 0, so nothing is drawn until setOpacity is given a positive value.
    if (opacity <= 0.0f)
        return;
    const auto at = [this](float a) { return colour.withMultipliedAlpha(a); };
    const bool highlighted = hovered || dragging;

    if (lineMode)
    {
        // If bottom lies above top, the length is clamped to 0 rather than becoming negative.
        const float length = std::max(0.0f, barBottom - barTop);
        if (highlighted)
        {
            g.setColour(at(opacity * 0.25f));
            g.fillRoundedRectangle(centre.x - barHaloWidth / 2.0f, barTop, barHaloWidth, length, barHaloWidth / 2.0f);
        }
        g.setColour(at(opacity));
        g.fillRoundedRectangle(centre.x - barWidth / 2.0f, barTop, barWidth, length, barWidth / 2.0f);
        return;
    }

    if (highlighted)
    {
        g.setColour(at(opacity * 0.25f));
        g.fillEllipse(juce::Rectangle<float>(2.0f * haloRadius, 2.0f * haloRadius).withCentre(centre));
    }
    g.setColour(at(opacity));
    g.fillEllipse(juce::Rectangle<float>(2.0f * radius, 2.0f * radius).withCentre(centre));
}

void BiasIndicatorDot::mouseEnter(const juce::MouseEvent&)
{
    if (! interactive)
        return;
    hovered = true;
    repaint();
}

void BiasIndicatorDot::mouseExit(const juce::MouseEvent&)
{
    // This tests hovered rather than interactive, so any hover that was set is always cleared.
    if (! hovered)
        return;
    hovered = false;
    repaint();
}

void BiasIndicatorDot::mouseDown(const juce::MouseEvent&)
{
    if (! interactive)
        return;
    dragging = true;
    repaint();
    if (onDragStarted)
        onDragStarted();
}

void BiasIndicatorDot::mouseDrag(const juce::MouseEvent& e)
{
    if (dragging && onDragged)
        onDragged(e.position + getPosition().toFloat());
}

void BiasIndicatorDot::mouseUp(const juce::MouseEvent&)
{
    // Only a press that mouseDown accepted (interactive) leads to onDragEnded.
    if (! dragging)
        return;
    dragging = false;
    repaint();
    if (onDragEnded)
        onDragEnded();
}

void BiasIndicatorDot::mouseDoubleClick(const juce::MouseEvent&)
{
    if (interactive && onDoubleClicked)
        onDoubleClicked();
}
} // namespace ui_core
