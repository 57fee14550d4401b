/*
 * Tests how the controller captures a whole editor state into a Snapshot and restores it. The
 * areas covered are:  round trips across changed lane counts, rebuilding lanes that have no stored
 * content, lane ids that stay unique after restore, and a restoring flag that stays set until the
 * posted restore work settles. The file also covers symmetry notifications, initializePreset as
 * part of the caller's transaction, a content store that releases tables the undo history no
 * longer needs, and spline anchor placement on undo and redo after an unrecorded morph change.
 * Most tests end with settle so that messages posted by restores run while the rig is still alive.
 */
#include "ControllerTestRig.h"

#include "engine/SplineMorph.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

using namespace editing_test;
using transfer_function_editor::EditingTool;
using transfer_function_editor::Snapshot;

namespace
{
// Counts notifications, so a test can tell a real change of the symmetry flag from a restore that
// leaves it as it was.
struct RecordingSymmetryListener : CurveEditorController::SymmetrySettingsListener
{
    void symmetrySettingsChanged() override { ++calls; }
    int calls = 0;
};

// Three lanes of every kind of content, with custom settings everywhere.
Snapshot captureVariedThreeLaneState(ControllerRig& rig, dsp_core::LaneMixer::MixerMode& mode)
{
    // Lanes are removed from the end so that lanes 0 to 2 keep their ids. Then lane, grid, brush
    // and preset settings are set away from their defaults, so the snapshot differs from a default
    // one in many fields.
    auto& c = *rig.controller;
    while (rig.mixer.getNumLanes() > 3)
        rig.mixer.removeLane(rig.mixer.getNumLanes() - 1);
    rig.mixer.setLaneCurve(1, tabulate([](double x) { return 0.5 * x * x * x; }));
    rig.lane(1).contentType = dsp_core::LaneMixer::ContentType::Drawn;
    rig.lane(2).contentType = dsp_core::LaneMixer::ContentType::Spline;
    rig.lane(2).splineAnchors = { dsp_core::SplineAnchorPoint(-1.0, -0.5), dsp_core::SplineAnchorPoint(1.0, 0.5) };
    rig.lane(2).equationText = "x";
    rig.lane(2).presetSourcePath = "/curves/a.tfunc";
    rig.lane(2).oddSymmetryEnabled = false;
    rig.mixer.setLaneAmplitude(2, 0.7);
    rig.mixer.setLaneBlendDepth(1, -0.25);
    rig.mixer.setLaneModulationDepth(2, 1, 0.4);
    c.selectLane(2);
    c.setGridSnapEnabled(true);
    c.setGridSpacing(0.125);
    c.getBrushSettings().params.sigma = 0.9;
    c.setCurrentPresetPath("/curves/all.tfunc");
    // The mixer mode lives in the caller's variable, which the tests wire into getMixerMode.
    // Setting it before capture makes the snapshot record Series.
    mode = dsp_core::LaneMixer::MixerMode::Series;
    return c.captureSnapshot();
}
} // namespace

TEST(SnapshotRestore, CaptureEditRestoreRoundTripsAcrossLaneCounts)
{
    // The loop runs once growing to seven lanes and once shrinking to one, so the restore must
    // both add and remove lanes to get back to three.
    for (const int editedCount : { 7, 1 })
    {
        SCOPED_TRACE(editedCount);
        ControllerRig rig;
        auto& c = *rig.controller;
        auto mode = dsp_core::LaneMixer::MixerMode::Blend;
        // The controller reads and writes the mixer mode only through these callbacks. The local
        // variable is therefore what capture records and what restore writes back.
        c.getMixerMode = [&] { return mode; };
        c.setMixerMode = [&](auto m) { mode = m; };

        const auto saved = captureVariedThreeLaneState(rig, mode);
        ASSERT_EQ(saved.numLanes, 3);
        const auto savedCurve1 = curveOf(rig.lane(1));

        // Edit everything, including the lane count.
        c.selectLane(0);
        while (rig.mixer.getNumLanes() < editedCount)
            rig.mixer.addLane();
        while (rig.mixer.getNumLanes() > editedCount)
            rig.mixer.removeLane(0);
        rig.mixer.setLaneCurve(0, std::vector<double>(16384, 0.1));
        rig.lane(0).contentType = dsp_core::LaneMixer::ContentType::Drawn;
        rig.lane(0).customName = "Renamed";
        c.setGridSnapEnabled(false);
        c.getBrushSettings().params.sigma = 0.1;
        c.setCurrentPresetPath({});
        mode = dsp_core::LaneMixer::MixerMode::Blend;

        c.restoreSnapshot(saved, plugin_core::ApplyReason::load);
        // The comparison uses Snapshot's operator==, whose tolerances and ignored fields are
        // covered in SnapshotTests. A full round trip must compare equal.
        EXPECT_TRUE(c.captureSnapshot() == saved);
        EXPECT_EQ(rig.mixer.getNumLanes(), 3);
        EXPECT_EQ(curveOf(rig.lane(1)), savedCurve1);
        EXPECT_EQ(rig.lane(2).splineAnchors.size(), 2u);
        EXPECT_EQ(rig.lane(2).presetSourcePath, "/curves/a.tfunc");
        EXPECT_EQ(mode, dsp_core::LaneMixer::MixerMode::Series);
        EXPECT_EQ(c.getBrushSettings().params.sigma, 0.9);
        EXPECT_EQ(c.getCurrentPresetPath(), "/curves/all.tfunc");
        EXPECT_NE(rig.lane(0).customName, "Renamed") << "a snapshot holds the lane names";
        rig.settle();
    }
}

