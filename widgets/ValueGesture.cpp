#include "widgets/ValueGesture.h"

#include <cmath>

namespace ui_core
{
double wheelTarget(juce::Slider& slider, const juce::MouseWheelDetails& details)
{
    const double value = slider.getValue();
    const float amount = (std::abs(details.deltaX) > std::abs(details.deltaY) ? -details.deltaX : details.deltaY)
                       * (details.isReversed ? -1.0f : 1.0f);
    const double position = juce::jlimit(0.0, 1.0, slider.valueToProportionOfLength(value) + amount * 0.15);
    const double delta = slider.proportionOfLengthToValue(position) - value;
    if (delta == 0.0)
        return value;
    const double moved = value + std::max(slider.getInterval(), std::abs(delta)) * (delta < 0.0 ? -1.0 : 1.0);
    const auto range = slider.getRange();
    return juce::jlimit(range.getStart(), range.getEnd(), slider.snapValue(moved, juce::Slider::notDragging));
}

ValueGesture::ValueGesture(juce::Slider& owner) : slider(owner)
{
}

ValueGesture::~ValueGesture()
{
    stopTimer();
    open.reset();
}

void ValueGesture::begin()
{
    endBurst();
    if (open == nullptr)
        open = std::make_unique<juce::Slider::ScopedDragNotification>(slider);
    burst = false;
}

void ValueGesture::end()
{
    if (burst)
        return;
    // Cleared first: a listener reacting to the end must not find it still open.
    auto closing = std::move(open);
    closing.reset();
}

bool ValueGesture::wheel(const juce::MouseEvent& e, const juce::MouseWheelDetails& details)
{
    if (!slider.isScrollWheelEnabled() || !slider.isEnabled() || e.mods.isAnyMouseButtonDown())
        return false;
    const auto range = slider.getRange();
    if (!(range.getEnd() > range.getStart()))
        return false;
    // Some systems deliver the same wheel event twice.
    if (e.eventTime == lastWheelEvent)
        return true;
    lastWheelEvent = e.eventTime;

    const juce::int64 now = e.eventTime.toMilliseconds();
    if (open != nullptr && burst && std::llabs(now - lastNotchMs) >= burstGapMs)
        endBurst();
    const double target = wheelTarget(slider, details);
    if (target == slider.getValue())
        return true;
    if (open == nullptr)
    {
        open = std::make_unique<juce::Slider::ScopedDragNotification>(slider);
        burst = true;
    }
    lastNotchMs = now;
    slider.setValue(target, juce::sendNotificationSync);
    if (burst)
        startTimer(burstGapMs);
    return true;
}

void ValueGesture::endBurst()
{
    stopTimer();
    if (!burst)
        return;
    burst = false;
    auto closing = std::move(open);
    closing.reset();
}

bool ValueGesture::commit(double value)
{
    endBurst();
    const auto range = slider.getRange();
    double target = value;
    if (const double step = slider.getInterval(); step > 0.0)
        target = std::round(target / step) * step;
    target = juce::jlimit(range.getStart(), range.getEnd(), target);
    target = slider.snapValue(target, juce::Slider::notDragging);
    if (!std::isfinite(target) || target == slider.getValue())
        return false;
    const bool nested = open != nullptr;
    if (!nested)
        open = std::make_unique<juce::Slider::ScopedDragNotification>(slider);
    slider.setValue(target, juce::sendNotificationSync);
    if (!nested)
    {
        auto closing = std::move(open);
        closing.reset();
    }
    return true;
}
} // namespace ui_core
