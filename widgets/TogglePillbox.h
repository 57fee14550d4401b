#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace ui_core
{
// A one-label pill that lights up when on. A click asks the owner to toggle it;
// the pill never changes its own state.
class TogglePillbox : public juce::Component, public juce::SettableTooltipClient
{
public:
    struct Style
    {
        juce::Font font { 14.0f };
        juce::Colour textColour { 0xff808080 };
        juce::Colour textOnColour { 0xff000000 };
        juce::Colour borderColour { 0xff808080 };
        juce::Colour borderOnColour { 0xffffffff };
        juce::Colour fillOnColour { 0xffffffff };
        juce::Colour dividerColour { 0xff808080 };
        float borderWidth = 1.0f;
        float cornerRadius = 4.0f;
        int paddingX = 4;
        int paddingY = 1;

        bool operator==(const Style&) const = default;
    };

    explicit TogglePillbox(const juce::String& text);

    std::function<void(bool)> onToggle;

    void setStyle(const Style& newStyle);
    const Style& getStyle() const noexcept { return style; }
    int getPreferredWidth() const;

    void setOn(bool on);
    bool isOn() const noexcept { return on; }
    const juce::String& getText() const noexcept { return text; }

    void paint(juce::Graphics&) override;
    void mouseUp(const juce::MouseEvent&) override;

    // The outline both pills draw.
    static void drawOutline(juce::Graphics&, juce::Rectangle<float> bounds, const Style&, bool on);

private:
    Style style;
    juce::String text;
    bool on = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TogglePillbox)
};

// Width of a text's glyph bounding box in a font.
float glyphBoxWidth(const juce::Font& font, const juce::String& text);
} // namespace ui_core
