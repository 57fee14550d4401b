#pragma once

#include "widgets/ColourHelpers.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace ui_core
{
// A framework button that draws its own background, text and border from a
// style record. Clicks, toggling and tooltips are the framework button's.
class TextButton : public juce::Button
{
public:
    struct Style
    {
        juce::Font font { 14.0f };
        int justification = juce::Justification::centred;
        bool uppercase = false;
        juce::Colour textColour { colours::white };
        juce::Colour textHoverColour { colours::white };
        juce::Colour textDownColour { colours::lightGrey };
        juce::Colour textDisabledColour { colours::grey };
        juce::Colour textOnColour { colours::transparent }; // used only when not fully transparent
        juce::Colour backgroundColour { colours::transparent };
        juce::Colour backgroundHoverColour { colours::transparent };
        juce::Colour backgroundDownColour { colours::transparent };
        juce::Colour backgroundOnColour { colours::transparent };
        juce::Colour borderColour { colours::transparent };
        juce::Colour borderHoverColour { colours::transparent };
        juce::Colour borderDownColour { colours::transparent };
        juce::Colour borderOnColour { colours::transparent };
        juce::Colour borderOnHoverColour { colours::transparent }; // not read by the button
        float backgroundAlpha = 0.0f;
        float backgroundHoverAlpha = 0.0f;
        float backgroundDownAlpha = 0.0f;
        float backgroundOnAlpha = 0.0f;
        float backgroundOnHoverAlpha = 0.0f;
        float backgroundOnDownAlpha = 0.0f;
        float cornerRadius = 6.0f;
        int paddingX = 10;
        int paddingY = 6;
        int minWidth = 48;
        int minHeight = 28;
        bool reservedFlag = false; // not read by the button

        bool operator==(const Style&) const = default;
    };

    explicit TextButton(const juce::String& name = {});
    ~TextButton() override;

    void resized() override;
    void paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // The button's own text, separate from the framework button's name.
    void setText(const juce::String& newText);
    const juce::String& getText() const noexcept { return text; }

    void setStyle(const Style& newStyle);
    const Style& getStyle() const noexcept { return style; }

    // The colours paintButton uses for a state; exposed for tests and owners.
    struct StateColours
    {
        juce::Colour background;
        juce::Colour text;
        juce::Colour border;
    };
    StateColours coloursFor(bool highlighted, bool down) const;

private:
    void updateTextArea();

    Style style;
    juce::String text;
    juce::Rectangle<float> textArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TextButton)
};
} // namespace ui_core
