#pragma once

#include "widgets/ColourHelpers.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace ui_core
{
// The framework's text editor with a style record turned into its colour
// settings, and callbacks for Return, Escape, Up, Down and focus loss. Its caret
// exists only while it has the keyboard focus.
class TextEditor : public juce::TextEditor
{
public:
    struct Style
    {
        juce::Font font { 14.0f };
        int justification = juce::Justification::centredLeft;
        juce::Colour textColour { colours::white };
        juce::Colour placeholderColour { colours::grey }; // kept in the record; not applied
        juce::Colour disabledTextColour { colours::grey }; // kept in the record; not applied
        juce::Colour highlightColour { colours::lightBlue };
        juce::Colour caretColour { colours::white };
        juce::Colour backgroundColour { colours::darkGrey };
        juce::Colour outlineColour { colours::grey };
        juce::Colour focusedOutlineColour { colours::lightBlue };
        juce::Colour shadowColour { colours::transparent };
        juce::Colour scrollBarThumbColour { juce::Colour(colours::grey).withAlpha(static_cast<juce::uint8>(0x4c)) };
        float backgroundAlpha = 0.8f;
        float highlightAlpha = 0.3f;
        float outlineAlpha = 0.7f;
        float focusedOutlineAlpha = 0.8f;
        float shadowAlpha = 0.5f;
        float cornerRadius = 4.0f; // kept for owners
        int leftIndent = 8;
        int topIndent = 4;
        int minimumHeight = 28; // kept for owners' layouts
        bool multiLine = false;
        bool readOnly = false;
        bool reservedFlag = true; // kept in the record; not applied

        bool operator==(const Style&) const = default;
    };

    explicit TextEditor(const juce::String& name = {});
    ~TextEditor() override;

    bool keyPressed(const juce::KeyPress& key) override;
    void focusGained(FocusChangeType cause) override;
    void focusLost(FocusChangeType cause) override;

    void setStyle(const Style& newStyle);
    const Style& getStyle() const noexcept { return style; }

    std::function<void()> onReturnPressed;
    std::function<void()> onEscapePressed;
    std::function<void()> onUpPressed;
    std::function<void()> onDownPressed;
    std::function<void()> onFocusOut;

private:
    void applyStyle();

    Style style;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TextEditor)
};

// Sets the thumb colour of every scroll bar among the component's descendants,
// depth first; each bar whose colour changed is told so.
void setScrollBarThumbColour(juce::Component& component, juce::Colour colour);
} // namespace ui_core
