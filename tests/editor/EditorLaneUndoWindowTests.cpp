// Undo and redo of lane operations in the real window, driven through its peer:
// each step holds the tool it leaves, Solo holds Morph, a nudge run ends before a
// mode change, and a tool switched on a new window is announced to the panel.
#include "DesktopEditorSupport.h"

#include "../panels/PanelTestSupport.h"
#include "curve_editor/MorphEditTool.h"
#include "widgets/IconButton.h"
#include "widgets/Rotary3DKnob.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace editor_test;

namespace
{
using ContentType = dsp_core::LaneMixer::ContentType;
using Mode = dsp_core::LaneMixer::MixerMode;
using transfer_function_editor::EditingTool;

// The command modifier is Ctrl on Windows and Linux and Cmd on macOS, so these are the same
// presses a user makes for undo and redo.
const juce::KeyPress undoKey('z', juce::ModifierKeys::commandModifier, 0);
const juce::KeyPress redoKey('z', juce::ModifierKeys(juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier), 0);

// Waits up to 3000 ms until no restore is running and the layout has stopped animating, then pumps
// 20 more times so the messages those left behind are delivered before the test reads any state.
void settle(DesktopEditor& d)
{
    pumpUntil([&] { return ! d.controller().isRestoring() && ! d.panel().isLayoutAnimating(); }, 3000);
    pump(20);
}

// Every key that may start an undo or redo goes through here, so the next assertion sees the
// restored state and not one halfway through.
void press(DesktopEditor& d, const juce::KeyPress& k)
{
    d.key(k);
    settle(d);
}

// Hover, right-button press, release: the same order a real right-click sends through the peer.
void rightClickLabel(DesktopEditor& d, int lane)
{
    auto* label = d.panel().getLaneMixerPanel().getLabel(lane);
    ASSERT_NE(label, nullptr);
    const auto at = d.inWindow(*label, label->getLocalBounds().getCentre().toFloat());
    d.mouse(at, {});
    d.mouse(at, juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier));
    d.mouse(at, {});
    settle(d);
}

// A copy, so it can be compared against after later steps rewrite the lane's curve.
std::vector<float> curveOf(DesktopEditor& d, int lane)
{
    const auto& curve = d.mixer().getLane(lane).curve;
    return { curve.begin(), curve.end() };
}

// Reads the raw value from the parameter tree, not the knob, so the check covers what the
// processor holds.
float morph(DesktopEditor& d) { return d.rig.tree().getRawParameterValue("morph")->load(); }
} // namespace

