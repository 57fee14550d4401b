#pragma once

#include "widgets/ColourHelpers.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace ui_core
{
// Draws scroll bars as a flat track with a rounded thumb.
class CustomScrollBarLookAndFeel : public juce::LookAndFeel_V4
{
public:
    struct Style
    {
        juce::Colour thumbColour { juce::Colour(colours::grey).withAlpha(static_cast<juce::uint8>(0x4c)) };
        juce::Colour thumbOverColour { juce::Colour(colours::grey).withAlpha(static_cast<juce::uint8>(0x80)) };
        juce::Colour thumbDownColour { juce::Colour(colours::lightGrey).withAlpha(static_cast<juce::uint8>(0xb2)) };
        juce::Colour trackColour { colours::transparent };
        juce::Colour trackOverColour { juce::Colour(colours::darkGrey).withAlpha(static_cast<juce::uint8>(0x1a)) };
        juce::Colour buttonColour { colours::grey };          // not read by the look
        juce::Colour buttonBackgroundColour { colours::transparent }; // not read by the look
        float width = 8.0f;
        float minimumThumbLength = 16.0f; // not read by the look
        float cornerRadius = 2.0f;
        bool reservedFlag = false; // not read by the look

        bool operator==(const Style&) const = default;
    };

    CustomScrollBarLookAndFeel();
    explicit CustomScrollBarLookAndFeel(const Style& s);
    ~CustomScrollBarLookAndFeel() override;

    void drawScrollbar(juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                       bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                       bool isMouseOver, bool isMouseDown) override;
    int getDefaultScrollbarWidth() override;

    void setStyle(const Style& s) { style = s; }
    const Style& getStyle() const noexcept { return style; }

private:
    Style style;
};
} // namespace ui_core
