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
    position = desktop.getMainMouseSource().getScreenPosition();
    // Over the window only where no other window lies on top of it.
    const auto* under = window.isShowing() ? desktop.findComponentAt(position.roundToInt()) : nullptr;
    over = under != nullptr && (under == &window || window.isParentOf(under));
}
