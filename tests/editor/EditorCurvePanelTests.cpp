// The curve editor panel inside the window: tools, morph knob, mixer mode, grid strength.
#include "EditorTestSupport.h"
#include "curve_editor/LaneMixerPanel.h"
#include "curve_editor/SplineTool.h"
#include "curve_editor/ToolCoordinator.h"
#include "processor/PluginPreferences.h"
#include "widgets/InlineComboBox.h"
#include "../widgets/WidgetTestSupport.h"
#include "support/PeerMouse.h"
#include "support/SkipOrFail.h"

#include <gtest/gtest.h>

using namespace editor_test;
using transfer_function_editor::EditingTool;

// A press, two drag moves and a release on the knob record one "Adjust Morph" step, which undoes
// to the value before the press. A drag that ends where it began records none.
TEST(EditorCurvePanel, MorphKnobDragIsOneAdjustMorphStep)
{
    EditorRig rig;
    auto& editor = rig.open();
    auto* knob = editor.getMorphKnob();
    ASSERT_NE(knob, nullptr);
    rig.setNormalised("morph", 0.2f);
    // Setting the parameter reaches the knob asynchronously, so the test waits for it. Clearing
    // the history then removes the set itself from undo.
    EXPECT_TRUE(pumpUntil([&] { return std::abs(knob->getValue() - 0.2) < 1.0e-6; }));
    rig.history().clearUndoHistory();

    using widget_test::mouseEvent;
    using widget_test::leftButton;
    const juce::Point<float> centre = knob->getLocalBounds().getCentre().toFloat();
    // Each move is measured from the press point, so -60 means 60 pixels above the centre.
    // Dragging upward raises the value.
    const auto dragTo = [&](float dy) {
        knob->mouseDrag(mouseEvent(*knob, centre.translated(0, dy), centre, leftButton, true));
    };
    knob->mouseDown(mouseEvent(*knob, centre, centre, leftButton));
    dragTo(-20.0f);
    dragTo(-60.0f);
    knob->mouseUp(mouseEvent(*knob, centre.translated(0, -60.0f), centre, {}, true));
    EXPECT_GT(rig.normalised("morph"), 0.25f);
    EXPECT_EQ(rig.history().getUndoDescription(), "Adjust Morph");
    ASSERT_TRUE(rig.history().undo());
    EXPECT_NEAR(rig.normalised("morph"), 0.2f, 1.0e-4f);
    // Only one step existed, so after undoing it nothing is left.
    EXPECT_FALSE(rig.history().canUndo());

    // Back to its start: no step.
    knob->mouseDown(mouseEvent(*knob, centre, centre, leftButton));
    dragTo(-40.0f);
    // The drag returns to the centre and the value ends where it started, so no step is recorded.
    dragTo(0.0f);
    knob->mouseUp(mouseEvent(*knob, centre, centre, {}, true));
    EXPECT_FALSE(rig.history().canUndo());
}

TEST(EditorCurvePanel, CurveMorphDragThroughTheToolCoordinator)
{
    EditorRig rig;
    auto& editor = rig.open();
    auto& tools = editor.getCurveArea()->getToolCoordinator();
    // The window must have wired all three callbacks.
    ASSERT_TRUE(tools.onDragStarted && tools.onDragged && tools.onDragEnded);
    rig.setNormalised("morph", 0.5f);
    rig.history().clearUndoHistory();
    tools.onDragStarted();
    tools.onDragged(-0.2f);
    tools.onDragged(-0.8f);
    tools.onDragEnded();
    EXPECT_FLOAT_EQ(rig.normalised("morph"), 0.0f);
    EXPECT_FALSE(rig.history().canUndo());
}

