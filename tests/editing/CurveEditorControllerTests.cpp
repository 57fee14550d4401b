/*
 * Tests CurveEditorController on a fresh ControllerRig per test or case. Each test drives the
 * controller's public operations and checks the lane mixer, the undo history and the events it
 * emits. An undoable operation is expected to form one named step, or none when it changes
 * nothing. Undo and redo must bring back snapshots that compare equal. A gesture groups several
 * edits into one step or reverts all of them. Most tests call settle last, so posted messages are
 * delivered before the rig is torn down.
 */
#include "ControllerTestRig.h"

#include "editing/EquationLaneRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace editing_test;
using transfer_function_editor::EditingTool;
using transfer_function_editor::Snapshot;
using Names = std::vector<std::string>;

namespace
{
dsp_core::SplineAnchorPoint anchorWithGesture(double x, double y)
{
    // The anchor's home is its own position, and its gesture path runs from (0, 0) to (0.05, 0.2).
    // makeSplineLaneWithGesture relies on this path to move the anchor's x to 0.05 at Morph 1.
    dsp_core::SplineAnchorPoint a(x, y);
    a.homeX = x;
    a.homeY = y;
    a.gesture = { { 0.0, 0.0 }, { 0.05, 0.2 } };
    return a;
}

// The anchor with the gesture moved away from home by Morph at its end.
void makeSplineLaneWithGesture(ControllerRig& rig, int index)
{
    auto& lane = rig.lane(index);
    lane.contentType = dsp_core::LaneMixer::ContentType::Spline;
    // Three anchors: the fixed ends (-1, -1) and (1, 1), and the middle one that carries the
    // gesture.
    lane.splineAnchors = { dsp_core::SplineAnchorPoint(-1.0, -1.0), anchorWithGesture(0.0, 0.0), dsp_core::SplineAnchorPoint(1.0, 1.0) };
    rig.controller->setMorphPosition(1.0);
    rig.controller->pickUpMorphPosition();
    // A fatal assertion inside a void helper only returns from the helper. Here it guards the
    // premise that the later clear has a moved anchor to act on.
    ASSERT_NEAR(lane.splineAnchors[1].x, 0.05, 1e-12);
}

// One undoable operation for the table below. It has an optional setup on the rig, run before the
// snapshot is taken, and the operation itself, whose undo description must equal name.
struct NamedStep
{
    const char* name;
    std::function<void(ControllerRig&)> prepare;
    std::function<void(CurveEditorController&)> run;
};
} // namespace

TEST(CurveEditorController, ConstructionSetsLimitsAndDefaults)
{
    ControllerRig rig;
    auto& c = *rig.controller;
    // Lane 1 is selected by default, and the paint handler targets that same lane.
    EXPECT_EQ(c.getSelectedLane(), 1);
    EXPECT_EQ(c.getGridSnapSettings().spacing, 0.25);
    EXPECT_EQ(c.getGridSnapSettings().fineSpacing, 0.125);
    EXPECT_EQ(c.getBrushSettings().size, transfer_function_editor::Services::BrushSize::Medium);
    EXPECT_EQ(c.getPaintOperationHandler().getLastPaintedIndex(), -1);
    EXPECT_EQ(c.getPaintOperationHandler().targetLane(), 1);
    EXPECT_TRUE(c.getPaintOperationHandler().targetIsOddSymmetric()); // default lanes are flagged
    EXPECT_FALSE(c.canUndo());
    EXPECT_EQ(&c.getContentStore(), &rig.store);

    // The history keeps 50 steps.
    for (int i = 0; i < 60; ++i)
        c.soloLane(i % 2);
    int undos = 0;
    for (; c.canUndo(); ++undos)
        c.undo();
    EXPECT_EQ(undos, 50);
    rig.settle();
}

