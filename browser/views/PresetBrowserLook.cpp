/*
 * Supplies the preset browser views' shared drawing helpers: two fonts taken from the shared text
 * styles, a text width rounded up to whole pixels, and a button look split into two steps.
 * paintBrowserButtonFrame fills and outlines the button for its idle or hover state and returns
 * the text colour for that state, which the caller then passes to drawBrowserButtonText.
 */
#include "browser/views/PresetBrowserLook.h"

#include "widgets/DesignTokens.h"
#include "widgets/ThemeSettings.h"
#include "widgets/Typography.h"

#include <cmath>

namespace Gui
{
juce::Font browserSmallFont()
{
    return ui_core::makeTextStyle(ui_core::typeBody).font;
}

juce::Font browserBodyFont()
{
    return ui_core::makeTextStyle(ui_core::typeInput).font;
}

int textWidth(const juce::Font& font, const juce::String& text)
{
    // Rounds up rather than to nearest, so a box sized to this width is never narrower than the
    // text; 40.2 pixels gives 41.
    return static_cast<int>(std::ceil(font.getStringWidthFloat(text)));
}

juce::Colour paintBrowserButtonFrame(juce::Graphics& g, int width, int height, bool hover)
{
    const auto& p = ui_core::getThemePalette();
    const auto& surface = ui_core::getSurfaceTokens();
    const auto& opacity = ui_core::getOpacityTokens();
    const float radius = ui_core::getRadiusTokens()[3];
    const auto bounds = juce::Rectangle<float>(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height));

    g.setColour(surface[0].withAlpha(hover ? opacity[1] : opacity[0]));
    g.fillRoundedRectangle(bounds, radius);
    g.setColour(hover ? p[16] : surface[3]);
    g.drawRoundedRectangle(bounds.reduced(0.5f), radius, 1.0f);
    return hover ? p[9] : p[8];
}

void drawBrowserButtonText(juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                           juce::Justification justification, juce::Colour colour)
{
    g.setColour(colour);
    g.setFont(browserBodyFont());
    g.drawText(text, area, justification, true);
}
} // namespace Gui
