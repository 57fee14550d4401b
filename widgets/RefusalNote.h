#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace ui_core
{
// A few words saying that an entry refused what was typed ("Not a number"),
// shown where the entry is for a moment, then gone, so that the value shows
// again. It lets every click through to what lies beneath.
class RefusalNote : public juce::Component, private juce::Timer
{
public:
    static constexpr int shownMs = 1500;

    struct Look
    {
        juce::Font font { 14.0f };
        juce::Colour textColour { juce::Colours::white };
        juce::Colour backgroundColour { juce::Colours::transparentBlack };
        float cornerRadius = 4.0f;
    };

    RefusalNote();
    ~RefusalNote() override;

    // Shows the message over `area` of `parent`, on top of its other children.
    void show(juce::Component& parent, juce::Rectangle<int> area, const juce::String& message, const Look& look);
    // Over a text field, in the field's font and colours.
    void showOver(juce::TextEditor& field, const juce::String& message);
    void hide();

    bool isShown() const noexcept { return isVisible(); }
    const juce::String& getMessage() const noexcept { return message; }
    // Called when the note goes (its time is up, or `hide`).
    std::function<void()> onHidden;

    void paint(juce::Graphics& g) override;

private:
    void timerCallback() override { hide(); }

    juce::String message;
    Look look;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(RefusalNote)
};
} // namespace ui_core
