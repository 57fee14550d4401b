// Keyboard shortcuts, parameter gestures and the undo steps they make.
#include "EditorTestSupport.h"
#include "../widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

using namespace editor_test;

namespace
{
// Builds a shortcut with the command modifier (Cmd on macOS, Ctrl elsewhere) plus any extra
// modifiers, and no text character, so the key table must match on key code and modifiers alone.
const juce::KeyPress ctrl(int key, int extra = 0)
{
    return juce::KeyPress(key, juce::ModifierKeys(juce::ModifierKeys::commandModifier | extra), 0);
}

// Gives an empty string when there is nothing to undo, so a test can compare step names without
// checking canUndo first.
juce::String lastStep(juce::UndoManager& history) { return history.canUndo() ? history.getUndoDescription() : juce::String(); }
} // namespace

// keyPressed returns true only when the window acted on the key; false lets the host have it.
TEST(EditorKeys, KeyTableActsAndReportsWhetherItUsedTheKey)
{
    EditorRig rig;
    auto& editor = rig.open();
    auto& controller = *rig.processor->getController();
    rig.history().clearUndoHistory();

    // Ctrl+Z with nothing to undo, and the redo keys with nothing to redo, leave the key to the host.
    EXPECT_FALSE(editor.keyPressed(ctrl('z'), &editor));
    // Shift with the command key and Z is the redo key, like Ctrl+Y below; both are refused here
    // because nothing has been undone.
    EXPECT_FALSE(editor.keyPressed(ctrl('z', juce::ModifierKeys::shiftModifier), &editor));
    EXPECT_FALSE(editor.keyPressed(ctrl('y'), &editor));

    // Backspace with one lane does nothing.
    while (rig.laneCount() > 1)
        controller.removeLane(rig.laneCount() - 1);
    // With a single lane Backspace has nothing it may remove, so the key is reported as unused.
    EXPECT_FALSE(editor.keyPressed(juce::KeyPress(juce::KeyPress::backspaceKey), &editor));

    // Three lanes, none selected: Backspace removes the third; Delete with a selection removes that one.
    controller.addLane(-1);
    controller.addLane(-1);
    ASSERT_EQ(rig.laneCount(), 3);
    // Selecting lane -1 clears the selection, which makes Backspace fall back to removing the last
    // lane.
    controller.selectLane(-1);
    EXPECT_TRUE(editor.keyPressed(juce::KeyPress(juce::KeyPress::backspaceKey), &editor));
    EXPECT_EQ(rig.laneCount(), 2);
    EXPECT_EQ(lastStep(rig.history()), "Remove Lane");
    // With a modifier Backspace is not the shortcut.
    EXPECT_FALSE(editor.keyPressed(juce::KeyPress(juce::KeyPress::backspaceKey, juce::ModifierKeys::shiftModifier, 0), &editor));

    // Undo and redo through the keys.
    EXPECT_TRUE(editor.keyPressed(ctrl('z'), &editor));
    // Undo brings back the third lane; both redo keys take it out again, ending at two lanes
    // either way.
    EXPECT_EQ(rig.laneCount(), 3);
    EXPECT_TRUE(editor.keyPressed(ctrl('z', juce::ModifierKeys::shiftModifier), &editor));
    EXPECT_EQ(rig.laneCount(), 2);
    EXPECT_TRUE(editor.keyPressed(ctrl('z'), &editor));
    EXPECT_TRUE(editor.keyPressed(ctrl('y'), &editor));
    EXPECT_EQ(rig.laneCount(), 2);

    // "=" adds the 100th lane, then is refused.
    while (rig.laneCount() < 99)
        controller.addLane(-1);
    // Plain "=" with no modifiers: at 99 lanes it adds the 100th, and at 100 both "=" and
    // Shift+"+" are refused.
    const juce::KeyPress equals('=', juce::ModifierKeys(), '=');
    EXPECT_TRUE(editor.keyPressed(equals, &editor));
    EXPECT_EQ(rig.laneCount(), 100);
    EXPECT_FALSE(editor.keyPressed(equals, &editor));
    EXPECT_FALSE(editor.keyPressed(juce::KeyPress('+', juce::ModifierKeys::shiftModifier, '+'), &editor));
    EXPECT_EQ(rig.laneCount(), 100);

    // Anything else is not the window's.
    EXPECT_FALSE(editor.keyPressed(juce::KeyPress('q', {}, 'q'), &editor));
}

