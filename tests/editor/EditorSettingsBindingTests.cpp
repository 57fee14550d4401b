// The settings panel's bindings: each gesture on a knob, box, combo or switch is one named
// undo step that restores the value; typed values, drags back to the start and unchanged
// picks record nothing.
#include "EditorTestSupport.h"
#include "../panels/PanelTestSupport.h"
#include "../widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

using namespace editor_test;
using widget_test::leftButton;
using widget_test::mouseEvent;

namespace
{
// Drags a knob up by dy pixels, then to the end offset, as one mouse gesture.
void dragKnob(juce::Slider& knob, float dy, float endDy)
{
    // A zero-width knob gets a 60 by 60 size, so the press lands at (30, 30) inside it and the
    // drag offsets are measured from that point rather than from the corner.
    if (knob.getWidth() == 0)
        knob.setSize(60, 60);
    const auto centre = knob.getLocalBounds().getCentre().toFloat();
    // Down, two drags and up form one gesture; the up event carries no buttons. With dy -30 and
    // endDy -60 the knob ends 60 px above its start, while -40 then 0 goes up and returns exactly
    // to the press point.
    knob.mouseDown(mouseEvent(knob, centre, centre, leftButton));
    knob.mouseDrag(mouseEvent(knob, centre.translated(0, dy), centre, leftButton, true));
    knob.mouseDrag(mouseEvent(knob, centre.translated(0, endDy), centre, leftButton, true));
    knob.mouseUp(mouseEvent(knob, centre.translated(0, endDy), centre, {}, true));
}

// Drags a number box up by dy pixels in two half steps from (30, 10), which is the middle of the
// 60 by 20 size given to a zero-width box.
void dragBox(ui_core::NumberBox& box, float dy)
{
    if (box.getWidth() == 0)
        box.setSize(60, 20);
    const juce::Point<float> start { 30.0f, 10.0f };
    box.mouseDown(mouseEvent(box, start, start, leftButton));
    // For dy -60 the pointer passes 30 px above the start before reaching 60, so the box sees more
    // than one drag event within the gesture.
    box.mouseDrag(mouseEvent(box, start.translated(0, dy * 0.5f), start, leftButton, true));
    box.mouseDrag(mouseEvent(box, start.translated(0, dy), start, leftButton, true));
    box.mouseUp(mouseEvent(box, start.translated(0, dy), start, {}, true));
}

// Opens the editor once per rig, so each test works on a fresh editor, processor and history.
struct SettingsRig : EditorRig
{
    PluginProcessorEditor& editor = open();

    // Puts a parameter mid-range and forgets every step so far.
    void startAt(const juce::String& id, float normalised)
    {
        // The value is normalised 0 to 1. Pumping before clearing means any step recorded while
        // the editor catches up is dropped as well.
        tree().getParameter(id)->setValueNotifyingHost(normalised);
        pump(20);
        history().clearUndoHistory();
    }
    // Returns the normalised value, not the plain one, so the tests compare against 0 to 1 numbers
    // such as 0.4.
    float value(const juce::String& id) { return tree().getParameter(id)->getValue(); }
};
} // namespace

