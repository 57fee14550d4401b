#pragma once

#include "processor/UndoCoordinator.h"

namespace plugin_undo
{
// One step for an operation that changed many things at once: applies the
// after state on redo and the before state on undo.
class CompositeSnapshotCommand : public juce::UndoableAction
{
public:
    CompositeSnapshotCommand(UndoCoordinator* coordinator, CompositeSnapshot before, CompositeSnapshot after, juce::String description);

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override;

    UndoCoordinator* coordinator;
    CompositeSnapshot before;
    CompositeSnapshot after;
    juce::String description;
    // Set by the creator when the live state already equals after.
    bool skipFirstPerform = false;
};
} // namespace plugin_undo