TEST(EditorLaneUndoWindow, RedoOfRemovalsBringsEachLaneBackWithItsOwnToolAndLeavesItsCurve)
{
    // Three lanes of different kinds, so each redo must pick the tool that fits the lane it
    // selects (paint for drawn, spline for spline) while leaving the harmonic lane's curve
    // untouched.
    DesktopEditor d;
    // Three lanes: harmonic (odd symmetry on), spline, drawn.
    while (d.mixer().getNumLanes() > 3)
        d.controller().removeLane(d.mixer().getNumLanes() - 1);
    auto& harmonic = d.mixer().getLane(0);
    harmonic.contentType = ContentType::Harmonic;
    harmonic.oddSymmetryEnabled = true;
    auto& spline = d.mixer().getLane(1);
    spline.contentType = ContentType::Spline;
    spline.splineAnchors.clear();
    for (auto [x, y] : { std::pair { -1.0, -1.0 }, { -0.5, -0.4 }, { 0.0, 0.1 }, { 0.5, 0.5 }, { 1.0, 1.0 } })
        spline.splineAnchors.emplace_back(x, y);
    d.mixer().getLane(2).contentType = ContentType::Drawn;
    d.mixer().getLane(2).splineAnchors.clear();
    d.controller().selectLane(-1);
    pump();
    // The removeLane calls above may have recorded steps; clearing the history makes the two
    // Backspaces the only steps there are.
    d.rig.history().clearUndoHistory();
    // The reference curve from before any step, against which every check below measures drift.
    const auto harmonicCurve = curveOf(d, 0);

    auto* label = d.panel().getLaneMixerPanel().getLabel(2);
    ASSERT_NE(label, nullptr);
    d.click(*label);
    settle(d);
    ASSERT_EQ(d.controller().getSelectedLane(), 2);
    ASSERT_EQ(d.tools().getActiveToolType(), EditingTool::paint);

    // Checks that the active tool is the one the controller maps to the selected lane's content
    // type, and that lane 0 is still harmonic with the same curve (largest difference under 1e-6)
    // and no spline anchors.
    const auto toolFits = [&](const char* when)
    {
        SCOPED_TRACE(when);
        const int selected = d.controller().getSelectedLane();
        ASSERT_GE(selected, 0);
        EXPECT_EQ(d.tools().getActiveToolType(),
                  transfer_function_editor::Controllers::CurveEditorController::toolForContentType((int) d.mixer().getLane(selected).contentType));
        const auto now = curveOf(d, 0);
        float moved = 0.0f;
        for (size_t i = 0; i < now.size(); ++i)
            moved = std::max(moved, std::abs(now[i] - harmonicCurve[i]));
        EXPECT_LT(moved, 1.0e-6f) << "the harmonic lane's curve";
        EXPECT_TRUE(d.mixer().getLane(0).splineAnchors.empty()) << "no anchors fitted on the harmonic lane";
        EXPECT_EQ(d.mixer().getLane(0).contentType, ContentType::Harmonic);
    };

    // The first Backspace removes the selected drawn lane and the second removes whichever lane
    // was selected after that, so the count goes from 3 to 1.
    press(d, juce::KeyPress(juce::KeyPress::backspaceKey));
    press(d, juce::KeyPress(juce::KeyPress::backspaceKey));
    ASSERT_EQ(d.mixer().getNumLanes(), 1);
    toolFits("after the removals");
    press(d, undoKey);
    press(d, undoKey);
    ASSERT_EQ(d.mixer().getNumLanes(), 3);
    toolFits("after undoing them");
    press(d, redoKey);
    toolFits("after redoing the first");
    press(d, redoKey);
    ASSERT_EQ(d.mixer().getNumLanes(), 1);
    toolFits("after redoing both");
}

TEST(EditorLaneUndoWindow, SoloByRightClickHoldsMorphInItsStepInEveryMode)
{
    struct Case
    {
        Mode mode;
        // In Scan each lane sits at index/(lanes-1): lane 3 of 10 gives 3/9, about 0.333. Blend
        // and Series instead put Morph at 0 and set the other lanes' amplitude to 0.
        float soloedMorph; // lane 3 of 10
        bool silencesOthers;
    };
    for (const auto& c : { Case { Mode::Blend, 0.0f, true }, Case { Mode::Scan, 3.0f / 9.0f, false }, Case { Mode::Series, 0.0f, true } })
    {
        SCOPED_TRACE("mode " + std::to_string((int) c.mode));
        DesktopEditor d;
        d.rig.processor->setMixerMode(c.mode);
        d.rig.setNormalised("morph", 0.39f);
        settle(d);
        // Clears anything setMixerMode or setNormalised recorded, so "Solo Lane" is the only step.
        d.rig.history().clearUndoHistory();
        const double amplitude0 = d.mixer().getLane(0).amplitude.load();

        rightClickLabel(d, 3);
        EXPECT_EQ(d.rig.history().getUndoDescriptions(), juce::StringArray { "Solo Lane" });
        EXPECT_NEAR(morph(d), c.soloedMorph, 1e-6);
        EXPECT_NEAR(d.panel().getLaneMixerPanel().getMorphKnob().getValue(), c.soloedMorph, 1e-6);
        EXPECT_EQ(d.mixer().getLane(0).amplitude.load(), c.silencesOthers ? 0.0 : amplitude0);

        // Undo must bring back both Morph at 0.39 and lane 0's amplitude, since Solo recorded both
        // in one step.
        press(d, undoKey);
        EXPECT_NEAR(morph(d), 0.39f, 1e-6) << "the user's Morph comes back";
        EXPECT_EQ(d.mixer().getLane(0).amplitude.load(), amplitude0);
        press(d, redoKey);
        EXPECT_NEAR(morph(d), c.soloedMorph, 1e-6);
    }
}