TEST(EditorSettingsBinding, KnobDragsAreOneNamedStepEach)
{
    SettingsRig rig;
    auto& e = rig.editor;
    struct Case
    {
        juce::Slider* knob;
        const char* id;
        const char* label;
    };
    // Each case pairs a knob with the parameter it must write and the undo name it must record.
    const Case cases[] = {
        { &e.getMixerControlsPanel()->inKnob, "inputGain", "Adjust Input Gain" },
        { &e.getMixerControlsPanel()->outKnob, "outputGain", "Adjust Output Gain" },
        { &e.getMixerControlsPanel()->mixKnob, "dry_wet_mix", "Adjust Dry/Wet Mix" },
        { &e.getSlotAmountPanel(0)->amountKnob, "modAmount_slot1", "Adjust Slot 1 Modulation Amount" },
        { &e.getSlotAmountPanel(1)->amountKnob, "modAmount_slot2", "Adjust Slot 2 Modulation Amount" },
        { &e.getCharacterControlsPanel()->getBiasKnob(), "bias", "Adjust Bias" },
        { &e.getCharacterControlsPanel()->getCoercivityKnob(), "hysteresisWidth", "Adjust Hysteresis Width" },
        { &e.getToneControlsPanel()->getMainDial(), "tonePreCutoff", "Adjust Tone Cutoff" },
        { &e.getToneControlsPanel()->getSecondDial(), "tonePreResonance", "Adjust Tone Resonance" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id);
        // Resetting to 0.4 also clears the history, so each case starts with nothing to undo.
        rig.startAt(c.id, 0.4f);
        // Negative dy is upward on screen and is expected to raise the value above 0.41.
        dragKnob(*c.knob, -30.0f, -60.0f);
        EXPECT_GT(rig.value(c.id), 0.41f);
        EXPECT_EQ(rig.history().getUndoDescription(), c.label);
        ASSERT_TRUE(rig.history().undo());
        EXPECT_NEAR(rig.value(c.id), 0.4f, 1.0e-4f);
        // With nothing left after one undo, the whole gesture was a single step rather than one
        // per drag event.
        EXPECT_FALSE(rig.history().canUndo());

        // A drag back to where it started, and a typed value, record nothing.
        dragKnob(*c.knob, -40.0f, 0.0f);
        EXPECT_FALSE(rig.history().canUndo());
        // Sets the knob to the value at 70% of its range; the synchronous notification makes the
        // listeners run before the checks below.
        c.knob->setValue(c.knob->proportionOfLengthToValue(0.7), juce::sendNotificationSync);
        EXPECT_NEAR(rig.value(c.id), 0.7f, 0.02f);
        EXPECT_FALSE(rig.history().canUndo());
    }
}

TEST(EditorSettingsBinding, NumberBoxDragsAreOneNamedStepEach)
{
    SettingsRig rig;
    auto& e = rig.editor;
    auto& character = *e.getCharacterOptionsPanel();
    auto& tone = *e.getToneOptionsPanel();
    auto& env2 = e.getSlotPanel(1)->envelopePanel;
    auto& lfo1 = e.getSlotPanel(0)->lfoPanel;
    auto& lfo2 = e.getSlotPanel(1)->lfoPanel;
    struct Case
    {
        ui_core::NumberBox* box;
        const char* id;
        const char* label;
        // The tone type set before each case; 6 unless a box needs another type.
        int preType = 6;
    };
    // Every box enabled: hysteresis on, the surge mode, slot 2's envelope listening, filters on.
    character.overflowCombo.onChange(5);
    rig.startAt("hysteresisEnabled", 1.0f);
    rig.startAt("slot2_env_input", 1.0f);
    // Choice parameters are set through convertTo0to1 so that plain index 1 maps to its normalised
    // position.
    rig.startAt("slot1_lfo_shape", rig.tree().getParameter("slot1_lfo_shape")->convertTo0to1(1.0f));
    rig.startAt("slot1_lfo_units", 0.0f);
    rig.startAt("slot2_lfo_shape", rig.tree().getParameter("slot2_lfo_shape")->convertTo0to1(1.0f));
    rig.startAt("slot2_lfo_units", 1.0f); // the phase belongs to tempo units
    rig.startAt("tonePreType", rig.tree().getParameter("tonePreType")->convertTo0to1(6.0f));
    // Runs the editor's periodic update once by hand, so the panels reflect these settings before
    // the cases run.
    e.timerCallback();
    const Case cases[] = {
        { &character.coercivityBox, "hysteresisWidth", "Adjust Hysteresis Width" },
        { &character.biasBox, "bias", "Adjust Bias" },
        { &character.surgeBox, "surgeDuration", "Adjust Surge Duration" },
        { &env2.gainBox, "slot2_env_gain", "Adjust Slot 2 Env Gain" },
        { &env2.riseBox, "slot2_env_attack", "Adjust Slot 2 Env Rise" },
        { &env2.fallBox, "slot2_env_release", "Adjust Slot 2 Env Fall" },
        { &env2.hpfBox, "slot2_env_hpfHz", "Adjust Slot 2 Env HPF" },
        { &lfo1.rateBox, "slot1_lfo_rate", "Adjust Slot 1 LFO Rate" },
        { &lfo2.phaseBox, "slot2_lfo_phase", "Adjust Slot 2 LFO Phase" },
        { &tone.resBox, "tonePreResonance", "Adjust Tone Resonance" },
        { &tone.fatBox, "tonePreFat", "Adjust Tone Fat", 2 }, // fat belongs to the lowpass
        { &tone.freqBox, "tonePreCutoff", "Adjust Tone Frequency" },
        { &tone.gainBox, "tonePreGain", "Adjust Tone Gain" },
        { &tone.lowBox, "tonePreLowShelfRatio", "Adjust Tone LS Ratio" },
        { &tone.qBox, "tonePreQ", "Adjust Tone Q" },
        { &tone.mixBox, "tonePreIRMix", "Adjust IR Mix" },
        { &tone.chokeBox, "tonePreChoke", "Adjust Tone Choke" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id);
        // The type is set again for every case because the fat box is checked under type 2 while
        // the rest use 6.
        rig.startAt("tonePreType", rig.tree().getParameter("tonePreType")->convertTo0to1((float) c.preType));
        e.timerCallback();
        rig.startAt(c.id, 0.4f);
        // The start is read back rather than assumed to be 0.4, because the stored value may not
        // equal what was set.
        const float start = rig.value(c.id);
        dragBox(*c.box, -60.0f);
        // The rise must exceed 1e-4, so a drag that only nudges the value by rounding fails.
        EXPECT_GT(rig.value(c.id), start + 1.0e-4f);
        EXPECT_EQ(rig.history().getUndoDescription(), c.label);
        ASSERT_TRUE(rig.history().undo());
        EXPECT_NEAR(rig.value(c.id), start, 1.0e-4f);
        // A typed value goes through the attachment with no step of its own.
        c.box->setValue(c.box->proportionOfLengthToValue(0.8), juce::sendNotificationSync);
        // The wider 0.05 tolerance accepts a stored value near 0.8, not only equal to it.
        EXPECT_NEAR(rig.value(c.id), 0.8f, 0.05f);
        // After the undo above, an empty history also shows that the typed value added no step.
        EXPECT_FALSE(rig.history().canUndo());
    }
}

