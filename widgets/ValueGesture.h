#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

namespace ui_core
{
// Brackets every edit of a slider-based control as one gesture: the slider's
// drag-start and drag-end notifications, which its listeners (parameter
// attachments, undo recorders, tools) turn into one host gesture and at most
// one undo step. A drag is one gesture; a run of wheel notches or arrow-key
// presses closer than `burstGapMs` to each other is one gesture; a typed
// commit is one gesture.
//
// Whatever ends an edit closes its gesture: the release, the idle timer, and
// `close` for every other ending (the control destroyed, re-bound or disabled,
// an undo or redo, the window closing, a lane operation). Open gestures are
// listed, so that an owner can close every one inside a window at once.
class ValueGesture : private juce::Timer
{
public:
    static constexpr int burstGapMs = 500;

    explicit ValueGesture(juce::Slider& owner);
    ~ValueGesture() override;

    // A drag or another continuous edit; ends any wheel burst first.
    void begin();
    void end();
    bool isOpen() const noexcept { return open != nullptr || frameworkDrag; }
    bool isWheelBurst() const noexcept { return open != nullptr && burst; }

    // One wheel event with its time stamp: steps the value by the framework
    // slider's wheel rule inside the current burst, or opens a new burst when
    // the previous notch is burstGapMs or more older. False when the wheel does
    // not apply (disabled wheel, empty range, a mouse button held).
    bool wheel(const juce::MouseEvent& e, const juce::MouseWheelDetails& details);
    // One arrow-key press, as the framework slider reads it (up and right one
    // step more, down and left one step less, no modifier keys): a run of them
    // is one gesture, closed like a wheel burst. False when the key is not one
    // of those, or the control is disabled.
    bool key(const juce::KeyPress& press);
    // Closes an open wheel burst or key run (also done by a timer burstGapMs
    // after the last notch or key).
    void endBurst();

    // Keeps a just-released gesture open for a while, so that the second press
    // of a double-click continues it (`resume`) instead of starting another.
    void linger(int ms);
    // Continues a lingering gesture as a drag; false when none is lingering.
    bool resume();

    // Sets a typed value, snapped and clamped, as one complete gesture. Does
    // nothing and returns false when the value would not change.
    bool commit(double value);
    // True while `commit` brackets its value: what the listeners hear start is the
    // end of an edit (the typing, which may end on a focus loss after another
    // control's press), not a new one.
    bool isCommittingTyped() const noexcept { return committingTyped; }

    // The framework slider's own press-drag-release, which sends its drag
    // notifications itself: the control reports the press and the release so
    // that `close` can end such a drag too.
    void frameworkDragStarted(const juce::MouseEvent& press);
    void frameworkDragEnded();
    // True from a `close` that ended a drag until the next press: the rest of
    // that drag must not change the value outside a gesture.
    bool isDragCut() const noexcept { return dragCut; }
    void clearDragCut() noexcept { dragCut = false; }

    // Ends whatever is open now (drag, burst, key run, lingering click) so the
    // listeners see the end; the control's `onClose` resets its own drag state.
    void close();
    std::function<void()> onClose;

    // A typed entry open on the control (a knob's, a slider's or a box's text
    // entry): `commitTyped` commits what is typed in it, as Return does. The
    // entry sets it when it opens and clears it (empty) when it closes.
    void setOpenEntry(std::function<void()> commitTyped);
    bool hasOpenEntry() const noexcept { return static_cast<bool>(openEntry); }
    // Commits what is typed in the control's open entry, if any (the control
    // about to be bound to another parameter keeps it for the one it showed).
    void commitOpenEntry();

    // Ends every edit of a control inside `root` (or of all, with null): a
    // value still being typed is committed first, as the value card commits
    // its fields (the window closing keeps what was typed, as one gesture of
    // its own), then every open gesture is closed. Without `commitEntries` a
    // typed value stays in its entry, uncommitted.
    static void closeAllWithin(juce::Component* root, bool commitEntries = true);
    // How many gestures are open now (for checks).
    static int countOpen();

private:
    void timerCallback() override { endBurst(); }
    void opened();
    void closeOwned();
    void listOpen(bool isOpenNow);

    juce::Slider& slider;
    std::unique_ptr<juce::Slider::ScopedDragNotification> open;
    bool burst = false;
    bool lingering = false;
    bool frameworkDrag = false;
    bool dragCut = false;
    bool committingTyped = false;
    std::optional<juce::MouseEvent> frameworkPress;
    std::function<void()> openEntry;
    juce::int64 lastNotchMs = 0;
    juce::Time lastWheelEvent;

    JUCE_DECLARE_NON_COPYABLE(ValueGesture)
};

// The value one wheel event moves a slider to (the framework slider's rule:
// 15 % of the travel per notch, at least one step, snapped).
double wheelTarget(juce::Slider& slider, const juce::MouseWheelDetails& details);
// The value one arrow key moves a slider to, or nothing for other keys.
std::optional<double> keyTarget(juce::Slider& slider, const juce::KeyPress& press);
} // namespace ui_core
