/*
 * Paints the shared dialog card from palette, radius and stroke tokens, and builds the dialog
 * fonts from the type tokens at fixed heights. The tokens are read on each call, so a theme change
 * shows on the next paint.
 */
#include "widgets/DialogCard.h"

#include "widgets/DesignTokens.h"
#include "widgets/ThemeSettings.h"
#include "widgets/Typography.h"

namespace ui_core
{
void paintDialogCard(juce::Graphics& g, juce::Rectangle<float> bounds, std::size_t fillEntry)
{
    const auto& palette = getThemePalette();
    const float radius = getRadiusTokens()[7];
    const float stroke = getStrokeTokens()[1];
    g.setColour(palette[fillEntry]);
    g.fillRoundedRectangle(bounds, radius);
    g.setColour(palette[17]);
    // The outline is inset by half the stroke, so the whole line lies inside the bounds: with
    // bounds 0,0,100,50 and stroke 1 it is drawn at 0.5,0.5, 99 by 49. jmax keeps the size
    // non-negative when the bounds are thinner than the stroke.
    g.drawRoundedRectangle(bounds.getX() + stroke * 0.5f, bounds.getY() + stroke * 0.5f,
                           juce::jmax(0.0f, bounds.getWidth() - stroke), juce::jmax(0.0f, bounds.getHeight() - stroke),
                           radius, stroke);
}

juce::Font dialogTitleFont()
{
    return makeTextStyle(typeTitle).font.withHeight(19.26f);
}

juce::Font dialogMessageFont()
{
    return makeTextStyle(typeBody).font.withHeight(14.98f);
}
} // namespace ui_core