// The active tool is written to the processor's editing mode, which outlives the editor, so a
// reopened window starts with the same tool.
TEST(EditorCurvePanel, ToolIsStoredAndRestoredWithTheWindow)
{
    EditorRig rig;
    {
        auto& editor = rig.open();
        auto& tools = editor.getCurveArea()->getToolCoordinator();
        tools.setActiveTool(EditingTool::equation);
        EXPECT_EQ(rig.processor->editingMode, (int) EditingTool::equation);
        rig.editor.reset();
    }
    auto& editor = rig.open();
    EXPECT_EQ(editor.getCurveArea()->getToolCoordinator().getActiveToolType(), EditingTool::equation);
    // The reopened window rewires the tool-change callback.
    EXPECT_TRUE(editor.getCurveArea()->getToolCoordinator().onToolChanged);
    rig.editor.reset();
}

// An undo that changes the mixer mode updates the selector without calling its onChange. A direct
// pick in the selector is one named step.
TEST(EditorCurvePanel, MixerModeChangedByUndoReachesTheSelectorSilently)
{
    EditorRig rig;
    auto& editor = rig.open();
    auto& mixerPanel = editor.getCurveArea()->getLaneMixerPanel();
    int fired = 0;
    auto& selector = mixerPanel.getModeSelector();
    const auto previous = selector.onChange;
    // Wraps the existing handler to count calls while keeping its behaviour.
    selector.onChange = [&](int id) { ++fired; if (previous) previous(id); };

    rig.processor->setMixerModeWithUndo(dsp_core::LaneMixer::MixerMode::Scan);
    // The selector's id is the mode's index plus one, so Scan shows as id 2.
    EXPECT_EQ(selector.getSelectedId(), 2);
    ASSERT_TRUE(rig.history().undo());
    EXPECT_EQ(selector.getSelectedId(), (int) rig.processor->getEngine().getMixer().getMixerMode() + 1);
    EXPECT_NE(selector.getSelectedId(), 2);
    EXPECT_EQ(fired, 0);

    // A pick in the selector is one undoable step.
    rig.history().clearUndoHistory();
    // Calls the panel's handler directly, as a pick in the selector does.
    mixerPanel.onMixerModeChanged(2);
    EXPECT_EQ(rig.processor->getEngine().getMixer().getMixerMode(), dsp_core::LaneMixer::MixerMode::Series);
    EXPECT_EQ(rig.history().getUndoDescription(), "Change Mixer Mode");
}

// Stored grid strengths are clamped when read: 7 shows 2, -3 shows 0, and 1 shows 1. Reading never
// rewrites the stored value, but a change stores the new one.
TEST(EditorCurvePanel, GridStrengthIsReadClampedAndStoredOnChange)
{
    for (auto [stored, shown] : { std::pair { 7, 2 }, std::pair { -3, 0 }, std::pair { 1, 1 } })
    {
        // Each case uses a fresh rig, and the preference is saved before the window opens, so the
        // window reads it on opening.
        EditorRig rig;
        {
            auto prefs = PluginPreferences::openPluginPreferences();
            prefs->setValue(PluginPreferences::gridStrengthKey, stored);
            prefs->saveIfNeeded();
        }
        auto& editor = rig.open();
        EXPECT_EQ((int) editor.getCurveArea()->getGridStrength(), shown) << stored;
        // Reading it did not write it back.
        EXPECT_EQ(PluginPreferences::openPluginPreferences()->getIntValue(PluginPreferences::gridStrengthKey), stored);
        // Steps to the next strength and wraps after 2; for example, shown 2 becomes 0.
        editor.getCurveArea()->setGridStrength((transfer_function_editor::TransferFunctionPanel::GridStrength) ((shown + 1) % 3));
        EXPECT_EQ(PluginPreferences::getGridStrength(), (shown + 1) % 3);
    }
}

