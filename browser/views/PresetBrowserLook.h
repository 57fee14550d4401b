#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// What the preset browser's views share in their drawing: the two text sizes
// and the look of its small text buttons (Init, OK, sort and an idle filter).
namespace Gui
{
// Nunito Regular 12 (line height 18): captions, artists, counts, tags.
juce::Font browserSmallFont();
// Nunito Regular 15 (line height 22): preset names, button texts.
juce::Font browserBodyFont();

// Text width rounded up.
int textWidth(const juce::Font& font, const juce::String& text);

// Fills and outlines a browser button of the given size in its idle or
// hovered look; returns the colour its text takes.
juce::Colour paintBrowserButtonFrame(juce::Graphics& g, int width, int height, bool hover);

// A browser button's text in the body font, cut with an ellipsis.
void drawBrowserButtonText(juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                           juce::Justification justification, juce::Colour colour);
} // namespace Gui
