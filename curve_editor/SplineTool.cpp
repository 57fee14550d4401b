/*
 * Keeps a working copy of the selected lane's spline anchors, with a parallel list of identifiers,
 * and turns pointer presses, drags and releases into selections, rubber-band selections and anchor
 * moves. Every anchor change reaches the controller through applyAnchors inside a controller
 * gesture. activate subscribes to spline-changed and lane-selection events and reloads the
 * anchors; deactivate commits any open drag or nudge run and drops all of that state. A drag runs
 * mouseDown, then startDrag (which opens the gesture and records start positions), then throttled
 * mouseDrag calls into dragStep, then mouseUp, which commits the step or reverts it. Visual state
 * leaves only as SplineStateUpdate records through onStateUpdate.
 */
#include "curve_editor/SplineTool.h"

#include "engine/SplineEvaluation.h"
#include "engine/SplineMorph.h"
#include "platform/System.h"

#include <algorithm>
#include <cmath>

namespace transfer_function_editor
{
namespace
{
// Classifies x as -1 (left), 1 (right) or 0 when within 0.001 of zero, so x = -0.0005 counts as
// centred rather than left.
int sideOf(double x) noexcept
{
    return x < -0.001 ? -1 : (x > 0.001 ? 1 : 0);
}

// Exact comparison: an anchor at (0.0001, 0) is not at the origin here.
bool atOrigin(juce::Point<double> p) noexcept
{
    return p.x == 0.0 && p.y == 0.0;
}
} // namespace

// The pending-edit hooks let the controller see an open nudge run, meaning the nudge timer is
// running while a gesture is open, and commit it as one "Nudge Anchors" step before another edit.
SplineTool::SplineTool(Controllers::CurveEditorController& c) : EditingToolBase(c)
{
    setWantsKeyboardFocus(true);
    fitConfig = splineToolFitConfig();
    hitRadius = defaultAnchorHitRadius();
    controller.setPendingEdit([this] { return isNudgeRunOpen() && controller.isGestureOpen(); },
                              [this] { commitNudgeRun(); }, "Nudge Anchors");
}

// Stops the timer and clears the pending-edit hooks first, since both callbacks capture this and
// must not fire after destruction.
SplineTool::~SplineTool()
{
    stopTimer();
    controller.clearPendingEdit();
    controller.removeSymmetrySettingsListener(this);
}

//==============================================================================
bool SplineTool::oddSymmetry() const
{
    return controller.isOddSymmetryEnabled();
}

bool SplineTool::laneIsValid() const
{
    return controller.getLaneMixer().isValidLane(controller.getSelectedLane());
}

// Returns -1 for any index outside anchorIds, including -1 itself, so invalid selection, hover or
// primary indices map to -1 identifiers.
int SplineTool::getAnchorId(int index) const noexcept
{
    return index >= 0 && index < static_cast<int>(anchorIds.size()) ? anchorIds[static_cast<size_t>(index)] : -1;
}

void SplineTool::sendUpdate(const SplineStateUpdate& update)
{
    if (onStateUpdate)
        onStateUpdate(update);
}

// Sends the whole working copy with the tool's fit settings; every edit path ends here rather than
// patching single anchors.
void SplineTool::applyAnchors()
{
    controller.setSelectedLaneAnchors(anchors, fitConfig);
}

// Empty unless an anchor drag has set dragIndex; statusPosition is refreshed by startDrag and
// dragStep.
juce::String SplineTool::getStatusText() const
{
    if (dragIndex < 0)
        return {};
    return juce::String::formatted("X: %.2f  Y: %.2f", statusPosition.x, statusPosition.y);
}

//==============================================================================
void SplineTool::activate(const Snapshot&)
{
    active = true;
    // Events raised while the spline tool is not active are ignored, so only spline edits seen by
    // this tool replace its working copy.
    splineChangedToken = controller.subscribeSplineChanged([this](const tfe::events::SplineChanged& e)
    {
        if (e.splineToolActive)
            handleSplineChanged(e.anchors);
    });
    loadAnchorsFromLane();
    // Dropping the selection before anything else keeps stale indices from naming anchors of the
    // reloaded set.
    setSelection({}, -1);
    if (hoveredIndex >= 0)
    {
        // The reloaded anchors carry new identifiers.
        hoveredIndex = -1;
        SplineStateUpdate update;
        update.flags = SplineStateUpdate::hoverChanged;
        sendUpdate(update);
    }
    // The lane-selection subscription comes after loading, so a lane change reloads through
    // handleLaneSelectionChanged from then on.
    laneSelectionToken = controller.subscribe<tfe::events::LaneSelectionChanged>(
        [this](const tfe::events::LaneSelectionChanged&) { handleLaneSelectionChanged(); });
    controller.addSymmetrySettingsListener(this);
    // Activation only reads the lane: the edits keep the anchors symmetric, each
    // inside its own step.
    rebuildMirrorPairs();
    if (isShowing())
        grabKeyboardFocus();
}

// An open nudge run or armed drag is committed before the selection is cleared, so the drag step
// is named from the selection size it had.
void SplineTool::deactivate()
{
    if (isTimerRunning())
        commitNudgeRun();
    else if (dragArmed && controller.isGestureOpen())
        controller.commitGesture(selection.size() > 1 ? "Drag Anchors" : "Drag Anchor");
    setSelection({}, -1);
    controller.removeSymmetrySettingsListener(this);
    mirrorPairs.clear();
    rubberBandActive = false;
    rubberBandRect = {};
    clearWorkingState();
    anchors.clear();
    anchorIds.clear();
    hoveredIndex = -1;
    setMouseCursor(juce::MouseCursor::NormalCursor);
    splineChangedToken.reset();
    laneSelectionToken.reset();
    active = false;
}

void SplineTool::clearWorkingState()
{
    dragIndex = -1;
    dragArmed = false;
    dragMoved = false;
    dragPending = false;
    statusAnchorId = -1;
    dragStartPositions.clear();
    dragWorkingPositions.clear();
    dragStartHomes.clear();
    dragSides.clear();
}

// Reads the lane under the mixer's lane lock; each loaded anchor takes a fresh identifier from
// nextId, which only a lane change resets.
void SplineTool::loadAnchorsFromLane()
{
    anchors.clear();
    anchorIds.clear();
    const dsp_core::LaneMixer::ScopedLaneLock lanes(controller.getLaneMixer());
    if (!laneIsValid())
        return;
    const auto& lane = controller.getLaneMixer().getLane(controller.getSelectedLane());
    if (lane.contentType == dsp_core::LaneMixer::ContentType::Spline && !lane.splineAnchors.empty())
    {
        anchors = lane.splineAnchors;
        for (size_t i = 0; i < anchors.size(); ++i)
            anchorIds.push_back(nextId++);
        return;
    }
    // A lane that is not a spline lane is left as it is: the step that makes it one
    // (entering the spline tool) fits it, and the fitted anchors arrive through the
    // spline event.
}

// eventGuard stops a nested spline event, raised while this handler runs, from re-entering and
// overwriting the anchors mid-update.
void SplineTool::handleSplineChanged(const std::vector<dsp_core::SplineAnchorPoint>& eventAnchors)
{
    if (eventGuard)
        return;
    eventGuard = true;
    // Identifiers survive when the count is unchanged, such as during a drag. With no identifiers
    // and 5 incoming anchors, only freshSet holds and the selection is kept. With 5 identifiers
    // and 6 incoming anchors, both flags hold.
    const bool countChanged = !anchorIds.empty() && anchorIds.size() != eventAnchors.size();
    const bool freshSet = anchorIds.empty() || countChanged;
    anchors = eventAnchors;
    if (freshSet)
    {
        // A new set of anchors (an undone add, a restore): fresh identifiers, and
        // nothing selected or hovered that could name the wrong marker.
        anchorIds.clear();
        for (size_t i = 0; i < anchors.size(); ++i)
            anchorIds.push_back(nextId++);
    }
    if (countChanged)
    {
        setSelection({}, -1);
        if (hoveredIndex >= 0)
        {
            hoveredIndex = -1;
            SplineStateUpdate update;
            update.flags = SplineStateUpdate::hoverChanged;
            sendUpdate(update);
        }
    }
    // Anchors fitted to a lane that just became a spline lane pair up as well.
    if (freshSet)
        rebuildMirrorPairs();
    eventGuard = false;
}

// A new lane restarts identifiers from 0 and forgets the selection and hover, since their indices
// belonged to the old lane.
void SplineTool::handleLaneSelectionChanged()
{
    anchors.clear();
    anchorIds.clear();
    nextId = 0;
    setSelection({}, -1);
    hoveredIndex = -1;
    loadAnchorsFromLane();
    rebuildMirrorPairs();
}

//==============================================================================
int SplineTool::hitTestAnchor(juce::Point<float> point) const
{
    return plotMapping.nearestAnchor(anchors, point, hitRadius);
}

// Under odd symmetry each chosen index brings its mirror partner: with pairs {2:5, 5:2}, selecting
// {2} yields {2, 5}. An unchanged selection and primary sends no update.
void SplineTool::setSelection(const std::set<int>& indices, int primary)
{
    auto next = indices;
    if (oddSymmetry())
        for (int i : indices)
            if (const auto it = mirrorPairs.find(i); it != mirrorPairs.end())
                next.insert(it->second);
    if (next == selection && primary == primaryIndex)
        return;
    selection = std::move(next);
    primaryIndex = primary;
    SplineStateUpdate update;
    update.flags = SplineStateUpdate::primaryChanged | SplineStateUpdate::selectionChanged;
    // Listeners receive identifiers, not indices, so their markers stay tied to anchors when
    // indices shift.
    for (int i : selection)
        update.selectedAnchorIds.insert(getAnchorId(i));
    update.primaryAnchorId = getAnchorId(primary);
    sendUpdate(update);
}

// Sends an update and changes the cursor only when the hovered anchor changes, not on every move.
void SplineTool::updateHover(juce::Point<float> point)
{
    const int hit = hitTestAnchor(point);
    if (hit == hoveredIndex)
        return;
    hoveredIndex = hit;
    setMouseCursor(hit >= 0 ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::NormalCursor);
    SplineStateUpdate update;
    update.flags = SplineStateUpdate::hoverChanged;
    update.hoveredAnchorId = getAnchorId(hit);
    sendUpdate(update);
}

void SplineTool::mouseMove(const juce::MouseEvent& e)
{
    // Hover is frozen while a drag is armed, so the highlighted anchor stays the dragged one.
    if (!dragArmed)
        updateHover(e.position);
}

void SplineTool::mouseExit(const juce::MouseEvent&)
{
    // Nothing is reported when no anchor was hovered or a drag is armed.
    if (dragArmed || hoveredIndex < 0)
        return;
    hoveredIndex = -1;
    setMouseCursor(juce::MouseCursor::NormalCursor);
    SplineStateUpdate update;
    update.flags = SplineStateUpdate::hoverChanged;
    sendUpdate(update);
}

void SplineTool::enablementChanged()
{
    // The drag owns the controller's gesture: closing it ends the drag, and the
    // rest of the press moves nothing.
    if (!isEnabled() && dragArmed)
        controller.closeOwnedGesture();
}

void SplineTool::mouseDown(const juce::MouseEvent& e)
{
    if (!isEnabled())
        return;
    // Right presses go only to onRightClick and never select or drag.
    if (e.mods.isRightButtonDown())
    {
        if (onRightClick)
            onRightClick(e);
        return;
    }

    // On empty space a rubber band starts. Without Command the selection is cleared first; with
    // Command it is kept and mouseDrag adds it to the band's contents.
    const int hit = hitTestAnchor(e.position);
    if (hit < 0)
    {
        if (!e.mods.isCommandDown())
            setSelection({}, -1);
        rubberBandActive = true;
        rubberBandStart = e.position;
        rubberBandRect = {};
        return;
    }

    // Command toggles the hit anchor. Removing it makes the lowest remaining index primary, or -1
    // when none is left. Adding it makes it primary. No drag starts.
    if (e.mods.isCommandDown())
    {
        auto copy = selection;
        int primary = hit;
        if (copy.count(hit) != 0)
        {
            copy.erase(hit);
            primary = copy.empty() ? -1 : *copy.begin();
        }
        else
            copy.insert(hit);
        setSelection(copy, primary);
        return;
    }

    // Shift adds every index between the primary and the hit, inclusive: primary 2 and hit 5 add
    // {2, 3, 4, 5} to the existing selection.
    if (e.mods.isShiftDown() && primaryIndex >= 0)
    {
        auto copy = selection;
        for (int i = std::min(primaryIndex, hit); i <= std::max(primaryIndex, hit); ++i)
            copy.insert(i);
        setSelection(copy, primaryIndex);
        return;
    }

    // A plain press on an already selected anchor keeps the multi-selection and only moves the
    // primary, sending no update, so the whole group drags.
    if (selection.count(hit) != 0)
        primaryIndex = hit;
    else
        setSelection({ hit }, hit);
    startDrag(hit);
}

// Opens the controller gesture and records, for each selected anchor, its start and working
// positions, its morph home when it has a gesture of at least two points, and its side when odd
// symmetry is on.
void SplineTool::startDrag(int hit)
{
    clearWorkingState();
    dragIndex = hit;
    dragArmed = true;
    statusAnchorId = getAnchorId(hit);
    statusPosition = { anchors[static_cast<size_t>(hit)].x, anchors[static_cast<size_t>(hit)].y };
    controller.beginGesture();
    // Undo, redo or a lane operation during the drag ends it: what was dragged
    // so far is its step, and the pointer moves nothing more until released.
    const juce::String stepName = selection.size() > 1 ? "Drag Anchors" : "Drag Anchor";
    // The owner callback runs when the controller ends the gesture from outside. It clears the
    // drag state first, so dragArmed is false and later drag events move nothing.
    controller.setGestureOwner([this, stepName]
    {
        clearWorkingState();
        controller.commitGesture(stepName);
    }, stepName);

    const bool odd = oddSymmetry();
    for (int i : selection)
    {
        if (i < 0 || i >= static_cast<int>(anchors.size()))
            continue;
        const auto& a = anchors[static_cast<size_t>(i)];
        dragStartPositions[i] = { a.x, a.y };
        dragWorkingPositions[i] = { a.x, a.y };
        if (a.gesture.size() >= 2)
            dragStartHomes[i] = { a.homeX, a.homeY };
        if (odd)
            dragSides[i] = sideOf(a.x);
    }
    // Deltas are measured from the primary anchor's position, or from the hit anchor when the
    // primary is invalid.
    const int reference = primaryIndex >= 0 && primaryIndex < static_cast<int>(anchors.size()) ? primaryIndex : hit;
    dragReference = { anchors[static_cast<size_t>(reference)].x, anchors[static_cast<size_t>(reference)].y };
    // Zeroing the time lets the first drag event pass the throttle.
    lastDragTime = 0.0;

    SplineStateUpdate update;
    update.flags = SplineStateUpdate::dragHighlightChanged;
    update.highlightedAnchorId = statusAnchorId;
    sendUpdate(update);
    setMouseCursor(juce::MouseCursor::NoCursor);
}

void SplineTool::mouseDrag(const juce::MouseEvent& e)
{
    // The band's contents are recomputed from scratch on each event, and the lowest index inside
    // becomes the primary.
    if (rubberBandActive)
    {
        rubberBandRect = juce::Rectangle<float>(rubberBandStart, e.position);
        std::set<int> inside;
        for (size_t i = 0; i < anchors.size(); ++i)
        {
            const auto p = plotMapping.isUsable() ? plotMapping.toScreen(anchors[i].x, anchors[i].y) : juce::Point<float>();
            if (rubberBandRect.contains(p))
                inside.insert(static_cast<int>(i));
        }
        if (e.mods.isCommandDown())
            inside.insert(selection.begin(), selection.end());
        setSelection(inside, inside.empty() ? -1 : *inside.begin());
        SplineStateUpdate update;
        update.flags = SplineStateUpdate::selectionRectChanged;
        update.selectionRect = rubberBandRect;
        sendUpdate(update);
        return;
    }
    if (!dragArmed)
        return;

    dragMoved = true;
    const double now = platform::getMillisecondCounterHiRes();
    // Events closer than dragThrottleMs to the last applied step are dropped but flagged in
    // dragPending, so mouseUp can apply the final position.
    if (now - lastDragTime < dragThrottleMs)
    {
        dragPending = true;
        return;
    }
    lastDragTime = now;
    dragStep(e);
}

void SplineTool::dragStep(const juce::MouseEvent& e)
{
    if (!plotMapping.isUsable())
        return;
    dragPending = false;
    const int n = static_cast<int>(anchors.size());

    // The delta runs from the reference to the pointer in curve coordinates. Alt scales it to a
    // tenth.
    const auto target = plotMapping.toCurve(e.position);
    auto delta = target - dragReference;
    if (e.mods.isAltDown())
        delta *= 0.1;
    const auto& grid = controller.getGridSnapSettings();
    // Alt inverts the grid setting. Snapping applies to the reference plus delta, the primary's
    // target, and the delta is rebuilt from the snapped point.
    if (e.mods.isAltDown() != grid.enabled)
    {
        const auto snapped = dsp_core::spline::snapToGrid(grid.spacing, { dragReference.x + delta.x, dragReference.y + delta.y });
        delta = { snapped.first - dragReference.x, snapped.second - dragReference.y };
    }

    auto partnerOf = [this](int i)
    {
        const auto it = mirrorPairs.find(i);
        return it != mirrorPairs.end() ? it->second : -1;
    };
    // An anchor alone at the origin of a symmetric lane stays there.
    auto moveBy = [&](int i)
    {
        // A selected anchor with no partner that started exactly at the origin is pinned to (0, 0)
        // instead of moving.
        if (atOrigin(dragStartPositions[i]) && partnerOf(i) < 0)
            dragWorkingPositions[i] = {};
        else
            dragWorkingPositions[i] += delta;
    };

    // Without odd symmetry every dragged anchor moves by the same delta.
    if (!oddSymmetry())
    {
        for (auto& [i, p] : dragWorkingPositions)
            p += delta;
    }
    else
    {
        // Sides come from the drag start, so an anchor that crosses zero during the drag keeps its
        // original class. Anchors recorded at 0 are neither same-side nor opposite when the
        // primary lies on a side.
        auto recordedSide = [&](int i)
        {
            const auto it = dragSides.find(i);
            return it != dragSides.end() ? it->second : (i >= 0 && i < n ? sideOf(anchors[static_cast<size_t>(i)].x) : 0);
        };
        const int primarySide = recordedSide(primaryIndex);
        std::vector<int> sameSide, opposite;
        for (const auto& entry : dragStartPositions)
        {
            const int side = recordedSide(entry.first);
            if (side == primarySide)
                sameSide.push_back(entry.first);
            else if (side != 0 && side == -primarySide)
                opposite.push_back(entry.first);
        }
        // No same-side anchor is possible only when the primary is not among the dragged anchors
        // and none shares its side. Then all of them move, and each unselected partner takes the
        // negated position.
        if (sameSide.empty())
        {
            std::vector<int> moved;
            for (const auto& entry : dragStartPositions)
            {
                moveBy(entry.first);
                moved.push_back(entry.first);
            }
            for (int i : moved)
                if (const int partner = partnerOf(i); partner >= 0 && selection.count(partner) == 0)
                    dragWorkingPositions[partner] = -dragWorkingPositions[i];
        }
        else
        {
            for (int i : sameSide)
                moveBy(i);
            // Opposite-side anchors are not moved by the delta. They copy the negation of a
            // partner that moved, or stay pinned at the origin when unpaired.
            for (int i : opposite)
            {
                const int partner = partnerOf(i);
                if (partner >= 0 && std::find(sameSide.begin(), sameSide.end(), partner) != sameSide.end())
                    dragWorkingPositions[i] = -dragWorkingPositions[partner];
                else if (partner < 0 && atOrigin(dragStartPositions[i]))
                    dragWorkingPositions[i] = {};
            }
        }
    }

    std::map<int, std::pair<double, double>> working;
    for (const auto& [i, p] : dragWorkingPositions)
        working[i] = { p.x, p.y };
    // buildGestureOffsetMaps constrains the wanted positions with anchorGap; only the coordinates
    // present in its returned maps are written back.
    const auto constrained = dsp_core::spline::buildGestureOffsetMaps(working, anchors, selection, anchorGap);
    for (const auto& [i, x] : constrained.xs)
        anchors[static_cast<size_t>(i)].x = x;
    for (const auto& [i, y] : constrained.ys)
        anchors[static_cast<size_t>(i)].y = y;

    // A recorded morph gesture travels with its anchor.
    for (const auto& [i, home] : dragStartHomes)
    {
        auto& a = anchors[static_cast<size_t>(i)];
        if (a.gesture.size() < 2)
            continue;
        const auto start = dragStartPositions[i];
        a.homeX = a.x - start.x + home.x;
        a.homeY = a.y - start.y + home.y;
    }

    if (oddSymmetry())
    {
        // Each pair, visited once through first < second, is made exactly symmetric by averaging:
        // a = (0.3, 0.2) and b = (-0.28, -0.22) become (0.29, 0.21) and (-0.29, -0.21).
        for (const auto& [first, second] : mirrorPairs)
        {
            if (first >= second || dragWorkingPositions.count(first) == 0 || dragWorkingPositions.count(second) == 0)
                continue;
            auto& a = anchors[static_cast<size_t>(first)];
            auto& b = anchors[static_cast<size_t>(second)];
            const double x = (a.x - b.x) / 2.0, y = (a.y - b.y) / 2.0;
            a.x = x;
            a.y = y;
            b.x = -x;
            b.y = -y;
        }
    }

    // The reference follows the primary's unconstrained working position, so the next delta is
    // measured from there.
    if (const auto it = dragWorkingPositions.find(primaryIndex); it != dragWorkingPositions.end())
        dragReference = it->second;
    if (dragIndex >= 0 && dragIndex < n)
        statusPosition = { anchors[static_cast<size_t>(dragIndex)].x, anchors[static_cast<size_t>(dragIndex)].y };
    applyAnchors();
}

void SplineTool::mouseUp(const juce::MouseEvent& e)
{
    if (rubberBandActive)
    {
        // The closing update carries a default, empty selection rectangle, which clears the band
        // in listeners.
        rubberBandActive = false;
        rubberBandRect = {};
        SplineStateUpdate update;
        update.flags = SplineStateUpdate::selectionRectChanged;
        sendUpdate(update);
        return;
    }
    if (!dragArmed)
        return;

    // The release is the latest pointer position: a step the throttle held back
    // is applied now, so the anchor ends where the pointer let go.
    if (dragPending)
        dragStep(e);
    else
        applyAnchors();

    // A moved drag commits as one step. A press without movement reverts the gesture and then
    // restores the selection, dropping indices at or past the anchor count.
    if (dragMoved && controller.isGestureOpen())
        controller.commitGesture(selection.size() > 1 ? "Drag Anchors" : "Drag Anchor");
    else if (!dragMoved && controller.isGestureOpen())
    {
        // A click leaves no step, but keeps what it selected.
        const auto keptSelection = selection;
        const int keptPrimary = primaryIndex;
        controller.revertGesture();
        if (!anchors.empty())
        {
            std::set<int> valid;
            for (int i : keptSelection)
                if (i < static_cast<int>(anchors.size()))
                    valid.insert(i);
            setSelection(valid, keptPrimary < static_cast<int>(anchors.size()) ? keptPrimary : -1);
        }
    }

    SplineStateUpdate update;
    update.flags = SplineStateUpdate::dragHighlightChanged;
    sendUpdate(update);
    setMouseCursor(juce::MouseCursor::NormalCursor);
    clearWorkingState();
    // -2 never equals a hit-test result (-1 or above), so updateHover always reports and resets
    // the cursor.
    hoveredIndex = -2; // recompute and report the hover at the release point
    updateHover(e.position);
}

// A double-click on an anchor removes it; on empty space it adds an anchor there.
void SplineTool::mouseDoubleClick(const juce::MouseEvent& e)
{
    // A right double-click belongs to the context menu, as its presses do.
    if (e.mods.isRightButtonDown())
        return;
    const int hit = hitTestAnchor(e.position);
    if (hit >= 0)
        removeAnchor(hit);
    else
        addAnchorAt(e.position);
}
} // namespace transfer_function_editor
