#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace transfer_function_editor
{
namespace Controllers
{
class CurveEditorController;
}

// One-click edits of the selected lane's curve. Each turns the lane into a
// drawn lane and is recorded as one undoable step (none when nothing changed).
namespace MagicCommands
{
using Controller = Controllers::CurveEditorController;

void invert(Controller& controller);
void invertHorizontal(Controller& controller);
void removeDcInstantaneous(Controller& controller);
void removeDcSteadyState(Controller& controller);
void normalize(Controller& controller);
void smooth(Controller& controller);
void smoother(Controller& controller);
void linearize(Controller& controller);
void shiftLeft(Controller& controller);
void shiftRight(Controller& controller);
void shiftToZeroCrossing(Controller& controller);
void renderMix(Controller& controller);

// A menu entry: item identifier, label and command. Separators come before
// "Shift Left 5%" and before "Render Mix".
struct MenuItem
{
    int itemId;
    const char* label;
    void (*command)(Controller&);
    bool separatorBefore;
};

const std::vector<MenuItem>& menuItems();

// Runs the command of a menu item identifier; false for an unknown one.
bool runMenuItem(Controller& controller, int itemId);
} // namespace MagicCommands
} // namespace transfer_function_editor
