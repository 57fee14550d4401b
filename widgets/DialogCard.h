#pragma once

#include <juce_graphics/juce_graphics.h>

// The look shared by the editor's small modal dialogs: a rounded card with a
// thin outline, a title font and a message font.
namespace ui_core
{
// Fills the bounds as a card in the given palette entry and outlines it in
// palette entry 17 (radius token 7, stroke token 1).
void paintDialogCard(juce::Graphics& g, juce::Rectangle<float> bounds, std::size_t fillEntry = 1);

// The 16/24 SemiBold title token at 19.26 px and the 12/18 body token at 14.98 px.
juce::Font dialogTitleFont();
juce::Font dialogMessageFont();
} // namespace ui_core
