/*
 * Implements the lane slider and its depth handle. VerticalSlider takes over juce::Slider's
 * pointer handling: a press records the value, a drag sets it from the pointer's total vertical
 * distance scaled by the inner height, and wheel and arrow-key input go to the ValueGesture, whose
 * onClose clears the drag look. A double-click runs onDoubleClick or starts textEntry, which,
 * while active, blocks pointer, wheel and key input. DepthThumb draws a track line, a depth
 * segment and a round handle at baseValue + depth, and reports drags through its callbacks; its
 * owner sets the public range, base and track fields.
 */
#include "widgets/VerticalSlider.h"

#include <cmath>

namespace ui_core
{
VerticalSlider::VerticalSlider() : VerticalSlider(Style {})
{
}

VerticalSlider::VerticalSlider(const Style& initialStyle) : textEntry(*this)
{
    setSliderStyle(juce::Slider::LinearVertical);
    setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
    setWantsKeyboardFocus(true);
    setSliderSnapsToMousePosition(false);
    textEntry.gesture = &gesture;
    // However the gesture closes, the drag colours are dropped and the slider repaints.
    gesture.onClose = [this]
    {
        dragging = false;
        repaint();
    };
    style.label = "\x01"; // differs from any real style, so the first setStyle applies
    setStyle(initialStyle);
}

VerticalSlider::~VerticalSlider()
{
    // Text entry is finished before the gesture is closed, while both members are still alive.
    textEntry.finish(false);
    gesture.close();
}

void VerticalSlider::enablementChanged()
{
    juce::Slider::enablementChanged();
    if (!isEnabled())
        gesture.close();
}

bool VerticalSlider::keyPressed(const juce::KeyPress& key)
{
    // A run of arrow-key presses is one gesture, like a wheel burst.
    return !textEntry.isActive() && gesture.key(key);
}

void VerticalSlider::setStyle(const Style& newStyle)
{
    // Style's defaulted == compares every field, so only a real change recomputes the inner area
    // and repaints.
    if (newStyle == style)
        return;
    style = newStyle;
    updateInner();
    repaint();
}

void VerticalSlider::updateInner()
{
    // The bounds are shrunk by inset on each side and floored at 0: a 24x120 slider with inset 2
    // gives (2,2,20,116).
    inner = { style.inset, style.inset, std::max(0, getWidth() - 2 * style.inset), std::max(0, getHeight() - 2 * style.inset) };
}

void VerticalSlider::resized()
{
    updateInner();
    textEntry.layout();
    juce::Slider::resized();
}

void VerticalSlider::mouseMove(const juce::MouseEvent&)
{
}

void VerticalSlider::mouseEnter(const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void VerticalSlider::mouseExit(const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void VerticalSlider::mouseDown(const juce::MouseEvent& e)
{
    if (textEntry.isActive())
        return;
    gesture.endBurst();
    dragging = true;
    // Each drag step is computed from this start value and the total distance, never from the
    // previous step, so rounding cannot drift.
    dragStartValue = getValue();
    juce::Slider::mouseDown(e);
    gesture.frameworkDragStarted(e);
    // The framework's press must never move the value.
    if (getValue() != dragStartValue)
        setValue(dragStartValue, juce::sendNotificationSync);
}

void VerticalSlider::mouseDrag(const juce::MouseEvent& e)
{
    // After a drag was closed by something else, the pointer moves nothing until the next press.
    if (textEntry.isActive() || gesture.isDragCut())
        return;
    const double dy = std::round(e.position.y - e.mouseDownPosition.y);
    const auto range = getRange();
    const double factor = e.mods.isCtrlDown() ? 0.1 : 1.0;
    const double height = std::max(static_cast<double>(inner.getHeight()), 1.0);
    // Example: range 0..1, inner height 100, pointer 25 px above the press gives dy = -25 and
    // start + 0.25; with Ctrl held, start + 0.025. The height floor of 1 avoids dividing by zero
    // on an empty slider.
    const double value = std::clamp(dragStartValue - dy / height * factor * range.getLength(), range.getStart(), range.getEnd());
    setValue(value, juce::sendNotificationSync);
    repaint();
}

void VerticalSlider::mouseUp(const juce::MouseEvent& e)
{
    if (textEntry.isActive())
        return;
    dragging = false;
    // A cut drag has already ended elsewhere, so the framework end and the base release are
    // skipped; clearing the flag lets the next press drag again.
    if (gesture.isDragCut())
        gesture.clearDragCut();
    else
    {
        gesture.frameworkDragEnded();
        juce::Slider::mouseUp(e);
    }
    repaint();
}

void VerticalSlider::mouseDoubleClick(const juce::MouseEvent&)
{
    // A set onDoubleClick replaces text entry.
    if (onDoubleClick)
    {
        onDoubleClick();
        return;
    }
    textEntry.tryStart();
}

void VerticalSlider::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Wheel input the gesture does not take goes to juce::Component's default, which passes it to
    // the parent and bypasses juce::Slider's own wheel handling.
    if (textEntry.isActive() || !gesture.wheel(e, wheel))
        juce::Component::mouseWheelMove(e, wheel);
}

void VerticalSlider::paint(juce::Graphics& g)
{
    juce::Colour border, fill;
    if (!isEnabled())
    {
        border = style.borderDisabledColour;
        fill = style.fillDisabledColour;
    }
    else
    {
        // Drag colours win over hover colours; disabled colours, chosen above, win over both.
        border = dragging ? style.borderDragColour : (hovered ? style.borderHoverColour : style.borderColour);
        fill = dragging ? style.fillDragColour : (hovered ? style.fillHoverColour : style.fillColour);
    }
    border = orFallback(border, style.borderColour);
    fill = orFallback(fill, style.fillColour);

    const auto innerF = inner.toFloat();
    // u is the gap plus the border: an inner area of 20x100 with fillGap 3 and borderWidth 1 gives
    // u = 4, a 12x92 fill area, and a corner radius smaller by 4.
    const float u = std::max(0.0f, style.fillGap) + style.borderWidth;
    const juce::Rectangle<float> fillArea(innerF.getX() + u, innerF.getY() + u, std::max(0.0f, innerF.getWidth() - 2.0f * u),
                                          std::max(0.0f, innerF.getHeight() - 2.0f * u));
    const float fillRadius = std::max(0.0f, std::max(0.0f, style.cornerRadius) - u);
    if (isColourVisible(style.wellColour))
    {
        g.setColour(style.wellColour);
        g.fillRoundedRectangle(fillArea, fillRadius);
    }

    const auto range = getRange();
    // displayValue, when set, is drawn instead of the real value.
    const double shown = displayValue.has_value() ? *displayValue : getValue();
    // Range 0..10 and value 2.5 give 0.25, a 23 px bar in a 92 px area rising from the bottom; the
    // 1e-12 floor guards an empty range.
    const double proportion = std::clamp((shown - range.getStart()) / std::max(range.getLength(), 1e-12), 0.0, 1.0);
    const float fillHeight = static_cast<float>(proportion) * fillArea.getHeight();
    const float fillTop = fillArea.getBottom() - fillHeight;

    if (isColourVisible(fill) && fillHeight > 0.0f)
    {
        const juce::Rectangle<float> bar(fillArea.getX(), fillTop, fillArea.getWidth(), fillHeight);
        const float k = style.gradientStrength;
        if (k > 0.0f)
        {
            // Moves a channel k/(k+1) of the way toward 255: with k = 0.1, 100 becomes 255 -
            // 155/1.1, rounded to 114. This lighter colour tops the bar and the plain fill its
            // bottom.
            const auto lighten = [k](juce::uint8 c) {
                return static_cast<juce::uint8>(std::lround(255.0f - (255.0f - static_cast<float>(c)) / (k + 1.0f)));
            };
            const juce::Colour top(lighten(fill.getRed()), lighten(fill.getGreen()), lighten(fill.getBlue()), fill.getAlpha());
            g.setGradientFill(juce::ColourGradient(top, bar.getX(), bar.getY(), fill, bar.getX(), bar.getBottom(), false));
        }
        else
        {
            g.setColour(fill);
        }
        g.fillRoundedRectangle(bar, fillRadius);
    }

    if (style.thumbHeight > 0.0f)
    {
        const float h = style.thumbHeight;
        float y = fillTop - h / 2.0f;
        // The band is centred on the fill's top edge, then kept inside the fill area; a
        // thumbHeight of 0 draws no thumb.
        y = std::clamp(y, fillArea.getY(), std::max(fillArea.getY(), fillArea.getBottom() - h));
        const auto mixed = border.interpolatedWith(fill, std::clamp(style.thumbMix, 0.0f, 1.0f));
        // Alpha is the border's alpha times thumbAlphaScale, capped at 1: 0.5 * 1.2 = 0.6.
        const float alpha = std::min(1.0f, border.getFloatAlpha() * std::clamp(style.thumbAlphaScale, 0.0f, 2.0f));
        g.setColour(mixed.withAlpha(alpha));
        g.fillRect(juce::Rectangle<float>(fillArea.getX(), y, fillArea.getWidth(), h));
    }

    if (isColourVisible(border))
    {
        g.setColour(border);
        g.drawRoundedRectangle(innerF.reduced(style.borderWidth / 2.0f), std::max(0.0f, style.cornerRadius - style.borderWidth / 2.0f),
                               style.borderWidth);
    }

    if (style.showFocusOutline && hasKeyboardFocus(true))
    {
        g.setColour(style.focusColour);
        g.drawRect(getLocalBounds(), 1);
    }

    if (style.label.isNotEmpty())
    {
        g.setColour(dragging ? style.labelDragColour : (hovered ? style.labelHoverColour : style.labelColour));
        g.setFont(juce::Font(juce::Font::getDefaultMonospacedFontName(), 10.0f, juce::Font::plain));
        // The label sits in a 14 px strip at the top of inner, moved down by labelOffsetY.
        g.drawText(style.label, juce::Rectangle<int>(style.inset, style.inset + style.labelOffsetY, inner.getWidth(), 14),
                   juce::Justification::centredTop, false);
    }

    textEntry.paintBackdrop(g);
}

DepthThumb::DepthThumb() = default;
DepthThumb::~DepthThumb() = default;

void DepthThumb::setDepth(double newDepth)
{
    // Non-finite depths are dropped; others clamp to -1..1 and repaint only on change.
    if (!std::isfinite(newDepth))
        return;
    const double clamped = std::clamp(newDepth, -1.0, 1.0);
    if (clamped == depth)
        return;
    depth = clamped;
    repaint();
}

void DepthThumb::setRevealed(bool shouldBeRevealed)
{
    if (shouldBeRevealed == revealed)
        return;
    revealed = shouldBeRevealed;
    // Hiding the handle while the pointer is on it reports the hover as lost, as no mouse event
    // will.
    if (!revealed && hovered)
    {
        hovered = false;
        if (onHoverChange)
            onHoverChange(false);
    }
    repaint();
}

float DepthThumb::valueToY(double value) const
{
    const double span = std::max(rangeMax - rangeMin, 1e-12);
    const double prop = std::clamp((value - rangeMin) / span, 0.0, 1.0);
    // Range 0..1 and a track from y 10 to 110 put 0.25 at y 85; values outside the range stick to
    // the ends.
    return trackBounds.getBottom() - static_cast<float>(prop) * trackBounds.getHeight();
}

juce::Rectangle<float> DepthThumb::getHandleBounds() const
{
    const float size = std::max(handleSize, 6.0f);
    // The max keeps the upper bound from falling below rangeMin, so an inverted range still clamps
    // to rangeMin.
    const double target = std::clamp(baseValue + depth, rangeMin, std::max(rangeMin, rangeMax));
    const float cy = valueToY(target);
    return { trackBounds.getRight() - size, cy - size / 2.0f, size, size };
}

bool DepthThumb::hitsHandle(juce::Point<float> p) const
{
    // Unclamped, unlike getHandleBounds: a handle held at the track's end by an out-of-range
    // target cannot be grabbed. The hit square has 4 px of slack on each side.
    const double target = baseValue + depth;
    if (target < rangeMin || target > rangeMax)
        return false;
    return getHandleBounds().expanded(4.0f).contains(p);
}

void DepthThumb::updateHover(const juce::MouseEvent& e, bool repaintAlways)
{
    // onHoverChange fires only on a change; repaintAlways, used on entry, repaints regardless.
    const bool now = revealed && hitsHandle(e.position);
    if (now != hovered)
    {
        hovered = now;
        if (onHoverChange)
            onHoverChange(now);
        repaint();
    }
    else if (repaintAlways)
    {
        repaint();
    }
}

void DepthThumb::mouseMove(const juce::MouseEvent& e)
{
    updateHover(e, false);
}

void DepthThumb::mouseEnter(const juce::MouseEvent& e)
{
    updateHover(e, true);
}

void DepthThumb::mouseExit(const juce::MouseEvent&)
{
    if (hovered)
    {
        hovered = false;
        if (onHoverChange)
            onHoverChange(false);
    }
    repaint();
}

void DepthThumb::mouseDown(const juce::MouseEvent& e)
{
    // Only a press on a revealed handle of an enabled thumb starts a drag; otherwise later drag
    // events do nothing.
    if (!isEnabled() || !revealed || !hitsHandle(e.position))
        return;
    dragging = true;
    if (onDragStart)
        onDragStart();
    repaint();
}

void DepthThumb::mouseDrag(const juce::MouseEvent& e)
{
    if (!dragging)
        return;
    // Without a track there is nothing to map the pointer onto.
    if (!(trackBounds.getHeight() > 0.0f))
        return;
    // t is 1 at the track's top and 0 at its bottom. Range 0..1, baseValue 0.3 and a pointer a
    // quarter of the way down give t = 0.75 and depth 0.45. This clamps to the range less
    // baseValue, not to -1..1 as setDepth does.
    const double t = std::clamp(1.0 - (e.position.y - trackBounds.getY()) / trackBounds.getHeight(), 0.0, 1.0);
    double target = rangeMin + t * (rangeMax - rangeMin) - baseValue;
    target = std::clamp(target, rangeMin - baseValue, std::max(rangeMin - baseValue, rangeMax - baseValue));
    if (!std::isfinite(target) || target == depth)
        return;
    depth = target;
    if (onDepthChange)
        onDepthChange(depth);
    repaint();
}

void DepthThumb::mouseUp(const juce::MouseEvent&)
{
    endDrag();
}

void DepthThumb::endDrag()
{
    // Only a running drag ends, so a release after an early endDrag reports nothing more.
    if (!dragging)
        return;
    dragging = false;
    if (onDragEnd)
        onDragEnd();
    repaint();
}

void DepthThumb::enablementChanged()
{
    if (!isEnabled())
        endDrag();
    repaint();
}

void DepthThumb::mouseDoubleClick(const juce::MouseEvent& e)
{
    if (!revealed || !hitsHandle(e.position))
        return;
    // onDoubleClick wins; onDoubleClickDepth, given the current depth, runs only when
    // onDoubleClick is unset.
    if (onDoubleClick)
        onDoubleClick();
    else if (onDoubleClickDepth)
        onDoubleClickDepth(depth);
}

void DepthThumb::paint(juce::Graphics& g)
{
    if (trackBounds.getWidth() <= 0.0f || trackBounds.getHeight() <= 0.0f)
        return;
    if (!isColourVisible(baseColour) && !isColourVisible(depthColour))
        return;
    if (!revealed)
        return;

    const float size = std::max(handleSize, 6.0f);
    const float w = std::max(lineWidth, 1.0f);
    // This is the handle's centre column, half a handle in from the track's right edge.
    const float x = trackBounds.getRight() - size / 2.0f;

    if (isColourVisible(baseColour))
    {
        g.setColour(baseColour);
        g.fillRoundedRectangle(x - w / 2.0f, trackBounds.getY(), w, trackBounds.getHeight(), w / 2.0f);
    }
    // Depths within 1e-9 of zero count as none: no segment is drawn, and the handle shows only
    // while sliderHovered.
    const bool hasDepth = std::abs(depth) > 1e-9;
    if (hasDepth && isColourVisible(depthColour))
    {
        const float y0 = valueToY(baseValue);
        const float y1 = valueToY(std::clamp(baseValue + depth, rangeMin, std::max(rangeMin, rangeMax)));
        g.setColour(depthColour);
        g.fillRoundedRectangle(x - w / 2.0f, std::min(y0, y1), w, std::abs(y1 - y0), w / 2.0f);
    }
    if (isColourVisible(depthColour) && (hasDepth || sliderHovered))
    {
        g.setColour(depthColour);
        g.fillEllipse(getHandleBounds());
    }
}
} // namespace ui_core