TEST(SnapshotRestore, HarmonicLanesAreRebuiltNotLookedUp)
{
    ControllerRig rig;
    auto& c = *rig.controller;
    const auto saved = c.captureSnapshot();
    // Lane 3's entry has content hash 0, so no table is looked up for it, while lane 0's hash is
    // nonzero.
    EXPECT_EQ(saved.lanes[3].contentHash, 0u);
    EXPECT_NE(saved.lane0ContentHash, 0u) << "lane 0's curve is always stored";
    const auto h7 = curveOf(rig.lane(3));
    // The curve is zeroed first, so only a rebuild during the restore can bring back the values
    // saved in h7.
    rig.mixer.setLaneCurve(3, std::vector<double>(16384, 0.0));
    c.restoreSnapshot(saved, plugin_core::ApplyReason::undoRedo);
    EXPECT_EQ(curveOf(rig.lane(3)), h7);

    // An unknown key leaves the curve as it is.
    auto unknown = saved;
    // Lane 1 is given content type 1 and a hash with no table behind it. The restore must then
    // keep the lane's current curve and still end with all ten lanes.
    unknown.lanes[1].contentType = 1;
    unknown.lanes[1].contentHash = 0x1234;
    const auto h3 = curveOf(rig.lane(1));
    c.restoreSnapshot(unknown, plugin_core::ApplyReason::load);
    EXPECT_EQ(curveOf(rig.lane(1)), h3);
    EXPECT_EQ(rig.mixer.getNumLanes(), 10);
    rig.settle();
}

TEST(SnapshotRestore, LaneIdsAreNeverHandedOutTwice)
{
    ControllerRig rig;
    auto& c = *rig.controller;
    c.addLane(-1);
    c.addLane(-1);
    // The three lanes added to the default ten take ids 10, 11 and 12, so the snapshot records 13
    // as the next id.
    c.addLane(-1); // ids 10, 11, 12
    const auto withThirteen = c.captureSnapshot();
    EXPECT_EQ(withThirteen.nextLaneId, 13);

    rig.undoManager.beginNewTransaction("Initialize Preset");
    c.initializePreset(); // back to ten lanes, ids 0..9
    // initializePreset returns to ids 0 to 9. The restore must bring back nextLaneId 13, so that
    // the following addLane gives 13 and does not reuse 10, 11 or 12.
    c.restoreSnapshot(withThirteen, plugin_core::ApplyReason::undoRedo);
    c.addLane(-1);
    std::set<int> ids;
    for (int i = 0; i < rig.mixer.getNumLanes(); ++i)
        EXPECT_TRUE(ids.insert(rig.lane(i).laneId).second) << "duplicate id " << rig.lane(i).laneId;
    EXPECT_EQ(rig.mixer.getNumLanes(), 14);
    rig.settle();
}

TEST(SnapshotRestore, RestoringFlagHoldsUntilTheLastRestoreSettles)
{
    ControllerRig rig(true);
    auto& c = *rig.controller;
    const auto live = c.captureSnapshot();

    // restoreSnapshot sets the flag at once. Clearing it is left to a message that the restore
    // posts.
    c.restoreSnapshot(live, plugin_core::ApplyReason::load);
    EXPECT_TRUE(c.isRestoring());
    bool restoringBetween = false;
    // This message is posted between the two restores, so it runs after the first restore's
    // message and before the second's. Reading true there shows that the flag follows the latest
    // restore.
    juce::MessageManager::callAsync([&] { restoringBetween = c.isRestoring(); });
    c.restoreSnapshot(live, plugin_core::ApplyReason::load);

    // A user tool switch while a restore settles does nothing.
    c.setEditingToolForUser(3, "Switch to Equation Mode");
    EXPECT_FALSE(c.canUndo());
    EXPECT_EQ(rig.coordinator->getActiveToolType(), EditingTool::paint);

    rig.settle();
    EXPECT_TRUE(restoringBetween) << "the first restore's message must not clear the flag of the second";
    EXPECT_FALSE(c.isRestoring());

    // The posted message outliving its controller is dropped.
    c.restoreSnapshot(live, plugin_core::ApplyReason::load);
    // The controller drops its pointer to the coordinator before the coordinator is reset, so it
    // never keeps a pointer to a destroyed coordinator.
    rig.controller->setToolCoordinator(nullptr);
    rig.coordinator.reset(); // its tools hold the controller until they go
    rig.controller.reset();
    rig.settle();
}

