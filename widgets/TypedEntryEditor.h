#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <initializer_list>
#include <memory>

namespace ui_core
{
// The text editor of a typed entry (a knob's, a slider's or a number box's): one
// line of centred text in the given font and colours on a transparent ground.
// Its caret stands just before the character it is at, so that it never covers a
// glyph (at position 0, where an entry opens, it would hide part of the first
// digit), and `widthFor` gives the width that shows a text whole. It notes
// whether the user typed into it (`ui_core::TypingFilter`): an entry commits only
// what was typed, and compares it with the control's value as it is then. A
// double-click selects the whole text, as the second click of the double-click
// that opened the entry lands on it and the text is one value.
class TypedEntryEditor : public juce::TextEditor
{
public:
    static constexpr int maxTextLength = 24;

    TypedEntryEditor(const juce::Font& font, juce::Colour textColour, juce::Colour caretColour);
    ~TypedEntryEditor() override;

    // Shows the control's text, all of it selected, as not typed yet.
    void showText(const juce::String& text);
    bool wasTypedInto();

    void mouseDoubleClick(const juce::MouseEvent& e) override;

    // The smallest width at which each of the texts shows whole in this font,
    // the caret's room before the text and after it included.
    static int widthFor(const juce::Font& font, std::initializer_list<juce::String> texts);

private:
    struct CaretLook;
    std::unique_ptr<CaretLook> caretLook;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TypedEntryEditor)
};
} // namespace ui_core