// The test reads the starting snap state, so it holds whichever way snap begins; each toggle names
// its step by the state it moves to.
TEST(EditorKeys, GridSnapToggleIsOneNamedStepEachTime)
{
    EditorRig rig;
    auto& editor = rig.open();
    auto& controller = *rig.processor->getController();
    rig.history().clearUndoHistory();
    const bool initially = controller.getGridSnapSettings().enabled;

    EXPECT_TRUE(editor.keyPressed(ctrl('g'), &editor));
    const auto first = lastStep(rig.history());
    EXPECT_EQ(controller.getGridSnapSettings().enabled, ! initially);
    EXPECT_TRUE(editor.keyPressed(ctrl('g', juce::ModifierKeys::shiftModifier), &editor));
    EXPECT_EQ(controller.getGridSnapSettings().enabled, initially);
    EXPECT_EQ(lastStep(rig.history()), initially ? "Enable Grid Snap" : "Disable Grid Snap");
    EXPECT_EQ(first, initially ? "Disable Grid Snap" : "Enable Grid Snap");

    // Two undos empty the history, showing each toggle made exactly one step.
    ASSERT_TRUE(rig.history().undo());
    EXPECT_EQ(lastStep(rig.history()), first);
    ASSERT_TRUE(rig.history().undo());
    EXPECT_FALSE(rig.history().canUndo());
}

TEST(EditorKeys, CtrlNInitialisesThePresetAsAStep)
{
    EditorRig rig;
    auto& editor = rig.open();
    // Morph is moved off its starting value before the history is cleared, so the only step
    // afterwards is the one Ctrl+N makes.
    rig.setNormalised("morph", 0.7f);
    rig.history().clearUndoHistory();
    EXPECT_TRUE(editor.keyPressed(ctrl('n'), &editor));
    EXPECT_TRUE(rig.history().canUndo());
}

