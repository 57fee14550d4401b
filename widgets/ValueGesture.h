#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace ui_core
{
// Brackets every edit of a slider-based control as one gesture: the slider's
// drag-start and drag-end notifications, which its listeners (parameter
// attachments, undo recorders, tools) turn into one host gesture and at most
// one undo step. A drag is one gesture; a burst of wheel notches closer than
// `burstGapMs` to each other is one gesture; a typed commit is one gesture.
class ValueGesture : private juce::Timer
{
public:
    static constexpr int burstGapMs = 500;

    explicit ValueGesture(juce::Slider& owner);
    ~ValueGesture() override;

    // A drag or another continuous edit; ends any wheel burst first.
    void begin();
    void end();
    bool isOpen() const noexcept { return open != nullptr; }
    bool isWheelBurst() const noexcept { return open != nullptr && burst; }

    // One wheel event with its time stamp: steps the value by the framework
    // slider's wheel rule inside the current burst, or opens a new burst when
    // the previous notch is burstGapMs or more older. False when the wheel does
    // not apply (disabled wheel, empty range, a mouse button held).
    bool wheel(const juce::MouseEvent& e, const juce::MouseWheelDetails& details);
    // Closes an open wheel burst (also done by a timer burstGapMs after the last notch).
    void endBurst();

    // Sets a typed value, snapped and clamped, as one complete gesture. Does
    // nothing and returns false when the value would not change.
    bool commit(double value);

private:
    void timerCallback() override { endBurst(); }

    juce::Slider& slider;
    std::unique_ptr<juce::Slider::ScopedDragNotification> open;
    bool burst = false;
    juce::int64 lastNotchMs = 0;
    juce::Time lastWheelEvent;

    JUCE_DECLARE_NON_COPYABLE(ValueGesture)
};

// The value one wheel event moves a slider to (the framework slider's rule:
// 15 % of the travel per notch, at least one step, snapped).
double wheelTarget(juce::Slider& slider, const juce::MouseWheelDetails& details);
} // namespace ui_core
