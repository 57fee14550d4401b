#include "editing/CurveEditorController.h"

#include "curve_editor/SplineTool.h"
#include "curve_editor/ToolCoordinator.h"
#include "editing/EquationLaneRenderer.h"
#include "editing/TransferFunctionStateCommand.h"
#include "engine/MessageThread.h"
#include "engine/SplineFitting.h"
#include "engine/SplineEvaluation.h"
#include "engine/SplineMorph.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace transfer_function_editor::Controllers
{
namespace
{
using ContentType = dsp_core::LaneMixer::ContentType;

constexpr int maxLanes = 100;
constexpr int tablePoints = 16384;
constexpr int contentHarmonic = 0;
constexpr int contentDrawn = 1;
constexpr int contentSpline = 2;
constexpr int contentPreset = 4;
constexpr int splineTool = static_cast<int>(EditingTool::spline);

bool amplitudesDiffer(const std::vector<double>& a, const std::vector<double>& b)
{
    if (a.size() != b.size())
        return true;
    for (size_t i = 0; i < a.size(); ++i)
        if (!(a[i] == b[i]))
            return true;
    return false;
}

// Every lane in use silent but the soloed one, at full amplitude.
void soloAmplitudes(dsp_core::LaneMixer& mixer, int index)
{
    const int count = mixer.getNumLanes();
    for (int i = 0; i < count; ++i)
        mixer.setLaneAmplitude(i, i == index ? 1.0 : 0.0);
}

void resetAnchorToHome(dsp_core::SplineAnchorPoint& anchor)
{
    anchor.x = anchor.homeX;
    anchor.y = anchor.homeY;
    anchor.gesture.clear();
    anchor.homeX = 0.0;
    anchor.homeY = 0.0;
}
} // namespace

CurveEditorController::CurveEditorController(dsp_core::LaneMixer& mixer,
                                             juce::UndoManager* um,
                                             GridSnapSettings* gridSnapSettings,
                                             ToolCoordinator* coordinator,
                                             ContentStore* store)
    : laneMixer(mixer),
      undoManager(um),
      toolCoordinator(coordinator),
      contentStore(store != nullptr ? store : &ownContentStore),
      gridSnap(gridSnapSettings != nullptr ? gridSnapSettings : &ownGridSnap)
{
    brushSettings = std::make_unique<Services::BrushSettings>();
    paintHandler = std::make_unique<Handlers::PaintOperationHandler>(
        laneMixer, *brushSettings, tableRange,
        [this] { return selectedLaneOddSymmetry(); },
        [this] { return selectedLane; });
    equationRenderer = std::make_unique<EquationLaneRenderer>(laneMixer);
    equationRenderer->getSelectedLane = [this] { return selectedLane; };
    equationRenderer->getMorphPosition = [this] { return morphPosition; };

    if (undoManager != nullptr)
        undoManager->setMaxNumberOfStoredUnits(50, 50);

    morphPickup = std::make_unique<dsp_core::RestingPoller>(morphPickupIntervalMs, [this] { return pickUpMorphPosition(); });
    morphPickup->setMayRest(false);
}

CurveEditorController::~CurveEditorController()
{
    morphPickup.reset();
    cancelPendingUpdate();
}

//==============================================================================
bool CurveEditorController::isLaneInUse(int index) const noexcept
{
    return index >= 0 && index < laneMixer.getNumLanes();
}

// Lane readers below take the lane lock: a host restoring a state on its own
// thread rewrites the lanes under it meanwhile.
int CurveEditorController::laneIdAt(int index) const noexcept
{
    const dsp_core::LaneMixer::ScopedLaneLock lanes(laneMixer);
    return isLaneInUse(index) ? laneMixer.getLane(index).laneId : 0;
}

bool CurveEditorController::selectedLaneOddSymmetry() const noexcept
{
    const dsp_core::LaneMixer::ScopedLaneLock lanes(laneMixer);
    return isLaneInUse(selectedLane) && laneMixer.getLane(selectedLane).oddSymmetryEnabled;
}

bool CurveEditorController::laneAnchorHasGesture(int index, int anchorIndex) const
{
    const dsp_core::LaneMixer::ScopedLaneLock lanes(laneMixer);
    if (!isLaneInUse(index))
        return false;
    const auto& anchors = laneMixer.getLane(index).splineAnchors;
    return anchorIndex >= 0 && anchorIndex < static_cast<int>(anchors.size())
           && anchors[static_cast<size_t>(anchorIndex)].gesture.size() >= 2;
}

juce::String CurveEditorController::laneCustomNameAt(int index) const
{
    const dsp_core::LaneMixer::ScopedLaneLock lanes(laneMixer);
    return isLaneInUse(index) ? laneMixer.getLane(index).customName : juce::String();
}

int CurveEditorController::laneContentTypeAt(int index) const noexcept
{
    const dsp_core::LaneMixer::ScopedLaneLock lanes(laneMixer);
    return isLaneInUse(index) ? static_cast<int>(laneMixer.getLane(index).contentType) : -1;
}

int CurveEditorController::activeToolIndex() const noexcept
{
    return toolCoordinator != nullptr ? static_cast<int>(toolCoordinator->getActiveToolType()) : 0;
}

EditingTool CurveEditorController::toolForContentType(int contentType) noexcept
{
    switch (contentType)
    {
        case 0: return EditingTool::harmonic;
        case 2: return EditingTool::spline;
        case 3: return EditingTool::equation;
        case 4: return EditingTool::preset;
        default: return EditingTool::paint;
    }
}

void CurveEditorController::switchToolForSelectedLane()
{
    if (toolCoordinator == nullptr)
        return;
    const int type = laneContentTypeAt(selectedLane);
    switchTool(type >= 0 ? toolForContentType(type) : toolCoordinator->getActiveToolType());
}

void CurveEditorController::switchTool(EditingTool tool)
{
    if (toolCoordinator == nullptr)
        return;
    const bool splineBefore = activeToolIndex() == splineTool;
    if (tool != toolCoordinator->getActiveToolType())
        toolCoordinator->setActiveTool(tool);
    else
        toolCoordinator->refreshActiveTool();
    announceSplineTool(splineBefore);
}

void CurveEditorController::announceSplineTool(bool splineBefore)
{
    // Entering or leaving the spline tool is announced as the tool buttons' steps
    // announce it, whatever route switched it (a lane selected by its label or a
    // key, added, removed): the panel then knows the tool before the first anchor
    // change arrives.
    const bool splineNow = activeToolIndex() == splineTool && toolCoordinator != nullptr;
    if (splineNow == splineBefore)
        return;
    tfe::events::SplineChanged event;
    event.splineToolActive = splineNow;
    if (splineNow)
    {
        const dsp_core::LaneMixer::ScopedLaneLock lanes(laneMixer);
        if (isLaneInUse(selectedLane))
            event.anchors = laneMixer.getLane(selectedLane).splineAnchors;
    }
    emitter<tfe::events::SplineChanged>().emit(event);
}

void CurveEditorController::raiseNextLaneId(int atLeast)
{
    laneMixer.raiseNextLaneId(atLeast);
}

void CurveEditorController::callSymmetryListeners()
{
    symmetryListeners.call([](SymmetrySettingsListener& l) { l.symmetrySettingsChanged(); });
}

void CurveEditorController::addSymmetrySettingsListener(SymmetrySettingsListener* listener)
{
    symmetryListeners.add(listener);
}

void CurveEditorController::removeSymmetrySettingsListener(SymmetrySettingsListener* listener)
{
    symmetryListeners.remove(listener);
}

//==============================================================================
void CurveEditorController::recordStep(const juce::String& actionName, const Snapshot& before, const Snapshot& after, bool ownTransaction)
{
    if (undoManager == nullptr)
        return;
    ++stepsRecorded;
    auto command = std::make_unique<TransferFunctionStateCommand>(*this, before, after);
    command->skipFirstPerform = true;
    if (ownTransaction)
        undoManager->beginNewTransaction(actionName);
    undoManager->perform(command.release());
    if (ownTransaction)
        undoManager->beginNewTransaction();
}

void CurveEditorController::setPendingEdit(std::function<bool()> isOpen, std::function<void()> committer, const juce::String& stepName)
{
    pendingEditProbe = std::move(isOpen);
    pendingEditCommitter = std::move(committer);
    pendingEditName = stepName;
}

void CurveEditorController::clearPendingEdit()
{
    pendingEditProbe = nullptr;
    pendingEditCommitter = nullptr;
    pendingEditName = {};
}

bool CurveEditorController::hasPendingEdit() const
{
    return pendingEditProbe && pendingEditCommitter && !committingPendingEdit && pendingEditProbe();
}

void CurveEditorController::commitPendingEdit()
{
    if (!hasPendingEdit())
        return;
    committingPendingEdit = true;
    const auto committer = pendingEditCommitter;
    committer();
    committingPendingEdit = false;
}

void CurveEditorController::executeUndoable(const juce::String& actionName, const std::function<void()>& mutation)
{
    runUndoableStep(actionName, mutation, nullptr, false);
}

Snapshot CurveEditorController::captureSnapshotWithSlotBindings()
{
    auto s = captureSnapshot();
    if (getSlotBindings)
    {
        s.holdsSlotBindings = true;
        s.slotBindings = getSlotBindings();
    }
    return s;
}

void CurveEditorController::endOpenEdits()
{
    if (onEndOpenEdits)
        onEndOpenEdits();
    closeOwnedGesture();
    commitPendingEdit();
}

void CurveEditorController::runAsGestureStep(const juce::String& actionName, const std::function<void()>& calls)
{
    beginGesture();
    if (calls)
        calls();
    commitGesture(actionName);
}

Snapshot CurveEditorController::captureStepSnapshot(bool laneStep)
{
    auto s = captureSnapshot();
    if (laneStep && getMorph)
    {
        s.holdsMorph = true;
        s.morph = getMorph();
    }
    if (laneStep && getSlotBindings)
    {
        s.holdsSlotBindings = true;
        s.slotBindings = getSlotBindings();
    }
    return s;
}

void CurveEditorController::runUndoableStep(const juce::String& actionName, const std::function<void()>& mutation,
                                            const std::function<void()>& followUp, bool withMorph)
{
    // A step of the open gesture's own kind (a harmonic box setting the
    // strength it drags) is part of it; any other step (a lane added, renamed,
    // soloed) closes it first and is a step of its own.
    if (actionName != gestureStepName)
        endOpenEdits();
    commitPendingEdit();
    const auto before = captureStepSnapshot(withMorph);
    if (mutation)
    {
        // Mutations write lane fields directly; a host restoring on its own thread
        // rewrites the lanes under the same lock.
        const dsp_core::LaneMixer::ScopedLaneLock lanes(laneMixer);
        mutation();
    }
    // What the processor does in answer (it may move the "morph" parameter) runs
    // outside the lane lock, and still inside the step.
    if (followUp)
        followUp();
    auto after = captureStepSnapshot(withMorph);
    after.description = actionName;

    if (before == after)
        return;

    if (amplitudesDiffer(before.laneAmplitudes, after.laneAmplitudes))
        emitter<tfe::events::HarmonicsChanged>().emit({ after.laneAmplitudes });

    const bool splineBefore = before.activeTool == splineTool;
    const bool splineAfter = after.activeTool == splineTool;
    if (splineBefore != splineAfter)
    {
        tfe::events::SplineChanged event;
        event.splineToolActive = splineAfter;
        if (splineAfter && after.selectedLane >= 0 && after.selectedLane < static_cast<int>(after.lanes.size()))
            event.anchors = after.lanes[static_cast<size_t>(after.selectedLane)].anchors;
        emitter<tfe::events::SplineChanged>().emit(event);
    }

    if (before.gridSnapEnabled != after.gridSnapEnabled || !(before.gridSpacing == after.gridSpacing))
        emitter<tfe::events::SettingsChanged>().emit({ after.gridSnapEnabled, after.gridSpacing, selectedLaneOddSymmetry() });

    if (before.equationText != after.equationText)
        emitter<tfe::events::EquationTextChanged>().emit({ after.equationText });

    if (before.currentPresetPath != after.currentPresetPath)
        emitter<tfe::events::PresetPathChanged>().emit({ after.currentPresetPath });

    // Inside an open gesture the change becomes part of the gesture's one step.
    if (gestureOpen)
        return;
    recordStep(actionName, before, after, true);
    notifyUndoStateChanged();
}

void CurveEditorController::beginGesture(GestureStart start)
{
    // Every tool's step starts here. Something new first ends every edit still open
    // (a Morph wheel burst, a knob's drag, the held gesture, a nudge run), each as
    // its own step, so that its "before" is taken after them and its step lands
    // above theirs. The end of an edit only closes what this controller holds:
    // gestures do not nest.
    if (start == GestureStart::newStep)
        endOpenEdits();
    else
    {
        closeOwnedGesture();
        commitPendingEdit();
    }
    gestureOpen = true;
    gestureBefore = captureSnapshot();
    gestureCloser = nullptr;
    gestureStepName = {};
}

void CurveEditorController::setGestureOwner(std::function<void()> closer, const juce::String& stepName)
{
    if (!gestureOpen)
        return;
    gestureCloser = std::move(closer);
    gestureStepName = stepName;
}

void CurveEditorController::closeOwnedGesture()
{
    if (!gestureOpen || closingGesture || (!gestureCloser && gestureStepName.isEmpty()))
        return;
    closingGesture = true;
    const auto closer = std::exchange(gestureCloser, nullptr);
    const auto name = gestureStepName;
    if (closer)
        closer();
    // An owner that could not close it (already gone) leaves it to be committed here.
    if (gestureOpen)
        commitGesture(name);
    closingGesture = false;
}

void CurveEditorController::commitGesture(const juce::String& actionName)
{
    // Without an open gesture there is no "before" state to compare with.
    if (!gestureOpen)
        return;

    gestureOpen = false;
    gestureCloser = nullptr;
    gestureStepName = {};
    auto after = captureSnapshot();
    after.description = actionName;
    if (gestureBefore != after && !(dropsGestureSteps && dropsGestureSteps()))
    {
        recordStep(actionName, gestureBefore, after, true);
        notifyUndoStateChanged();
    }
    gestureBefore = Snapshot {};
}

void CurveEditorController::revertGesture()
{
    // Restoring the empty default snapshot would collapse the lanes.
    if (!gestureOpen)
        return;

    gestureOpen = false;
    gestureCloser = nullptr;
    gestureStepName = {};
    const auto before = std::move(gestureBefore);
    gestureBefore = Snapshot {};
    restoreSnapshot(before, plugin_core::ApplyReason::undoRedo);
}

bool CurveEditorController::canUndo() const
{
    // An open edit (a nudge run) is committed by undo and then undone.
    return undoManager != nullptr && (undoManager->canUndo() || hasPendingEdit());
}

bool CurveEditorController::canRedo() const
{
    // Committing an open edit clears the redo history.
    return undoManager != nullptr && undoManager->canRedo() && !hasPendingEdit();
}

juce::String CurveEditorController::getUndoDescription() const
{
    if (undoManager != nullptr && hasPendingEdit())
        return pendingEditName;
    return canUndo() ? undoManager->getUndoDescription() : juce::String();
}

juce::String CurveEditorController::getRedoDescription() const
{
    return canRedo() ? undoManager->getRedoDescription() : juce::String();
}

void CurveEditorController::undo()
{
    // Every open edit becomes its own step first, so undo takes back exactly the
    // last one.
    const bool runOpen = hasPendingEdit();
    const auto recorded = stepsRecorded;
    endOpenEdits();
    // A gesture nobody can close yet (a stroke still under the pointer) would
    // record its step on top of what is undone here, and lose the redo.
    if (gestureOpen)
        return;
    // An open run that came back to where it started recorded nothing: it was the
    // step this undo takes back, and the step before it stays.
    if (runOpen && stepsRecorded == recorded)
    {
        notifyUndoStateChanged();
        return;
    }
    if (undoManager != nullptr && undoManager->undo())
        notifyUndoStateChanged();
}

void CurveEditorController::redo()
{
    endOpenEdits();
    if (gestureOpen)
        return;
    if (undoManager != nullptr && undoManager->redo())
        notifyUndoStateChanged();
}

void CurveEditorController::notifyUndoStateChanged()
{
    emitter<tfe::events::UndoStateChanged>().emit({ canUndo(), canRedo(), getUndoDescription(), getRedoDescription() });
}

//==============================================================================
void CurveEditorController::selectLane(int index)
{
    if (index < -1 || index >= laneMixer.getNumLanes() || index == selectedLane)
        return;

    // An edit still open on the lane selected so far (a drag, a stroke, a nudge run)
    // ends as its own step on that lane, before the selection or the tool changes.
    closeOwnedGesture();
    commitPendingEdit();
    selectedLane = index;
    switchToolForSelectedLane();
    emitter<tfe::events::LaneSelectionChanged>().emit({ index, laneIdAt(index) });
}

void CurveEditorController::setLaneAmplitude(int index, double value)
{
    if (!isLaneInUse(index))
        return;
    laneMixer.setLaneAmplitude(index, value);
    emitter<tfe::events::LaneAmplitudeChanged>().emit({ index, laneIdAt(index), value });
}

void CurveEditorController::setLaneBlendDepth(int index, double value)
{
    if (!isLaneInUse(index))
        return;
    laneMixer.setLaneBlendDepth(index, value);
    emitter<tfe::events::LaneBlendDepthChanged>().emit({ index, laneIdAt(index), value });
}

void CurveEditorController::setLaneModulationDepth(int index, int slot, double value)
{
    if (!isLaneInUse(index) || (slot != 0 && slot != 1))
        return;
    laneMixer.setLaneModulationDepth(index, slot, value);
    emitter<tfe::events::LaneModulationDepthChanged>().emit({ index, laneIdAt(index), slot, value });
}

double CurveEditorController::getLaneModulationDepth(int index, int slot) const
{
    // Lanes live in fixed storage and depths are atomics: no lock needed.
    if (!isLaneInUse(index) || (slot != 0 && slot != 1))
        return 0.0;
    return laneMixer.getLane(index).modulationDepth[slot];
}

int CurveEditorController::addLane(int sourceIndex)
{
    if (laneMixer.getNumLanes() >= maxLanes)
        return -1;

    int newIndex = -1;
    int newId = 0;
    runUndoableStep("Duplicate Lane", [&]
    {
        const int source = sourceIndex < 0 ? laneMixer.getNumLanes() - 1 : sourceIndex;
        const int index = laneMixer.duplicateLane(source);
        if (index >= 0)
        {
            newIndex = index;
            newId = laneIdAt(index);
            selectedLane = index;
        }
    },
    [&]
    {
        if (newIndex < 0)
            return;
        // Morph follows the new scan position inside the step, so undo puts it back.
        if (onLaneAdded)
            onLaneAdded(laneMixer.getScanPosition());
        // The tool of the new lane is part of the step's after state: redo brings
        // the lane back with its own tool.
        switchToolForSelectedLane();
    },
    true);

    if (newIndex < 0)
        return -1;

    emitter<tfe::events::LaneAdded>().emit({ newIndex, newId });
    emitter<tfe::events::LaneCountChanged>().emit({ laneMixer.getNumLanes() });
    emitter<tfe::events::LaneSelectionChanged>().emit({ selectedLane, laneIdAt(selectedLane) });
    return newIndex;
}

void CurveEditorController::removeLane(int index)
{
    if (laneMixer.getNumLanes() < 2 || !isLaneInUse(index))
        return;

    const int removedId = laneIdAt(index);
    runUndoableStep("Remove Lane", [&]
    {
        if (index == selectedLane)
            selectedLane = index == 0 ? 0 : index - 1;
        else if (index < selectedLane)
            --selectedLane;
        laneMixer.removeLane(index);
        if (onLaneRemoved)
            onLaneRemoved(laneMixer.getNumLanes());
    },
    [&]
    {
        if (selectedLane >= 0)
            switchToolForSelectedLane();
    },
    true);

    emitter<tfe::events::LaneRemoved>().emit({ index, removedId, selectedLane });
    emitter<tfe::events::LaneCountChanged>().emit({ laneMixer.getNumLanes() });
    if (selectedLane >= 0)
        emitter<tfe::events::LaneSelectionChanged>().emit({ selectedLane, laneIdAt(selectedLane) });
}

void CurveEditorController::setLaneCustomName(int index, const juce::String& name)
{
    if (!isLaneInUse(index))
        return;
    executeUndoable("Rename Lane", [&] { laneMixer.getLane(index).customName = name; });
    emitter<tfe::events::LaneRenamed>().emit({ index, name });
}

void CurveEditorController::soloLane(int index)
{
    if (!isLaneInUse(index))
        return;
    executeUndoable("Solo Lane", [&] { soloAmplitudes(laneMixer, index); });
}

void CurveEditorController::soloLane(int index, double morph, bool amplitudes)
{
    if (!isLaneInUse(index))
        return;
    runUndoableStep("Solo Lane", [&]
    {
        if (amplitudes)
            soloAmplitudes(laneMixer, index);
    },
    [&]
    {
        // Morph moves inside the step, so undo brings the user's Morph back.
        if (setMorph)
            setMorph(morph);
    },
    true);
}

void CurveEditorController::loadCurveDataIntoSelectedLane(std::vector<double> samples, const juce::String& sourcePath)
{
    if (samples.empty())
        return;
    executeUndoable("Load Preset into Lane", [&]
    {
        if (!isLaneInUse(selectedLane))
            return;
        laneMixer.setLaneCurve(selectedLane, samples);
        laneMixer.getLane(selectedLane).contentType = static_cast<ContentType>(contentPreset);
        laneMixer.publishContentChange();
        laneMixer.getLane(selectedLane).presetSourcePath = sourcePath;
    });
}

void CurveEditorController::setSelectedLaneHarmonic(int harmonicNumber)
{
    if (harmonicNumber < 1 || harmonicNumber > 200)
        return;
    executeUndoable("Set Lane Harmonic", [&]
    {
        if (!isLaneInUse(selectedLane))
            return;
        auto& lane = laneMixer.getLane(selectedLane);
        laneMixer.setLaneHarmonic(selectedLane, harmonicNumber, lane.harmonicStrength);
        lane.contentType = static_cast<ContentType>(contentHarmonic);
        laneMixer.publishContentChange();
        lane.harmonicNumber = harmonicNumber;
        laneMixer.publishContentChange();
    });
}

void CurveEditorController::setSelectedLaneHarmonicStrength(double strength)
{
    {
        const dsp_core::LaneMixer::ScopedLaneLock lanes(laneMixer);
        if (!isLaneInUse(selectedLane))
            return;
        const auto& current = laneMixer.getLane(selectedLane);
        if (static_cast<int>(current.contentType) != contentHarmonic || current.harmonicNumber < 1)
            return;
    }
    executeUndoable("Set Harmonic Strength", [&]
    {
        if (!isLaneInUse(selectedLane))
            return;
        auto& lane = laneMixer.getLane(selectedLane);
        laneMixer.setLaneHarmonic(selectedLane, lane.harmonicNumber, juce::jlimit(-1.0, 1.0, strength));
        lane.contentType = static_cast<ContentType>(contentHarmonic);
        laneMixer.publishContentChange();
        laneMixer.publishContentChange();
    });
}

void CurveEditorController::clearAllMorphDestinations()
{
    executeUndoable("Clear All Morph Destinations", [&]
    {
        for (int i = 0; i < laneMixer.getNumLanes(); ++i)
            laneMixer.setLaneBlendDepth(i, 0.0);
    });
}

void CurveEditorController::clearAllLaneModulationDepths(int slot)
{
    executeUndoable("Clear All Modulation Destinations", [&]
    {
        for (int i = 0; i < laneMixer.getNumLanes(); ++i)
            laneMixer.setLaneModulationDepth(i, slot, 0.0);
    });
}

void CurveEditorController::clearMorphGesture(int laneIndex, int anchorIndex)
{
    if (!laneAnchorHasGesture(laneIndex, anchorIndex))
        return;

    executeUndoable("Remove Morph Gesture", [&]
    {
        // Checked again under the lock the mutation holds: a host restore may have
        // replaced the lane in between.
        if (laneAnchorHasGesture(laneIndex, anchorIndex))
            resetAnchorToHome(laneMixer.getLane(laneIndex).splineAnchors[static_cast<size_t>(anchorIndex)]);
    });
    applyMorphPosition(morphPosition);
}

void CurveEditorController::clearAllMorphGesturesAllLanes()
{
    executeUndoable("Clear All Morph Gestures", [&]
    {
        for (int i = 0; i < laneMixer.getNumLanes(); ++i)
            for (auto& anchor : laneMixer.getLane(i).splineAnchors)
                if (anchor.gesture.size() >= 2)
                    resetAnchorToHome(anchor);
    });
    applyMorphPosition(morphPosition);
}

//==============================================================================
Snapshot CurveEditorController::captureSnapshot()
{
    // A host may restore a state on its own thread meanwhile: it rewrites the lanes
    // under the lane lock, so the curves are read under it too.
    const dsp_core::LaneMixer::ScopedLaneLock lanes(laneMixer);
    Snapshot s;
    s.timestampMs = juce::Time::currentTimeMillis();

    const int count = laneMixer.getNumLanes();
    s.laneAmplitudes.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        s.laneAmplitudes.push_back(laneMixer.getLane(i).amplitude);

    s.gridSpacing = gridSnap->spacing;
    s.gridSnapEnabled = gridSnap->enabled;
    s.brushParams = brushSettings->params;
    s.brushType = static_cast<std::uint8_t>(brushSettings->type);
    s.brushSize = static_cast<std::uint8_t>(brushSettings->size);
    s.currentPresetPath = getCurrentPresetPath();
    s.equationText = isLaneInUse(selectedLane) ? laneMixer.getLane(selectedLane).equationText : juce::String();
    s.selectedLane = selectedLane;
    s.activeTool = activeToolIndex();

    s.retainedTables.reserve(static_cast<size_t>(count) + 1);
    auto storeCurve = [&](const auto& curve)
    {
        std::uint64_t key = 0;
        s.retainedTables.push_back(contentStore->storeShared(curve, key));
        return key;
    };

    if (count > 0)
        s.lane0ContentHash = storeCurve(laneMixer.getLane(0).curve);

    s.numLanes = count;
    s.holdsNames = true;
    s.lanes.reserve(static_cast<size_t>(count));
    int largestId = -1;
    for (int i = 0; i < count; ++i)
    {
        const auto& lane = laneMixer.getLane(i);
        LaneSnapshot l;
        l.laneId = lane.laneId;
        l.contentType = static_cast<int>(lane.contentType);
        l.harmonicNumber = lane.harmonicNumber;
        l.anchors = lane.splineAnchors;
        l.equationText = lane.equationText;
        l.presetSourcePath = lane.presetSourcePath;
        l.oddSymmetryEnabled = lane.oddSymmetryEnabled;
        l.blendDepth = lane.blendDepth;
        l.harmonicStrength = lane.harmonicStrength;
        l.modulationDepth[0] = lane.modulationDepth[0];
        l.modulationDepth[1] = lane.modulationDepth[1];
        l.customName = lane.customName;
        const bool rebuiltFromHarmonic = l.contentType == contentHarmonic && l.harmonicNumber >= 1;
        l.contentHash = rebuiltFromHarmonic ? 0 : (i == 0 ? s.lane0ContentHash : storeCurve(lane.curve));
        largestId = std::max(largestId, lane.laneId);
        s.lanes.push_back(std::move(l));
    }
    s.nextLaneId = std::max(largestId, 0) + 1;
    s.mixerMode = static_cast<int>(getMixerMode ? getMixerMode() : laneMixer.getMixerMode());
    return s;
}

void CurveEditorController::restoreSnapshot(const Snapshot& s, plugin_core::ApplyReason reason)
{
    commitPendingEdit();
    ++restoringCount;

    // Lanes are rewritten under the lane lock, as a host restoring a state on its
    // own thread rewrites them; the lock is taken before the batch opens and
    // released after it closes, so the two never interleave their batches.
    std::vector<int> idsBefore;
    {
        const dsp_core::LaneMixer::ScopedLaneLock lanes(laneMixer);
        for (int i = 0; i < laneMixer.getNumLanes(); ++i)
            idsBefore.push_back(laneMixer.getLane(i).laneId);

        dsp_core::LaneMixer::ScopedBatch batch(laneMixer);

        // Ids handed out before must never be handed out again, whatever the
        // snapshot's age: the mixer's next id must lie above every id restored.
        int largestRestoredId = -1;
        for (const auto& l : s.lanes)
            largestRestoredId = std::max(largestRestoredId, l.laneId);
        raiseNextLaneId(std::max(s.nextLaneId, largestRestoredId + 1));

        while (laneMixer.getNumLanes() > s.numLanes && laneMixer.getNumLanes() > 1)
            laneMixer.removeLane(laneMixer.getNumLanes() - 1);
        while (laneMixer.getNumLanes() < s.numLanes)
            if (laneMixer.addLane() < 0)
                break;

        const int filled = std::min({ s.numLanes, static_cast<int>(s.lanes.size()), laneMixer.getNumLanes() });
        for (int i = 0; i < filled; ++i)
        {
            const auto& l = s.lanes[static_cast<size_t>(i)];
            auto& lane = laneMixer.getLane(i);
            lane.laneId = l.laneId;

            if (l.contentHash != 0)
            {
                if (auto table = contentStore->lookup(l.contentHash))
                    laneMixer.setLaneCurve(i, *table);
            }
            else if (l.contentType == contentHarmonic && l.harmonicNumber >= 1)
            {
                laneMixer.setLaneHarmonic(i, l.harmonicNumber, l.harmonicStrength);
            }

            lane.contentType = static_cast<ContentType>(l.contentType);
            laneMixer.publishContentChange();
            lane.harmonicNumber = l.harmonicNumber;
            laneMixer.publishContentChange();
            lane.splineAnchors = l.anchors;
            lane.equationText = l.equationText;
            lane.presetSourcePath = l.presetSourcePath;
            lane.oddSymmetryEnabled = l.oddSymmetryEnabled;
            lane.harmonicStrength = l.harmonicStrength;
            if (s.holdsNames)
                lane.customName = l.customName;
        }

        const int amplitudeCount = std::min(static_cast<int>(s.laneAmplitudes.size()), s.numLanes);
        for (int i = 0; i < amplitudeCount; ++i)
            if (isLaneInUse(i))
                laneMixer.setLaneAmplitude(i, s.laneAmplitudes[static_cast<size_t>(i)]);

        for (int i = 0; i < filled; ++i)
        {
            const auto& l = s.lanes[static_cast<size_t>(i)];
            laneMixer.setLaneBlendDepth(i, l.blendDepth);
            laneMixer.setLaneModulationDepth(i, 0, l.modulationDepth[0]);
            laneMixer.setLaneModulationDepth(i, 1, l.modulationDepth[1]);
        }
    }

    // The slots go back to the lanes they were bound to before anyone (the
    // processor's own slot sync among them) hears of the restored lanes.
    if (s.holdsSlotBindings && setSlotBindings)
        setSlotBindings(s.slotBindings);

    const bool oddBefore = selectedLaneOddSymmetry();

    gridSnap->spacing = s.gridSpacing;
    gridSnap->enabled = s.gridSnapEnabled;
    // Type and size come back with the parameters; a new type needs its own strategy.
    if (static_cast<std::uint8_t>(brushSettings->type) != s.brushType)
    {
        brushSettings->type = static_cast<Services::BrushType>(s.brushType);
        brushSettings->createStrategy();
    }
    brushSettings->size = static_cast<Services::BrushSize>(s.brushSize);
    brushSettings->params = s.brushParams;

    const bool presetPathChanged = getCurrentPresetPath() != s.currentPresetPath;
    setCurrentPresetPath(s.currentPresetPath);

    const bool selectionChanged = selectedLane != s.selectedLane;
    selectedLane = s.selectedLane;

    if (selectedLaneOddSymmetry() != oddBefore)
        callSymmetryListeners();

    const auto mode = static_cast<dsp_core::LaneMixer::MixerMode>(s.mixerMode);
    if (setMixerMode && mode != laneMixer.getMixerMode())
        setMixerMode(mode);
    if (s.holdsMorph && setMorph)
        setMorph(s.morph);

    // The snapshot's anchors of recorded morph gestures lie where the Morph of its
    // time placed them; Morph may have moved since without a step (automation, a
    // drag over the curve view). On undo and redo they go where the Morph that
    // plays now places them, before the tools and listeners see the lanes. A load
    // (a preset, a host's state) keeps them as they were stored, with the Morph it
    // brings, so that a state restored is the state that was saved.
    if (reason == plugin_core::ApplyReason::undoRedo)
    {
        const dsp_core::LaneMixer::ScopedLaneLock lanes(laneMixer);
        // A snapshot that brings its own Morph plays that one from now on; a position
        // the audio thread sent before it is gone with the step.
        morphPosition = juce::jlimit(0.0, 1.0, s.holdsMorph ? s.morph : latestMorphPosition());
        bool any = false;
        for (int i = 0; i < laneMixer.getNumLanes() && !any; ++i)
            any = laneCarriesMorphGesture(i);
        // The renderer hears of the placed lanes once, and nothing when none moves.
        if (any)
        {
            const dsp_core::LaneMixer::ScopedBatch batch(laneMixer);
            placeMorphedAnchors(morphPosition);
        }
    }

    if (toolCoordinator != nullptr)
    {
        if (s.activeTool == activeToolIndex())
            toolCoordinator->refreshActiveTool();
        else
            toolCoordinator->setActiveTool(static_cast<EditingTool>(s.activeTool));
    }

    emitter<tfe::events::HarmonicsChanged>().emit({ s.laneAmplitudes });
    {
        tfe::events::SplineChanged event;
        if (s.activeTool == splineTool && s.selectedLane >= 0 && s.selectedLane < static_cast<int>(s.lanes.size()))
        {
            event.splineToolActive = true;
            // The anchors as placed for the Morph that plays now.
            const dsp_core::LaneMixer::ScopedLaneLock lanes(laneMixer);
            event.anchors = isLaneInUse(s.selectedLane) ? laneMixer.getLane(s.selectedLane).splineAnchors
                                                        : s.lanes[static_cast<size_t>(s.selectedLane)].anchors;
        }
        emitter<tfe::events::SplineChanged>().emit(event);
    }
    emitter<tfe::events::SettingsChanged>().emit({ s.gridSnapEnabled, s.gridSpacing, selectedLaneOddSymmetry() });
    emitter<tfe::events::EquationTextChanged>().emit({ s.equationText });
    if (presetPathChanged)
        emitter<tfe::events::PresetPathChanged>().emit({ s.currentPresetPath });
    if (selectionChanged)
        emitter<tfe::events::LaneSelectionChanged>().emit({ s.selectedLane, laneIdAt(s.selectedLane) });

    // What listeners hear is read under the lock; they hear it outside it.
    struct LaneWeights
    {
        int laneId;
        double amplitude, blendDepth, depth1, depth2;
    };
    std::vector<LaneWeights> weights;
    bool idsChanged = false;
    {
        const dsp_core::LaneMixer::ScopedLaneLock lanes(laneMixer);
        const int count = laneMixer.getNumLanes();
        idsChanged = count != static_cast<int>(idsBefore.size());
        weights.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
        {
            const auto& lane = laneMixer.getLane(i);
            idsChanged = idsChanged || lane.laneId != idsBefore[static_cast<size_t>(i)];
            weights.push_back({ lane.laneId, lane.amplitude, lane.blendDepth, lane.modulationDepth[0], lane.modulationDepth[1] });
        }
    }
    if (idsChanged)
        emitter<tfe::events::LaneCountChanged>().emit({ static_cast<int>(weights.size()) });

    for (int i = 0; i < static_cast<int>(weights.size()); ++i)
    {
        const auto& w = weights[static_cast<size_t>(i)];
        emitter<tfe::events::LaneAmplitudeChanged>().emit({ i, w.laneId, w.amplitude });
        emitter<tfe::events::LaneBlendDepthChanged>().emit({ i, w.laneId, w.blendDepth });
        emitter<tfe::events::LaneModulationDepthChanged>().emit({ i, w.laneId, 0, w.depth1 });
        emitter<tfe::events::LaneModulationDepthChanged>().emit({ i, w.laneId, 1, w.depth2 });
    }

    // Each restore holds the flag until its own message has been delivered, so
    // overlapping restores keep it set until the last one settles.
    juce::WeakReference<CurveEditorController> weakThis(this);
    juce::MessageManager::callAsync([weakThis]
    {
        if (auto* self = weakThis.get())
            self->restoringCount = std::max(0, self->restoringCount - 1);
    });
}

void CurveEditorController::initializePreset()
{
    commitPendingEdit();
    auto before = captureSnapshot();
    before.description = "Before Initialize Preset";

    {
        const dsp_core::LaneMixer::ScopedLaneLock lanes(laneMixer);
        laneMixer.resetToDefaults();
        laneMixer.publishContentChange();
        if (selectedLane >= 0 && selectedLane < maxLanes)
            laneMixer.getLane(selectedLane).oddSymmetryEnabled = true;
    }

    gridSnap->spacing = 0.25;
    gridSnap->enabled = false;
    brushSettings->params = Services::BrushParams {};
    setCurrentPresetPath({});

    if (toolCoordinator != nullptr)
    {
        if (toolCoordinator->getActiveToolType() == EditingTool::harmonic)
            toolCoordinator->refreshActiveTool();
        else
            toolCoordinator->setActiveTool(EditingTool::harmonic);
    }

    if (selectedLane != -1)
    {
        selectedLane = -1;
        emitter<tfe::events::LaneSelectionChanged>().emit({ -1, 0 });
    }

    auto after = captureSnapshot();
    after.description = "Initialize Preset";
    if (before == after)
        return;

    emitter<tfe::events::SplineChanged>().emit({ after.activeTool == splineTool, {} });
    emitter<tfe::events::HarmonicsChanged>().emit({ after.laneAmplitudes });
    emitter<tfe::events::SettingsChanged>().emit({ after.gridSnapEnabled, after.gridSpacing, false });
    callSymmetryListeners();
    emitter<tfe::events::PresetPathChanged>().emit({ juce::String() });
    emitter<tfe::events::LaneCountChanged>().emit({ laneMixer.getNumLanes() });
    recordStep("Initialize Preset", before, after, false);
    notifyUndoStateChanged();
}

void CurveEditorController::setCurrentPresetPath(const juce::String& path)
{
    const std::lock_guard<std::mutex> guard(presetPathLock);
    currentPresetPath = path;
}

juce::String CurveEditorController::getCurrentPresetPath() const
{
    const std::lock_guard<std::mutex> guard(presetPathLock);
    return currentPresetPath;
}

//==============================================================================
void CurveEditorController::setEditingToolForUser(int tool, const juce::String& actionName)
{
    if (toolCoordinator == nullptr)
        return;
    executeUndoable(actionName, [&]
    {
        if (toolCoordinator != nullptr && tool != activeToolIndex() && !isRestoring())
            toolCoordinator->setActiveToolFromUser(static_cast<EditingTool>(tool));
    });
}

void CurveEditorController::enterSplineTool(const juce::String& actionName)
{
    if (toolCoordinator != nullptr && toolCoordinator->getActiveToolType() == EditingTool::spline)
        return;
    executeUndoable(actionName, [&]
    {
        if (toolCoordinator != nullptr && toolCoordinator->getActiveToolType() != EditingTool::spline
            && !toolCoordinator->isReentryGuardSet())
        {
            toolCoordinator->setReentryGuard(true);
            toolCoordinator->setActiveTool(EditingTool::spline);
            toolCoordinator->setReentryGuard(false);
        }
        // With the tool over the curve view, the lane is fitted as the spline tool
        // fits its anchors.
        convertSelectedLaneToSpline(toolCoordinator != nullptr ? splineToolFitConfig() : dsp_core::SplineFitConfig {});
    });
}

void CurveEditorController::setMorphPosition(double position)
{
    if (std::isnan(position))
        return;
    pendingMorphPosition.store(juce::jlimit(0.0, 1.0, position));
    morphUpdateCounter.fetch_add(1);
    // Other threads (the audio thread above all) only leave the position in the
    // atomics: posting would lock the message queue and allocate. The pickup poller
    // applies it.
    if (dsp_core::isMessageThread())
    {
        triggerAsyncUpdate();
        if (morphPickup != nullptr)
            morphPickup->wake();
    }
}

void CurveEditorController::setMorphWatchedByWindow(bool watched)
{
    if (morphPickup != nullptr)
        morphPickup->setMayRest(watched);
}

bool CurveEditorController::pickUpMorphPosition()
{
    const auto counter = morphUpdateCounter.load();
    if (counter == morphCounterHandled)
        return false;
    morphCounterHandled = counter;
    const double position = pendingMorphPosition.load();
    applyMorphPosition(position);
    if (equationRenderer == nullptr || morphRenderBusy.exchange(true))
        return true;
    equationRenderer->renderEquationLanes(position);
    morphRenderBusy.store(false);
    return true;
}

void CurveEditorController::handleAsyncUpdate()
{
    // The pickup timer may have applied the position already.
    const auto counter = morphUpdateCounter.load();
    if (counter == morphCounterHandled)
        return;
    morphCounterHandled = counter;
    applyMorphPosition(pendingMorphPosition.load());

    if (equationRenderer == nullptr || morphRenderBusy.exchange(true))
        return;

    auto seen = morphUpdateCounter.load();
    for (int pass = 0;; ++pass)
    {
        equationRenderer->renderEquationLanes(pendingMorphPosition.load());
        const auto now = morphUpdateCounter.load();
        if (now == seen)
            break;
        seen = now;
        if (pass + 1 >= maxMorphRendersPerUpdate)
        {
            // A morph that keeps moving is followed by the next update rather
            // than holding the message thread here.
            triggerAsyncUpdate();
            break;
        }
    }
    morphRenderBusy.store(false);
}

double CurveEditorController::latestMorphPosition() const noexcept
{
    // A position sent but not yet picked up is the one that plays.
    return morphUpdateCounter.load() != morphCounterHandled ? pendingMorphPosition.load() : morphPosition;
}

void CurveEditorController::placeMorphedAnchors(double position)
{
    std::vector<dsp_core::SplineAnchorPoint> moved;
    std::vector<double> curve;
    for (int i = 0; i < laneMixer.getNumLanes(); ++i)
    {
        if (!laneCarriesMorphGesture(i))
            continue;
        auto& lane = laneMixer.getLane(i);
        if (dsp_core::spline::renderAtMorph(lane.splineAnchors, position, moved, curve))
        {
            lane.splineAnchors = moved;
            laneMixer.setLaneCurve(i, curve);
        }
    }
}

bool CurveEditorController::laneCarriesMorphGesture(int index) const
{
    const auto& lane = laneMixer.getLane(index);
    return static_cast<int>(lane.contentType) == contentSpline && dsp_core::spline::hasMorphGesture(lane.splineAnchors);
}

void CurveEditorController::applyMorphPosition(double position)
{
    morphPosition = juce::jlimit(0.0, 1.0, position);

    bool selectedIsSpline = false;
    std::vector<dsp_core::SplineAnchorPoint> selectedAnchors;
    {
        const dsp_core::LaneMixer::ScopedLaneLock lanes(laneMixer);
        placeMorphedAnchors(morphPosition);
        selectedIsSpline = isLaneInUse(selectedLane) && static_cast<int>(laneMixer.getLane(selectedLane).contentType) == contentSpline;
        if (selectedIsSpline)
            selectedAnchors = laneMixer.getLane(selectedLane).splineAnchors;
    }

    // Listeners hear of it outside the lane lock.
    if (selectedIsSpline)
        emitter<tfe::events::SplineChanged>().emit({ activeToolIndex() == splineTool && toolCoordinator != nullptr,
                                                     std::move(selectedAnchors) });
}

void CurveEditorController::setGridSnapEnabled(bool enabled)
{
    if (gridSnap->enabled == enabled)
        return;
    gridSnap->enabled = enabled;
    emitter<tfe::events::SettingsChanged>().emit({ gridSnap->enabled, gridSnap->spacing, selectedLaneOddSymmetry() });
}

void CurveEditorController::setGridSpacing(double spacing)
{
    if (gridSnap->spacing == spacing)
        return;
    gridSnap->spacing = spacing;
    emitter<tfe::events::SettingsChanged>().emit({ gridSnap->enabled, gridSnap->spacing, selectedLaneOddSymmetry() });
}

CurveEditorController::UnifiedExpressionResult CurveEditorController::applyUnifiedExpression(const juce::String& expression, bool normalize)
{
    UnifiedExpressionResult result;
    executeUndoable("Apply Unified Expression", [&] { result = equationRenderer->applyExpression(expression, normalize); });
    return result;
}

//==============================================================================
void CurveEditorController::setSelectedLaneAnchors(std::vector<dsp_core::SplineAnchorPoint> anchors, const dsp_core::SplineFitConfig& config)
{
    dsp_core::spline::computeTangents(anchors, config);
    std::vector<double> rendered(tablePoints);
    dsp_core::spline::renderToTable(anchors, dsp_core::spline::standardGrid(), rendered);
    {
        const dsp_core::LaneMixer::ScopedLaneLock lanes(laneMixer);
        if (isLaneInUse(selectedLane))
        {
            laneMixer.getLane(selectedLane).splineAnchors = anchors;
            laneMixer.setLaneCurve(selectedLane, rendered);
        }
    }
    emitter<tfe::events::SplineChanged>().emit({ toolCoordinator != nullptr && activeToolIndex() == splineTool, std::move(anchors) });
}

void CurveEditorController::fitSplineToSelectedLane(const dsp_core::SplineFitConfig& config)
{
    std::vector<double> curve;
    bool odd = false;
    {
        // The fit works on a copy, outside the lock.
        const dsp_core::LaneMixer::ScopedLaneLock lanes(laneMixer);
        if (!isLaneInUse(selectedLane))
            return;
        const auto& lane = laneMixer.getLane(selectedLane);
        curve.assign(lane.curve.begin(), lane.curve.end());
        odd = lane.oddSymmetryEnabled;
    }
    const int n = static_cast<int>(curve.size());
    if (n == 0)
        return;

    dsp_core::SplineFitResult result;
    if (!odd)
    {
        result = dsp_core::spline::fitGreedy(curve.data(), n, -1.0, 1.0, config);
    }
    else
    {
        auto at = [&](int k) { return curve[static_cast<size_t>(juce::jlimit(0, n - 1, k))]; };
        std::vector<double> half(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
        {
            const double p = i / 2.0;
            const int k = juce::jlimit(0, n - 1, static_cast<int>(std::floor(p)));
            const double t = p - k;
            const double p0 = at(k - 1), p1 = at(k), p2 = at(k + 1), p3 = at(k + 2);
            half[static_cast<size_t>(i)] = 0.5 * (2.0 * p1 + (p2 - p0) * t + (2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3) * t * t
                                                  + (3.0 * p1 - p0 - 3.0 * p2 + p3) * t * t * t);
        }
        result = dsp_core::spline::fitGreedy(half.data(), n, -1.0, 0.0, config);

        std::vector<dsp_core::SplineAnchorPoint> anchors = result.anchors;
        for (auto& a : anchors)
            if (std::abs(a.x) < 1e-6)
            {
                a.x = 0.0;
                a.y = 0.0;
            }
        const auto leftCount = anchors.size();
        for (size_t i = 0; i < leftCount; ++i)
            if (anchors[i].x != 0.0)
                anchors.push_back(dsp_core::SplineAnchorPoint(-anchors[i].x, -anchors[i].y));
        std::stable_sort(anchors.begin(), anchors.end(), [](const auto& a, const auto& b) { return a.x < b.x; });
        dsp_core::spline::computeTangents(anchors, config);
        result.anchors = std::move(anchors);
        result.anchorCount = static_cast<int>(result.anchors.size());
    }

    if (result.success)
        setSelectedLaneAnchors(result.anchors, config);
}

void CurveEditorController::markSelectedLaneSpline()
{
    const dsp_core::LaneMixer::ScopedLaneLock lanes(laneMixer);
    if (isLaneInUse(selectedLane))
    {
        laneMixer.getLane(selectedLane).contentType = static_cast<ContentType>(contentSpline);
        laneMixer.publishContentChange();
    }
}

void CurveEditorController::convertSelectedLaneToSpline(const dsp_core::SplineFitConfig& config)
{
    // A lane that is not yet a spline lane with anchors gets them fitted here,
    // inside the step that converts it; activating the spline tool never fits.
    bool needsFit = toolCoordinator == nullptr;
    if (!needsFit)
    {
        const dsp_core::LaneMixer::ScopedLaneLock lanes(laneMixer);
        if (isLaneInUse(selectedLane))
        {
            const auto& lane = laneMixer.getLane(selectedLane);
            needsFit = static_cast<int>(lane.contentType) != contentSpline || lane.splineAnchors.empty();
        }
    }
    markSelectedLaneSpline();
    if (needsFit)
    {
        if (toolCoordinator != nullptr)
            detectOddSymmetry();
        fitSplineToSelectedLane(config);
    }

    tfe::events::SplineChanged event;
    event.splineToolActive = true;
    {
        const dsp_core::LaneMixer::ScopedLaneLock lanes(laneMixer);
        if (isLaneInUse(selectedLane))
            event.anchors = laneMixer.getLane(selectedLane).splineAnchors;
    }
    emitter<tfe::events::SplineChanged>().emit(event);
}

void CurveEditorController::finishSplineEditing()
{
    markSelectedLaneSpline();
    emitter<tfe::events::SplineChanged>().emit({ false, {} });
}

void CurveEditorController::detectOddSymmetry()
{
    if (isRestoring())
        return;
    bool changed = false;
    {
        const dsp_core::LaneMixer::ScopedLaneLock lanes(laneMixer);
        if (!isLaneInUse(selectedLane))
            return;
        auto& lane = laneMixer.getLane(selectedLane);
        // Only a change of the lane's content earns a new verdict: selecting the lane
        // again must not switch back on a symmetry the user switched off.
        const auto contentKey = ContentStore::keyOf(lane.curve);
        if (const auto seen = detectedContent.find(lane.laneId); seen != detectedContent.end() && seen->second == contentKey)
            return;
        detectedContent[lane.laneId] = contentKey;
        dsp_core::spline::SymmetryTestConfig config;
        config.oddThreshold = 0.99;
        config.weakThreshold = 0.9;
        config.sampleCount = 128;
        const bool odd = dsp_core::spline::detectOddSymmetry(lane.curve, config).verdict == 0;
        changed = lane.oddSymmetryEnabled != odd;
        lane.oddSymmetryEnabled = odd;
    }
    // Detection runs inside the step of the edit that asked for it; the panel's
    // toggle shows the new flag at once.
    if (changed)
        emitter<tfe::events::SettingsChanged>().emit({ gridSnap->enabled, gridSnap->spacing, selectedLaneOddSymmetry() });
}

bool CurveEditorController::isOddSymmetryEnabled() const
{
    return selectedLaneOddSymmetry();
}

void CurveEditorController::setOddSymmetryEnabled(bool enabled)
{
    if (!isLaneInUse(selectedLane) || selectedLaneOddSymmetry() == enabled)
        return;

    // The switch is a step of its own: edits still open end first.
    beginGesture();
    {
        const dsp_core::LaneMixer::ScopedLaneLock lanes(laneMixer);
        if (isLaneInUse(selectedLane))
            laneMixer.getLane(selectedLane).oddSymmetryEnabled = enabled;
        if (enabled && (toolCoordinator == nullptr || toolCoordinator->getActiveToolType() != EditingTool::spline))
            enforceOddSymmetry();
        // The user's choice is the verdict on this curve: detection leaves it be.
        if (isLaneInUse(selectedLane))
        {
            const auto& lane = laneMixer.getLane(selectedLane);
            detectedContent[lane.laneId] = ContentStore::keyOf(lane.curve);
        }
    }
    callSymmetryListeners();
    commitGesture(enabled ? "Enable Odd Symmetry" : "Disable Odd Symmetry");
}

void CurveEditorController::enforceOddSymmetry()
{
    const dsp_core::LaneMixer::ScopedLaneLock lanes(laneMixer);
    if (!isLaneInUse(selectedLane))
        return;
    auto& curve = laneMixer.getLane(selectedLane).curve;
    const int n = static_cast<int>(curve.size());
    const int h = n / 2;
    // Point n-1-j mirrors point j; an odd count has a true centre point, which
    // must be 0. An even count has none, so nothing else is forced.
    for (int j = 0; j < h; ++j)
        curve[n - 1 - j] = -curve[j];
    if (n % 2 == 1)
        curve[h] = 0.0;
    laneMixer.publishContentChange();
}
} // namespace transfer_function_editor::Controllers