TEST(EditorSettingsBinding, ComboPicksAreOneNamedStepEach)
{
    SettingsRig rig;
    auto& e = rig.editor;
    auto& env1 = e.getSlotPanel(0)->envelopePanel;
    auto& lfo2 = e.getSlotPanel(1)->lfoPanel;
    struct Case
    {
        ui_core::InlineComboBox* combo;
        const char* id;
        int itemId;
        const char* label;
    };
    const Case cases[] = {
        { &env1.inputCombo, "slot1_env_input", 2, "Adjust Slot 1 Env Input" },
        { &lfo2.shapeCombo, "slot2_lfo_shape", 3, "Adjust Slot 2 LFO Shape" },
        { &lfo2.unitsCombo, "slot2_lfo_units", 2, "Adjust Slot 2 LFO Units" },
        { &e.getToneOptionsPanel()->typeCombo, "tonePreType", 3, "Change Pre Tone Type" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id);
        // Normalised 0 is the first item, so picking item 1 later is the same choice.
        rig.startAt(c.id, 0.0f);
        // Stops this case if the menu has no item with that id to pick.
        ASSERT_TRUE(panel_test::pickMenuItem(c.combo->buildPopupMenu(), c.itemId));
        EXPECT_EQ(rig.history().getUndoDescription(), c.label);
        ASSERT_TRUE(rig.history().undo());
        EXPECT_EQ(rig.value(c.id), 0.0f);
        // The same item again: the value is unchanged, so no step.
        rig.history().clearUndoHistory();
        ASSERT_TRUE(panel_test::pickMenuItem(c.combo->buildPopupMenu(), 1));
        EXPECT_FALSE(rig.history().canUndo());
    }

    // The division and flavour of the LFO combo.
    auto& division = e.getSlotPanel(0)->lfoPanel.divisionCombo;
    rig.history().clearUndoHistory();
    // Picks whichever of 1 and 2 is not current, so the change is real and records a step.
    const int otherDivision = division.getDivisionId() == 1 ? 2 : 1;
    division.onDivisionChanged(otherDivision);
    EXPECT_EQ(rig.history().getUndoDescription(), "Adjust Slot 1 LFO Division");
    const int otherFlavor = division.getFlavorId() == 1 ? 2 : 1;
    division.onFlavorChanged(otherFlavor);
    // The flavour step now sits on top of the division step; both remain in the history.
    EXPECT_EQ(rig.history().getUndoDescription(), "Adjust Slot 1 LFO Flavor");
}

