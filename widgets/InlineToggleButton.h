/*
 * Declares a toggle button whose whole look comes from one Style value, compared as a unit so that
 * the button repaints only when some field differs. Paint turns the indicator, bar, background and
 * hover fields into the two-row drawing, and the public bar value is the bar's fill fraction.
 */
#pragma once

#include "widgets/ColourHelpers.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace ui_core
{
// A compact on/off toggle with a caption and an indicator dot, optionally with
// a level bar beside the dot.
class InlineToggleButton : public juce::ToggleButton
{
public:
    struct Style
    {
        juce::Colour textColour { colours::grey };
        juce::Colour indicatorOffColour { colours::darkGrey };
        juce::Colour indicatorOnColour { colours::lightGreen };
        juce::Colour indicatorOutlineOffColour { colours::transparent };
        juce::Colour indicatorOutlineOnColour { colours::transparent };
        bool showIndicator = true;
        float indicatorSize = 8.0f;
        // Zero or less draws no ring around the dot; the ring colour is chosen by on state.
        float indicatorOutlineWidth = 0.0f;
        // Shrinks the filled dot further inside the ring; negative values count as zero.
        float indicatorInset = 0.0f;
        int rowGap = 2;
        bool showBar = false;
        float barHeight = 10.0f;
        float barOutlineWidth = 1.0f;
        float barInset = 2.0f;
        float barCornerRadius = 4.0f;
        // Pixels between the dot column and the bar, cut to the space left.
        int indicatorBarGap = 4;
        juce::Colour barColour { colours::darkGrey };
        juce::Colour barOnColour { colours::lightGreen };
        juce::Colour barOutlineColour { colours::transparent };
        juce::Colour barOutlineOnColour { colours::transparent };
        juce::Colour barTrackColour { colours::transparent };
        juce::Colour backgroundColour { colours::transparent };
        juce::Colour backgroundOnColour { colours::transparent };
        juce::Colour hoverFillColour { colours::white };
        float hoverFillAlpha = 0.1f;
        juce::Colour hoverOutlineColour { colours::white };
        float hoverOutlineAlpha = 0.3f;
        float hoverOutlineWidth = 1.0f;
        juce::Font valueFont { 12.0f }; // not read by the toggle
        juce::Font labelFont { 12.0f };
        int paddingX = 6;
        int paddingY = 4;
        float cornerRadius = 4.0f;

        bool operator==(const Style&) const = default;
    };

    explicit InlineToggleButton(const juce::String& name = {});
    ~InlineToggleButton() override;

    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;

    void setStyle(const Style& newStyle);
    const Style& getStyle() const noexcept { return style; }
    bool isHovered() const noexcept { return hovered; }

    // Fill fraction of the level bar, clamped to zero to one when drawn; setting it does not
    // repaint, so a change shows at the next paint.
    float barValue = 0.0f;

private:
    Style style;
    bool hovered = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(InlineToggleButton)
};
} // namespace ui_core
