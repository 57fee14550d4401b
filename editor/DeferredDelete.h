#pragma once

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
    juce::MessageManager::callAsync([doomed = std::shared_ptr<juce::Component>(std::move(component))] {});
}
