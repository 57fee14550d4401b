#include "processor/UndoCoordinator.h"

UndoCoordinator::UndoCoordinator()
{
    undoManager.setMaxNumberOfStoredUnits(maxUnits, minTransactions);
}
