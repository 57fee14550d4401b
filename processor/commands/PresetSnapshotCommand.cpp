/*
 * Undo step for a curve preset load. Undo and redo restore the curve editor's snapshot with the
 * undo/redo reason, then settle gives the controller the matching preset path and tells the
 * listener.
 */
#include "processor/commands/PresetSnapshotCommand.h"

#include "editing/CurveEditorController.h"

namespace Commands
{
PresetSnapshotCommand::PresetSnapshotCommand(transfer_function_editor::Controllers::CurveEditorController* c,
                                             const transfer_function_editor::Snapshot& b,
                                             const transfer_function_editor::Snapshot& a,
                                             const juce::String& bp,
                                             const juce::String& ap,
                                             const Notify& n)
    : controller(c), before(b), after(a), beforePath(bp), afterPath(ap), notify(n)
{
}

// Runs after every restore, and also on a skipped first perform, so the controller's path and the
// listener agree with the state the step leaves.
void PresetSnapshotCommand::settle(const juce::String& path)
{
    if (controller != nullptr)
        controller->setCurrentPresetPath(path);
    if (notify)
        notify(path);
}

bool PresetSnapshotCommand::perform()
{
    // The skip holds once. The flag clears here, so every later redo restores after.
    if (skipFirstPerform)
        skipFirstPerform = false;
    else if (controller != nullptr)
        controller->restoreSnapshot(after, plugin_core::ApplyReason::undoRedo);
    settle(afterPath);
    return true;
}

bool PresetSnapshotCommand::undo()
{
    if (controller != nullptr)
        controller->restoreSnapshot(before, plugin_core::ApplyReason::undoRedo);
    settle(beforePath);
    return true;
}
} // namespace Commands
