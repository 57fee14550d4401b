/*
 * Paints a styled caption that lets clicks pass through. setStyle recomputes the padded text area
 * and repaints on change, while setText only repaints, since the area does not depend on the text.
 * paint fills the background, outlines the label when focused if the style asks, then fits the
 * text, upper-cased if the style asks, into the area. DynamicLabel paints its public members
 * directly.
 */
#include "widgets/TextLabel.h"

#include <cmath>

namespace ui_core
{
namespace
{
// Insets the size by the paddings on each side, clamped at zero; e.g. 100 by 20 with paddings 8
// and 6 gives a rectangle at 8, 6 that is 84 by 8.
juce::Rectangle<float> paddedArea(int width, int height, int paddingX, int paddingY)
{
    return { static_cast<float>(paddingX), static_cast<float>(paddingY),
             static_cast<float>(std::max(0, width - 2 * paddingX)),
             static_cast<float>(std::max(0, height - 2 * paddingY)) };
}
} // namespace

TextLabel::TextLabel(const juce::String& initialText) : text(initialText)
{
    // Neither the label nor its children take clicks, and the label takes no keyboard focus
    // itself.
    setInterceptsMouseClicks(false, false);
    setWantsKeyboardFocus(false);
}

TextLabel::~TextLabel() = default;

void TextLabel::setText(const juce::String& newText)
{
    if (newText == text)
        return;
    text = newText;
    repaint();
}

void TextLabel::setStyle(const Style& newStyle)
{
    if (newStyle == style)
        return;
    style = newStyle;
    updateTextArea();
    repaint();
}

void TextLabel::updateTextArea()
{
    textArea = paddedArea(getWidth(), getHeight(), style.paddingX, style.paddingY);
}

void TextLabel::resized()
{
    updateTextArea();
}

juce::String TextLabel::displayedText() const
{
    return style.uppercase ? text.toUpperCase() : text;
}

int TextLabel::getPreferredHeight() const
{
    // The font height plus both vertical paddings, raised to minimumHeight; e.g. a 14-high font
    // with paddingY 6 wants 26, so a minimumHeight of 28 gives 28.
    const float wanted = std::max(static_cast<float>(style.minimumHeight),
                                  style.font.getHeight() + 2.0f * static_cast<float>(style.paddingY));
    return static_cast<int>(std::ceil(wanted));
}

int TextLabel::getPreferredWidth() const
{
    // The width of the text as displayed, upper-cased if the style asks, without the horizontal
    // paddings.
    return static_cast<int>(std::ceil(style.font.getStringWidthFloat(displayedText())));
}

void TextLabel::focusGained(FocusChangeType)
{
    if (style.showFocusOutline)
        repaint();
}

void TextLabel::focusLost(FocusChangeType)
{
    if (style.showFocusOutline)
        repaint();
}

void TextLabel::paint(juce::Graphics& g)
{
    if (isColourVisible(style.backgroundColour))
        g.fillAll(style.backgroundColour);

    // hasKeyboardFocus(true) is also true while a child holds the focus.
    if (style.showFocusOutline && hasKeyboardFocus(true))
    {
        // Drawn inside the bounds so that it is not clipped away.
        const float w = style.focusOutlineWidth;
        g.setColour(style.focusOutlineColour);
        g.drawRect(getLocalBounds().toFloat(), w);
    }

    auto area = textArea;
    if (area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
        area = paddedArea(getWidth(), getHeight(), style.paddingX, style.paddingY);

    g.setColour(isEnabled() ? style.textColour : style.disabledTextColour);
    g.setFont(style.font);
    g.drawFittedText(displayedText(), area.toNearestInt(), juce::Justification(style.justification), 1, 1.0f);
}

DynamicLabel::DynamicLabel() = default;
DynamicLabel::~DynamicLabel() = default;

void DynamicLabel::setText(const juce::String& newText)
{
    if (newText == text)
        return;
    text = newText;
    repaint();
}

void DynamicLabel::paint(juce::Graphics& g)
{
    g.setColour(active ? activeColour : colour);
    g.setFont(font);
    // One line, cut with an ellipsis when too wide.
    g.drawText(text, getLocalBounds(), juce::Justification(justification), true);
}
} // namespace ui_core
