#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Where the pointer is, as the window's own mouse events left it. The window and every
// component inside it report each move, press, drag and exit, so the hover checks of the
// editor's tick read the pointer here instead of asking the X server on every tick: an
// idle window, the pointer resting on it or elsewhere, makes no round trip at all.
//
// While a modal menu or dialog is up the window hears no enter, exit or move: the
// pointer may leave (or come back) unheard. Once the last modal component has ended,
// the pointer is read from the system once.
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

    // Called on each tick of the window: notices a modal menu or dialog that came up
    // (one opened by the window's own press is noticed at that press), to read the
    // pointer again once it has ended. Costs no round trip.
    void lookForModalState();
    // Asks the system where the pointer is and whether it lies over the window (one
    // round trip).
    void readFromSystem();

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
    bool waitingForModalEnd = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE(PointerTracker)
    JUCE_DECLARE_NON_COPYABLE(PointerTracker)
};
