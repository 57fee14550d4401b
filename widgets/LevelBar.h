#pragma once

#include <juce_graphics/juce_graphics.h>

namespace ui_core
{
// The fields and drawing of the small level bar that chips and toggles show
// in their second row.
struct LevelBarLook
{
    float barHeight = 10.0f;
    float barOutlineWidth = 1.0f;
    float barInset = 2.0f;
    float barCornerRadius = 4.0f;
    juce::Colour barColour;
    juce::Colour barOnColour;
    juce::Colour barOutlineColour;
    juce::Colour barOutlineOnColour;
    juce::Colour barTrackColour;
};

void drawLevelBar(juce::Graphics& g, juce::Rectangle<float> area, float fraction, bool on, const LevelBarLook& look);

// Caption row and second row of a two-row chip or toggle.
struct TwoRows
{
    juce::Rectangle<float> caption;
    juce::Rectangle<float> second;
};
TwoRows layoutTwoRows(int width, int height, int paddingX, int paddingY, int rowGap);

// The whole component as a rounded rectangle, filled and outlined with the
// hover colours.
void drawHoverShapes(juce::Graphics& g,
                     juce::Rectangle<float> bounds,
                     float cornerRadius,
                     juce::Colour fill,
                     float fillAlpha,
                     juce::Colour outline,
                     float outlineAlpha,
                     float outlineWidth);
} // namespace ui_core
