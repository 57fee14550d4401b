#pragma once

#include "editing/Snapshot.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

namespace transfer_function_editor::Controllers
{
class CurveEditorController;
}

namespace Commands
{
// One step for a curve preset load: the curve-editor states and preset paths
// before and after it.
class PresetSnapshotCommand : public juce::UndoableAction
{
public:
    using Notify = std::function<void(const juce::String&)>;

    PresetSnapshotCommand(transfer_function_editor::Controllers::CurveEditorController* controller,
                          const transfer_function_editor::Snapshot& before,
                          const transfer_function_editor::Snapshot& after,
                          const juce::String& beforePath,
                          const juce::String& afterPath,
                          const Notify& notify);

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override { return 1; }

    // Set by the creator when the lanes already hold the after state; the first
    // perform then only sets the path and notifies.
    bool skipFirstPerform = false;

private:
    void settle(const juce::String& path);

    transfer_function_editor::Controllers::CurveEditorController* controller;
    transfer_function_editor::Snapshot before;
    transfer_function_editor::Snapshot after;
    juce::String beforePath;
    juce::String afterPath;
    Notify notify;
};
} // namespace Commands