TEST(SnapshotRestore, SymmetryListenersHearOnlyARealChange)
{
    ControllerRig rig;
    auto& c = *rig.controller;
    RecordingSymmetryListener listener;
    c.addSymmetrySettingsListener(&listener);
    rig.lane(4).oddSymmetryEnabled = false;
    // The two snapshots differ only in the selected lane. Lane 4 has its odd flag off while lane 2
    // keeps its flag on, so the selected lane's flag is true for one snapshot and false for the
    // other.
    auto selectsFour = c.captureSnapshot();
    selectsFour.selectedLane = 4;
    auto selectsTwo = selectsFour;
    selectsTwo.selectedLane = 2;

    c.restoreSnapshot(selectsTwo, plugin_core::ApplyReason::load); // flag true -> true
    EXPECT_EQ(listener.calls, 0);
    c.restoreSnapshot(selectsFour, plugin_core::ApplyReason::load); // true -> false
    EXPECT_EQ(listener.calls, 1);

    // Automatic detection is held back until the restore settles.
    c.detectOddSymmetry();
    EXPECT_FALSE(rig.lane(4).oddSymmetryEnabled);
    rig.settle();
    c.detectOddSymmetry();
    EXPECT_TRUE(rig.lane(4).oddSymmetryEnabled) << "H9 is an odd curve";
    c.removeSymmetrySettingsListener(&listener);
}

TEST(SnapshotRestore, InitializePresetResetsAsOneStepOfTheCallersTransaction)
{
    ControllerRig rig(true);
    auto& c = *rig.controller;
    c.selectLane(3);
    c.setLaneAmplitude(3, 0.8);
    c.addLane(-1);
    c.setGridSnapEnabled(true);
    c.setCurrentPresetPath("/p.tfunc");
    const auto before = c.captureSnapshot();

    EventLog log(c);
    rig.undoManager.beginNewTransaction("Init Preset");
    c.initializePreset();
    // The exact order of events raised by one initializePreset is expected here, so reordering the
    // notifications breaks this check.
    EXPECT_EQ(log.names, (std::vector<std::string> { "LaneSelectionChanged", "SplineChanged", "HarmonicsChanged", "SettingsChanged",
                                                     "PresetPathChanged", "LaneCountChanged", "UndoStateChanged" }));
    EXPECT_EQ(rig.mixer.getNumLanes(), 10);
    EXPECT_EQ(c.getSelectedLane(), -1);
    EXPECT_EQ(rig.coordinator->getActiveToolType(), EditingTool::harmonic);
    EXPECT_FALSE(c.getGridSnapSettings().enabled);
    EXPECT_TRUE(c.getCurrentPresetPath().isEmpty());
    // The description is still the caller's, which shows the reset joined the open transaction and
    // did not start its own step.
    EXPECT_EQ(c.getUndoDescription(), "Init Preset");

    c.undo();
    // One undo takes back the whole reset, restoring the amplitude, the added lane, the grid snap
    // and the preset path captured before it.
    EXPECT_TRUE(c.captureSnapshot() == before);
    rig.settle();
    c.redo();
    rig.settle();

    log.names.clear();
    rig.undoManager.beginNewTransaction("Again");
    c.initializePreset();
    EXPECT_TRUE(log.names.empty()) << "an initialised editor without a selection records and raises nothing";
    // The "Again" transaction stays empty and is not recorded, so the last step is still the first
    // reset.
    EXPECT_EQ(c.getUndoDescription(), "Init Preset");
}