TEST(CurveEditorController, EveryNamedStepSurvivesUndoAndRedo)
{
    // With ten default lanes, addLane(-1) adds the lane at index 10 and names the step Duplicate
    // Lane. Steps that need state to change, such as a modulation depth, a morph gesture or odd
    // symmetry turned off, set it up in prepare, before the snapshot is taken.
    const std::vector<NamedStep> steps {
        { "Duplicate Lane", nullptr, [](auto& c) { EXPECT_EQ(c.addLane(-1), 10); } },
        { "Remove Lane", nullptr, [](auto& c) { c.removeLane(3); } },
        { "Solo Lane", nullptr, [](auto& c) { c.soloLane(2); } },
        { "Load Preset into Lane", nullptr, [](auto& c) { c.loadCurveDataIntoSelectedLane(std::vector<double>(100, 0.3), "/tmp/a.tfunc"); } },
        { "Set Lane Harmonic", nullptr, [](auto& c) { c.setSelectedLaneHarmonic(4); } },
        { "Set Harmonic Strength", nullptr, [](auto& c) { c.setSelectedLaneHarmonicStrength(-0.5); } },
        { "Clear All Morph Destinations", nullptr, [](auto& c) { c.clearAllMorphDestinations(); } },
        { "Clear All Modulation Destinations", [](auto& rig) { rig.mixer.setLaneModulationDepth(4, 1, 0.5); },
          [](auto& c) { c.clearAllLaneModulationDepths(1); } },
        { "Remove Morph Gesture", [](auto& rig) { makeSplineLaneWithGesture(rig, 1); }, [](auto& c) { c.clearMorphGesture(1, 1); } },
        { "Clear All Morph Gestures", [](auto& rig) { makeSplineLaneWithGesture(rig, 3); }, [](auto& c) { c.clearAllMorphGesturesAllLanes(); } },
        { "Apply Unified Expression", nullptr, [](auto& c) { EXPECT_TRUE(c.applyUnifiedExpression("tanh(2*x)", true).success); } },
        { "Enter Spline Mode", nullptr, [](auto& c) { c.enterSplineTool("Enter Spline Mode"); } },
        { "Enable Odd Symmetry", [](auto& rig) { rig.lane(1).oddSymmetryEnabled = false; }, [](auto& c) { c.setOddSymmetryEnabled(true); } },
        { "Disable Odd Symmetry", nullptr, [](auto& c) { c.setOddSymmetryEnabled(false); } },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.name);
        // A fresh rig per step keeps each step's undo history and lane state apart from the
        // others.
        ControllerRig rig;
        if (step.prepare)
            step.prepare(rig);
        auto& c = *rig.controller;
        const auto before = c.captureSnapshot();
        step.run(c);
        const auto after = c.captureSnapshot();
        // This guards the test itself: a step that changed nothing would pass the undo and redo
        // checks trivially.
        ASSERT_FALSE(before == after);
        EXPECT_EQ(c.getUndoDescription(), step.name);
        EXPECT_EQ(rig.undoManager.getNumActionsInCurrentTransaction(), 0) << "the next perform starts a new transaction";

        c.undo();
        EXPECT_TRUE(c.captureSnapshot() == before);
        EXPECT_EQ(c.getRedoDescription(), step.name);
        c.redo();
        EXPECT_TRUE(c.captureSnapshot() == after);
        // After undo and then redo the redo stack is empty again, so redo consumed exactly the one
        // step.
        EXPECT_FALSE(c.canRedo());
        rig.settle();
    }
}

