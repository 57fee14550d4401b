#pragma once

#include "editing/Snapshot.h"

#include <juce_data_structures/juce_data_structures.h>

namespace transfer_function_editor::Controllers
{
class CurveEditorController;

// One undoable curve step: restores `before` on undo and `after` on redo.
class TransferFunctionStateCommand : public juce::UndoableAction
{
public:
    TransferFunctionStateCommand(CurveEditorController& controller, Snapshot before, Snapshot after);

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override { return 1; }
    juce::UndoableAction* createCoalescedAction(juce::UndoableAction*) override { return nullptr; }

    const Snapshot& getBefore() const noexcept { return before; }
    const Snapshot& getAfter() const noexcept { return after; }

    // Set by the creator when the state already is `after`.
    bool skipFirstPerform = false;

private:
    CurveEditorController& controller;
    Snapshot before;
    Snapshot after;
};
} // namespace transfer_function_editor::Controllers
