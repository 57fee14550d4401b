#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace Gui
{
// Deletes a component once a posted message is delivered, so that a button
// callback that closes its own overlay has returned first.
void deleteAfterPendingMessages(std::unique_ptr<juce::Component> component);
} // namespace Gui