TEST(EditorGestures, KnobDragMakesOneNamedStepAndTypedValuesNone)
{
    EditorRig rig;
    auto& editor = rig.open();
    // The attachment ties the knob to the morph parameter, and the listener records one "Adjust
    // Morph" step per drag that changes the value.
    juce::Slider knob(juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    knob.setBounds(0, 0, 101, 20);
    juce::AudioProcessorValueTreeState::SliderAttachment attachment(rig.tree(), "morph", knob);
    PluginProcessorEditor::ApvtsParamDragListener listener(editor, "morph", "Adjust Morph");
    knob.addListener(&listener);

    rig.setNormalised("morph", 0.2f);
    rig.history().clearUndoHistory();
    // Maps a knob value to its pixel x so mouse events can aim at values rather than pixels.
    const auto x = [&](double value) { return (float) knob.getPositionOfValue(value); };
    using widget_test::mouseEvent;
    using widget_test::leftButton;

    // 0.2 -> 0.6: one step, undone back to 0.2.
    knob.mouseDown(mouseEvent(knob, { x(0.2), 10 }, { x(0.2), 10 }, leftButton));
    knob.mouseDrag(mouseEvent(knob, { x(0.6), 10 }, { x(0.2), 10 }, leftButton, true));
    knob.mouseUp(mouseEvent(knob, { x(0.6), 10 }, { x(0.2), 10 }, {}, true));
    EXPECT_NEAR(rig.normalised("morph"), 0.6f, 0.02f);
    EXPECT_EQ(lastStep(rig.history()), "Adjust Morph");
    ASSERT_TRUE(rig.history().undo());
    EXPECT_NEAR(rig.normalised("morph"), 0.2f, 0.02f);
    EXPECT_FALSE(rig.history().canUndo());

    // A drag that ends where it started, and a typed value, make none.
    knob.mouseDown(mouseEvent(knob, { x(0.2), 10 }, { x(0.2), 10 }, leftButton));
    knob.mouseDrag(mouseEvent(knob, { x(0.5), 10 }, { x(0.2), 10 }, leftButton, true));
    knob.mouseDrag(mouseEvent(knob, { x(0.2), 10 }, { x(0.2), 10 }, leftButton, true));
    knob.mouseUp(mouseEvent(knob, { x(0.2), 10 }, { x(0.2), 10 }, {}, true));
    // A value set without a mouse drag reaches the parameter but never passes through the drag
    // listener's step.
    knob.setValue(0.4, juce::sendNotificationSync);
    EXPECT_NEAR(rig.normalised("morph"), 0.4f, 1.0e-4f);
    EXPECT_FALSE(rig.history().canUndo());
    knob.removeListener(&listener);
}

TEST(EditorGestures, BiasDotDragsAndDoubleClickMakeNamedSteps)
{
    EditorRig rig;
    auto& editor = rig.open();
    auto* view = editor.getCurveArea()->getCurveView();
    auto* dot = view->getBiasDot();
    ASSERT_NE(dot, nullptr);
    // The dot is made interactive so its mouse handlers act.
    dot->setInteractive(true);
    // Bias is set in plain units, converted to the 0..1 form setNormalised takes.
    rig.setNormalised("bias", rig.tree().getParameter("bias")->convertTo0to1(0.5f));
    rig.history().clearUndoHistory();
    using widget_test::mouseEvent;
    using widget_test::leftButton;
    const juce::Point<float> at { 5, 5 };

    // Double-click: bias 0, one "Reset Bias".
    dot->mouseDown(mouseEvent(*dot, at, at, leftButton));
    dot->mouseUp(mouseEvent(*dot, at, at));
    dot->mouseDown(mouseEvent(*dot, at, at, leftButton, false, 2));
    dot->mouseDoubleClick(mouseEvent(*dot, at, at, leftButton, false, 2));
    dot->mouseUp(mouseEvent(*dot, at, at, {}, false, 2));
    EXPECT_NEAR(rig.tree().getRawParameterValue("bias")->load(), 0.0f, 1.0e-6f);
    EXPECT_EQ(lastStep(rig.history()), "Reset Bias");
    ASSERT_TRUE(rig.history().undo());
    EXPECT_NEAR(rig.tree().getRawParameterValue("bias")->load(), 0.5f, 1.0e-5f);
    EXPECT_FALSE(rig.history().canUndo());

    // A drag that returns to its start value makes none; one that moves makes "Adjust Bias".
    editor.beginBiasDrag();
    editor.dragBias(-0.3);
    editor.dragBias(0.5);
    editor.endBiasDrag();
    EXPECT_FALSE(rig.history().canUndo());
    editor.beginBiasDrag();
    // -3.0 is held to the bottom of the bias range, -1, and that change makes the step.
    editor.dragBias(-3.0); // clamped
    editor.endBiasDrag();
    EXPECT_NEAR(rig.tree().getRawParameterValue("bias")->load(), -1.0f, 1.0e-6f);
    EXPECT_EQ(lastStep(rig.history()), "Adjust Bias");
}

TEST(EditorGestures, MorphDragOnTheCurveIsOneGestureAndNoStep)
{
    EditorRig rig;
    auto& editor = rig.open();
    GestureCounter gestures;
    // Counts the host gesture begin and end calls the processor reports.
    rig.processor->addListener(&gestures);
    rig.setNormalised("morph", 0.5f);
    rig.history().clearUndoHistory();

    // However many drag calls come between, begin and end give one host gesture; the drag values
    // carry morph to the top of its range.
    editor.beginMorphDrag();
    editor.dragMorph(0.3f);
    editor.dragMorph(0.9f);
    editor.endMorphDrag();
    EXPECT_FLOAT_EQ(rig.normalised("morph"), 1.0f);
    EXPECT_EQ(gestures.begun, 1);
    EXPECT_EQ(gestures.ended, 1);
    EXPECT_FALSE(rig.history().canUndo());

    // A gesture still open when the window closes is ended.
    editor.beginMorphDrag();
    // Destroying the window while a drag is open must still end the host gesture, so both counts
    // reach 2.
    rig.editor.reset();
    EXPECT_EQ(gestures.begun, 2);
    EXPECT_EQ(gestures.ended, 2);
    rig.processor->removeListener(&gestures);
}
