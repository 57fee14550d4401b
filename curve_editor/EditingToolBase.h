#pragma once

#include "curve_editor/EditingTool.h"
#include "editing/Snapshot.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace transfer_function_editor
{
namespace Controllers
{
class CurveEditorController;
}

// Base of the editing tools, the morph edit overlay and the lane mixer panel: a
// component that knows the curve-editing controller and is told when it becomes
// the active tool and when it is left. Message thread.
class EditingToolBase : public juce::Component
{
public:
    explicit EditingToolBase(Controllers::CurveEditorController& controllerToUse) : controller(controllerToUse) {}
    ~EditingToolBase() override = default;

    // The tool is about to be shown and receives the current editor state.
    virtual void activate(const Snapshot& /*snapshot*/) {}
    // The tool is being left.
    virtual void deactivate() {}
    // Text for the editor's status line; empty when the tool has nothing to say.
    virtual juce::String getStatusText() const { return {}; }
    // Re-reads the theme and restyles the tool's widgets.
    virtual void refreshStyle() {}

    Controllers::CurveEditorController& getController() const noexcept { return controller; }

    static constexpr int tableSize = 16384;
    static constexpr double xMinimum = -1.0;
    static constexpr double xMaximum = 1.0;

protected:
    Controllers::CurveEditorController& controller;

    JUCE_DECLARE_NON_COPYABLE(EditingToolBase)
};
} // namespace transfer_function_editor
