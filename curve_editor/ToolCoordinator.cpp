/*
 * Owns the five editing tools, keeps exactly one of them active, and on each switch closes any
 * open gesture and commits the pending edit before handing the new tool a fresh snapshot. While
 * the spline tool is active, it parks the curve view's three anchor-drag callbacks behind no-ops
 * and routes the spline tool's state updates into view highlights. Deactivating the spline tool
 * puts the saved callbacks back. When a lane is selected, curve-view mouse events go to the paint
 * stroke or the spline tool. Otherwise they become a background drag reported through
 * onDragStarted, onDragged and onDragEnded. A shared re-entry flag blocks nested user switches and
 * refreshes.
 */
#include "curve_editor/ToolCoordinator.h"

#include "curve_editor/EquationTool.h"
#include "curve_editor/HarmonicTool.h"
#include "curve_editor/PaintOperationHandler.h"
#include "curve_editor/PaintTool.h"
#include "curve_editor/PresetTool.h"
#include "curve_editor/SplineTool.h"
#include "editing/CurveEditorController.h"

#include <algorithm>
#include <cmath>

namespace transfer_function_editor
{
namespace
{
// Clears the re-entry guard however the switch ends.
struct GuardScope
{
    // Sets the flag on construction and clears it on destruction. Callers return early when the
    // flag is already set, so clearing to false rather than restoring the old value is enough.
    explicit GuardScope(bool& flagToUse) : flag(flagToUse) { flag = true; }
    ~GuardScope() { flag = false; }
    bool& flag;
};
} // namespace

ToolCoordinator::ToolCoordinator(Controllers::CurveEditorController& c, ui_core::WaveformVisualizer* view)
    : controller(c), curveView(view)
{
    // Every tool is built before the first activation below, and each one edits through the same
    // controller.
    paintTool = std::make_unique<PaintTool>(controller);
    splineTool = std::make_unique<SplineTool>(controller);
    equationTool = std::make_unique<EquationTool>(controller);
    presetTool = std::make_unique<PresetTool>(controller);
    harmonicTool = std::make_unique<HarmonicTool>(controller);

    // The constructor activates the default tool (paint, from the member initializer) without any
    // deactivation, because nothing was active before.
    const auto snapshot = controller.captureSnapshot();
    activateTool(activeTool, snapshot);
}

ToolCoordinator::~ToolCoordinator()
{
    // Deactivation runs while the tools and the view still exist. resetGuards writes the saved
    // callbacks back, and one of their slots is splineTool->onStateUpdate. That write must
    // therefore happen before splineTool is destroyed.
    deactivateTool(getActiveTool());
    resetGuards();
    harmonicTool.reset();
    presetTool.reset();
    equationTool.reset();
    splineTool.reset();
    paintTool.reset();
}

// Returns nullptr for any value outside the five listed tools. Callers check for that.
EditingToolBase* ToolCoordinator::getTool(EditingTool tool) const noexcept
{
    switch (tool)
    {
        case EditingTool::paint: return paintTool.get();
        case EditingTool::harmonic: return harmonicTool.get();
        case EditingTool::spline: return splineTool.get();
        case EditingTool::equation: return equationTool.get();
        case EditingTool::preset: return presetTool.get();
    }
    return nullptr;
}

EditingToolBase* ToolCoordinator::getActiveTool() const noexcept
{
    return getTool(activeTool);
}

// Choosing spline switches the view to anchor mode 1 and arms the guards. Any other tool gets
// anchor mode 0.
void ToolCoordinator::prepareCurveView(EditingTool tool)
{
    if (curveView == nullptr)
        return;
    if (tool == EditingTool::spline)
        wireSplineToolToVisualizer();
    else
        curveView->setAnchorMode(0);
}

void ToolCoordinator::activateTool(EditingTool tool, const Snapshot& snapshot)
{
    if (auto* t = getTool(tool))
    {
        // The view is prepared before activate. As a result, the state callback is already armed
        // for anything the spline tool reports while it activates.
        prepareCurveView(tool);
        t->activate(snapshot);
        t->setVisible(true);
    }
}

void ToolCoordinator::setActiveTool(EditingTool tool)
{
    // Re-selecting the current tool commits nothing and fires no onToolChanged.
    if (tool == activeTool)
        return;
    // The edit still open (a drag, a stroke, a nudge run) ends as its own step before
    // anything of the switch happens: its step holds the tool it was made with.
    controller.closeOwnedGesture();
    // The edit is committed before the snapshot is taken, so the incoming tool starts from the
    // committed curve.
    controller.commitPendingEdit();
    const auto snapshot = controller.captureSnapshot();
    // activeTool must still name the old tool here. deactivateTool decides on spline cleanup by
    // checking activeTool, not the pointer it is given.
    deactivateTool(getActiveTool());
    activeTool = tool;
    activateTool(tool, snapshot);
    // The callback fires only after the new tool is active and visible.
    if (onToolChanged)
        onToolChanged(tool);
}

void ToolCoordinator::setActiveToolFromUser(EditingTool tool)
{
    // A switch requested from inside another switch (for example from onToolChanged), or while
    // setReentryGuard(true) is in force, is dropped.
    if (reentryGuard)
        return;
    const GuardScope guard(reentryGuard);
    // The spline tool's editing is finished only when leaving it. Spline-to-spline is filtered out
    // by setActiveTool anyway.
    if (activeTool == EditingTool::spline && tool != EditingTool::spline)
        controller.finishSplineEditing();
    setActiveTool(tool);
}

void ToolCoordinator::refreshActiveTool()
{
    if (reentryGuard)
        return;
    const GuardScope guard(reentryGuard);
    // Re-activates the current tool with a new snapshot and no deactivation first. The spline
    // guards simply re-arm, and arming keeps the originally saved callbacks.
    if (getActiveTool() != nullptr)
    {
        const auto snapshot = controller.captureSnapshot();
        activateTool(activeTool, snapshot);
    }
}

void ToolCoordinator::deactivateTool(EditingToolBase* tool)
{
    if (tool == nullptr)
        return;
    // A held drag or stroke ends through its owner, whole, before the tool lets go
    // of its state.
    controller.closeOwnedGesture();
    if (tool == paintTool.get() && paintStrokeActive)
    {
        // A stroke cut off by a switch still ends as one step.
        paintStrokeActive = false;
        paintTool->endStroke();
    }
    tool->deactivate();
    tool->setVisible(false);
    // The hover mark and the brush circle follow the pointer only while painting.
    if (tool == paintTool.get() && curveView != nullptr)
        curveView->clearHover();
    // This tests activeTool, not the tool passed in. It relies on setActiveTool and the destructor
    // calling this before activeTool changes.
    if (activeTool == EditingTool::spline && curveView != nullptr)
    {
        curveView->setAnchorMode(0);
        if (curveView->getAnchorCollection() != nullptr)
            curveView->clearAnchors();
        // Restores the view's own anchor-drag callbacks and the spline tool's previous
        // onStateUpdate.
        resetGuards();
        curveView->clearSelectionRect();
        // Setting -1 means no anchor. A later highlight of any real id is then not skipped by the
        // equality test in the highlight methods.
        lastHoveredAnchorId = -1;
        lastDraggedAnchorId = -1;
    }
}

void ToolCoordinator::resetGuards()
{
    draggedGuard.reset();
    dragStartedGuard.reset();
    dragEndedGuard.reset();
    stateGuard.reset();
}

void ToolCoordinator::wireSplineToolToVisualizer()
{
    if (curveView == nullptr)
        return;
    curveView->setAnchorMode(1);
    // The view's own anchor-drag handling is silenced while the spline tool, lying over the view,
    // takes the mouse.
    const AnchorCallback ignore = [](int, juce::Point<double>) {};
    draggedGuard.arm(curveView->onAnchorDragged, ignore);
    dragStartedGuard.arm(curveView->onAnchorDragStarted, ignore);
    dragEndedGuard.arm(curveView->onAnchorDragEnded, ignore);
    if (splineTool != nullptr)
        stateGuard.arm(splineTool->onStateUpdate, [this](const SplineStateUpdate& u) { handleSplineStateUpdate(u); });
}

void ToolCoordinator::handleSplineStateUpdate(const SplineStateUpdate& update)
{
    if (curveView == nullptr)
        return;
    // flags is a bit set, and each changed part is applied independently. One update may carry
    // several of them.
    if ((update.flags & SplineStateUpdate::hoverChanged) != 0)
        highlightHoveredAnchor(update.hoveredAnchorId);
    if ((update.flags & SplineStateUpdate::dragHighlightChanged) != 0)
        highlightDraggedAnchor(update.highlightedAnchorId);
    if ((update.flags & SplineStateUpdate::selectionChanged) != 0)
        if (auto* anchors = curveView->getAnchorCollection())
            anchors->setSelectedAnchors(update.selectedAnchorIds);
    if ((update.flags & SplineStateUpdate::selectionRectChanged) != 0)
    {
        // A rectangle with zero or negative width or height clears the selection. A click with no
        // drag gives width 0, for example.
        if (update.selectionRect.getWidth() <= 0.0f || update.selectionRect.getHeight() <= 0.0f)
            curveView->clearSelectionRect();
        else
            curveView->setSelectionRect(update.selectionRect);
    }
}

void ToolCoordinator::highlightHoveredAnchor(int anchorId)
{
    // Repeating the same id does nothing. Otherwise the old anchor is un-hovered before the new
    // one is marked. A negative id means none, so going from 3 to -1 un-hovers anchor 3 and stores
    // -1.
    if (curveView == nullptr || anchorId == lastHoveredAnchorId)
        return;
    if (lastHoveredAnchorId >= 0)
        curveView->setAnchorHovered(lastHoveredAnchorId, false);
    if (anchorId >= 0)
        curveView->setAnchorHovered(anchorId, true);
    lastHoveredAnchorId = anchorId;
}

void ToolCoordinator::highlightDraggedAnchor(int anchorId)
{
    // Follows the same rules as the hover highlight, using the drag highlight and its own
    // remembered id.
    if (curveView == nullptr || anchorId == lastDraggedAnchorId)
        return;
    if (lastDraggedAnchorId >= 0)
        curveView->setAnchorHighlighted(lastDraggedAnchorId, false);
    if (anchorId >= 0)
        curveView->setAnchorHighlighted(anchorId, true);
    lastDraggedAnchorId = anchorId;
}

void ToolCoordinator::setMorphHighlight(int laneIndex, int anchorIndex, int mirrorAnchorIndex)
{
    // A lane and an anchor index are both required. The mirror index is stored as given and may be
    // -1. Anything else clears all three to -1.
    if (laneIndex >= 0 && anchorIndex >= 0)
    {
        morphLane = laneIndex;
        morphAnchor = anchorIndex;
        morphMirror = mirrorAnchorIndex;
    }
    else
        morphLane = morphAnchor = morphMirror = -1;
}

std::vector<ui_core::WaveformVisualizer::AnchorState> ToolCoordinator::getSplineAnchorMarkers() const
{
    std::vector<ui_core::WaveformVisualizer::AnchorState> markers;
    // The list is empty unless the spline tool is active.
    if (activeTool != EditingTool::spline || splineTool == nullptr)
        return markers;
    const auto& anchors = splineTool->getAnchors();
    markers.reserve(anchors.size());
    // The morphLane >= 0 test keeps a selected lane of -1 from matching the cleared morphLane of
    // -1.
    const bool recordingHere = controller.getSelectedLane() == morphLane && morphLane >= 0;
    for (size_t i = 0; i < anchors.size(); ++i)
    {
        const auto& a = anchors[i];
        ui_core::WaveformVisualizer::AnchorState state;
        state.id = splineTool->getAnchorId(static_cast<int>(i));
        // Anchor coordinates run from -1 to 1, and markers use 0 to 1. For example, x = -1 gives
        // 0, and y = 0.5 gives 0.75.
        state.position = { (a.x + 1.0) / 2.0, (a.y + 1.0) / 2.0 };
        // An anchor counts as an endpoint when x lies within 0.001 of -1 or of 1.
        state.endpoint = std::abs(a.x + 1.0) < 0.001 || std::abs(a.x - 1.0) < 0.001;
        // A gesture needs at least two recorded points to be shown.
        state.hasGesture = a.gesture.size() >= 2;
        state.morphHighlighted = recordingHere && (static_cast<int>(i) == morphAnchor || static_cast<int>(i) == morphMirror);
        markers.push_back(state);
    }
    return markers;
}

bool ToolCoordinator::handlePaintEvent(const juce::MouseEvent& event, const juce::String& name)
{
    double x = 0.5, y = 0.5;
    if (curveView != nullptr)
    {
        // Screen position is converted to curve space (-1 to 1) and then to 0 to 1, clamped. A
        // curve x of -1.2 gives -0.1, which clamps to 0. Without a view, both values stay 0.5.
        x = std::clamp((curveView->screenXToCurve(event.position.x) + 1.0) / 2.0, 0.0, 1.0);
        y = std::clamp((curveView->screenYToCurve(event.position.y) + 1.0) / 2.0, 0.0, 1.0);
    }
    if (name == "mouseDown")
    {
        // Only a left press starts a stroke; other buttons never paint.
        if (event.mods.isLeftButtonDown())
        {
            // A new left press while a stroke is still open ends that stroke first, so the two
            // strokes stay separate steps.
            if (paintStrokeActive)
                paintTool->endStroke();
            paintStrokeActive = true;
            paintTool->beginStroke(x, y, false);
        }
    }
    else if (name == "mouseDrag")
    {
        if (paintStrokeActive)
            paintTool->continueStroke(x, y);
    }
    else if (name == "mouseUp")
    {
        if (paintStrokeActive)
        {
            paintStrokeActive = false;
            paintTool->endStroke();
        }
    }
    // Dragged beyond the view the position is clamped to its edge: the mark (and
    // the brush circle) would stand there with the pointer elsewhere.
    const auto p = event.position;
    // Without a view, the pointer always counts as over it.
    const bool pointerOverView = curveView == nullptr
                              || (p.x >= 0.0f && p.y >= 0.0f && p.x <= (float) curveView->getWidth() && p.y <= (float) curveView->getHeight());
    updateHoverReadout(x, pointerOverView ? name : juce::String("mouseExit"));
    return true;
}

void ToolCoordinator::handleVisualizerMouseEvent(const juce::MouseEvent& event, const juce::String& name)
{
    // Tools get events only when a lane is selected. Equation, preset and harmonic take no mouse
    // editing here, so their events fall through to the background drag.
    if (controller.getSelectedLane() >= 0)
    {
        if (activeTool == EditingTool::paint && paintTool != nullptr)
        {
            handlePaintEvent(event, name);
            return;
        }
        if (activeTool == EditingTool::spline && splineTool != nullptr)
        {
            // Only these four names reach the spline tool. Moves, enters and exits are dropped.
            if (name == "mouseDown")
                splineTool->mouseDown(event);
            else if (name == "mouseDrag")
                splineTool->mouseDrag(event);
            else if (name == "mouseUp")
                splineTool->mouseUp(event);
            else if (name == "mouseDoubleClick")
                splineTool->mouseDoubleClick(event);
            return;
        }
    }

    if (name == "mouseDown")
    {
        // The press position is the origin for every later drag amount.
        dragPressPosition = event.getPosition();
        backgroundDragging = true;
        if (onDragStarted)
            onDragStarted();
    }
    else if (name == "mouseDrag" && backgroundDragging)
    {
        if (onDragged)
        {
            const auto p = event.getPosition();
            const float height = curveView != nullptr ? static_cast<float>(curveView->getHeight()) : 0.0f;
            // The amount is (dx − dy) / height, so dragging right or up increases it. Pressing at
            // (10, 100) and dragging to (30, 80) with a height of 200 gives (20 + 20) / 200 = 0.2.
            // A height below 1, including the case with no view, is treated as 1.
            onDragged(static_cast<float>((p.x - dragPressPosition.x) + (dragPressPosition.y - p.y)) / std::max(height, 1.0f));
        }
    }
    else if (name == "mouseUp" && backgroundDragging)
    {
        // A drag or release without a background press is ignored, which keeps these callbacks
        // paired.
        backgroundDragging = false;
        if (onDragEnded)
            onDragEnded();
    }
}

void ToolCoordinator::updateHoverReadout(double x, const juce::String& name)
{
    if (curveView == nullptr)
        return;
    // Any brush other than Standard draws its own cursor circle, which follows the hover state.
    const bool brushCursor = controller.getBrushSettings().type != Services::BrushType::Standard;
    if (name == "mouseExit")
    {
        curveView->clearHover();
        if (brushCursor)
            curveView->setBrushCursorVisible(false);
        return;
    }
    // The hover point sits on the curve value at the sample for x. The value stays 0 (drawn at
    // height 0.5) if the lane is invalid or the index falls outside the curve.
    const int index = Handlers::PaintOperationHandler::indexForPosition(x);
    double value = 0.0;
    auto& mixer = controller.getLaneMixer();
    {
        // The lane's curve is read under the mixer's lane lock, and the lock is released before
        // the view is touched.
        const dsp_core::LaneMixer::ScopedLaneLock lanes(mixer);
        const int lane = controller.getSelectedLane();
        if (mixer.isValidLane(lane) && index >= 0 && index < static_cast<int>(mixer.getLane(lane).curve.size()))
            value = mixer.getLane(lane).curve[static_cast<size_t>(index)];
    }
    curveView->setHoverPoint(x, (value + 1.0) / 2.0);
    curveView->setBrushCursorVisible(brushCursor);
}
} // namespace transfer_function_editor
