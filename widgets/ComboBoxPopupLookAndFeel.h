#pragma once

#include "widgets/ColourHelpers.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace ui_core
{
// The look of the pop-up menus of the combo boxes and of the curve editor's
// own menus: the framework's V4 drawing with the style's font and four colours.
class ComboBoxPopupLookAndFeel : public juce::LookAndFeel_V4
{
public:
    struct Style
    {
        juce::Font font { 14.0f };
        juce::Colour backgroundColour { colours::darkGrey };              // colour 1
        juce::Colour borderColour { colours::grey };                      // colour 2, kept in the record
        juce::Colour textColour { colours::white };                       // colour 3
        juce::Colour highlightedTextColour { colours::white };            // colour 4
        juce::Colour secondaryTextColour { colours::white };              // colour 5, kept in the record
        juce::Colour disabledTextColour { colours::grey };                // colour 6, kept in the record
        juce::Colour shadowColour { 0x40000000 };                         // colour 7, kept in the record
        juce::Colour highlightedBackgroundColour { juce::Colour(colours::grey).withAlpha(static_cast<juce::uint8>(0x4c)) }; // colour 8
        juce::Colour pressedBackgroundColour { juce::Colour(colours::grey).withAlpha(static_cast<juce::uint8>(0x80)) };    // colour 9, kept
        juce::Colour separatorColour { colours::grey };                   // colour 10, kept in the record
        float cornerRadius = 6.0f;                                        // kept in the record
        int itemPaddingX = 12;                                            // kept in the record
        int itemPaddingY = 6;                                             // kept in the record
        int borderWidth = 1;                                              // kept in the record

        bool operator==(const Style&) const = default;
    };

    ComboBoxPopupLookAndFeel();
    ~ComboBoxPopupLookAndFeel() override;

    juce::Font getPopupMenuFont() override;

    // Stores a changed style and sets the menu's background, text, highlighted
    // background and highlighted text colours from it.
    void setStyle(const Style& newStyle);
    const Style& getStyle() const noexcept { return style; }

private:
    Style style;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ComboBoxPopupLookAndFeel)
};
} // namespace ui_core