TEST(CurveEditorController, OperationsThatChangeNothingRecordNothing)
{
    ControllerRig rig;
    auto& c = *rig.controller;
    EventLog log(c);
    // Each call here must be a no-op. The callback is empty, lane 0 is already solo, harmonic
    // numbers 201 and 0 are refused, the curve data is empty, source lane 57 and lane 10 do not
    // exist among lanes 0 to 9, and lane 0 has no gesture. None of them may record a step or emit
    // an event.
    c.executeUndoable("Nothing", [] {});
    c.soloLane(0); // lane 0 already the only audible lane at 1
    c.setSelectedLaneHarmonic(201);
    c.setSelectedLaneHarmonic(0);
    c.loadCurveDataIntoSelectedLane({}, "/x");
    c.addLane(57); // no such source lane
    c.removeLane(10);
    c.setLaneAmplitude(10, 0.3);
    c.clearMorphGesture(0, 0);
    EXPECT_FALSE(c.canUndo());
    EXPECT_TRUE(log.names.empty());

    // With the selection at -1, the selected-lane operations do nothing. The LaneSelectionChanged
    // from this call is cleared so that only their events would count.
    c.selectLane(-1);
    log.names.clear();
    c.loadCurveDataIntoSelectedLane(std::vector<double>(16384, 0.5), "/x");
    c.setSelectedLaneHarmonicStrength(0.5);
    EXPECT_FALSE(c.canUndo());
    EXPECT_TRUE(log.names.empty());
}

// Snapshots hold the lane names: a rename is a step of its own, and undoing an
// older step never takes a later name away.
TEST(CurveEditorController, RenameIsAStepOfItsOwn)
{
    ControllerRig rig;
    auto& c = *rig.controller;
    const auto original = rig.lane(2).customName;
    // An earlier Solo step lets the test show that undoing the rename brings back the Solo
    // description, not an empty history.
    c.soloLane(3);
    EventLog log(c);
    c.setLaneCustomName(2, "Grit");
    // A rename emits UndoStateChanged before LaneRenamed.
    EXPECT_EQ(log.names, (Names { "UndoStateChanged", "LaneRenamed" }));
    EXPECT_EQ(c.getUndoDescription(), "Rename Lane");
    c.setLaneCustomName(2, "Grit");
    EXPECT_EQ(c.getUndoDescription(), "Rename Lane") << "the same name again records nothing";
    c.undo();
    EXPECT_EQ(rig.lane(2).customName, original);
    EXPECT_EQ(c.getUndoDescription(), "Solo Lane");
    c.redo();
    EXPECT_EQ(rig.lane(2).customName, "Grit");
    rig.settle();
}

TEST(CurveEditorController, GestureCommitsOneStepOrRevertsToNone)
{
    ControllerRig rig;
    auto& c = *rig.controller;

    // Opening a gesture and committing it with no change in between must record no step.
    c.beginGesture();
    c.commitGesture("Nothing Happened");
    EXPECT_FALSE(c.canUndo());

    const auto start = c.captureSnapshot();
    c.beginGesture();
    EXPECT_TRUE(c.isGestureOpen());
    // Three edits on two lanes inside one gesture become a single step, so one undo returns all of
    // them to the start.
    c.setLaneAmplitude(3, 0.25);
    c.setLaneAmplitude(3, 0.5);
    c.setLaneBlendDepth(4, -0.5);
    c.commitGesture("Lane Sliders");
    EXPECT_FALSE(c.isGestureOpen());
    EXPECT_EQ(c.getUndoDescription(), "Lane Sliders");
    c.undo();
    EXPECT_TRUE(c.captureSnapshot() == start);
    EXPECT_DOUBLE_EQ(rig.lane(3).amplitude, 0.0);
    rig.settle();

    // Revert puts everything back and leaves the redo history alone.
    c.beginGesture();
    // The lane removal goes straight to the mixer, past the controller. Revert must still bring
    // the lane count back to ten and the snapshot back to start.
    c.setLaneAmplitude(5, 0.9);
    rig.mixer.removeLane(2);
    c.revertGesture();
    EXPECT_TRUE(c.captureSnapshot() == start);
    EXPECT_EQ(rig.mixer.getNumLanes(), 10);
    // The undo above left canUndo false and Lane Sliders on the redo side. Revert must leave both
    // as they were.
    EXPECT_FALSE(c.canUndo());
    EXPECT_EQ(c.getRedoDescription(), "Lane Sliders");
    rig.settle();
}

