#include "editor/PointerTracker.h"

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
}