TEST(EditorSettingsBinding, SettingsThatAreNotParametersGoThroughTheirUndoableSetters)
{
    SettingsRig rig;
    auto& e = rig.editor;
    auto& p = *rig.processor;
    rig.history().clearUndoHistory();

    // Overflow: one step, the chip and the page follow, also on undo.
    auto& overflow = e.getCharacterOptionsPanel()->overflowCombo;
    overflow.onChange(5);
    // Item 5 of the combo gives mode 4 here, with "Sur" as its chip text.
    EXPECT_EQ(p.getOverflowMode(), 4);
    EXPECT_EQ(rig.history().getUndoDescription(), "Change Overflow Mode");
    EXPECT_EQ(e.getCharacterChip()->getValueText(), "Sur");
    EXPECT_EQ(e.getCharacterOptionsPanel()->getOverflowMode(), 4);
    // With the repeat recording nothing, the single undo below must empty the history.
    overflow.onChange(5); // unchanged: no second step
    rig.history().undo();
    EXPECT_FALSE(rig.history().canUndo());
    // Checked against the short name of the restored mode, so the test does not depend on what
    // mode was there before.
    EXPECT_TRUE(pumpUntil([&] { return e.getCharacterChip()->getValueText() == overflowModeShortName(p.getOverflowMode()); }));
    EXPECT_EQ(e.getCharacterOptionsPanel()->getOverflowMode(), p.getOverflowMode());

    // DC pill, N and L halves of the indicator, the link and NORM buttons.
    const bool dc = p.isDCBlockingEnabled();
    // The toggle is flipped from whatever the processor holds, so the test works from either
    // starting state.
    e.getDcPill()->onToggle(! dc);
    EXPECT_EQ(p.isDCBlockingEnabled(), ! dc);
    EXPECT_TRUE(rig.history().canUndo());
    rig.history().undo();
    EXPECT_EQ(p.isDCBlockingEnabled(), dc);

    const bool autoOn = p.isAutoEnabled();
    e.getMixerIndicator()->onNToggled(! autoOn);
    // The undo name depends on direction: turning Auto on records "Enable Auto".
    EXPECT_EQ(rig.history().getUndoDescription(), autoOn ? "Disable Auto" : "Enable Auto");
    EXPECT_TRUE(pumpUntil([&] { return e.getNormButton()->getToggleState() == ! autoOn; }));

    const bool link = p.isGainLinkEnabled();
    // A JUCE triggerClick is delivered asynchronously, so the state is awaited with pumpUntil.
    e.getGainLinkButton()->triggerClick();
    EXPECT_TRUE(pumpUntil([&] { return p.isGainLinkEnabled() == ! link; }));
    EXPECT_EQ(rig.history().getUndoDescription(), link ? "Unlink Gain" : "Link Gain");
    // The L half of the mixer indicator follows the link setting.
    EXPECT_EQ(e.getMixerIndicator()->isLOn(), ! link);

    // The hysteresis switch: a parameter set by hand, named by direction.
    rig.startAt("hysteresisEnabled", 0.0f);
    e.getCharacterOptionsPanel()->hysteresisToggle.onClick();
    EXPECT_EQ(rig.value("hysteresisEnabled"), 1.0f);
    EXPECT_EQ(rig.history().getUndoDescription(), "Enable Hysteresis");
    // The coercivity knob is active only while hysteresis is on, and the undo below turns it back
    // off.
    EXPECT_TRUE(e.getCharacterControlsPanel()->isCoercivityActive());
    rig.history().undo();
    EXPECT_FALSE(e.getCharacterControlsPanel()->isCoercivityActive());
}

