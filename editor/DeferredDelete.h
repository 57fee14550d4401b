#pragma once

#include "widgets/AsyncDelete.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// Removes the component from its parent now and deletes it from a posted message, so a
// click or key handler running inside it finishes before it goes.
inline void deleteAfterCurrentEvent(std::unique_ptr<juce::Component> component)
{
    if (component == nullptr)
        return;
    if (auto* parent = component->getParentComponent())
        parent->removeChildComponent(component.get());
    component->setVisible(false);
    ui_core::deleteAsynchronously(std::move(component));
}
