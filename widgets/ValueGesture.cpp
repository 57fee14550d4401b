/*
 * Treats each slider edit as a gesture held open by a juce::Slider::ScopedDragNotification:
 * creating one sends the slider's drag start, and destroying it sends the drag end. Drags go
 * through begin and end, wheel notches and arrow keys open bursts that the inherited timer closes
 * through endBurst, and commit wraps one typed value. Two process-wide lists record the open
 * gestures and the gestures with an open typed entry, so that closeAllWithin can commit and close
 * every one under a component.
 */
#include "widgets/ValueGesture.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ui_core
{
namespace
{
// The gestures open now; message thread only.
std::vector<ValueGesture*>& openGestures()
{
    static std::vector<ValueGesture*> list;
    return list;
}

// The gestures whose control has a typed entry open now; message thread only.
std::vector<ValueGesture*>& openEntries()
{
    static std::vector<ValueGesture*> list;
    return list;
}

bool isListed(const std::vector<ValueGesture*>& list, const ValueGesture* gesture)
{
    return std::find(list.begin(), list.end(), gesture) != list.end();
}

// Idempotent: listing twice adds no duplicate, and unlisting an absent gesture does nothing.
void keepListed(std::vector<ValueGesture*>& list, ValueGesture* gesture, bool listed)
{
    const auto it = std::find(list.begin(), list.end(), gesture);
    if (listed && it == list.end())
        list.push_back(gesture);
    else if (!listed && it != list.end())
        list.erase(it);
}
} // namespace

double wheelTarget(juce::Slider& slider, const juce::MouseWheelDetails& details)
{
    const double value = slider.getValue();
    // The larger axis wins. Horizontal motion is negated, and reversed scrolling flips the sign.
    const float amount = (std::abs(details.deltaX) > std::abs(details.deltaY) ? -details.deltaX : details.deltaY)
                       * (details.isReversed ? -1.0f : 1.0f);
    // One unit of wheel delta moves 15 % of the travel. For example, a delta of 0.5 moves from
    // proportion 0.4 to 0.475, clamped to [0, 1].
    const double position = juce::jlimit(0.0, 1.0, slider.valueToProportionOfLength(value) + amount * 0.15);
    const double delta = slider.proportionOfLengthToValue(position) - value;
    if (delta == 0.0)
        return value;
    // At least one interval, so that a small notch on a coarse slider still moves the value.
    const double moved = value + std::max(slider.getInterval(), std::abs(delta)) * (delta < 0.0 ? -1.0 : 1.0);
    const auto range = slider.getRange();
    return juce::jlimit(range.getStart(), range.getEnd(), slider.snapValue(moved, juce::Slider::notDragging));
}

std::optional<double> keyTarget(juce::Slider& slider, const juce::KeyPress& press)
{
    if (press.getModifiers().isAnyModifierKeyDown())
        return std::nullopt;
    const auto range = slider.getRange();
    // With no interval, a key moves 1 % of the range. For example, a range of 0 to 200 gives a
    // step of 2.
    const double step = slider.getInterval() != 0.0 ? slider.getInterval() : range.getLength() * 0.01;
    double delta = 0.0;
    if (press == juce::KeyPress::upKey || press == juce::KeyPress::rightKey)
        delta = step;
    else if (press == juce::KeyPress::downKey || press == juce::KeyPress::leftKey)
        delta = -step;
    if (delta == 0.0)
        return std::nullopt;
    double target = slider.getValue() + delta;
    // Re-aligned to the interval grid counted from the range start. With a start of 0.5 and an
    // interval of 1, the value 3.4 becomes 3.5.
    if (slider.getInterval() > 0.0)
        target = range.getStart() + std::round((target - range.getStart()) / slider.getInterval()) * slider.getInterval();
    return juce::jlimit(range.getStart(), range.getEnd(), slider.snapValue(target, juce::Slider::notDragging));
}

ValueGesture::ValueGesture(juce::Slider& owner) : slider(owner)
{
}

ValueGesture::~ValueGesture()
{
    // The control is mostly gone: it is not told, only the listeners are.
    onClose = nullptr;
    stopTimer();
    // Moved out first, so isOpen is already false while the drag end is sent.
    auto closing = std::move(open);
    closing.reset();
    frameworkDrag = false;
    listOpen(false);
    setOpenEntry(nullptr);
}

void ValueGesture::setOpenEntry(std::function<void()> commitTyped)
{
    openEntry = std::move(commitTyped);
    keepListed(openEntries(), this, static_cast<bool>(openEntry));
}

void ValueGesture::listOpen(bool isOpenNow)
{
    keepListed(openGestures(), this, isOpenNow);
}

void ValueGesture::opened()
{
    listOpen(isOpen());
}

void ValueGesture::begin()
{
    // A wheel burst or key run still open is closed, so the drag starts its own gesture. A drag
    // gesture already open, for example one just resumed, is kept.
    endBurst();
    dragCut = false;
    if (open == nullptr)
        open = std::make_unique<juce::Slider::ScopedDragNotification>(slider);
    burst = false;
    opened();
}

void ValueGesture::end()
{
    // While a wheel burst or key run is open, or while lingering, release leaves the gesture to
    // the timer.
    if (burst)
        return;
    closeOwned();
}

void ValueGesture::closeOwned()
{
    // Cleared first: a listener reacting to the end must not find it still open.
    auto closing = std::move(open);
    burst = false;
    lingering = false;
    // Unlisted before the drag end is sent.
    listOpen(isOpen());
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
    // A notch burstGapMs or more after the previous one closes the old burst, so that this notch
    // opens a new gesture.
    if (open != nullptr && burst && std::llabs(now - lastNotchMs) >= burstGapMs)
        endBurst();
    const double target = wheelTarget(slider, details);
    if (target == slider.getValue())
        return true;
    if (open == nullptr)
    {
        open = std::make_unique<juce::Slider::ScopedDragNotification>(slider);
        burst = true;
        opened();
    }
    lastNotchMs = now;
    slider.setValue(target, juce::sendNotificationSync);
    // Restarted on each notch, so the burst closes burstGapMs after the last one.
    if (burst)
        startTimer(burstGapMs);
    return true;
}

bool ValueGesture::key(const juce::KeyPress& press)
{
    if (!slider.isEnabled())
        return false;
    const auto range = slider.getRange();
    if (!(range.getEnd() > range.getStart()))
        return false;
    const auto target = keyTarget(slider, press);
    if (!target.has_value())
        return false;
    if (*target == slider.getValue())
        return true;
    // During the framework's own drag, the key changes the value inside that drag's gesture.
    if (open == nullptr && !frameworkDrag)
    {
        open = std::make_unique<juce::Slider::ScopedDragNotification>(slider);
        burst = true;
        opened();
    }
    slider.setValue(*target, juce::sendNotificationSync);
    if (burst)
        startTimer(burstGapMs);
    return true;
}

void ValueGesture::endBurst()
{
    stopTimer();
    if (!burst)
        return;
    closeOwned();
}

void ValueGesture::linger(int ms)
{
    if (open == nullptr || burst)
        return;
    // The burst flag is reused, so end() ignores this gesture and the timer closes it through
    // endBurst.
    burst = true;
    lingering = true;
    // At least 1 ms, since a zero or negative interval would not run the timer.
    startTimer(std::max(1, ms));
}

bool ValueGesture::resume()
{
    if (open == nullptr || !lingering)
        return false;
    stopTimer();
    // Cleared so that the next end() closes the gesture.
    burst = false;
    lingering = false;
    dragCut = false;
    return true;
}

bool ValueGesture::commit(double value)
{
    endBurst();
    const auto range = slider.getRange();
    double target = value;
    // Rounded to a multiple of the interval counted from zero. With an interval of 0.5, the value
    // 1.3 becomes 1.5.
    if (const double step = slider.getInterval(); step > 0.0)
        target = std::round(target / step) * step;
    target = juce::jlimit(range.getStart(), range.getEnd(), target);
    target = slider.snapValue(target, juce::Slider::notDragging);
    if (!std::isfinite(target) || target == slider.getValue())
        return false;
    const juce::ScopedValueSetter<bool> typed(committingTyped, true);
    // Inside a gesture already open, the value joins it and no extra start or end is sent.
    const bool nested = isOpen();
    if (!nested)
    {
        open = std::make_unique<juce::Slider::ScopedDragNotification>(slider);
        opened();
    }
    slider.setValue(target, juce::sendNotificationSync);
    if (!nested)
        closeOwned();
    return true;
}

void ValueGesture::frameworkDragStarted(const juce::MouseEvent& press)
{
    dragCut = false;
    const auto range = slider.getRange();
    if (!slider.isEnabled() || !(range.getEnd() > range.getStart()))
        return;
    frameworkDrag = true;
    // Kept so that close can send the slider the matching release.
    frameworkPress.emplace(press);
    opened();
}

void ValueGesture::frameworkDragEnded()
{
    frameworkDrag = false;
    frameworkPress.reset();
    listOpen(isOpen());
}

void ValueGesture::close()
{
    stopTimer();
    const bool wasOpen = isOpen();
    // Read before anything is closed.
    const bool pointerDrag = frameworkDrag || (open != nullptr && !burst);
    if (frameworkDrag)
    {
        frameworkDrag = false;
        listOpen(isOpen());
        // The framework's own release ends its drag notification.
        if (frameworkPress.has_value())
            slider.juce::Slider::mouseUp(*frameworkPress);
        frameworkPress.reset();
    }
    closeOwned();
    if (pointerDrag)
        dragCut = true;
    // onClose runs only when something was actually open.
    if (wasOpen && onClose)
        onClose();
}

void ValueGesture::commitOpenEntry()
{
    if (!openEntry)
        return;
    // Copied because the entry clears openEntry while committing, which would destroy the function
    // still running.
    const auto commitTyped = openEntry; // the entry clears it as it closes
    commitTyped();
}

void ValueGesture::closeAllWithin(juce::Component* root, bool commitEntries)
{
    const auto within = [root](ValueGesture* gesture)
    { return root == nullptr || root == &gesture->slider || root->isParentOf(&gesture->slider); };
    // A commit may close other entries or gestures: each is looked up again before it is ended.
    if (commitEntries)
        for (auto* gesture : std::vector<ValueGesture*>(openEntries()))
            if (isListed(openEntries(), gesture) && within(gesture))
                gesture->commitOpenEntry();
    for (auto* gesture : std::vector<ValueGesture*>(openGestures()))
        if (isListed(openGestures(), gesture) && within(gesture))
            gesture->close();
}

int ValueGesture::countOpen()
{
    return static_cast<int>(openGestures().size());
}
} // namespace ui_core
