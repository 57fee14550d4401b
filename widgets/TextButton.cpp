/*
 * Draws a framework button from a style record. setStyle and setText store their input, recompute
 * the padded text area and repaint, but only when the value really changed. resized keeps that
 * area in step with the bounds. paintButton asks coloursFor for the state's three colours, then
 * fills the rounded background, draws the text and outlines the border.
 */
#include "widgets/TextButton.h"

namespace ui_core
{
TextButton::TextButton(const juce::String& name) : juce::Button(name)
{
    setWantsKeyboardFocus(true);
}

TextButton::~TextButton() = default;

void TextButton::setText(const juce::String& newText)
{
    if (newText == text)
        return;
    text = newText;
    updateTextArea();
    repaint();
}

void TextButton::setStyle(const Style& newStyle)
{
    if (newStyle == style)
        return;
    style = newStyle;
    updateTextArea();
    repaint();
}

// The bounds inset by the paddings on each side, clamped at zero; e.g. a 40-wide button with
// paddingX 10 gets a 20-wide area starting at x 10.
void TextButton::updateTextArea()
{
    textArea = { static_cast<float>(style.paddingX), static_cast<float>(style.paddingY),
                 static_cast<float>(std::max(0, getWidth() - 2 * style.paddingX)),
                 static_cast<float>(std::max(0, getHeight() - 2 * style.paddingY)) };
}

void TextButton::resized()
{
    updateTextArea();
}

// The background is picked only while the button is enabled: on (with its own down and hover
// alphas), then down, then hover, and a disabled button keeps the base background. The text goes
// disabled, down, on, hover, then base. The border ignores enabled and goes down, on, hover, then
// base.
TextButton::StateColours TextButton::coloursFor(bool highlighted, bool down) const
{
    const bool enabled = isEnabled();
    const bool on = getToggleState();

    auto background = withAlpha(style.backgroundColour, style.backgroundAlpha);
    if (enabled)
    {
        if (on)
        {
            const float alpha = down ? style.backgroundOnDownAlpha
                                     : (highlighted ? style.backgroundOnHoverAlpha : style.backgroundOnAlpha);
            background = withAlpha(style.backgroundOnColour, alpha);
        }
        else if (down)
            background = withAlpha(style.backgroundDownColour, style.backgroundDownAlpha);
        else if (highlighted)
            background = withAlpha(style.backgroundHoverColour, style.backgroundHoverAlpha);
    }

    juce::Colour textColour;
    if (!enabled)
        textColour = style.textDisabledColour;
    else if (down)
        textColour = style.textDownColour;
    else if (on)
        textColour = orFallback(style.textOnColour, style.textColour);
    else if (highlighted)
        textColour = style.textHoverColour;
    else
        textColour = style.textColour;

    juce::Colour border;
    if (down)
        border = style.borderDownColour;
    else if (on)
        border = style.borderOnColour;
    else if (highlighted)
        border = style.borderHoverColour;
    else
        border = style.borderColour;

    return { background, textColour, border };
}

void TextButton::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    const auto c = coloursFor(highlighted, down);
    const auto bounds = getLocalBounds().toFloat();

    g.setColour(c.background);
    g.fillRoundedRectangle(bounds, style.cornerRadius);

    // An empty area, as before the first resized, is worked out again from the current size.
    if (textArea.getWidth() <= 0.0f || textArea.getHeight() <= 0.0f)
        updateTextArea();
    const auto area = textArea;
    g.setColour(c.text);
    g.setFont(style.font);
    // At most one line with a minimum horizontal scale of 1, so overlong text is never squeezed to
    // fit.
    g.drawFittedText(style.uppercase ? text.toUpperCase() : text, area.toNearestInt(),
                     juce::Justification(style.justification), 1, 1.0f);

    g.setColour(c.border);
    // Inset by half a pixel so the one-pixel line falls on pixel centres inside the bounds rather
    // than half outside them.
    g.drawRoundedRectangle(0.5f, 0.5f, std::max(0.0f, bounds.getWidth() - 1.0f), std::max(0.0f, bounds.getHeight() - 1.0f),
                           style.cornerRadius, 1.0f);
}
} // namespace ui_core
