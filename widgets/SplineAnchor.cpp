/*
 * Draws and reports one anchor handle. Five visual flags repaint only when they change; the
 * component is sized from the style's hit radius and takes clicks only inside that circle. Mouse
 * handlers track hover and press, record the drag point in parent pixels and hand the stored
 * fractional position to the callbacks.
 */
#include "widgets/SplineAnchor.h"

#include <cmath>

namespace ui_core
{
SplineAnchor::SplineAnchor()
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    setSize(18, 18);
}

void SplineAnchor::setStyle(const Style& newStyle)
{
    if (newStyle == style)
        return;
    style = newStyle;
    // The side is the hit diameter plus two, truncated: hitRadius 7 gives 16, and the default 8
    // gives the constructor's 18.
    const int s = 2 + static_cast<int>(std::trunc(2.0f * style.hitRadius));
    setBounds(getX(), getY(), s, s);
    repaint();
}

bool SplineAnchor::setFlag(bool& flag, bool value)
{
    if (flag == value)
        return false;
    flag = value;
    repaint();
    return true;
}

void SplineAnchor::setHovered(bool v) { setFlag(hovered, v); }
void SplineAnchor::setPressed(bool v) { setFlag(pressed, v); }
void SplineAnchor::setSelected(bool v) { setFlag(selected, v); }
void SplineAnchor::setHasGesture(bool v) { setFlag(gesture, v); }
void SplineAnchor::setMorphHighlighted(bool v) { setFlag(morphHighlighted, v); }

bool SplineAnchor::hitTest(int x, int y)
{
    const float dx = static_cast<float>(x - getWidth() / 2);
    const float dy = static_cast<float>(y - getHeight() / 2);
    // Points outside the circle, such as the corners, fall through to whatever lies below.
    return std::sqrt(dx * dx + dy * dy) <= style.hitRadius;
}

void SplineAnchor::paint(juce::Graphics& g)
{
    const juce::Point<float> centre(getWidth() * 0.5f, getHeight() * 0.5f);
    const auto circle = [&](float r) { return juce::Rectangle<float>(2.0f * r, 2.0f * r).withCentre(centre); };

    if (pressed || hovered || selected)
    {
        // Selected wins over hover, and the alpha replaces the halo colour's own.
        const float a = juce::jlimit(0.0f, 1.0f, selected ? style.selectedHaloAlpha : style.haloAlpha);
        g.setColour(style.haloColour.withAlpha(a));
        g.fillEllipse(circle(style.haloRadius));
    }

    // The anchor under the pointer (or held) also gets a ring in the body's colour
    // round the halo: a faint halo alone hardly shows on a dark background.
    if (hovered || pressed)
    {
        g.setColour(style.fillColour);
        // Offset by half the stroke width because the stroke is centred on its path.
        g.drawEllipse(circle(style.haloRadius + 0.5f * hoverRingWidth), hoverRingWidth);
    }

    // A fully transparent marked colour leaves gesture and morph anchors in fillColour.
    const bool marked = (gesture || morphHighlighted) && style.markedFillColour.getAlpha() > 0;
    g.setColour(marked ? style.markedFillColour : style.fillColour);
    g.fillEllipse(circle(style.radius));

    if (style.outlineWidth > 0.0f)
    {
        g.setColour(style.outlineColour);
        g.drawEllipse(circle(style.radius), style.outlineWidth);
    }
}

void SplineAnchor::mouseEnter(const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void SplineAnchor::mouseExit(const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void SplineAnchor::mouseDown(const juce::MouseEvent&)
{
    pressed = true;
    repaint();
    // Callbacks get the stored fractions, not the mouse point.
    if (interactive && onDragStarted)
        onDragStarted(this, position);
}

void SplineAnchor::mouseDrag(const juce::MouseEvent& e)
{
    if (auto* parent = getParentComponent())
        lastDragPosition = e.getEventRelativeTo(parent).getPosition();
    else
        lastDragPosition = e.getPosition() + getPosition();
    if (interactive && onDragged)
        onDragged(this, position);
}

void SplineAnchor::mouseUp(const juce::MouseEvent&)
{
    pressed = false;
    repaint();
    if (interactive && onDragEnded)
        onDragEnded(this, position);
}
} // namespace ui_core
