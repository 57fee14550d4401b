/*
 * Draws an error overlay: a full-area tint, then a centred card holding a one-line title and a
 * word-wrapped message. Any mouse press on the panel calls onDismiss. The card height comes from
 * the title's glyph box plus a TextLayout of the message at the text width. paint rebuilds the
 * message through the same messageText, so the measured and drawn text match. Each setter stores
 * its value and repaints.
 */
#include "widgets/ErrorOverlayPanel.h"

#include <cmath>

namespace ui_core
{
namespace
{
int glyphHeight(const juce::String& text, const juce::Font& font)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(font, text, 0.0f, 0.0f);
    // Takes the height of the bounding box around all glyphs, whitespace included, rounded up to
    // whole pixels.
    return static_cast<int>(std::ceil(glyphs.getBoundingBox(0, -1, true).getHeight()));
}
} // namespace

ErrorOverlayPanel::ErrorOverlayPanel()
{
    // Clicks land on the panel and not on its children, so mouseDown sees every press.
    setInterceptsMouseClicks(true, false);
    setAlwaysOnTop(true);
}

ErrorOverlayPanel::~ErrorOverlayPanel() = default;

void ErrorOverlayPanel::setStyle(const Style& newStyle)
{
    style = newStyle;
    repaint();
}

void ErrorOverlayPanel::setTitle(const juce::String& newTitle)
{
    title = newTitle;
    repaint();
}

void ErrorOverlayPanel::setMessage(const juce::String& newMessage)
{
    message = newMessage;
    repaint();
}

juce::AttributedString ErrorOverlayPanel::messageText() const
{
    juce::AttributedString text;
    text.setJustification(juce::Justification::topLeft);
    text.setWordWrap(juce::AttributedString::byWord);
    text.setLineSpacing(1.2f);
    text.append(message, style.messageFont, style.messageColour);
    return text;
}

juce::Rectangle<int> ErrorOverlayPanel::computeCardBounds() const
{
    const int W = getWidth();
    const int H = getHeight();
    // The width is the panel width minus 32, capped at maxWidth, but never below 200. For example,
    // W=300 with maxWidth 400 gives 268, while W=150 gives 200, wider than the panel.
    const int cardWidth = std::max(std::min(W - 32, style.maxWidth), 200);
    const int textWidth = cardWidth - 2 * style.padding;
    // Padding on both sides; the title height and gap are added only when a title exists, and the
    // gap is left out when there is no title.
    int cardHeight = 2 * style.padding;
    if (title.isNotEmpty())
        cardHeight += glyphHeight(title, style.titleFont) + style.gap;
    if (message.isNotEmpty())
    {
        juce::TextLayout layout;
        // A wrap width of at least 1 px, so padding wider than the card cannot give a zero or
        // negative width.
        layout.createLayout(messageText(), static_cast<float>(std::max(textWidth, 1)));
        cardHeight += static_cast<int>(std::ceil(layout.getHeight()));
    }
    // Centred with integer halves; a card taller or wider than the panel gets a negative origin.
    return { W / 2 - cardWidth / 2, H / 2 - cardHeight / 2, cardWidth, cardHeight };
}

void ErrorOverlayPanel::paint(juce::Graphics& g)
{
    g.fillAll(style.overlayColour);

    const auto card = computeCardBounds();
    const auto cardF = card.toFloat();
    g.setColour(style.cardColour);
    g.fillRoundedRectangle(cardF, style.cornerRadius);
    g.setColour(style.borderColour);
    g.drawRoundedRectangle(cardF.reduced(style.borderWidth / 2.0f), style.cornerRadius, style.borderWidth);

    auto content = card.reduced(style.padding);
    if (title.isNotEmpty())
    {
        // min keeps the title row within the content that is left after padding.
        const int h = std::min(content.getHeight(), glyphHeight(title, style.titleFont));
        g.setColour(style.titleColour);
        g.setFont(style.titleFont);
        g.drawText(title, content.removeFromTop(h), juce::Justification::centredLeft, true);
        // The gap is likewise clamped, so removeFromTop never takes more than remains.
        content.removeFromTop(std::min(content.getHeight(), style.gap));
    }
    if (message.isNotEmpty())
        messageText().draw(g, content.toFloat());
}

void ErrorOverlayPanel::mouseDown(const juce::MouseEvent&)
{
    if (onDismiss)
        onDismiss();
}
} // namespace ui_core
