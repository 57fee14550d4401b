#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Where the pointer is, as the window's own mouse events left it. The window and every
// component inside it report each move, press, drag and exit, so the hover checks of the
// editor's tick read the pointer here instead of asking the X server on every tick: an
// idle window, the pointer resting on it or elsewhere, makes no round trip at all.
class PointerTracker : public juce::MouseListener
{
public:
    explicit PointerTracker(juce::Component& window);
    ~PointerTracker() override;

    // True between the pointer entering the window (or a child) and leaving it; a drag
    // that began inside keeps it true until the button is released outside.
    bool isOverWindow() const noexcept { return over; }
    // The last position seen, in screen coordinates.
    juce::Point<float> getScreenPosition() const noexcept { return position; }

    void mouseEnter(const juce::MouseEvent& e) override { take(e, true); }
    void mouseMove(const juce::MouseEvent& e) override { take(e, true); }
    void mouseDown(const juce::MouseEvent& e) override { take(e, true); }
    void mouseDrag(const juce::MouseEvent& e) override { take(e, true); }
    void mouseUp(const juce::MouseEvent& e) override { take(e, true); }
    void mouseExit(const juce::MouseEvent& e) override { take(e, false); }

private:
    void take(const juce::MouseEvent& e, bool nowOver);

    juce::Component& window;
    juce::Point<float> position;
    bool over = false;

    JUCE_DECLARE_NON_COPYABLE(PointerTracker)
};
