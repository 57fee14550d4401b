// The value card of the window: which knobs open it, what it is given, and typed values
// and depths as one named undo step each.
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

using namespace editor_test;

namespace
{
struct CardRig : EditorRig
{
    PluginProcessorEditor& editor = open();
    ui_components::DialValueEditCard& card = *editor.getDialEditCard();

    CardRig() { editor.setSize(550, 550); }
    void set(const char* id, float plain)
    {
        auto* p = tree().getParameter(id);
        p->setValueNotifyingHost(p->convertTo0to1(plain));
        history().clearUndoHistory();
    }
    void type(int field, const juce::String& text)
    {
        card.getField(field).setText(text, false);
        card.getField(field).keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    }
};

float currentValue(CardRig& rig, const char* id)
{
    auto* p = rig.tree().getParameter(id);
    return p->convertFrom0to1(p->getValue());
}
} // namespace

TEST(EditorSettingsCard, ModulatableKnobsOpenTheCardOthersKeepTheirTextEntry)
{
    CardRig rig;
    auto& e = rig.editor;
    EXPECT_TRUE(e.getMorphKnob()->onDoubleClick != nullptr);
    EXPECT_TRUE(e.getMixerControlsPanel()->mixKnob.onDoubleClick != nullptr);
    EXPECT_TRUE(e.getToneControlsPanel()->getSecondDial().onDoubleClick != nullptr);
    EXPECT_TRUE(e.getCharacterControlsPanel()->getBiasKnob().onDoubleClick == nullptr);
    EXPECT_TRUE(e.getCharacterControlsPanel()->getCoercivityKnob().onDoubleClick == nullptr);
    EXPECT_TRUE(e.getSlotAmountPanel(0)->amountKnob.onDoubleClick == nullptr);
}

TEST(EditorSettingsCard, TypedValuesAndDepthsAreNamedStepsAndUntouchedCardsRecordNothing)
{
    CardRig rig;
    auto& e = rig.editor;
    rig.set("slot1_env_input", 0.0f); // slot 1 Off
    rig.set("slot2_lfo_shape", 1.0f);
    // A value and a depth the card's texts round ("+3.1 dB", "0.123").
    rig.set("inputGain", 3.137f);
    rig.set("modDepth_slot2_inputGain", 0.1234f);
    const float gainBefore = currentValue(rig, "inputGain");
    const float depthBefore = currentValue(rig, "modDepth_slot2_inputGain");

    // Opened and closed untouched, by Return, by a click outside and by the close box: nothing moves.
    e.getMixerControlsPanel()->inKnob.onDoubleClick();
    ASSERT_TRUE(rig.card.isCardOpen());
    EXPECT_FALSE(rig.card.getField(1).isEnabled()); // slot 1 is Off
    EXPECT_TRUE(rig.card.getField(2).isEnabled());
    EXPECT_EQ(rig.card.getField(0).getText(), "+3.1 dB");
    rig.card.getField(0).keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    e.getMixerControlsPanel()->inKnob.onDoubleClick();
    rig.card.getField(2).onFocusOut();
    rig.card.mouseDown(juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), { 1.0f, 1.0f }, {},
                                        1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &rig.card, &rig.card, juce::Time::getCurrentTime(),
                                        { 1.0f, 1.0f }, juce::Time::getCurrentTime(), 1, false));
    EXPECT_FALSE(rig.card.isCardOpen());
    EXPECT_EQ(currentValue(rig, "inputGain"), gainBefore);
    EXPECT_EQ(currentValue(rig, "modDepth_slot2_inputGain"), depthBefore);
    EXPECT_FALSE(rig.history().canUndo());
    rig.set("inputGain", 0.0f);

    // A typed In value.
    e.getMixerControlsPanel()->inKnob.onDoubleClick();
    rig.type(0, "6");
    EXPECT_NEAR(currentValue(rig, "inputGain"), 6.0f, 0.01f);
    EXPECT_EQ(rig.history().getUndoDescription(), "Adjust Input Gain");
    ASSERT_TRUE(rig.history().undo());
    EXPECT_NEAR(currentValue(rig, "inputGain"), 0.0f, 0.01f);

    // A text without a digit is no value: nothing changes.
    rig.history().clearUndoHistory();
    e.getMixerControlsPanel()->inKnob.onDoubleClick();
    rig.type(0, "dB");
    EXPECT_NEAR(currentValue(rig, "inputGain"), 0.0f, 0.01f);
    EXPECT_FALSE(rig.history().canUndo());

    // The tone dial's slot 2 depth in Cutoff mode.
    rig.set("tonePreType", 2.0f);
    e.getToneControlsPanel()->getMainDial().onDoubleClick();
    rig.type(2, "0.5");
    EXPECT_EQ(rig.history().getUndoDescription(), "Adjust Slot 2 Tone Cutoff Mod Depth");
    EXPECT_NEAR(currentValue(rig, "modDepth_slot2_tonePreCutoff"), 0.5f, 0.01f);

    // Impulse Response: the main dial edits the IR mix.
    rig.set("tonePreIRMix", 0.0f);
    rig.set("tonePreType", 10.0f);
    e.getToneControlsPanel()->getMainDial().onDoubleClick();
    EXPECT_TRUE(rig.card.isCardOpen());
    rig.type(0, "50");
    EXPECT_EQ(rig.history().getUndoDescription(), "Adjust Tone IR Mix");
}