TEST(EditorCurvePanel, StatusLineFallsBackToTheCurvePanelsText)
{
    // The test needs a display because it shows a real window.
    QVX_REQUIRE_DISPLAY();
    EditorRig rig;
    auto& editor = rig.open();
    editor.setSize(700, 600);
    // The window is put on the desktop so that it has a peer for the mouse events below.
    editor.addToDesktop(0);
    editor.setVisible(true);
    ASSERT_TRUE(pumpUntil([&] { return editor.isShowing(); }));
    // The pointer over the curve: the panel reads out its position, and the status line,
    // with nothing of its own to say, shows that text.
    // The move goes to the window's peer, as the platform layer passes it on: the shared
    // display's real pointer belongs to every test running beside this one.
    auto& view = *editor.getCurveArea()->getCurveView();
    auto* peer = editor.getPeer();
    ASSERT_NE(peer, nullptr);
    const auto over = editor.getLocalPoint(&view, view.getLocalBounds().getCentre()).toFloat();
    auto time = juce::Time::currentTimeMillis();
    ASSERT_TRUE(pumpUntil([&] {
        // Each retry sends the move again with a timestamp 20 ms later, until the curve area
        // produces a readout.
        test_support::sendMouseEvent(*peer, over, {}, time += 20);
        return editor.getCurveArea()->getStatusText().isNotEmpty();
    }));
    const auto first = editor.getCurveArea()->getStatusText();
    EXPECT_TRUE(first.startsWith("X: "));
    EXPECT_EQ(editor.getStatusLineText(), first);
    // The readout follows the window's events: a move within the view reads out the new
    // position, and once the pointer has left the view there is nothing to read out.
    test_support::sendMouseEvent(*peer, over.translated(30.0f, -30.0f), {}, time += 20);
    EXPECT_TRUE(editor.getCurveArea()->getStatusText().startsWith("X: "));
    EXPECT_NE(editor.getCurveArea()->getStatusText(), first);
    // A point 40 pixels below the view's bottom-left corner, outside the view.
    test_support::sendMouseEvent(*peer, editor.getLocalPoint(&view, view.getLocalBounds().getBottomLeft()).toFloat().translated(0.0f, 40.0f), {}, time += 20);
    EXPECT_FALSE(editor.getCurveArea()->getStatusText().startsWith("X: ")) << editor.getCurveArea()->getStatusText();

    // A spline lane selected: its tool lies over the view, and the readout goes on there.
    auto& lane = rig.processor->getEngine().getMixer().getLane(1);
    // Lane 1 becomes a spline with three anchors across the range. It is then selected, so the
    // spline tool is shown over the view.
    lane.contentType = dsp_core::LaneMixer::ContentType::Spline;
    lane.splineAnchors.clear();
    for (auto [x, y] : { std::pair { -1.0, -1.0 }, { 0.0, 0.2 }, { 1.0, 1.0 } })
        lane.splineAnchors.emplace_back(x, y);
    rig.processor->getController()->selectLane(1);
    auto& tools = editor.getCurveArea()->getToolCoordinator();
    ASSERT_TRUE(pumpUntil([&] {
        auto* spline = tools.getSplineTool();
        // Waits for the layout animation to end, so the tool's bounds are final before the hit
        // test.
        return spline != nullptr && spline->isShowing() && ! editor.getCurveArea()->isLayoutAnimating();
    }));
    const auto centre = view.getLocalBounds().getCentre();
    auto* spline = tools.getSplineTool();
    auto* atCentre = editor.getComponentAt(editor.getLocalPoint(&view, centre));
    // The hit test shows that moves at the centre now reach the spline tool rather than the view.
    ASSERT_TRUE(atCentre == spline || spline->isParentOf(atCentre)) << "the spline tool is not over the view";
    const auto overTool = editor.getLocalPoint(&view, centre).toFloat();
    ASSERT_TRUE(pumpUntil([&] {
        test_support::sendMouseEvent(*peer, overTool, {}, time += 20);
        return editor.getCurveArea()->getStatusText().startsWith("X: ");
    })) << "no readout over the spline tool";
    ASSERT_NE(editor.getStatusLine(), nullptr);
    EXPECT_TRUE(editor.getStatusLine()->textProvider);
    // The overlay is given the curve area's bounds but stays hidden.
    EXPECT_EQ(editor.getSkiGameOverlay()->getBounds(), editor.getCurveArea()->getBounds());
    EXPECT_FALSE(editor.getSkiGameOverlay()->isVisible());
    // Takes the window off the desktop before the rig is torn down.
    editor.removeFromDesktop();
}
