#pragma once

#include "curve_editor/EditingTool.h"
#include "curve_editor/EditingToolBase.h"
#include "curve_editor/SplineStateUpdate.h"
#include "widgets/WaveformVisualizer.h"

#include <functional>
#include <memory>
#include <vector>

namespace transfer_function_editor
{
namespace Controllers
{
class CurveEditorController;
}

class PaintTool;
class SplineTool;
class EquationTool;
class PresetTool;
class HarmonicTool;

// Owns the five editing tools, switches between them, wires the curve view to the
// spline tool while it is active, and routes the curve view's mouse events to the
// active tool. A gesture no tool takes (no lane selected, or a tool without mouse
// editing) becomes a background drag for the editor shell. Message thread.
class ToolCoordinator
{
public:
    // Holds a std::function slot's previous content while a replacement sits in it,
    // and puts it back on reset or destruction.
    template <typename Callback>
    class CallbackGuard
    {
    public:
        CallbackGuard() = default;
        ~CallbackGuard() { reset(); }

        CallbackGuard(CallbackGuard&& other) noexcept { *this = std::move(other); }
        CallbackGuard& operator=(CallbackGuard&& other) noexcept
        {
            if (this != &other)
            {
                reset();
                slot = other.slot;
                saved = std::move(other.saved);
                other.slot = nullptr;
                other.saved = nullptr;
            }
            return *this;
        }
        CallbackGuard(const CallbackGuard&) = delete;
        CallbackGuard& operator=(const CallbackGuard&) = delete;

        // Saves the slot's content and puts the replacement in. Arming again on the
        // slot already guarded keeps what was saved first.
        void arm(Callback& target, Callback replacement)
        {
            if (slot != &target)
            {
                reset();
                slot = &target;
                saved = std::move(target);
            }
            target = std::move(replacement);
        }

        void reset()
        {
            if (slot != nullptr)
            {
                *slot = std::move(saved);
                saved = nullptr;
                slot = nullptr;
            }
        }

        bool isArmed() const noexcept { return slot != nullptr; }

    private:
        Callback* slot = nullptr;
        Callback saved;
    };

    ToolCoordinator(Controllers::CurveEditorController& controller, ui_core::WaveformVisualizer* curveView);
    ~ToolCoordinator();

    std::function<void(EditingTool)> onToolChanged;
    std::function<void()> onDragStarted;
    std::function<void(float)> onDragged;
    std::function<void()> onDragEnded;

    void setActiveTool(EditingTool tool);
    void setActiveToolFromUser(EditingTool tool);
    void refreshActiveTool();

    EditingToolBase* getActiveTool() const noexcept;
    EditingToolBase* getTool(EditingTool tool) const noexcept;
    EditingTool getActiveToolType() const noexcept { return activeTool; }

    PaintTool* getPaintTool() const noexcept { return paintTool.get(); }
    SplineTool* getSplineTool() const noexcept { return splineTool.get(); }
    EquationTool* getEquationTool() const noexcept { return equationTool.get(); }
    PresetTool* getPresetTool() const noexcept { return presetTool.get(); }
    HarmonicTool* getHarmonicTool() const noexcept { return harmonicTool.get(); }
    ui_core::WaveformVisualizer* getCurveView() const noexcept { return curveView; }

    std::vector<ui_core::WaveformVisualizer::AnchorState> getSplineAnchorMarkers() const;

    // Every curve-view mouse event but a right-button press, by name.
    void handleVisualizerMouseEvent(const juce::MouseEvent& event, const juce::String& eventName);

    void setMorphHighlight(int laneIndex, int anchorIndex, int mirrorAnchorIndex);
    void highlightHoveredAnchor(int anchorId);
    void highlightDraggedAnchor(int anchorId);

    bool isReentryGuardSet() const noexcept { return reentryGuard; }
    void setReentryGuard(bool set) noexcept { reentryGuard = set; }
    bool isBackgroundDragging() const noexcept { return backgroundDragging; }
    bool isPaintStrokeActive() const noexcept { return paintStrokeActive; }

private:
    using AnchorCallback = std::function<void(int, juce::Point<double>)>;
    using StateCallback = std::function<void(const SplineStateUpdate&)>;

    void activateTool(EditingTool tool, const Snapshot& snapshot);
    void prepareCurveView(EditingTool tool);
    void deactivateTool(EditingToolBase* tool);
    void wireSplineToolToVisualizer();
    void resetGuards();
    void handleSplineStateUpdate(const SplineStateUpdate& update);
    void updateHoverReadout(double x, const juce::String& eventName);
    bool handlePaintEvent(const juce::MouseEvent& event, const juce::String& eventName);

    Controllers::CurveEditorController& controller;
    ui_core::WaveformVisualizer* curveView = nullptr;
    std::unique_ptr<PaintTool> paintTool;
    std::unique_ptr<SplineTool> splineTool;
    std::unique_ptr<EquationTool> equationTool;
    std::unique_ptr<PresetTool> presetTool;
    std::unique_ptr<HarmonicTool> harmonicTool;
    EditingTool activeTool = EditingTool::paint;
    bool reentryGuard = false;
    int lastHoveredAnchorId = -1;
    int lastDraggedAnchorId = -1;
    bool backgroundDragging = false;
    bool paintStrokeActive = false;
    juce::Point<int> dragPressPosition;
    int morphLane = -1;
    int morphAnchor = -1;
    int morphMirror = -1;
    CallbackGuard<AnchorCallback> draggedGuard;
    CallbackGuard<AnchorCallback> dragStartedGuard;
    CallbackGuard<AnchorCallback> dragEndedGuard;
    CallbackGuard<StateCallback> stateGuard;

    JUCE_DECLARE_NON_COPYABLE(ToolCoordinator)
};
} // namespace transfer_function_editor
