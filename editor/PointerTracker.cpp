#include "editor/PointerTracker.h"

#include "editor/ModalStateEnd.h"

PointerTracker::PointerTracker(juce::Component& w)
    : window(w)
{
    window.addMouseListener(this, true);
}

PointerTracker::~PointerTracker()
{
    window.removeMouseListener(this);
}

void PointerTracker::take(const juce::MouseEvent& e, bool nowOver)
{
    // The event's component converts through its peer's cached origin: no round trip.
    position = e.eventComponent != nullptr ? e.eventComponent->localPointToGlobal(e.position) : e.position;
    // A pointer leaving one child for another reports the exit first, then the entry.
    over = nowOver;
    // A press or release that opened a menu reaches the listeners after the component.
    lookForModalState();
}

void PointerTracker::lookForModalState()
{
    if (waitingForModalEnd || juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0)
        return;
    waitingForModalEnd = true;
    callWhenModalStateEnds([tracker = juce::WeakReference<PointerTracker>(this)] {
        if (tracker == nullptr)
            return;
        tracker->waitingForModalEnd = false;
        tracker->readFromSystem();
    });
}

void PointerTracker::readFromSystem()
{
    auto& desktop = juce::Desktop::getInstance();
    auto source = desktop.getMainMouseSource();
    position = source.getScreenPosition();
    // Over the window only where no other window lies on top of it.
    const auto* under = window.isShowing() ? desktop.findComponentAt(position.roundToInt()) : nullptr;
    over = under != nullptr && (under == &window || window.isParentOf(under));

    // The framework's mouse source still holds the last position it heard before the menu
    // or dialog, and replays it whenever a component appears or goes: a pointer long gone
    // would enter the chip under that position again. Told where the pointer is, it sends
    // the exits and entries that were missed, and replays the true position from then on.
    auto* peer = window.getPeer();
    if (peer == nullptr || source.isDragging() || juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
        return;
    peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, peer->globalToLocal(position),
                           juce::ModifierKeys::currentModifiers.withoutMouseButtons(),
                           juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                           juce::Time::currentTimeMillis());
}
