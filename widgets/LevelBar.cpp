/*
 * Shared drawing helpers for two-row widgets: a level bar drawn as track, fill and outline in that
 * order; a split of a padded area into a caption row and a second row; and a hover fill with
 * outline over the whole bounds.
 */
#include "widgets/LevelBar.h"

#include "widgets/ColourHelpers.h"

#include <algorithm>
#include <cmath>

namespace ui_core
{
void drawLevelBar(juce::Graphics& g, juce::Rectangle<float> area, float fraction, bool on, const LevelBarLook& look)
{
    const float hb = std::min(look.barHeight, area.getHeight());
    const juce::Rectangle<float> bar(area.getX(), area.getCentreY() - hb / 2.0f, area.getWidth(), hb);

    // Track and fill sit inside inset plus outline: with inset 2 and outline 1, d is 3, so a 10
    // pixel bar has a 4 pixel inner height and a 4 pixel corner radius drops to 1.
    const float d = std::max(0.0f, look.barInset) + look.barOutlineWidth;
    const juce::Rectangle<float> inner(bar.getX() + d, bar.getY() + d, std::max(0.0f, bar.getWidth() - 2.0f * d),
                                       std::max(0.0f, bar.getHeight() - 2.0f * d));
    const float innerRadius = std::max(0.0f, std::max(0.0f, look.barCornerRadius) - d);

    if (isColourVisible(look.barTrackColour) && !inner.isEmpty())
    {
        g.setColour(look.barTrackColour);
        g.fillRoundedRectangle(inner, innerRadius);
    }

    const auto fill = on ? look.barOnColour : look.barColour;
    if (isColourVisible(fill))
    {
        // The fraction is clamped, so an inner width of 40 at 0.5 fills 20 pixels from the left,
        // and values outside zero to one fill none or all.
        const float width = inner.getWidth() * std::clamp(fraction, 0.0f, 1.0f);
        if (width > 0.0f)
        {
            g.setColour(fill);
            g.fillRoundedRectangle(inner.withWidth(width), innerRadius);
        }
    }

    const float w = look.barOutlineWidth;
    if (w > 0.0f)
    {
        const auto outline = orFallback(on ? look.barOutlineOnColour : look.barOutlineColour, fill);
        if (isColourVisible(outline))
        {
            g.setColour(outline);
            // The stroke follows a rectangle reduced by half its width, with the radius reduced
            // the same, so it stays within the bar.
            g.drawRoundedRectangle(bar.reduced(w / 2.0f), std::max(0.0f, std::max(0.0f, look.barCornerRadius) - w / 2.0f), w);
        }
    }
}

TwoRows layoutTwoRows(int width, int height, int paddingX, int paddingY, int rowGap)
{
    const float cw = static_cast<float>(std::max(0, width - 2 * paddingX));
    const float ch = static_cast<float>(std::max(0, height - 2 * paddingY));
    // Example: height 40, padding 4 and gap 2 give 32 of content, a caption of trunc(30 / 2) = 15,
    // the gap of 2, and a second row of 15 starting at y 21.
    const float h1 = std::min(ch, std::trunc((ch - static_cast<float>(rowGap)) / 2.0f));
    const float gap = std::min(ch - h1, static_cast<float>(rowGap));
    const float x = static_cast<float>(paddingX);
    const float y = static_cast<float>(paddingY);
    return { { x, y, cw, h1 }, { x, y + h1 + gap, cw, ch - h1 - gap } };
}

void drawHoverShapes(juce::Graphics& g,
                     juce::Rectangle<float> bounds,
                     float cornerRadius,
                     juce::Colour fill,
                     float fillAlpha,
                     juce::Colour outline,
                     float outlineAlpha,
                     float outlineWidth)
{
    g.setColour(withAlpha(fill, fillAlpha));
    g.fillRoundedRectangle(bounds, cornerRadius);
    g.setColour(withAlpha(outline, outlineAlpha));
    g.drawRoundedRectangle(bounds, cornerRadius, outlineWidth);
}
} // namespace ui_core
