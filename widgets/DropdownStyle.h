#pragma once

#include "widgets/ComboBoxPopupLookAndFeel.h"

namespace ui_core
{
// The look of drop-down buttons and of the menus they open (the popup part).
// Colour n of the record is colours[n - 1], and so on for alphas and ints.
struct DropdownStyle
{
    juce::Font font { 14.0f };
    int justification = juce::Justification::centredLeft;
    bool uppercase = false;
    // 1 text, 2 text hovered, 3 text pressed, 4 text on, 5 text disabled,
    // 6 placeholder, 7-10 backgrounds (normal, hover, down, on), 11-15 borders
    // (normal, hover, down, on, disabled), 16-19 arrow (normal, hover, down, disabled).
    std::array<juce::Colour, 19> colours {
        juce::Colour(colours::white), juce::Colour(colours::white), juce::Colour(colours::lightGrey),
        juce::Colour(colours::white), juce::Colour(colours::grey), juce::Colour(colours::grey),
        juce::Colour(), juce::Colour(), juce::Colour(), juce::Colour(), juce::Colour(),
        juce::Colour(), juce::Colour(), juce::Colour(), juce::Colour(),
        juce::Colour(colours::lightGrey), juce::Colour(colours::white), juce::Colour(colours::grey),
        juce::Colour(colours::grey)
    };
    // 1 background, 2 hover, 3 down, 4 disabled, 5 text
    std::array<float, 5> alphas { 1.0f, 1.0f, 1.0f, 0.6f, 1.0f };
    float cornerRadius = 6.0f;
    // 1 padding x, 2 padding y, 3 arrow size, 4 minimum width, 5 minimum height
    std::array<int, 5> ints { 12, 6, 16, 96, 32 };
    bool flag = true;
    ComboBoxPopupLookAndFeel::Style popup {};

    juce::Colour colour(int n) const noexcept { return colours[static_cast<std::size_t>(n - 1)]; }
    float alpha(int n) const noexcept { return alphas[static_cast<std::size_t>(n - 1)]; }
    int integer(int n) const noexcept { return ints[static_cast<std::size_t>(n - 1)]; }

    bool operator==(const DropdownStyle&) const = default;
};
} // namespace ui_core