TEST(SnapshotRestore, ContentStoreDoesNotGrowWithoutBound)
{
    ControllerRig rig;
    auto& c = *rig.controller;
    c.selectLane(1);
    // Each of the 400 iterations records its own undo step and a new flat table whose value is i *
    // 1e-3.
    for (int i = 0; i < 400; ++i)
    {
        c.beginGesture();
        rig.mixer.setLaneCurve(1, std::vector<double>(16384, i * 1e-3));
        rig.lane(1).contentType = dsp_core::LaneMixer::ContentType::Drawn;
        c.commitGesture("Paint Stroke");
    }
    // Fewer than 400 tables may remain, so tables belonging to steps dropped from the undo history
    // have to be released.
    EXPECT_LT(rig.store.size(), 400u) << "tables of steps the undo history dropped must be released";

    // Every table the remaining history needs is still there.
    for (int k = 0; c.canUndo(); ++k)
    {
        c.undo();
        // The k-th undo goes back to the table of gesture 398 - k, because gesture 399 is the
        // current state; for example, the first undo reads 0.398. ASSERT stops the loop at the
        // first table that is missing.
        ASSERT_NEAR(rig.lane(1).curve[100], (398 - k) * 1e-3, 1e-12) << "undo " << k;
    }
    rig.settle();
}

// Morph moved without a step (automation, a drag over the curve view) after a curve
// step: undo and redo put the anchors of recorded morph gestures where the Morph
// that plays now places them, at once, whether the new position was already picked
// up on the message thread or only sent from the audio thread.
TEST(SnapshotRestore, AnchorsOfMorphGesturesGoWhereTheMorphThatPlaysNowPlacesThem)
{
    struct Case
    {
        const char* how;
        bool pickedUp;
    };
    // In the first row the new morph position is picked up on the message thread before undo. In
    // the second row it is only set from another thread, so undo itself must use the latest
    // position that was sent.
    for (const auto& row : { Case { "picked up", true }, Case { "sent from another thread, not yet picked up", false } })
    {
        SCOPED_TRACE(row.how);
        ControllerRig rig;
        auto& c = *rig.controller;
        rig.lane(2).contentType = dsp_core::LaneMixer::ContentType::Spline;
        // The middle anchor is given home (0, 0.1) and a gesture that runs from (0, 0) to (0.2,
        // 0.4).
        rig.lane(2).splineAnchors = { { -1.0, -1.0 }, { 0.0, 0.1 }, { 1.0, 1.0 } };
        auto& moving = rig.lane(2).splineAnchors[1];
        moving.homeX = 0.0;
        moving.homeY = 0.1;
        moving.gesture = { { 0.0, 0.0 }, { 0.2, 0.4 } };
        c.selectLane(2);
        // Morph 0 places the anchors before the recorded step, so the step's state holds positions
        // for morph 0, not for 0.75.
        c.applyMorphPosition(0.0);

        const double amplitude = rig.lane(0).amplitude.load();
        c.beginGesture();
        // The recorded step only moves lane 0's amplitude, to 0.25 or 0.75, whichever differs from
        // its current value. This gives undo and redo a visible effect that is separate from the
        // spline.
        c.setLaneAmplitude(0, amplitude > 0.5 ? 0.25 : 0.75);
        c.commitGesture("Adjust Harmonics");
        ASSERT_TRUE(c.canUndo());

        if (row.pickedUp)
        {
            c.setMorphPosition(0.75);
            ASSERT_TRUE(c.pickUpMorphPosition());
        }
        else
            std::thread([&c] { c.setMorphPosition(0.75); }).join();
        const auto placed = [&](const char* when)
        {
            SCOPED_TRACE(when);
            const auto& a = rig.lane(2).splineAnchors[1];
            // At morph 0.75 the gesture is sampled three quarters of the way along, at (0.15,
            // 0.3). Added to the home (0, 0.1), this gives (0.15, 0.4).
            EXPECT_NEAR(a.x, 0.15, 1e-9);
            EXPECT_NEAR(a.y, 0.4, 1e-9);
            EXPECT_NEAR(c.getMorphPosition(), 0.75, 1e-12);
            std::vector<dsp_core::SplineAnchorPoint> expected;
            std::vector<double> curve;
            // The anchors and curve are rendered separately at 0.75, so the lane's table can be
            // compared with what its current anchors produce.
            ASSERT_TRUE(dsp_core::spline::renderAtMorph(rig.lane(2).splineAnchors, 0.75, expected, curve));
            EXPECT_EQ(curveOf(rig.lane(2)), curve) << "the lane's curve follows its anchors";
        };
        if (row.pickedUp)
            placed("after the pickup");

        // Undo restores the amplitude, but the anchors must stay where morph 0.75 places them, not
        // where they were when the step was recorded.
        c.undo();
        EXPECT_EQ(rig.lane(0).amplitude.load(), amplitude);
        placed("after undo");
        c.redo();
        EXPECT_NE(rig.lane(0).amplitude.load(), amplitude);
        placed("after redo");
        rig.settle();
    }
}
