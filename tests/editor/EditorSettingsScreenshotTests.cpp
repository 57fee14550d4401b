// Screenshots of the 550 by 550 window on the X display: each options page and each
// pop-up of the settings panel, for a person to look at.
#include "EditorTestSupport.h"
#include "support/XWindowGrab.h"
#include "curve_editor/LaneMixerPanel.h"
#include "editing/CurveEditorController.h"

#include <gtest/gtest.h>
#include "support/SkipOrFail.h"

using namespace editor_test;

namespace
{
struct ShownWindow : EditorRig
{
    PluginProcessorEditor& editor = open();
    PluginProcessorEditor::PointerState pointer;

    ShownWindow()
    {
        editor.setSize(550, 550);
        editor.addToDesktop(juce::ComponentPeer::windowHasTitleBar);
        editor.setVisible(true);
        editor.pointerSource = [this] { return pointer; };
        pointAt(*editor.getCurveArea()->getCurveView());
    }
    ~ShownWindow() { editor.removeFromDesktop(); }
    void pointAt(juce::Component& c) { pointer.screenPosition = c.getScreenBounds().getCentre().toFloat(); }
    void set(const char* id, float plain)
    {
        auto* p = tree().getParameter(id);
        p->setValueNotifyingHost(p->convertTo0to1(plain));
    }
    void settle()
    {
        editor.timerCallback();
        pumpUntil([&] { return ! editor.getOptionsRow()->isAnimating(); });
        editor.timerCallback();
    }
    void shoot(const juce::String& name)
    {
        settle();
        const auto image = paintEditor(editor);
        test_support::saveScreenshotImage(image, name);
        // The bottom block is drawn: chips and text, not a flat fill.
        EXPECT_GT(colourCount(image, editor.getSettingsStrip()->getBounds(), 2), 6) << name;
    }
};
} // namespace

TEST(EditorSettingsScreenshots, EachPageAndPopUp)
{
    QVX_REQUIRE_DISPLAY();
    ShownWindow w;
    auto& e = w.editor;
    auto set = [&w](const char* id, float plain) { w.set(id, plain); };
    set("slot1_env_input", 1.0f);
    set("slot2_lfo_shape", 1.0f);
    set("tonePreType", 2.0f);
    set("tonePostType", 6.0f);
    set("hysteresisEnabled", 1.0f);
    w.shoot("settings-closed.png");

    const char* pages[] = { "settings-page-slot1.png", "settings-page-slot2.png", "settings-page-tone.png",
                            "settings-page-character.png" };
    for (int page = 0; page < 4; ++page)
    {
        e.setOpenOptionsPage(page);
        w.shoot(pages[page]);
    }
    e.setOpenOptionsPage(PluginProcessorEditor::noOptionsPage);

    w.pointAt(*e.getToneChip(PluginProcessorEditor::pre));
    w.shoot("settings-popup-tone-pre.png");
    EXPECT_TRUE(e.getToneControlsPanel()->isVisible());
    w.pointAt(*e.getToneChip(PluginProcessorEditor::post));
    w.shoot("settings-popup-tone-post.png");
    w.pointAt(*e.getSlotChip(0));
    w.shoot("settings-popup-slot1.png");
    EXPECT_TRUE(e.getSlotAmountPanel(0)->isVisible());
    w.pointAt(*e.getCharacterChip());
    w.shoot("settings-popup-character.png");
    EXPECT_TRUE(e.getCharacterControlsPanel()->isVisible());
    w.pointAt(*e.getMixerIndicator());
    e.showMixerControls();
    w.shoot("settings-popup-mixer.png");
    EXPECT_TRUE(e.getMixerControlsPanel()->isVisible());

    e.getMixerControlsPanel()->inKnob.onDoubleClick();
    w.shoot("settings-value-card.png");
    EXPECT_TRUE(e.getDialEditCard()->isCardOpen());
}

