/*
 * Gives the combo-box pop-up menus the style's font, and copies four of the style's colours into
 * the look-and-feel's colour table when the style changes.
 */
#include "widgets/ComboBoxPopupLookAndFeel.h"

namespace ui_core
{
ComboBoxPopupLookAndFeel::ComboBoxPopupLookAndFeel() = default;
ComboBoxPopupLookAndFeel::~ComboBoxPopupLookAndFeel() = default;

juce::Font ComboBoxPopupLookAndFeel::getPopupMenuFont()
{
    return style.font;
}

void ComboBoxPopupLookAndFeel::setStyle(const Style& newStyle)
{
    // An equal record returns early and skips all four setColour calls.
    if (newStyle == style)
        return;
    style = newStyle;
    setColour(juce::PopupMenu::backgroundColourId, style.backgroundColour);
    setColour(juce::PopupMenu::textColourId, style.textColour);
    setColour(juce::PopupMenu::highlightedBackgroundColourId, style.highlightedBackgroundColour);
    setColour(juce::PopupMenu::highlightedTextColourId, style.highlightedTextColour);
}
} // namespace ui_core
