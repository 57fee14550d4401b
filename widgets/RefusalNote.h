#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <utility>

namespace ui_core
{
// A few words saying that an entry refused what was typed ("Not a number"),
// shown where the entry is for a moment, then gone, so that the value shows
// again. It lets every click through to what lies beneath.
class RefusalNote : public juce::Component, private juce::Timer
{
public:
    static constexpr int shownMs = 1500;

    // While one lives, no note's time runs out (a note due to go goes at its timer's
    // next tick after the last one ends): a test looks at a note without racing its
    // timer on a machine that may stall for longer than the note shows. Message
    // thread only.
    class ScopedHold
    {
    public:
        ScopedHold() noexcept { ++holds; }
        ~ScopedHold() { --holds; }
        JUCE_DECLARE_NON_COPYABLE(ScopedHold)
    };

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
    // Over a text field, inside its outline, in the field's font and colours.
    void showOver(juce::TextEditor& field, const juce::String& message);
    void hide();
    // Hides the note as soon as the user types into the field again (the news of a
    // change comes later than the change: the typing just refused does not end it).
    void hideOnTyping(juce::TextEditor& field);

    bool isShown() const noexcept { return isVisible(); }
    // True once for a note that shows and was not asked about yet: a card keeps open
    // for the click whose commit the note answers, so that the user sees it.
    bool takeFresh() noexcept { return std::exchange(fresh, false) && isVisible(); }
    const juce::String& getMessage() const noexcept { return message; }
    // Called when the note goes (its time is up, or `hide`).
    std::function<void()> onHidden;

    void paint(juce::Graphics& g) override;

private:
    void timerCallback() override
    {
        if (holds == 0)
            hide();
    }

    static inline int holds = 0;

    juce::String message;
    Look look;
    bool fresh = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(RefusalNote)
};
} // namespace ui_core