TEST(CurveEditorController, CommitOrRevertWithoutAGestureDoesNothing)
{
    ControllerRig rig;
    auto& c = *rig.controller;
    // This edit makes the live state differ from the defaults, so restoring any other snapshot by
    // mistake would show up in the checks.
    c.setLaneAmplitude(2, 0.75);
    const auto live = c.captureSnapshot();
    EventLog log(c);
    // No gesture is open, so neither call may change state, history or events.
    c.revertGesture();
    c.commitGesture("Stray Commit");
    EXPECT_EQ(rig.mixer.getNumLanes(), 10) << "an empty snapshot must never be restored";
    EXPECT_TRUE(c.captureSnapshot() == live);
    EXPECT_FALSE(c.canUndo());
    EXPECT_TRUE(log.names.empty());
}

TEST(CurveEditorController, EventOrderOfEachOperation)
{
    struct Case
    {
        const char* what;
        std::function<void(CurveEditorController&)> run;
        Names expected;
    };
    // Each lane is reported as one amplitude event, one blend depth event and two modulation depth
    // events, in that order.
    const Names perLane = { "LaneAmplitudeChanged", "LaneBlendDepthChanged", "LaneModulationDepthChanged", "LaneModulationDepthChanged" };
    // The events of a full restore: four global events, then perLane once for each of the ten
    // lanes, giving 4 + 10 * 4 = 44 names.
    Names restoreLive = { "HarmonicsChanged", "SplineChanged", "SettingsChanged", "EquationTextChanged" };
    for (int i = 0; i < 10; ++i)
        restoreLive.insert(restoreLive.end(), perLane.begin(), perLane.end());

    // Selecting the lane that is already selected emits nothing. Solo, add and remove emit
    // HarmonicsChanged before UndoStateChanged, and then their lane events. Removing lane 0 while
    // lane 1 is selected moves the selection. With no selection, a removal emits no selection
    // event after LaneCountChanged. Repeating an unchanged grid setting emits nothing. Inside a
    // step, one spacing change emits SettingsChanged twice before UndoStateChanged.
    const std::vector<Case> cases {
        { "selectLane", [](auto& c) { c.selectLane(3); }, { "LaneSelectionChanged" } },
        { "selectLane same index", [](auto& c) { c.selectLane(1); }, {} },
        { "lane value setters, also unchanged values", [](auto& c)
          {
              // The setters emit even for values that do not change. Modulation slot 2 does not
              // exist, so it adds no event, leaving three.
              c.setLaneAmplitude(2, 0.0);
              c.setLaneBlendDepth(2, 0.5);
              c.setLaneModulationDepth(2, 1, 0.0);
              c.setLaneModulationDepth(2, 2, 0.1); // no such slot
          },
          { "LaneAmplitudeChanged", "LaneBlendDepthChanged", "LaneModulationDepthChanged" } },
        { "soloLane", [](auto& c) { c.soloLane(2); }, { "HarmonicsChanged", "UndoStateChanged" } },
        { "addLane", [](auto& c) { c.addLane(-1); },
          { "HarmonicsChanged", "UndoStateChanged", "LaneAdded", "LaneCountChanged", "LaneSelectionChanged" } },
        { "removeLane", [](auto& c) { c.removeLane(0); },
          { "HarmonicsChanged", "UndoStateChanged", "LaneRemoved", "LaneCountChanged", "LaneSelectionChanged" } },
        { "removeLane without selection", [](auto& c) { c.selectLane(-1); c.removeLane(4); },
          { "LaneSelectionChanged", "HarmonicsChanged", "UndoStateChanged", "LaneRemoved", "LaneCountChanged" } },
        { "gesture commit", [](auto& c) { c.beginGesture(); c.setLaneAmplitude(4, 0.3); c.commitGesture("Slide"); },
          { "LaneAmplitudeChanged", "UndoStateChanged" } },
        { "grid twice", [](auto& c) { c.setGridSnapEnabled(true); c.setGridSnapEnabled(true); c.setGridSpacing(0.25); },
          { "SettingsChanged" } },
        { "grid in a step", [](auto& c) { c.executeUndoable("Set Grid: Fine", [&] { c.setGridSpacing(0.125); }); },
          { "SettingsChanged", "SettingsChanged", "UndoStateChanged" } },
        { "preset path and equation in a step", [](auto& c)
          {
              c.executeUndoable("Both", [&]
              {
                  // The equation text is written directly on the lane, past the controller, yet
                  // the step still reports EquationTextChanged, and it does so before
                  // PresetPathChanged.
                  c.setCurrentPresetPath("/p.tfunc");
                  c.getLaneMixer().getLane(1).equationText = "x*x";
              });
          },
          { "EquationTextChanged", "PresetPathChanged", "UndoStateChanged" } },
        { "restore of the live state", [](auto& c) { c.restoreSnapshot(c.captureSnapshot(), plugin_core::ApplyReason::load); }, restoreLive },
        { "undo", [](auto& c) { c.soloLane(4); c.undo(); },
          [&] { Names n { "HarmonicsChanged", "UndoStateChanged" }; n.insert(n.end(), restoreLive.begin(), restoreLive.end()); n.push_back("UndoStateChanged"); return n; }() },
    };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE(tc.what);
        ControllerRig rig;
        EventLog log(*rig.controller);
        tc.run(*rig.controller);
        EXPECT_EQ(log.names, tc.expected);
        rig.settle();
    }
}

