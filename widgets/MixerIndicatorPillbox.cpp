/*
 * Draws a pill split into an N half and an L half, each lit by its own flag, and turns a click on
 * either half into a request through the N or L callback. The flags change only through setNOn and
 * setLOn, which repaint on a change, so the owner applies the new state.
 */
#include "widgets/MixerIndicatorPillbox.h"

namespace ui_core
{
void MixerIndicatorPillbox::setStyle(const TogglePillbox::Style& newStyle)
{
    if (newStyle == style)
        return;
    style = newStyle;
    repaint();
}

int MixerIndicatorPillbox::getPreferredWidth() const
{
    // Each half fits the wider letter plus 6 pixels: a letter 9 wide gives (9 + 6) * 2 = 30, plus
    // padding on both sides.
    const float letter = std::max(glyphBoxWidth(style.font, "N"), glyphBoxWidth(style.font, "L"));
    return juce::roundToInt((letter + 6.0f) * 2.0f) + 2 * style.paddingX;
}

void MixerIndicatorPillbox::setNOn(bool on)
{
    if (on == nOn)
        return;
    nOn = on;
    repaint();
}

void MixerIndicatorPillbox::setLOn(bool on)
{
    if (on == lOn)
        return;
    lOn = on;
    repaint();
}

void MixerIndicatorPillbox::paint(juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    if (w <= 0 || h <= 0)
        return;
    const auto bounds = getLocalBounds().toFloat();
    const float bw = style.borderWidth;
    const float half = static_cast<float>(w) / 2.0f;

    // Fills the whole rounded shape clipped to one half, so only that half's outer corners are
    // rounded and the middle edge stays straight.
    const auto fillHalf = [&](bool left) {
        juce::Graphics::ScopedSaveState saved(g);
        juce::Path clip;
        clip.addRectangle(left ? bounds.withWidth(half) : bounds.withTrimmedLeft(half));
        g.reduceClipRegion(clip);
        g.setColour(style.fillOnColour);
        g.fillRoundedRectangle(bounds, style.cornerRadius);
    };
    // Both halves on are one fill: two clipped halves would each blend the
    // shared column at an odd width and leave a darker seam between them.
    if (nOn && lOn)
    {
        g.setColour(style.fillOnColour);
        g.fillRoundedRectangle(bounds, style.cornerRadius);
    }
    else if (nOn || lOn)
    {
        fillHalf(nOn);
    }

    if (! (nOn && lOn))
    {
        // The divider stops short of top and bottom by border width plus 1, or 2 if that is
        // larger.
        const float d = std::max(bw + 1.0f, 2.0f);
        g.setColour(style.dividerColour);
        g.drawLine(half, d, half, static_cast<float>(h) - d, bw);
    }

    TogglePillbox::drawOutline(g, bounds, style, nOn || lOn);

    const auto text = getLocalBounds().reduced(style.paddingX, style.paddingY);
    auto leftHalf = text;
    // The right half takes half the width rounded down, so on odd widths the extra pixel goes to
    // N.
    const auto rightHalf = leftHalf.removeFromRight(text.getWidth() / 2);
    g.setFont(style.font);
    g.setColour(nOn ? style.textOnColour : style.textColour);
    g.drawText("N", leftHalf, juce::Justification::centred, false);
    g.setColour(lOn ? style.textOnColour : style.textColour);
    g.drawText("L", rightHalf, juce::Justification::centred, false);
}

void MixerIndicatorPillbox::mouseEnter(const juce::MouseEvent&)
{
    if (onMouseEnter)
        onMouseEnter();
}

void MixerIndicatorPillbox::mouseExit(const juce::MouseEvent&)
{
    if (onMouseExit)
        onMouseExit();
}

void MixerIndicatorPillbox::mouseUp(const juce::MouseEvent& e)
{
    // A drag sends no request; a click passes the flipped state and leaves the flags unchanged.
    if (e.mouseWasDraggedSinceMouseDown())
        return;
    if (e.x < getWidth() / 2)
    {
        if (onNToggled)
            onNToggled(! nOn);
    }
    else if (onLToggled)
    {
        onLToggled(! lOn);
    }
}
} // namespace ui_core
