/*
 * Draws a toggle button in two rows: a caption row with the button text, and a second row with an
 * indicator dot and, if the style asks for it, a level bar filled to the public bar value. Paint
 * reads the toggle state, the hover flag set by the enter and exit handlers, and the style, and
 * each of these changes through a repaint.
 */
#include "widgets/InlineToggleButton.h"

#include "widgets/LevelBar.h"

namespace ui_core
{
InlineToggleButton::InlineToggleButton(const juce::String& name) : juce::ToggleButton(name)
{
    // A click flips the toggle state itself, so paint's on or off look follows each click without
    // owner code.
    setClickingTogglesState(true);
}

InlineToggleButton::~InlineToggleButton() = default;

void InlineToggleButton::setStyle(const Style& newStyle)
{
    // An equal style returns without repainting, so callers may set the style on every refresh.
    if (newStyle == style)
        return;
    style = newStyle;
    repaint();
}

void InlineToggleButton::mouseEnter(const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void InlineToggleButton::mouseExit(const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void InlineToggleButton::paint(juce::Graphics& g)
{
    const bool on = getToggleState();
    const auto bounds = getLocalBounds().toFloat();

    g.setColour(on ? style.backgroundOnColour : style.backgroundColour);
    g.fillRoundedRectangle(bounds, style.cornerRadius);

    if (hovered)
        drawHoverShapes(g, bounds, style.cornerRadius, style.hoverFillColour, style.hoverFillAlpha,
                        style.hoverOutlineColour, style.hoverOutlineAlpha, style.hoverOutlineWidth);

    const auto rows = layoutTwoRows(getWidth(), getHeight(), style.paddingX, style.paddingY, style.rowGap);
    g.setColour(style.textColour);
    g.setFont(style.labelFont);
    g.drawText(getButtonText(), rows.caption, juce::Justification::centred, true);

    auto second = rows.second;
    juce::Rectangle<float> dotColumn = second;
    juce::Rectangle<float> barArea;
    if (style.showBar)
    {
        // With a bar, the dot keeps a column at the left as wide as its size, then the gap, and
        // the bar takes the rest; without a bar, the dot centres in the whole row.
        dotColumn = second.removeFromLeft(std::min(second.getWidth(), style.indicatorSize));
        second.removeFromLeft(std::min(second.getWidth(), static_cast<float>(style.indicatorBarGap)));
        barArea = second;
    }

    if (style.showIndicator)
    {
        const float size = style.indicatorSize;
        const juce::Rectangle<float> square(dotColumn.getCentreX() - size / 2.0f, dotColumn.getCentreY() - size / 2.0f, size, size);
        const auto dotColour = on ? style.indicatorOnColour : style.indicatorOffColour;
        const float w = style.indicatorOutlineWidth;
        if (w > 0.0f)
        {
            g.setColour(orFallback(on ? style.indicatorOutlineOnColour : style.indicatorOutlineOffColour, dotColour));
            // The stroke is inset by half its width, so it stays inside the square.
            g.drawEllipse(square.reduced(w / 2.0f), w);
        }
        g.setColour(dotColour);
        // The fill shrinks by inset plus outline width to sit inside the ring: a size 8 dot with
        // width 1 and no inset fills 6 pixels across.
        g.fillEllipse(square.reduced(std::max(0.0f, style.indicatorInset) + std::max(0.0f, w)));
    }

    // A bar area one pixel wide or narrower is skipped.
    if (style.showBar && barArea.getWidth() > 1.0f)
    {
        LevelBarLook look { style.barHeight, style.barOutlineWidth, style.barInset, style.barCornerRadius,
                            style.barColour, style.barOnColour, style.barOutlineColour, style.barOutlineOnColour,
                            style.barTrackColour };
        drawLevelBar(g, barArea, barValue, on, look);
    }
}
} // namespace ui_core
