#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

// The instance's single undo history.
class UndoCoordinator
{
public:
    static constexpr int maxUnits = 50;
    static constexpr int minTransactions = 50;

    UndoCoordinator();

    // Called at the end of every apply with the applied plug-in preset path.
    std::function<void(const juce::String&)> onSnapshotApplied;

    juce::UndoManager undoManager;

private:
    JUCE_DECLARE_NON_COPYABLE(UndoCoordinator)
};
