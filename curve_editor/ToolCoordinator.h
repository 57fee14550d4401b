#pragma once

#include "curve_editor/EditingTool.h"
#include "editing/Snapshot.h"

#include <functional>

namespace transfer_function_editor
{
namespace Controllers
{
class CurveEditorController;
}

// Switches between the editing tools of the curve editor and hands each tool
// the controller's snapshot when it is activated. The tools' components attach
// through onToolActivated.
class ToolCoordinator
{
public:
    explicit ToolCoordinator(Controllers::CurveEditorController& controller);

    EditingTool getActiveTool() const noexcept { return activeTool; }

    // Activates tool unless it is already active.
    void setActiveTool(EditingTool tool);

    // A switch asked for by the user: ignored while the re-entry guard is set;
    // leaving the spline tool finishes spline editing first.
    void setActiveToolFromUser(EditingTool tool);

    // Activates the active tool again with a fresh snapshot.
    void refreshActiveTool();

    bool isReentryGuardSet() const noexcept { return reentryGuard; }
    void setReentryGuard(bool set) noexcept { reentryGuard = set; }

    std::function<void(EditingTool)> onToolChanged;
    std::function<void(EditingTool, const Snapshot&)> onToolActivated;

private:
    static bool hasComponent(EditingTool tool) noexcept;

    Controllers::CurveEditorController& controller;
    EditingTool activeTool = EditingTool::paint;
    bool reentryGuard = false;
};
} // namespace transfer_function_editor
