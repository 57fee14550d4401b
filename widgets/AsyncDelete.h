#pragma once

#include <juce_events/juce_events.h>

#include <memory>

namespace ui_core
{
// Hands an object to a message posted to the message thread, which releases
// it when it runs: for components that must not be deleted inside one of
// their own handlers. Without a message manager the object is released now.
template <typename Object>
void deleteAsynchronously(std::unique_ptr<Object> object)
{
    if (object == nullptr)
        return;
    std::shared_ptr<Object> held(std::move(object));
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return;
    juce::MessageManager::callAsync([held]() mutable { held.reset(); });
}
} // namespace ui_core
