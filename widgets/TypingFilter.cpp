/*
 * An input filter that records whether typing has reached the editor. show sets the text silently
 * and resets the record, and wasTypedInto then checks it.
 */
#include "widgets/TypingFilter.h"

namespace ui_core
{
namespace
{
TypingFilter* filterOf(juce::TextEditor& field)
{
    // Null when the editor has no filter or a different kind.
    return dynamic_cast<TypingFilter*>(field.getInputFilter());
}
} // namespace

TypingFilter::TypingFilter(int maxLength) : juce::TextEditor::LengthAndCharacterRestriction(maxLength, {})
{
}

juce::String TypingFilter::filterNewText(juce::TextEditor& editor, const juce::String& newInput)
{
    // Any input counts as typing, even if it is then filtered to nothing.
    typed = true;
    return juce::TextEditor::LengthAndCharacterRestriction::filterNewText(editor, newInput);
}

void TypingFilter::install(juce::TextEditor& field, int maxLength)
{
    // true hands ownership of the filter to the editor.
    field.setInputFilter(new TypingFilter(maxLength), true);
}

void TypingFilter::show(juce::TextEditor& field, const juce::String& text)
{
    field.setText(text, juce::dontSendNotification);
    if (auto* filter = filterOf(field))
    {
        // Stores the editor's resulting text rather than the argument, so the later comparison is
        // like for like.
        filter->shown = field.getText();
        filter->typed = false;
    }
}

bool TypingFilter::wasTypedInto(juce::TextEditor& field)
{
    const auto* filter = filterOf(field);
    // Deleting goes round the filter: a text other than the shown one was edited too.
    return filter == nullptr || filter->typed || field.getText() != filter->shown;
}
} // namespace ui_core