TEST(EditorLaneUndoWindow, ANudgeRunOpenWhenTheMixerModeChangesIsItsOwnStep)
{
    DesktopEditor d;
    d.makeSplineLane();
    d.selectByLabel();
    d.click(d.curvePoint(0.0, 0.1));
    auto* spline = d.tools().getSplineTool();
    ASSERT_NE(spline, nullptr);
    // The click selects the middle anchor, index 2, which the arrow keys then move.
    ASSERT_EQ(spline->getPrimaryIndex(), 2);
    d.rig.history().clearUndoHistory();
    REQUIRE_FOCUS(d.focus(*spline));
    const double start = d.anchor(2).x;
    // Each right arrow moves the anchor 0.01, so three give the 0.03 checked below; the run is
    // still open afterwards.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(d.key(juce::KeyPress(juce::KeyPress::rightKey)));

    // The mode chosen from the mixer's menu while the run is open.
    ASSERT_TRUE(panel_test::pickMenuItem(d.panel().getLaneMixerPanel().getModeSelector().buildPopupMenu(), 3));
    settle(d);
    ASSERT_EQ(d.mixer().getMixerMode(), Mode::Series);
    // The newest step comes first: the open run was committed as its own step before the mode
    // change was recorded on top of it.
    EXPECT_EQ(d.rig.history().getUndoDescriptions(), juce::StringArray({ "Change Mixer Mode", "Nudge Anchors" }));

    press(d, undoKey);
    EXPECT_EQ(d.mixer().getMixerMode(), Mode::Blend);
    EXPECT_NEAR(d.anchor(2).x, start + 0.03, 1e-9) << "the nudges stay";
    press(d, undoKey);
    EXPECT_NEAR(d.anchor(2).x, start, 1e-9);
    EXPECT_EQ(d.mixer().getMixerMode(), Mode::Blend);
    // Redo gives back only the nudges; the mode change stays undone, so the mode is still Blend.
    press(d, redoKey);
    EXPECT_NEAR(d.anchor(2).x, start + 0.03, 1e-9);
    EXPECT_EQ(d.mixer().getMixerMode(), Mode::Blend) << "redo of the nudges leaves the mode alone";
}

TEST(EditorLaneUndoWindow, CtrlZOnNudgesThatCameBackTakesBackOnlyThem)
{
    DesktopEditor d;
    d.makeSplineLane();
    d.selectByLabel();
    // The anchors hold the tangents the tool gives them, as after any edit.
    d.controller().setSelectedLaneAnchors(d.mixer().getLane(2).splineAnchors, transfer_function_editor::splineToolFitConfig());
    d.rig.history().clearUndoHistory();
    // A step already in the history before the nudges, so the test can tell whether Ctrl+Z took
    // back the run or the step before it.
    rightClickLabel(d, 5);
    ASSERT_EQ(d.rig.history().getUndoDescriptions(), juce::StringArray { "Solo Lane" });
    d.click(d.curvePoint(0.0, 0.1));
    auto* spline = d.tools().getSplineTool();
    ASSERT_NE(spline, nullptr);
    ASSERT_EQ(spline->getPrimaryIndex(), 2);
    REQUIRE_FOCUS(d.focus(*spline));
    const auto start = d.anchor(2);
    for (const int k : { juce::KeyPress::leftKey, juce::KeyPress::rightKey })
        ASSERT_TRUE(d.key(juce::KeyPress(k)));
    ASSERT_EQ(d.anchor(2).x, start.x) << "the nudges came back to where they started";
    ASSERT_EQ(d.anchor(2).y, start.y);
    // The open run is reported as the undo description even though it has not yet been committed
    // to the history.
    ASSERT_EQ(d.controller().getUndoDescription(), "Nudge Anchors");

    // Lane 0 still silent and "Solo Lane" still the only entry show that the run, and only the
    // run, was taken back.
    press(d, undoKey);
    EXPECT_EQ(d.mixer().getLane(0).amplitude.load(), 0.0) << "the solo before the nudges stays";
    EXPECT_EQ(d.rig.history().getUndoDescriptions(), juce::StringArray { "Solo Lane" });
    EXPECT_EQ(d.anchor(2).x, start.x);
}

