/*
 * Undoable action holding two snapshots. perform restores after and undo restores before, both
 * through restoreSnapshot with the undoRedo reason. skipFirstPerform lets the first perform, which
 * juce::UndoManager runs when the action is added, return true without restoring.
 */
#include "editing/TransferFunctionStateCommand.h"

#include "editing/CurveEditorController.h"

namespace transfer_function_editor::Controllers
{
TransferFunctionStateCommand::TransferFunctionStateCommand(CurveEditorController& c, Snapshot b, Snapshot a)
    : controller(c), before(std::move(b)), after(std::move(a))
{
}

bool TransferFunctionStateCommand::perform()
{
    if (skipFirstPerform)
    {
        skipFirstPerform = false;
        return true;
    }
    controller.restoreSnapshot(after, plugin_core::ApplyReason::undoRedo);
    return true;
}

bool TransferFunctionStateCommand::undo()
{
    controller.restoreSnapshot(before, plugin_core::ApplyReason::undoRedo);
    return true;
}
} // namespace transfer_function_editor::Controllers
