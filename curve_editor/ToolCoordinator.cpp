#include "curve_editor/ToolCoordinator.h"

#include "editing/CurveEditorController.h"

namespace transfer_function_editor
{
ToolCoordinator::ToolCoordinator(Controllers::CurveEditorController& c) : controller(c)
{
}

bool ToolCoordinator::hasComponent(EditingTool tool) noexcept
{
    const auto index = static_cast<int>(tool);
    return index >= 0 && index <= 4;
}

void ToolCoordinator::setActiveTool(EditingTool tool)
{
    if (tool == activeTool)
        return;

    if (!hasComponent(tool))
    {
        activeTool = tool;
        if (onToolChanged)
            onToolChanged(tool);
        return;
    }

    const auto snapshot = controller.captureSnapshot();
    activeTool = tool;
    if (onToolActivated)
        onToolActivated(tool, snapshot);
    if (onToolChanged)
        onToolChanged(tool);
}

void ToolCoordinator::setActiveToolFromUser(EditingTool tool)
{
    if (reentryGuard)
        return;
    reentryGuard = true;
    if (activeTool == EditingTool::spline && tool != EditingTool::spline)
        controller.finishSplineEditing();
    setActiveTool(tool);
    reentryGuard = false;
}

void ToolCoordinator::refreshActiveTool()
{
    if (reentryGuard || !hasComponent(activeTool))
        return;
    const auto snapshot = controller.captureSnapshot();
    reentryGuard = true;
    if (onToolActivated)
        onToolActivated(activeTool, snapshot);
    reentryGuard = false;
}
} // namespace transfer_function_editor
