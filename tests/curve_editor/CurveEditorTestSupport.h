#pragma once

#include "tests/editing/ControllerTestRig.h"
#include "tests/widgets/WidgetTestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace curve_editor_test
{
// The names of the recorded undo steps, newest first.
inline juce::StringArray undoSteps(juce::UndoManager& undo)
{
    return undo.getUndoDescriptions();
}

// Sets the lane count of the rig's mixer (through the mixer, no undo step).
inline void setLaneCount(editing_test::ControllerRig& rig, int count)
{
    auto& mixer = rig.mixer;
    while (mixer.getNumLanes() < count)
        mixer.addLane();
    while (mixer.getNumLanes() > count)
        mixer.removeLane(mixer.getNumLanes() - 1);
}

// Presses, drags vertically and releases the left button on a component.
inline void dragVertically(juce::Component& c, float x, float y0, float y1)
{
    using namespace widget_test;
    c.mouseDown(mouseEvent(c, { x, y0 }, { x, y0 }, leftButton));
    c.mouseDrag(mouseEvent(c, { x, (y0 + y1) * 0.5f }, { x, y0 }, leftButton, true));
    c.mouseDrag(mouseEvent(c, { x, y1 }, { x, y0 }, leftButton, true));
    c.mouseUp(mouseEvent(c, { x, y1 }, { x, y0 }, {}, true));
}

// Runs posted messages until the condition holds (or a generous cap passes).
template <typename Condition>
bool pumpUntil(Condition&& condition, int capMs = 10000)
{
    const auto start = juce::Time::getMillisecondCounter();
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() - start > (juce::uint32) capMs)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }
    return true;
}
} // namespace curve_editor_test
