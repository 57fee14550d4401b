#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ui_core
{
// The input filter of a typed-value field. It drops nothing but what is beyond the
// length (the value's reader refuses what it cannot read, and says so), and it
// notes whether the user typed into the field since the program last wrote it:
// text typed back exactly as it was shown is an entry too (automation may have
// moved the value since it was shown), while a field nobody typed into commits
// nothing, so merely leaving it never moves a value to its rounded rendering.
class TypingFilter : public juce::TextEditor::LengthAndCharacterRestriction
{
public:
    explicit TypingFilter(int maxLength);
    juce::String filterNewText(juce::TextEditor& editor, const juce::String& newInput) override;

    // Gives a field this filter (owned by the field).
    static void install(juce::TextEditor& field, int maxLength);
    // Writes a field's text as the program shows it: not typed.
    static void show(juce::TextEditor& field, const juce::String& text);
    // Whether the user typed into the field (or deleted from it) since `show`. A
    // field without this filter counts as typed into.
    static bool wasTypedInto(juce::TextEditor& field);

private:
    juce::String shown;
    bool typed = false;
};
} // namespace ui_core