TEST(EditorSettingsBinding, EnvelopeInputOffDisablesItsBoxesAndSlotTypeSwapsThePage)
{
    SettingsRig rig;
    auto& e = rig.editor;
    auto& env = e.getSlotPanel(0)->envelopePanel;
    // Input 0 is Off: the envelope boxes are disabled and the slot chip is inactive.
    rig.startAt("slot1_env_input", 0.0f);
    EXPECT_FALSE(env.gainBox.isEnabled());
    EXPECT_FALSE(e.getSlotChip(0)->isActive());
    rig.startAt("slot1_env_input", 1.0f);
    EXPECT_TRUE(env.gainBox.isEnabled());
    EXPECT_TRUE(e.getSlotChip(0)->isActive());

    // The slot type decides both the chip text and whether the slot page shows the LFO.
    rig.startAt("slot1_type", 1.0f);
    EXPECT_EQ(e.getSlotChip(0)->getButtonText(), "LFO");
    EXPECT_TRUE(e.getSlotPanel(0)->getShowsLfo());
    rig.startAt("slot1_type", 0.0f);
    EXPECT_EQ(e.getSlotChip(0)->getButtonText(), "Env");
}

TEST(EditorSettingsBinding, ToneChipsChooseTheSideAndTurnAFilterOn)
{
    SettingsRig rig;
    auto& e = rig.editor;
    // Normalised 0 is the Off tone type for pre.
    rig.startAt("tonePreType", 0.0f);

    // Pre with the pre filter Off: Lowpass 24 dB as one step, the tone page opens on pre.
    e.getToneChip(PluginProcessorEditor::pre)->onClick();
    EXPECT_EQ(e.getToneType(PluginProcessorEditor::pre), 2);
    EXPECT_EQ(rig.history().getUndoDescription(), "Change Pre Tone Type");
    // Page 2 is the tone page.
    EXPECT_EQ(e.getOpenOptionsPage(), 2);
    EXPECT_TRUE(e.getToneChip(PluginProcessorEditor::pre)->selected);

    // Pre again closes the page and changes nothing else.
    rig.history().clearUndoHistory();
    e.getToneChip(PluginProcessorEditor::pre)->onClick();
    EXPECT_EQ(e.getOpenOptionsPage(), PluginProcessorEditor::noOptionsPage);
    EXPECT_EQ(e.getToneType(PluginProcessorEditor::pre), 2);
    EXPECT_FALSE(rig.history().canUndo());

    // Post while the page shows pre: the page re-binds to post and stays open.
    e.getToneChip(PluginProcessorEditor::pre)->onClick();
    // Post is switched on before its chip is clicked, so the click only rebinds the page and
    // records no step.
    rig.startAt("tonePostType", rig.tree().getParameter("tonePostType")->convertTo0to1(6.0f));
    e.getToneChip(PluginProcessorEditor::post)->onClick();
    EXPECT_EQ(e.getOpenOptionsPage(), 2);
    EXPECT_EQ(e.getToneOptionsSide(), PluginProcessorEditor::post);
    EXPECT_EQ(e.getToneOptionsPanel()->getToneType(), 6);
    EXPECT_FALSE(rig.history().canUndo()); // post was on already
    EXPECT_TRUE(e.getToneChip(PluginProcessorEditor::post)->selected);
    EXPECT_FALSE(e.getToneChip(PluginProcessorEditor::pre)->selected);
    rig.startAt("tonePostGain", 0.3f);
    // Once the page is bound to post, its gain box must write tonePostGain and leave tonePreGain
    // at its default.
    dragBox(e.getToneOptionsPanel()->gainBox, -60.0f);
    EXPECT_GT(rig.value("tonePostGain"), 0.3f);
    EXPECT_NEAR(rig.value("tonePreGain"), rig.tree().getParameter("tonePreGain")->getDefaultValue(), 1.0e-6f);

    // Type 10 binds the main dial to the IR mix and leaves the second dial unbound.
    rig.startAt("tonePostType", 1.0f);
    // The dial mode is refreshed by the periodic update, so it is run before the mode is read.
    e.timerCallback();
    auto& dials = *e.getToneControlsPanel();
    EXPECT_EQ(dials.getDialMode(), 10);
    rig.startAt("tonePostIRMix", 0.5f);
    dragKnob(dials.getMainDial(), -30.0f, -60.0f);
    EXPECT_EQ(rig.history().getUndoDescription(), "Adjust IR Mix");
    EXPECT_GT(rig.value("tonePostIRMix"), 0.5f);

    // The same type again records nothing.
    rig.history().clearUndoHistory();
    // Setting post to the type it already holds must leave the history empty.
    e.setToneTypeWithUndo(PluginProcessorEditor::post, 10);
    EXPECT_FALSE(rig.history().canUndo());
}