TEST(CurveEditorController, EventPayloadsCarryWhatChanged)
{
    ControllerRig rig;
    auto& c = *rig.controller;
    double blendSeen = 0.0;
    auto blendToken = c.subscribe<tfe::events::LaneBlendDepthChanged>([&](const auto& e) { blendSeen = e.value; });
    // The mixer clamps 3.0 to 1.0, but the event carries the value that was passed in.
    c.setLaneBlendDepth(0, 3.0);
    EXPECT_EQ(blendSeen, 3.0) << "the event carries the value as passed";
    EXPECT_EQ(rig.lane(0).blendDepth, 1.0) << "the mixer clamps";

    tfe::events::LaneRemoved removed;
    tfe::events::UndoStateChanged undoState;
    auto t1 = c.subscribe<tfe::events::LaneRemoved>([&](const auto& e) { removed = e; });
    auto t2 = c.subscribe<tfe::events::UndoStateChanged>([&](const auto& e) { undoState = e; });
    // With lane 4 selected, removing lane 2 below it shifts the selection down to 3. At the
    // defaults, lane ids equal indices, so laneId is 2.
    c.selectLane(4);
    c.removeLane(2);
    EXPECT_EQ(removed.index, 2);
    EXPECT_EQ(removed.laneId, 2);
    EXPECT_EQ(removed.selectedIndex, 3);
    EXPECT_TRUE(undoState.canUndo);
    EXPECT_EQ(undoState.undoDescription, "Remove Lane");

    std::vector<double> amplitudes;
    auto t3 = c.subscribe<tfe::events::HarmonicsChanged>([&](const auto& e) { amplitudes = e.laneAmplitudes; });
    c.soloLane(2);
    // After the removal nine lanes remain, so the vector has nine entries, and only the soloed
    // index 2 is at 1.
    EXPECT_EQ(amplitudes, (std::vector<double> { 0, 0, 1, 0, 0, 0, 0, 0, 0 }));
}

