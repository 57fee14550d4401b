/*
 * Perform runs the apply callback and undo runs the revert callback, each passed true. An empty
 * callback is skipped, and the step still reports success.
 */
#include "processor/commands/PluginSettingsCommand.h"

namespace Commands
{
PluginSettingsCommand::PluginSettingsCommand(juce::String stepName, Callback applyFn, Callback revertFn)
    : name(std::move(stepName)), apply(std::move(applyFn)), revert(std::move(revertFn))
{
}

bool PluginSettingsCommand::perform()
{
    if (apply)
        apply(true);
    return true;
}

bool PluginSettingsCommand::undo()
{
    if (revert)
        revert(true);
    return true;
}
} // namespace Commands