TEST(EditorLaneUndoWindow, FirstMorphRecordingIsKeptInAReopenedWindowAndARestoredProject)
{
    // Two ways the same state reaches a new window: a project restored while no editor exists, or
    // the same window closed and opened again.
    for (const bool restoreProject : { false, true })
    {
        SCOPED_TRACE(restoreProject ? "a saved project opened" : "the window reopened");
        juce::MemoryBlock project;
        {
            // This editor is destroyed at the closing brace; only its saved state is carried on to
            // the next one.
            DesktopEditor first;
            first.makeSplineLane();
            first.selectByLabel();
            first.rig.processor->getStateInformation(project);
        }
        DesktopEditor d;
        if (restoreProject)
        {
            // The window closes while the host opens the project, then opens again.
            d.editor->removeFromDesktop();
            d.rig.editor.reset();
            d.rig.processor->setStateInformation(project.getData(), (int) project.getSize());
            pump();
            d.editor = &d.rig.open();
            d.editor->setTopLeftPosition(60, 60);
            d.editor->addToDesktop(0);
            d.editor->setVisible(true);
            pumpUntil([&] { return d.editor->isShowing() && d.editor->getPeer() != nullptr; });
        }
        else
        {
            d.makeSplineLane();
            d.selectByLabel();
            d.editor->removeFromDesktop();
            d.rig.editor.reset();
            d.editor = &d.rig.open();
            d.editor->setTopLeftPosition(60, 60);
            d.editor->addToDesktop(0);
            d.editor->setVisible(true);
            pumpUntil([&] { return d.editor->isShowing() && d.editor->getPeer() != nullptr; });
        }
        settle(d);
        // Both paths must restore lane 2 as the selected lane with the spline tool active before
        // the recording is tried.
        ASSERT_EQ(d.controller().getSelectedLane(), 2);
        ASSERT_EQ(d.tools().getActiveToolType(), EditingTool::spline);
        d.rig.history().clearUndoHistory();

        auto* button = d.panel().getButton("morphEditor");
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isShowing());
        // Morph Edit on, then a press on anchor 2, six moves with the button held, and a release
        // at (0.12, 0.4).
        d.click(*button);
        ASSERT_TRUE(d.panel().isMorphEditEnabled());
        const auto from = d.curvePoint(0.0, 0.1);
        d.mouse(from, {});
        d.mouse(from, d.left);
        for (int i = 1; i <= 6; ++i)
            d.mouse(d.curvePoint(0.02 * i, 0.1 + 0.05 * i), d.left);
        d.mouse(d.curvePoint(0.12, 0.4), {});
        pump();

        // After the release Morph Edit is still on, exactly one step was recorded, and the anchor
        // kept at least two gesture points.
        EXPECT_TRUE(d.panel().isMorphEditEnabled());
        EXPECT_EQ(d.rig.history().getUndoDescriptions(), juce::StringArray { "Record Morph Gesture" });
        EXPECT_GE(d.anchor(2).gesture.size(), 2u);
    }
}
