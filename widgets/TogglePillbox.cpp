/*
 * A pill with one label. It fills when on, always draws its outline and centres its text. A click
 * reports the opposite state through onToggle, and the owner applies it with setOn. setStyle and
 * setOn repaint only on an actual change.
 */
#include "widgets/TogglePillbox.h"

namespace ui_core
{
float glyphBoxWidth(const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(font, text, 0.0f, 0.0f);
    // All glyphs (-1 means to the end), with trailing whitespace counted.
    return glyphs.getBoundingBox(0, -1, true).getWidth();
}

TogglePillbox::TogglePillbox(const juce::String& t)
    : text(t)
{
}

void TogglePillbox::setStyle(const Style& newStyle)
{
    if (newStyle == style)
        return;
    style = newStyle;
    repaint();
}

int TogglePillbox::getPreferredWidth() const
{
    // A 30-pixel glyph box with paddingX 4 gives roundToInt(36) + 8 = 44.
    return juce::roundToInt(glyphBoxWidth(style.font, text) + 6.0f) + 2 * style.paddingX;
}

void TogglePillbox::setOn(bool newOn)
{
    if (newOn == on)
        return;
    on = newOn;
    repaint();
}

void TogglePillbox::drawOutline(juce::Graphics& g, juce::Rectangle<float> bounds, const Style& style, bool on)
{
    const float bw = style.borderWidth;
    g.setColour(on ? style.borderOnColour : style.borderColour);
    // Insetting by half the stroke keeps the line inside the bounds. Reducing the radius by the
    // same amount keeps the curve on the outer edge: width 1 and radius 4 give 3.5, never below 0.
    g.drawRoundedRectangle(bounds.reduced(bw / 2.0f), std::max(style.cornerRadius - bw / 2.0f, 0.0f), bw);
}

void TogglePillbox::paint(juce::Graphics& g)
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;
    const auto bounds = getLocalBounds().toFloat();
    if (on)
    {
        g.setColour(style.fillOnColour);
        g.fillRoundedRectangle(bounds, style.cornerRadius);
    }
    drawOutline(g, bounds, style, on);
    g.setFont(style.font);
    g.setColour(on ? style.textOnColour : style.textColour);
    g.drawText(text, getLocalBounds().reduced(style.paddingX, style.paddingY), juce::Justification::centred, false);
}

void TogglePillbox::mouseUp(const juce::MouseEvent& e)
{
    // A drag that ends on the pill does not toggle it.
    if (e.mouseWasDraggedSinceMouseDown())
        return;
    if (onToggle)
        onToggle(! on);
}
} // namespace ui_core
