#include "widgets/TypedEntryEditor.h"

#include "widgets/TypingFilter.h"

#include <algorithm>
#include <cmath>

namespace ui_core
{
namespace
{
constexpr int caretWidth = 2;
// The framework keeps this much room after the text for a caret at the end.
constexpr int rightEdgeRoom = 2;

// A caret drawn in the gap before its character instead of over the character's
// first pixels.
class LeadingCaret : public juce::CaretComponent
{
public:
    using juce::CaretComponent::CaretComponent;

    void setCaretPosition(const juce::Rectangle<int>& characterArea) override
    {
        juce::CaretComponent::setCaretPosition(characterArea.translated(-caretWidth, 0));
    }
};
} // namespace

struct TypedEntryEditor::CaretLook : juce::LookAndFeel_V4
{
    juce::CaretComponent* createCaretComponent(juce::Component* keyFocusOwner) override
    {
        return new LeadingCaret(keyFocusOwner);
    }
};

TypedEntryEditor::TypedEntryEditor(const juce::Font& font, juce::Colour textColour, juce::Colour caretColour)
    : juce::TextEditor(juce::String()), caretLook(std::make_unique<CaretLook>())
{
    setLookAndFeel(caretLook.get());
    // No border, and an indent that is just the caret's room before the text.
    setBorder({});
    setIndents(caretWidth, getTopIndent());
    setFont(font);
    setColour(juce::TextEditor::textColourId, textColour);
    setColour(juce::CaretComponent::caretColourId, caretColour);
    setColour(juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    setColour(juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    setJustification(juce::Justification::centred);
    TypingFilter::install(*this, maxTextLength);
}

void TypedEntryEditor::showText(const juce::String& text)
{
    TypingFilter::show(*this, text);
    selectAll();
}

bool TypedEntryEditor::wasTypedInto()
{
    return TypingFilter::wasTypedInto(*this);
}

void TypedEntryEditor::mouseDoubleClick(const juce::MouseEvent&)
{
    selectAll();
}

TypedEntryEditor::~TypedEntryEditor()
{
    setLookAndFeel(nullptr);
}

int TypedEntryEditor::widthFor(const juce::Font& font, std::initializer_list<juce::String> texts)
{
    float widest = 0.0f;
    for (const auto& text : texts)
        widest = std::max(widest, font.getStringWidthFloat(text));
    return static_cast<int>(std::ceil(widest)) + caretWidth + rightEdgeRoom + 1;
}
} // namespace ui_core