TEST(CurveEditorController, LaneOperationsMoveTheSelection)
{
    ControllerRig rig;
    auto& c = *rig.controller;

    // Removing the selected lane 0 keeps the selection at 0, which now holds the former lane 1.
    c.selectLane(0);
    c.removeLane(0);
    EXPECT_EQ(c.getSelectedLane(), 0);
    EXPECT_EQ(rig.lane(0).laneId, 1) << "the former lane 1 is selected";

    // Removing lane 2, below the selected lane 5, moves the selection to 4.
    c.selectLane(5);
    c.removeLane(2);
    EXPECT_EQ(c.getSelectedLane(), 4);

    // Removing the selected lane 6 moves the selection to the lane before it, index 5.
    c.selectLane(6);
    c.removeLane(6);
    EXPECT_EQ(c.getSelectedLane(), 5);

    // The last remaining lane cannot be removed. The unchanged undo storage shows that no step was
    // recorded for the attempt.
    while (rig.mixer.getNumLanes() > 1)
        c.removeLane(rig.mixer.getNumLanes() - 1);
    const auto undoBefore = rig.undoManager.getNumberOfUnitsTakenUpByStoredCommands();
    c.removeLane(0);
    EXPECT_EQ(rig.mixer.getNumLanes(), 1);
    EXPECT_EQ(rig.undoManager.getNumberOfUnitsTakenUpByStoredCommands(), undoBefore);

    ControllerRig full;
    double scanSeen = -1.0;
    full.controller->onLaneAdded = [&](double scan) { scanSeen = scan; };
    // Adding to the ten default lanes appends at index 10, selects it, gives it laneId 10 and
    // passes a non-negative scan value to onLaneAdded.
    EXPECT_EQ(full.controller->addLane(-1), 10);
    EXPECT_EQ(full.controller->getSelectedLane(), 10);
    EXPECT_EQ(full.lane(10).laneId, 10);
    EXPECT_GE(scanSeen, 0.0);
    while (full.mixer.getNumLanes() < 100)
        ASSERT_GE(full.controller->addLane(0), 0);
    EventLog log(*full.controller);
    // At 100 lanes, addLane returns -1 and emits nothing, so 100 is the limit this test relies on.
    EXPECT_EQ(full.controller->addLane(-1), -1);
    EXPECT_TRUE(log.names.empty());
    rig.settle();
}

TEST(CurveEditorController, RemoveLaneRunsTheProcessorCallbackInsideItsStep)
{
    ControllerRig rig;
    auto& c = *rig.controller;
    using Mode = dsp_core::LaneMixer::MixerMode;
    auto& mixer = rig.mixer;
    // The controller reads and sets the mixer mode through these hooks. The callback below
    // switches from Blend to Scan once a removal leaves a count of 1.
    c.getMixerMode = [&] { return mixer.getMixerMode(); };
    c.setMixerMode = [&](Mode m) { mixer.setMixerMode(m); };
    c.onLaneRemoved = [&](int count)
    {
        if (count == 1 && mixer.getMixerMode() == Mode::Blend)
            mixer.setMixerMode(Mode::Scan);
    };
    // Eight removals bring ten lanes down to two, and each reports a count above 1. Only the final
    // removal below reports 1.
    while (mixer.getNumLanes() > 2)
        c.removeLane(0);
    c.removeLane(0);
    EXPECT_EQ(mixer.getMixerMode(), Mode::Scan);
    // One undo brings back both the lane and Blend, so the mode change belongs to the same step as
    // the removal.
    c.undo();
    EXPECT_EQ(mixer.getMixerMode(), Mode::Blend) << "the mode change is part of the Remove Lane step";
    EXPECT_EQ(mixer.getNumLanes(), 2);
    c.redo();
    EXPECT_EQ(mixer.getMixerMode(), Mode::Scan);
    rig.settle();
}

TEST(CurveEditorController, HarmonicAndSoloValues)
{
    ControllerRig rig;
    auto& c = *rig.controller;
    c.selectLane(2);
    // The strength is clamped to 1.0.
    c.setSelectedLaneHarmonicStrength(1.7);
    EXPECT_EQ(rig.lane(2).harmonicStrength, 1.0);
    c.setSelectedLaneHarmonic(6);
    EXPECT_EQ(rig.lane(2).harmonicNumber, 6);
    // Harmonic 6 makes the curve cos(6·acos x). At curve[0], x = -1, so acos gives π and cos(6π) =
    // 1.
    EXPECT_NEAR(rig.lane(2).curve[0], std::cos(6.0 * std::acos(-1.0)), 1e-12);

    c.soloLane(2);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(rig.lane(i).amplitude, i == 2 ? 1.0 : 0.0);
    // clearAllMorphDestinations sets every lane's blendDepth to 0.
    c.clearAllMorphDestinations();
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(rig.lane(i).blendDepth, 0.0);
    rig.settle();
}
