#pragma once

#include "widgets/ColourHelpers.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace ui_core
{
// A caption with its own style: font, colours, paddings, optional upper-casing
// and background. Clicks pass through it to what lies beneath.
class TextLabel : public juce::Component
{
public:
    struct Style
    {
        juce::Font font { 14.0f };
        int justification = juce::Justification::centred;
        bool uppercase = false;
        juce::Colour textColour { colours::white };
        juce::Colour disabledTextColour { colours::grey };
        juce::Colour backgroundColour { colours::transparent };
        int paddingX = 0;
        int paddingY = 0;
        bool showFocusOutline = false;
        juce::Colour focusOutlineColour { colours::transparent };
        float focusOutlineWidth = 1.0f;
        int reserved = 0; // not read by the label
        int minimumHeight = 0;

        bool operator==(const Style&) const = default;
    };

    explicit TextLabel(const juce::String& text = {});
    ~TextLabel() override;

    void paint(juce::Graphics& g) override;
    void focusGained(FocusChangeType cause) override;
    void focusLost(FocusChangeType cause) override;
    void resized() override;

    void setText(const juce::String& newText);
    const juce::String& getText() const noexcept { return text; }

    void setStyle(const Style& newStyle);
    const Style& getStyle() const noexcept { return style; }

    int getPreferredHeight() const;
    int getPreferredWidth() const;

    juce::Rectangle<float> getTextArea() const noexcept { return textArea; }

private:
    juce::String displayedText() const;
    void updateTextArea();

    Style style;
    juce::String text;
    juce::Rectangle<float> textArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TextLabel)
};

// A bare label whose text changes at run time and which switches between two
// colours. Owners set the public members and repaint.
class DynamicLabel : public juce::Component
{
public:
    DynamicLabel();
    ~DynamicLabel() override;

    void paint(juce::Graphics& g) override;
    void setText(const juce::String& newText);

    juce::Colour colour { colours::lightGrey };
    juce::Colour activeColour { colours::white };
    juce::Font font { 14.0f };
    int justification = juce::Justification::centred;
    juce::String text;
    bool active = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DynamicLabel)
};
} // namespace ui_core
