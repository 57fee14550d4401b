#include "widgets/RefusalNote.h"

#include "widgets/TypingFilter.h"

namespace ui_core
{
RefusalNote::RefusalNote()
{
    setInterceptsMouseClicks(false, false);
    setVisible(false);
}

RefusalNote::~RefusalNote()
{
    onHidden = nullptr;
    stopTimer();
}

void RefusalNote::show(juce::Component& parent, juce::Rectangle<int> area, const juce::String& text, const Look& newLook)
{
    message = text;
    look = newLook;
    if (getParentComponent() != &parent)
        parent.addChildComponent(*this);
    setBounds(area);
    setVisible(true);
    toFront(false);
    repaint();
    fresh = true;
    startTimer(shownMs);
}

void RefusalNote::hideOnTyping(juce::TextEditor& field)
{
    field.onTextChange = [this, &field]
    {
        if (TypingFilter::wasTypedInto(field))
            hide();
    };
}

void RefusalNote::showOver(juce::TextEditor& field, const juce::String& text)
{
    auto* parent = field.getParentComponent();
    if (parent == nullptr)
        return;
    Look fieldLook;
    fieldLook.font = field.getFont();
    fieldLook.textColour = field.findColour(juce::TextEditor::textColourId);
    fieldLook.backgroundColour = field.findColour(juce::TextEditor::backgroundColourId);
    // Inside the field's outline, which stays in sight.
    show(*parent, field.getBounds().reduced(2), text, fieldLook);
}

void RefusalNote::hide()
{
    stopTimer();
    fresh = false;
    if (!isVisible())
        return;
    setVisible(false);
    if (onHidden)
        onHidden();
}

void RefusalNote::paint(juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    if (!look.backgroundColour.isTransparent())
    {
        g.setColour(look.backgroundColour);
        g.fillRoundedRectangle(bounds, look.cornerRadius);
    }
    // On two lines where the area is narrow and high enough, squeezed a little where
    // it is still too narrow; what then does not fit is cut at its end, so the note
    // always starts with its first word.
    g.setColour(look.textColour);
    g.setFont(look.font);
    const auto area = getLocalBounds().reduced(2, 0);
    const int lines = (float) area.getHeight() >= 1.7f * look.font.getHeight() ? 2 : 1;
    g.drawFittedText(message, area, juce::Justification::centred, lines, 0.7f);
}
} // namespace ui_core
