/*
 * Turns a drag on a spline anchor into that anchor's morph gesture. A press on an anchor of the
 * selected spline lane opens a controller gesture and makes this tool its owner. Each drag moves
 * the anchor, and its mirror under odd symmetry, live through the controller, and samples its
 * offset from the press point. The release resamples the path by arc length and commits it, with
 * the anchor's home position, as one undo step. A lane selection change, deactivation, disabling,
 * destruction or another operation claiming the gesture ends a recording through finishRecording
 * or endRecording.
 */
#include "curve_editor/MorphEditTool.h"

#include "curve_editor/SplineTool.h"
#include "editing/CurveEditorController.h"
#include "engine/SplineMorph.h"
#include "platform/System.h"
#include "widgets/AxisWarp.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace transfer_function_editor
{
MorphEditTool::MorphEditTool(Controllers::CurveEditorController& c) : EditingToolBase(c)
{
    setInterceptsMouseClicks(true, false);
    setMouseCursor(juce::MouseCursor::NormalCursor);
    hitRadius = defaultAnchorHitRadius();
}

MorphEditTool::~MorphEditTool()
{
    // Dropped first so that no selection event reaches the tool while it is being torn down.
    laneSelectionToken.reset();
    // A recording never outlives the tool: it ends as its release would.
    finishRecording();
}

void MorphEditTool::activate(const Snapshot&)
{
    // Any leftover recording is reverted before listening; from then on a change of lane selection
    // abandons a recording and undoes its moves.
    endRecording(true);
    laneSelectionToken = controller.subscribe<tfe::events::LaneSelectionChanged>(
        [this](const tfe::events::LaneSelectionChanged&) { endRecording(true); });
}

void MorphEditTool::deactivate()
{
    // Deactivation reverts a recording rather than committing it, unlike mouseUp,
    // enablementChanged and the destructor.
    laneSelectionToken.reset();
    endRecording(true);
    setHovered(-1);
    setMouseCursor(juce::MouseCursor::NormalCursor);
}

//==============================================================================
int MorphEditTool::hitTestAnchor(juce::Point<float> point) const
{
    auto& mixer = controller.getLaneMixer();
    // The lock keeps the selected lane's anchors from being swapped while nearestAnchor scans
    // them.
    const dsp_core::LaneMixer::ScopedLaneLock lanes(mixer);
    const int lane = controller.getSelectedLane();
    if (!mixer.isValidLane(lane))
        return -1;
    return plotMapping.nearestAnchor(mixer.getLane(lane).splineAnchors, point, hitRadius);
}

bool MorphEditTool::recordingTargetValid() const
{
    auto& mixer = controller.getLaneMixer();
    const dsp_core::LaneMixer::ScopedLaneLock lanes(mixer);
    // A recording is bound to the lane it started on: once another lane is selected or that lane
    // is gone, drags and the final commit stop touching anchors. A mirrorIndex of -1 passes the
    // size check, so a lane without a mirror needs only a valid anchor.
    if (laneIndex != controller.getSelectedLane() || !mixer.isValidLane(laneIndex))
        return false;
    const auto& lane = mixer.getLane(laneIndex);
    return lane.contentType == dsp_core::LaneMixer::ContentType::Spline && anchorIndex >= 0
        && anchorIndex < static_cast<int>(lane.splineAnchors.size())
        && mirrorIndex < static_cast<int>(lane.splineAnchors.size());
}

std::vector<dsp_core::SplineAnchorPoint> MorphEditTool::laneAnchorsCopy() const
{
    // One lock hold spans the validity check and the copy, so the anchors returned match the
    // indices just checked.
    const dsp_core::LaneMixer::ScopedLaneLock lanes(controller.getLaneMixer());
    if (!recordingTargetValid())
        return {};
    return controller.getLaneMixer().getLane(laneIndex).splineAnchors;
}

juce::Point<double> MorphEditTool::limitToNeighbours(juce::Point<double> p) const
{
    const dsp_core::LaneMixer::ScopedLaneLock lanes(controller.getLaneMixer());
    const auto& anchors = controller.getLaneMixer().getLane(laneIndex).splineAnchors;
    const int n = static_cast<int>(anchors.size());
    const int i = anchorIndex;
    const int m = mirrorIndex;
    if (i < 0 || i >= n || m >= n)
        return p;
    auto xAt = [&](int k) { return anchors[static_cast<size_t>(k)].x; };
    double lo = -std::numeric_limits<double>::infinity();
    double hi = std::numeric_limits<double>::infinity();
    // A neighbour that is the mirror is skipped because it moves too. Example: anchors at x = -1,
    // -0.5, 0, 0.5, 1, anchor 3, mirror 1, gap 0.001: the own neighbours give [0.001, 0.999], the
    // mirror's neighbours give the same bounds, and i > m adds lo >= 0.0005, so x is clamped to
    // [0.001, 0.999].
    if (i > 0 && i - 1 != m)
        lo = xAt(i - 1) + anchorGap;
    if (i < n - 1 && i + 1 != m)
        hi = xAt(i + 1) - anchorGap;
    if (m >= 0)
    {
        // The mirror moves to -x: keep it within its own neighbours, and keep the
        // pair apart so that neither crosses the other.
        if (m > 0 && m - 1 != i)
            hi = std::min(hi, -(xAt(m - 1) + anchorGap));
        if (m < n - 1 && m + 1 != i)
            lo = std::max(lo, -(xAt(m + 1) - anchorGap));
        // With the anchor left of its mirror, x <= -gap/2 keeps x and -x at least one gap apart;
        // on the right the bound is mirrored.
        if (i < m)
            hi = std::min(hi, -anchorGap / 2.0);
        else
            lo = std::max(lo, anchorGap / 2.0);
    }
    // Only x is limited; y moves freely within [-1, 1].
    p.x = std::min(std::max(p.x, lo), hi);
    return p;
}

//==============================================================================
void MorphEditTool::setHovered(int index)
{
    // Callbacks fire only on a real change, so repeated moves over the same anchor notify once.
    if (index == hoveredIndex)
        return;
    hoveredIndex = index;
    if (onHoveredAnchorChanged)
        onHoveredAnchorChanged(index);
}

void MorphEditTool::setActive(int index)
{
    if (index == activeIndex)
        return;
    activeIndex = index;
    if (onActiveAnchorChanged)
        onActiveAnchorChanged(index);
}

void MorphEditTool::mouseMove(const juce::MouseEvent& e)
{
    // During a recording the cursor stays hidden and the hover stays cleared; mouseUp resumes it.
    if (recording)
        return;
    const int hit = hitTestAnchor(e.position);
    if (hit == hoveredIndex)
        return;
    setMouseCursor(hit >= 0 ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::NormalCursor);
    setHovered(hit);
}

void MorphEditTool::mouseExit(const juce::MouseEvent&)
{
    if (recording || hoveredIndex < 0)
        return;
    setMouseCursor(juce::MouseCursor::NormalCursor);
    setHovered(-1);
}

void MorphEditTool::mouseDown(const juce::MouseEvent& e)
{
    // A right-click is handed on even during a recording and never starts one.
    if (e.mods.isRightButtonDown())
    {
        if (onRightClick)
            onRightClick(e, hitTestAnchor(e.position));
        return;
    }
    if (recording || !isEnabled())
        return;

    {
        // Read under the lane lock; the gesture starts outside it.
        auto& mixer = controller.getLaneMixer();
        const dsp_core::LaneMixer::ScopedLaneLock lanes(mixer);
        const int lane = controller.getSelectedLane();
        if (!mixer.isValidLane(lane) || mixer.getLane(lane).contentType != dsp_core::LaneMixer::ContentType::Spline)
            return;
        const int hit = hitTestAnchor(e.position);
        if (hit < 0)
            return;

        const auto& anchors = mixer.getLane(lane).splineAnchors;
        laneIndex = lane;
        anchorIndex = hit;
        mirrorIndex = -1;
        // Under odd symmetry the pressed anchor's partner, if findMirrorPairs reports one, is
        // moved and recorded as its point through the origin.
        if (mixer.getLane(lane).oddSymmetryEnabled)
        {
            const auto pairs = findMirrorPairs(anchors, 1e-9);
            if (const auto it = pairs.find(hit); it != pairs.end())
                mirrorIndex = it->second;
        }
        // The press position becomes the gesture's home; every sample is an offset from it.
        startPosition = { anchors[static_cast<size_t>(hit)].x, anchors[static_cast<size_t>(hit)].y };
    }
    // anchorIndex holds the hit found inside the locked block, whose local is out of scope here.
    const int hit = anchorIndex;
    startTime = platform::getMillisecondCounterHiRes();
    samples.clear();
    samples.reserve(maxSamples);
    // The first sample is the zero offset at the press; a press with no movement leaves only this
    // one.
    samples.push_back({ 0.0, 0.0 });
    samplingStopped = false;
    recording = true;

    setMouseCursor(juce::MouseCursor::NoCursor);
    setHovered(-1);
    setActive(hit);
    controller.beginGesture();
    // The recording owns the gesture: a lane operation, a tool switch, undo or redo
    // ends it first as its release would, so it is a step of its own.
    controller.setGestureOwner([this] { finishRecording(); }, "Record Morph Gesture");
    if (onRecordingChanged)
        onRecordingChanged(laneIndex, anchorIndex, mirrorIndex);
}

void MorphEditTool::mouseDrag(const juce::MouseEvent& e)
{
    if (!recording || !recordingTargetValid())
        return;

    // Floors of one pixel keep an empty plot from dividing by zero.
    const float width = std::max(plotMapping.plot.getWidth(), 1.0f);
    const float height = std::max(plotMapping.plot.getHeight(), 1.0f);
    const bool xWarp = plotMapping.xWarp, yWarp = plotMapping.yWarp;
    // The pointer's fraction across the plot is unwarped and mapped to [-1, 1]; y is measured from
    // the bottom because screen y grows downward.
    juce::Point<double> p {
        std::clamp(2.0 * ui_core::unwarpAxis((e.position.x - plotMapping.plot.getX()) / width, xWarp) - 1.0, -1.0, 1.0),
        std::clamp(2.0 * ui_core::unwarpAxis(1.0 - (e.position.y - plotMapping.plot.getY()) / height, yWarp) - 1.0, -1.0, 1.0)
    };
    p = limitToNeighbours(p);

    if (!samplingStopped)
    {
        const double elapsed = platform::getMillisecondCounterHiRes() - startTime;
        // Once 5000 ms have passed or 256 samples are stored, sampling stops for the rest of the
        // drag while the anchor keeps following the pointer.
        if (elapsed >= maxRecordingMs || static_cast<int>(samples.size()) >= maxSamples)
            samplingStopped = true;
        else
        {
            const dsp_core::MorphGestureSample offset { p.x - startPosition.x, p.y - startPosition.y };
            const auto& last = samples.back();
            // A sample is kept only once the offset has moved 2 / width from the last one, about
            // one pixel's worth of the two-unit range; a plot 400 wide needs 0.005.
            if (std::hypot(offset.x - last.x, offset.y - last.y) >= 2.0 / width)
                samples.push_back(offset);
        }
    }

    auto anchors = laneAnchorsCopy();
    if (anchors.empty())
        return; // a host restore replaced the lane mid-drag
    anchors[static_cast<size_t>(anchorIndex)].x = p.x;
    anchors[static_cast<size_t>(anchorIndex)].y = p.y;
    if (mirrorIndex >= 0)
    {
        anchors[static_cast<size_t>(mirrorIndex)].x = -p.x;
        anchors[static_cast<size_t>(mirrorIndex)].y = -p.y;
    }
    // Each drag writes into the open gesture, so the curve updates live and a revert restores the
    // state at the press.
    controller.setSelectedLaneAnchors(std::move(anchors), splineToolFitConfig());
}

void MorphEditTool::mouseUp(const juce::MouseEvent& e)
{
    if (!recording)
        return;
    finishRecording();
    // Hover resumes at the release point, since it was cleared for the whole recording.
    const int hit = hitTestAnchor(e.position);
    setMouseCursor(hit >= 0 ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::NormalCursor);
    setHovered(hit);
}

void MorphEditTool::enablementChanged()
{
    if (!isEnabled())
        finishRecording();
}

void MorphEditTool::finishRecording()
{
    if (!recording)
        return;
    const auto resampled = dsp_core::spline::resampleGestureByArcLength(samples);
    auto anchors = laneAnchorsCopy();
    // Only a path with more than one resampled point is kept; a lane that vanished or a press
    // without a path is reverted instead.
    if (resampled.size() > 1 && !anchors.empty())
    {
        auto& anchor = anchors[static_cast<size_t>(anchorIndex)];
        anchor.homeX = startPosition.x;
        anchor.homeY = startPosition.y;
        anchor.gesture = resampled;
        if (mirrorIndex >= 0)
        {
            auto& mirror = anchors[static_cast<size_t>(mirrorIndex)];
            mirror.homeX = -startPosition.x;
            mirror.homeY = -startPosition.y;
            // The mirror gets the path turned through the origin and a home at minus the start,
            // matching how mouseDrag moved it.
            mirror.gesture = dsp_core::spline::mirrorPointsThroughOrigin(resampled);
        }
        controller.setSelectedLaneAnchors(std::move(anchors), splineToolFitConfig());
        controller.commitGesture("Record Morph Gesture");
        // After the commit the controller's current morph position is applied again, now with the
        // new gesture in place.
        controller.applyMorphPosition(controller.getMorphPosition());
        endRecording(false);
    }
    else
        endRecording(true);
}

void MorphEditTool::endRecording(bool revert)
{
    if (!recording)
        return;
    // State is cleared before the revert, so any call into finishRecording or endRecording made
    // during it returns at once.
    recording = false;
    anchorIndex = mirrorIndex = laneIndex = -1;
    samples.clear();
    samplingStopped = false;
    if (revert && controller.isGestureOpen())
    {
        // Reverting brings back the lane selection of the press too: keep the
        // lane the user has moved to.
        const int selected = controller.getSelectedLane();
        controller.revertGesture();
        if (controller.getSelectedLane() != selected)
            controller.selectLane(selected);
    }
    if (onRecordingChanged)
        onRecordingChanged(-1, -1, -1);
    setActive(-1);
    setMouseCursor(juce::MouseCursor::NormalCursor);
}
} // namespace transfer_function_editor
