/*
 * Undo step for a change to many things at once. Redo passes the after snapshot to the
 * coordinator's apply, and undo passes the before snapshot.
 */
#include "processor/commands/CompositeSnapshotCommand.h"

namespace plugin_undo
{
CompositeSnapshotCommand::CompositeSnapshotCommand(UndoCoordinator* c, CompositeSnapshot b, CompositeSnapshot a, juce::String d)
    : coordinator(c), before(std::move(b)), after(std::move(a)), description(std::move(d))
{
}

bool CompositeSnapshotCommand::perform()
{
    // Recording the step calls perform once. When the live state already equals after, that call
    // only clears the flag.
    if (skipFirstPerform)
    {
        skipFirstPerform = false;
        return true;
    }
    if (coordinator != nullptr)
        coordinator->apply(after);
    return true;
}

bool CompositeSnapshotCommand::undo()
{
    if (coordinator != nullptr)
        coordinator->apply(before);
    return true;
}

int CompositeSnapshotCommand::getSizeInUnits()
{
    // The undo manager's size budget counts one unit per lane snapshot in the after state.
    return (int) after.laneSnapshots.size();
}
} // namespace plugin_undo
