#pragma once

#include "curve_editor/BrushSettings.h"
#include "curve_editor/EditingTool.h"
#include "curve_editor/PaintOperationHandler.h"
#include "editing/ApplyReason.h"
#include "editing/ContentStore.h"
#include "editing/EquationLaneRenderer.h"
#include "editing/EventEmitter.h"
#include "editing/Events.h"
#include "editing/Snapshot.h"
#include "engine/LaneMixer.h"
#include "engine/RestingPoller.h"

#include <mutex>
#include "engine/SplineFitConfig.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace transfer_function_editor
{
class ToolCoordinator;

namespace Controllers
{
// The only way the editor changes the lanes: every change becomes at most one
// undoable step, raises typed events, and converts to and from snapshots.
// Message thread only, except setMorphPosition.
class CurveEditorController : public juce::AsyncUpdater
{
public:
    struct GridSnapSettings
    {
        bool enabled = false;
        double coarseSpacing = 0.25;
        double fineSpacing = 0.125;
        double ultrafineSpacing = 0.0625;
        double spacing = 0.25;
    };

    class SymmetrySettingsListener
    {
    public:
        virtual ~SymmetrySettingsListener() = default;
        virtual void symmetrySettingsChanged() = 0;
    };

    using UnifiedExpressionResult = transfer_function_editor::UnifiedExpressionResult;

    CurveEditorController(dsp_core::LaneMixer& laneMixer,
                          juce::UndoManager* undoManager,
                          GridSnapSettings* gridSnapSettings,
                          ToolCoordinator* toolCoordinator,
                          ContentStore* contentStore);
    ~CurveEditorController() override;

    // Installed by the processor.
    std::function<void(double scanPosition)> onLaneAdded;
    std::function<dsp_core::LaneMixer::MixerMode()> getMixerMode;
    std::function<void(dsp_core::LaneMixer::MixerMode)> setMixerMode;
    std::function<void(int laneCount)> onLaneRemoved;
    // The "morph" parameter's value, read and written for the steps of lane
    // operations (which may move it).
    std::function<double()> getMorph;
    std::function<void(double)> setMorph;
    // The host's automation slots bound to lanes, read for the steps of lane
    // operations once the slots follow the lanes as they are now, and put back
    // exactly by their undo and redo.
    std::function<std::vector<SlotBinding>()> getSlotBindings;
    std::function<void(const std::vector<SlotBinding>&)> setSlotBindings;

    // Installed by the processor: the undo history's door, which ends every edit
    // still open (the window's and this controller's) before a new step.
    std::function<void()> onEndOpenEdits;
    // Installed by the processor: true while a gesture that ends records no step
    // (a host's restore on another thread replaced what it changed).
    std::function<bool()> dropsGestureSteps;
    // Ends every open edit, each as its own step: through the door above when it
    // is installed, else this controller's own gesture and nudge run.
    void endOpenEdits();

    // Undoable steps and gestures.
    void executeUndoable(const juce::String& actionName, const std::function<void()>& mutation);
    // A gesture either starts something new (a drag, a stroke, an anchor added or
    // nudged, a command), which first ends every edit still open through the door
    // above, so that the new step never lands inside another control's edit; or it
    // records at once the end of an edit that was open itself (a value typed on a
    // lane's card), which ends only this controller's own gesture and nudge run and
    // leaves another control's drag be.
    enum class GestureStart { newStep, endOfEdit };
    void beginGesture(GestureStart start = GestureStart::newStep);
    void commitGesture(const juce::String& actionName);
    void revertGesture();
    // A single operation made of several calls (a toggle, a command): every open
    // edit ends first, then the calls run inside one gesture committed as one step.
    void runAsGestureStep(const juce::String& actionName, const std::function<void()>& calls);

    // The component that holds the open gesture (a lane slider's wheel burst, a
    // harmonic box's drag, an anchor being dragged) says how to close it and
    // the step's name. Lane operations, a new gesture, undo and redo close an
    // owned gesture first, so that it becomes its own step; when its owner
    // leaves it open, it is committed under that name. Cleared when the
    // gesture closes.
    void setGestureOwner(std::function<void()> closer, const juce::String& stepName);
    void closeOwnedGesture();

    // A tool whose edit stays open between events (a run of arrow-key nudges)
    // installs a probe (is an edit open?), a committer and the step's name; the
    // controller commits the open edit before every other gesture, step, undo, redo
    // or restore, so it becomes its own step first. Undo counts it as undoable.
    void setPendingEdit(std::function<bool()> isOpen, std::function<void()> committer, const juce::String& stepName);
    void clearPendingEdit();
    bool hasPendingEdit() const;
    void commitPendingEdit();

    bool canUndo() const;
    bool canRedo() const;
    juce::String getUndoDescription() const;
    juce::String getRedoDescription() const;
    void undo();
    void redo();
    void notifyUndoStateChanged();

    // Lanes.
    void selectLane(int index);
    void setLaneAmplitude(int index, double value);
    void setLaneBlendDepth(int index, double value);
    void setLaneModulationDepth(int index, int slot, double value);
    double getLaneModulationDepth(int index, int slot) const;
    int addLane(int sourceIndex);
    void removeLane(int index);
    void setLaneCustomName(int index, const juce::String& name);
    void soloLane(int index);
    // Solo as a right-click on a lane's label asks for it, Morph included in the
    // one "Solo Lane" step: the other lanes silenced (unless amplitudes is false,
    // as in Scan mode, where soloing is Morph moving to the lane) and Morph set.
    void soloLane(int index, double morph, bool amplitudes);
    void loadCurveDataIntoSelectedLane(std::vector<double> samples, const juce::String& sourcePath);
    void setSelectedLaneHarmonic(int harmonicNumber);
    void setSelectedLaneHarmonicStrength(double strength);
    void clearAllMorphDestinations();
    void clearAllLaneModulationDepths(int slot);
    void clearMorphGesture(int laneIndex, int anchorIndex);
    void clearAllMorphGesturesAllLanes();

    // Snapshots.
    Snapshot captureSnapshot();
    // The snapshot with the host's slot bindings as they follow the lanes now.
    Snapshot captureSnapshotWithSlotBindings();
    void restoreSnapshot(const Snapshot& snapshot, plugin_core::ApplyReason reason);
    void initializePreset();
    void setCurrentPresetPath(const juce::String& path);

    // Tools, morph and settings.
    // Switches the tool coordinator to a tool (or refreshes it when it is the tool)
    // and announces entering or leaving the spline tool, as every switch outside a
    // restore must, so that the panel knows the tool before the first anchor change.
    void switchTool(EditingTool tool);
    void setEditingToolForUser(int tool, const juce::String& actionName);
    void enterSplineTool(const juce::String& actionName);
    void setMorphPosition(double position);
    void applyMorphPosition(double position);
    void setGridSnapEnabled(bool enabled);
    void setGridSpacing(double spacing);
    UnifiedExpressionResult applyUnifiedExpression(const juce::String& expression, bool normalize);

    // Splines and odd symmetry.
    void setSelectedLaneAnchors(std::vector<dsp_core::SplineAnchorPoint> anchors, const dsp_core::SplineFitConfig& config);
    void fitSplineToSelectedLane(const dsp_core::SplineFitConfig& config);
    void convertSelectedLaneToSpline(const dsp_core::SplineFitConfig& config);
    void finishSplineEditing();
    void detectOddSymmetry();
    bool isOddSymmetryEnabled() const;
    void setOddSymmetryEnabled(bool enabled);
    void addSymmetrySettingsListener(SymmetrySettingsListener* listener);
    void removeSymmetrySettingsListener(SymmetrySettingsListener* listener);

    // Events.
    template <typename Event>
    tfe::EventEmitter<Event>& emitter() noexcept
    {
        return std::get<tfe::EventEmitter<Event>>(emitters);
    }

    template <typename Event>
    [[nodiscard]] tfe::SubscriptionToken subscribe(std::function<void(const Event&)> callback)
    {
        return emitter<Event>().subscribe(std::move(callback));
    }

    [[nodiscard]] tfe::SubscriptionToken subscribeSplineChanged(std::function<void(const tfe::events::SplineChanged&)> callback)
    {
        return subscribe<tfe::events::SplineChanged>(std::move(callback));
    }

    // Accessors.
    dsp_core::LaneMixer& getLaneMixer() noexcept { return laneMixer; }
    juce::UndoManager* getUndoManager() noexcept { return undoManager; }
    ContentStore& getContentStore() noexcept { return *contentStore; }
    int getSelectedLane() const noexcept { return selectedLane; }
    GridSnapSettings& getGridSnapSettings() noexcept { return *gridSnap; }
    Services::BrushSettings& getBrushSettings() noexcept { return *brushSettings; }
    Handlers::PaintOperationHandler& getPaintOperationHandler() noexcept { return *paintHandler; }
    EquationLaneRenderer& getEquationLaneRenderer() noexcept { return *equationRenderer; }
    // A host may save the state from its own thread while the message thread changes
    // the path, so the path is read and written under its own small lock.
    juce::String getCurrentPresetPath() const;
    // Lane fields other than the weights are read under the lane lock: a host may
    // restore a state on its own thread meanwhile. A lane out of range reads as
    // none.
    bool laneAnchorHasGesture(int index, int anchorIndex) const;
    juce::String laneCustomNameAt(int index) const;
    double getMorphPosition() const noexcept { return morphPosition; }
    bool isRestoring() const noexcept { return restoringCount > 0; }
    bool isGestureOpen() const noexcept { return gestureOpen; }
    bool isPainting() const noexcept { return painting; }
    void setPainting(bool isPainting) noexcept { painting = isPainting; }
    int getLastPaintIndex() const noexcept { return lastPaintIndex; }
    void setLastPaintIndex(int index) noexcept { lastPaintIndex = index; }
    ToolCoordinator* getToolCoordinator() const noexcept { return toolCoordinator; }
    void setToolCoordinator(ToolCoordinator* coordinator) noexcept { toolCoordinator = coordinator; }

    // Re-renders of the equation lanes made by one asynchronous morph update at
    // most; further positions are picked up by the next update.
    static constexpr int maxMorphRendersPerUpdate = 4;

    static EditingTool toolForContentType(int contentType) noexcept;

    // Applies the latest morph position on the message thread.
    void handleAsyncUpdate() override;
    // How often the message thread looks for positions sent from other threads.
    static constexpr int morphPickupIntervalMs = 15;
    // The poller's check: applies a position that arrived since the last one
    // handled, with at most one equation render, so a morph modulated on the audio
    // thread re-renders at the poller's pace. True when one arrived.
    bool pickUpMorphPosition();
    // An open window looks for positions at its own tick's pace, so meanwhile the
    // poller may rest; without one, the poller is the only one looking, and a morph
    // moved on the audio thread must reach equation lanes (and so the sound) at once.
    void setMorphWatchedByWindow(bool watched);
    bool isMorphPickupResting() const noexcept { return morphPickup != nullptr && morphPickup->isResting(); }

private:
    bool isLaneInUse(int index) const noexcept;
    int laneIdAt(int index) const noexcept;
    bool selectedLaneOddSymmetry() const noexcept;
    // The content type of a lane in use, or -1.
    int laneContentTypeAt(int index) const noexcept;
    int activeToolIndex() const noexcept;
    void switchToolForSelectedLane();
    void announceSplineTool(bool splineBefore);
    void markSelectedLaneSpline();
    void enforceOddSymmetry();
    void raiseNextLaneId(int atLeast);
    void callSymmetryListeners();
    Snapshot captureStepSnapshot(bool withMorph);
    void runUndoableStep(const juce::String& actionName, const std::function<void()>& mutation,
                         const std::function<void()>& followUp, bool withMorph);
    void recordStep(const juce::String& actionName, const Snapshot& before, const Snapshot& after, bool ownTransaction);
    // The Morph position that plays now: the latest one sent, picked up or not.
    double latestMorphPosition() const noexcept;
    // Puts the anchors of recorded morph gestures on every spline lane where the
    // position places them, with their lanes' curves. The caller holds the lane lock.
    void placeMorphedAnchors(double position);
    // Whether a lane in use is a spline lane with a recorded morph gesture; the
    // caller holds the lane lock.
    bool laneCarriesMorphGesture(int index) const;

    using Emitters = std::tuple<tfe::EventEmitter<tfe::events::UndoStateChanged>,
                                tfe::EventEmitter<tfe::events::HarmonicsChanged>,
                                tfe::EventEmitter<tfe::events::SplineChanged>,
                                tfe::EventEmitter<tfe::events::SettingsChanged>,
                                tfe::EventEmitter<tfe::events::EquationTextChanged>,
                                tfe::EventEmitter<tfe::events::PresetPathChanged>,
                                tfe::EventEmitter<tfe::events::LaneSelectionChanged>,
                                tfe::EventEmitter<tfe::events::LaneAmplitudeChanged>,
                                tfe::EventEmitter<tfe::events::LaneBlendDepthChanged>,
                                tfe::EventEmitter<tfe::events::LaneModulationDepthChanged>,
                                tfe::EventEmitter<tfe::events::LaneAdded>,
                                tfe::EventEmitter<tfe::events::LaneRemoved>,
                                tfe::EventEmitter<tfe::events::LaneRenamed>,
                                tfe::EventEmitter<tfe::events::LaneCountChanged>>;

    dsp_core::LaneMixer& laneMixer;
    juce::UndoManager* undoManager;
    ToolCoordinator* toolCoordinator;
    ContentStore ownContentStore;
    ContentStore* contentStore;
    TableRange tableRange;
    int restoringCount = 0;
    bool gestureOpen = false;
    Snapshot gestureBefore;
    std::function<void()> gestureCloser;
    juce::String gestureStepName;
    bool closingGesture = false;
    std::function<bool()> pendingEditProbe;
    std::function<void()> pendingEditCommitter;
    juce::String pendingEditName;
    bool committingPendingEdit = false;
    // Counts the steps recorded, so that undo knows whether committing an open run
    // recorded one.
    std::uint64_t stepsRecorded = 0;
    bool painting = false;
    int lastPaintIndex = -1;
    std::unique_ptr<Services::BrushSettings> brushSettings;
    std::unique_ptr<Handlers::PaintOperationHandler> paintHandler;
    std::unique_ptr<EquationLaneRenderer> equationRenderer;
    GridSnapSettings ownGridSnap;
    GridSnapSettings* gridSnap;
    juce::String currentPresetPath;
    mutable std::mutex presetPathLock;
    juce::ListenerList<SymmetrySettingsListener> symmetryListeners;
    Emitters emitters;
    int selectedLane = 1;
    double morphPosition = 0.0;
    std::atomic<double> pendingMorphPosition { 0.0 };
    std::atomic<std::uint64_t> morphUpdateCounter { 0 };
    std::atomic<bool> morphRenderBusy { false };
    std::uint64_t morphCounterHandled = 0; // message thread
    // Lane id to the content key of the curve odd symmetry was last detected on.
    std::unordered_map<int, std::uint64_t> detectedContent;
    std::unique_ptr<dsp_core::RestingPoller> morphPickup;

    JUCE_DECLARE_WEAK_REFERENCEABLE(CurveEditorController)
    JUCE_DECLARE_NON_COPYABLE(CurveEditorController)
};
} // namespace Controllers
} // namespace transfer_function_editor