TEST(EditorSettingsScreenshots, ModulatorShapeAndLaneDepthThumbs)
{
    QVX_REQUIRE_DISPLAY();
    ShownWindow w;
    auto& e = w.editor;
    // Slot 1: a sine LFO that moves the morph and every lane by its own depth.
    const std::pair<const char*, float> slot1[] = {
        { "slot1_type", 1.0f }, { "slot1_lfo_shape", 1.0f }, { "slot1_lfo_rate", 0.7f }, { "modDepth_slot1_morph", 0.4f }
    };
    for (const auto& [id, value] : slot1)
        w.set(id, value);
    auto& controller = *w.processor->getController();
    while (w.laneCount() < 4)
        controller.addLane(0);
    const double depths[] = { 0.6, -0.3, 0.25, -0.5 };
    for (int lane = 0; lane < 4; ++lane)
        controller.setLaneModulationDepth(lane, 0, depths[lane]);

    w.processor->prepareToPlay(48000.0, 512);
    juce::AudioBuffer<float> block(2, 512);
    juce::MidiBuffer midi;
    for (int i = 0; i < 12; ++i)
    {
        block.clear();
        w.processor->processBlock(block, midi);
    }
    // The curve view's glow builds up over successive paints (and fades the shape shown
    // before): half a second of refreshes shows it as a player sees it.
    const auto letGlowCatchUp = [&]
    {
        w.settle();
        for (int i = 0; i < 30; ++i)
            paintEditor(e);
    };
    e.setOpenOptionsPage(0);
    letGlowCatchUp();
    w.shoot("settings-slot1-lfo-shape.png");
    EXPECT_TRUE(e.getCurveArea()->getCurveView()->getCurveOverlay(PluginProcessorEditor::lfoOverlayId)->visible);
    EXPECT_TRUE(e.getCurveArea()->getLaneMixerPanel().isModulationMode());

    // Pointing at slot 2's chip (a random LFO with depths of its own) shows slot 2's thumbs.
    w.set("slot2_lfo_shape", 5.0f);
    w.set("slot2_lfo_rate", 2.0f);
    const double depths2[] = { -0.4, 0.5, 0.0, 0.35, -0.2, 0.7 };
    for (int lane = 0; lane < 6; ++lane)
        controller.setLaneModulationDepth(lane, 1, depths2[lane]);
    for (int i = 0; i < 12; ++i)
    {
        block.clear();
        w.processor->processBlock(block, midi);
    }
    w.pointAt(*e.getSlotChip(1));
    letGlowCatchUp();
    w.shoot("settings-slot2-hover-lane-thumbs.png");
    EXPECT_EQ(e.getCurveArea()->getLaneMixerPanel().getModulationSlot(), 1);
    w.processor->releaseResources();
}

TEST(EditorSettingsScreenshots, TypedEntriesOnABoxAKnobAndTheValueCard)
{
    QVX_REQUIRE_DISPLAY();
    ShownWindow w;
    auto& e = w.editor;
    w.set("tonePreType", 2.0f);
    w.set("tonePreCutoff", 893.3672485f);
    w.set("bias", 0.1234f);
    w.set("hysteresisEnabled", 1.0f);

    // The Freq box of the tone page, its entry open with the shown text selected.
    e.setOpenOptionsPage(2);
    w.settle();
    auto& freq = e.getToneOptionsPanel()->freqBox;
    freq.startTextEditing();
    ASSERT_NE(freq.getEditor(), nullptr);
    EXPECT_EQ(freq.getEditor()->getText(), "893 Hz");
    w.shoot("typed-entry-number-box.png");
    {
        const auto image = paintEditor(e);
        const auto area = e.getLocalArea(&freq, freq.getLocalBounds());
        EXPECT_GT(colourCount(image, area, 1), 4) << "the entry's text and selection are drawn";
    }
    freq.getEditor()->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));

    // The Bias knob of the character pop-up, its entry open over the knob.
    e.setOpenOptionsPage(PluginProcessorEditor::noOptionsPage);
    w.pointAt(*e.getCharacterChip());
    w.settle();
    auto& bias = e.getCharacterControlsPanel()->getBiasKnob();
    ASSERT_TRUE(bias.textEntry.tryStart());
    EXPECT_EQ(bias.textEntry.getEditor()->getText(), "+12 %");
    w.shoot("typed-entry-knob.png");
    {
        const auto image = paintEditor(e);
        const auto area = e.getLocalArea(&bias, bias.getLocalBounds());
        EXPECT_GT(colourCount(image, area, 1), 4);
    }
    bias.textEntry.finish(false);

    // The value card over the cutoff dial, in the units the dial shows.
    w.pointAt(*e.getToneChip(PluginProcessorEditor::pre));
    w.settle();
    e.getToneControlsPanel()->getMainDial().onDoubleClick();
    ASSERT_TRUE(e.getDialEditCard()->isCardOpen());
    EXPECT_EQ(e.getDialEditCard()->getField(0).getText(), "893 Hz");
    w.shoot("typed-entry-value-card.png");
    {
        const auto image = paintEditor(e);
        const auto card = e.getLocalArea(e.getDialEditCard(), e.getDialEditCard()->getCardBounds());
        EXPECT_GT(colourCount(image, card, 1), 6);
    }
}
