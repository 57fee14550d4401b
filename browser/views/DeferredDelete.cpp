#include "browser/views/DeferredDelete.h"

#include "widgets/AsyncDelete.h"

namespace Gui
{
// Passes ownership on to the widgets library's asynchronous deletion.
void deleteAfterPendingMessages(std::unique_ptr<juce::Component> component)
{
    ui_core::deleteAsynchronously(std::move(component));
}
} // namespace Gui
