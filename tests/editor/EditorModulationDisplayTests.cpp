// What the window shows of the two modulators while audio runs: the shape of the slot in
// focus over the curve (LFO cycle or envelope history), the modulated values on the knobs,
// and the lane mixer's depth thumbs for the active slot. A real processor runs blocks; the
// pointer is the editor's seam, kept away from the settings strip.
#include "EditorTestSupport.h"
#include "curve_editor/LaneMixerPanel.h"
#include "editing/CurveEditorController.h"
#include "editor/UpdateChecker.h"
#include "pipeline/LfoStage.h"
#include "pipeline/ModulatorSlotStage.h"
#include "widgets/VerticalSlider.h"
#include "../widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace editor_test;
using Lfo = dsp_core::audio_pipeline::LfoStage;
using widget_test::leftButton;
using widget_test::mouseEvent;

namespace
{
struct ModulationRig : EditorRig
{
    PluginProcessorEditor& editor = open();
    PluginProcessorEditor::PointerState pointer;
    juce::AudioBuffer<float> block { 2, 512 };
    juce::MidiBuffer midi;

    ModulationRig()
    {
        editor.setSize(550, 550);
        editor.pointerSource = [this] { return pointer; };
        pointer.screenPosition = editor.getScreenBounds().getTopLeft().toFloat() + juce::Point<float>(275, 100);
        processor->prepareToPlay(48000.0, block.getNumSamples());
        editor.timerCallback();
    }
    ~ModulationRig() { processor->releaseResources(); }

    void set(const char* id, float plain)
    {
        auto* p = tree().getParameter(id);
        p->setValueNotifyingHost(p->convertTo0to1(plain));
    }
    void run(int blocks = 1)
    {
        for (int i = 0; i < blocks; ++i)
        {
            for (int ch = 0; ch < block.getNumChannels(); ++ch)
                for (int s = 0; s < block.getNumSamples(); ++s)
                    block.setSample(ch, s, 0.5f * (float) std::sin(0.05 * s + ch));
            processor->processBlock(block, midi);
        }
    }
    ui_core::WaveformVisualizer& view() { return *editor.getCurveArea()->getCurveView(); }
    bool overlayShown(int id)
    {
        const auto* overlay = view().getCurveOverlay(id);
        return overlay != nullptr && overlay->visible;
    }
    const dsp_core::audio_pipeline::ModulatorDisplayRing& ring(int slot) { return processor->getDisplayRing(slot); }
    transfer_function_editor::LaneMixerPanel& lanes() { return editor.getCurveArea()->getLaneMixerPanel(); }
};
} // namespace

TEST(EditorModulatorShape, TheOpenSlotPagesModulatorIsDrawnOverTheCurve)
{
    ModulationRig rig;
    auto& e = rig.editor;
    EXPECT_FALSE(rig.overlayShown(PluginProcessorEditor::lfoOverlayId));
    EXPECT_FALSE(rig.overlayShown(PluginProcessorEditor::envelopeOverlayId));

    // Slot 1 as a sine LFO: its page shows one cycle with the LFO's position marked.
    rig.set("slot1_type", 1.0f);
    rig.set("slot1_lfo_shape", 1.0f);
    rig.run(4);
    e.setOpenOptionsPage(0);
    e.timerCallback();
    ASSERT_TRUE(rig.overlayShown(PluginProcessorEditor::lfoOverlayId));
    EXPECT_FALSE(rig.overlayShown(PluginProcessorEditor::envelopeOverlayId));
    {
        const auto& lfo = *rig.view().getCurveOverlay(PluginProcessorEditor::lfoOverlayId);
        EXPECT_EQ(lfo.samples, e.getLfoShapeTable(0).data());
        EXPECT_EQ(lfo.numSamples, 256);
        EXPECT_EQ(lfo.xMode, 0);
        ASSERT_NE(lfo.marker, nullptr);
        EXPECT_DOUBLE_EQ(*lfo.marker, rig.ring(0).lfoPhase.load());
        EXPECT_FLOAT_EQ(lfo.gain, (float) rig.processor->getModulatorAmount(0)); // the amount scales the shape
        EXPECT_TRUE(lfo.glow);
    }
    {
        // A new theme recolours the shape.
        widget_test::DefaultThemeGuard theme;
        const auto before = rig.view().getCurveOverlay(PluginProcessorEditor::lfoOverlayId)->lineColour;
        setThemeSettings(themeSettings, 0.6f, 0.086f, 2.0f, 1.0f, true, 0.716f);
        e.applyThemeToEditor();
        EXPECT_NE(rig.view().getCurveOverlay(PluginProcessorEditor::lfoOverlayId)->lineColour, before);
    }
    paintEditor(rig.view());
    ASSERT_NE(rig.view().getOverlayPath(PluginProcessorEditor::lfoOverlayId), nullptr);
    EXPECT_FALSE(rig.view().getOverlayPath(PluginProcessorEditor::lfoOverlayId)->isEmpty());

    // Switched to the envelope follower: its history replaces the LFO cycle.
    rig.set("slot1_env_input", 1.0f);
    rig.set("slot1_type", 0.0f);
    rig.run(4);
    e.timerCallback();
    EXPECT_FALSE(rig.overlayShown(PluginProcessorEditor::lfoOverlayId));
    ASSERT_TRUE(rig.overlayShown(PluginProcessorEditor::envelopeOverlayId));
    {
        const auto& envelope = *rig.view().getCurveOverlay(PluginProcessorEditor::envelopeOverlayId);
        EXPECT_EQ(envelope.numSamples, 2048);
        EXPECT_EQ(envelope.xMode, 2);
        ASSERT_NE(envelope.writePosition, nullptr);
        EXPECT_EQ(*envelope.writePosition, rig.ring(0).writeIndex.load());
        // The copy holds what the audio thread wrote: the newest value of the follower.
        const int newest = (rig.ring(0).writeIndex.load() - 1) & 2047;
        EXPECT_GT(rig.ring(0).values[(size_t) newest].load(), 0.0);
        EXPECT_EQ(envelope.samples[newest], rig.ring(0).values[(size_t) newest].load());
        EXPECT_EQ(envelope.marker, nullptr);
    }

    // The source off moves nothing: nothing is drawn. Back on, then the page closes: gone too.
    rig.set("slot1_env_input", 0.0f);
    e.timerCallback();
    EXPECT_FALSE(rig.overlayShown(PluginProcessorEditor::envelopeOverlayId));
    EXPECT_FALSE(rig.overlayShown(PluginProcessorEditor::lfoOverlayId));
    rig.set("slot1_env_input", 1.0f);
    e.timerCallback();
    EXPECT_TRUE(rig.overlayShown(PluginProcessorEditor::envelopeOverlayId));
    e.setOpenOptionsPage(PluginProcessorEditor::noOptionsPage);
    e.timerCallback();
    EXPECT_FALSE(rig.overlayShown(PluginProcessorEditor::envelopeOverlayId));
    EXPECT_FALSE(rig.overlayShown(PluginProcessorEditor::lfoOverlayId));

    // Slot 2's page (an LFO by default) with its shape Off shows nothing until a shape is chosen.
    e.setOpenOptionsPage(1);
    e.timerCallback();
    EXPECT_FALSE(rig.overlayShown(PluginProcessorEditor::lfoOverlayId));
    rig.set("slot2_lfo_shape", 2.0f);
    e.timerCallback();
    EXPECT_TRUE(rig.overlayShown(PluginProcessorEditor::lfoOverlayId));
    EXPECT_EQ(rig.view().getCurveOverlay(PluginProcessorEditor::lfoOverlayId)->samples, e.getLfoShapeTable(1).data());
}

TEST(EditorModulatorShape, TheLfoCycleDrawnIsWhatTheAudioPlaysForEveryShape)
{
    ModulationRig rig;
    auto& e = rig.editor;
    rig.set("slot1_type", 1.0f);
    rig.set("slot1_lfo_rate", 2.3f);
    e.setOpenOptionsPage(0);
    EXPECT_EQ(rig.ring(0).lfoSeed.load(), Lfo::defaultSeed);
    for (int shape = Lfo::sine; shape <= Lfo::random; ++shape)
    {
        rig.set("slot1_lfo_shape", (float) shape);
        rig.run(2);
        for (int step = 0; step < 24; ++step)
        {
            rig.run();
            e.timerCallback();
            const double phase = rig.ring(0).lfoPhase.load();
            // The next block's amounts are computed from the output of the block just run.
            rig.run();
            const double played = rig.processor->getModulationSignal(0);
            const auto& table = e.getLfoShapeTable(0);
            const double x = phase * 255.0;
            const int below = juce::jlimit(0, 254, (int) std::floor(x));
            const double lo = std::min(table[(size_t) below], table[(size_t) below + 1]);
            const double hi = std::max(table[(size_t) below], table[(size_t) below + 1]);
            EXPECT_GE(played, lo - 0.003) << "shape " << shape << " phase " << phase;
            EXPECT_LE(played, hi + 0.003) << "shape " << shape << " phase " << phase;
        }
    }
}

TEST(EditorModulatorShape, TheLfoTableIsRebuiltOnlyForANewShapeSeedOrCycle)
{
    ModulationRig rig;
    auto& e = rig.editor;
    rig.set("slot1_type", 1.0f);
    rig.set("slot1_lfo_shape", (float) Lfo::random);
    rig.set("slot1_lfo_rate", 0.05f); // a cycle lasts 20 s: many blocks inside one cycle
    rig.run(2);
    e.setOpenOptionsPage(0);
    e.timerCallback();
    const auto version = e.getLfoShapeTableVersion(0);
    const auto first = e.getLfoShapeTable(0);
    for (int i = 0; i < 20; ++i)
    {
        rig.run();
        e.timerCallback();
    }
    EXPECT_EQ(e.getLfoShapeTableVersion(0), version); // same cycle, same seed, same shape
    EXPECT_EQ(e.getLfoShapeTable(0), first);

    // Another seed gives another random cycle.
    rig.processor->getStages().modulator[0]->getLfo().setSeed(12345u);
    e.timerCallback();
    EXPECT_EQ(e.getLfoShapeTableVersion(0), version + 1);
    EXPECT_NE(e.getLfoShapeTable(0), first);
    const auto reseeded = e.getLfoShapeTable(0);

    // The next cycle of the random LFO differs from this one.
    rig.set("slot1_lfo_rate", 20.0f);
    rig.run(10); // past at least one whole cycle
    e.timerCallback();
    EXPECT_EQ(e.getLfoShapeTableVersion(0), version + 2);
    EXPECT_NE(e.getLfoShapeTable(0), reseeded);

    // A new shape is a new table; idle ticks afterwards change nothing.
    rig.set("slot1_lfo_shape", (float) Lfo::triangle);
    e.timerCallback();
    const auto triangle = e.getLfoShapeTableVersion(0);
    EXPECT_GT(triangle, version + 2);
    EXPECT_DOUBLE_EQ(e.getLfoShapeTable(0)[0], 0.0);
    EXPECT_DOUBLE_EQ(e.getLfoShapeTable(0)[255], 0.0);
    for (int i = 0; i < 100; ++i)
        e.timerCallback();
    EXPECT_EQ(e.getLfoShapeTableVersion(0), triangle);
}

TEST(EditorModulatedValues, KnobsShowTheModulatedValueWhileASlotMovesThem)
{
    ModulationRig rig;
    auto& e = rig.editor;
    auto& mix = e.getMixerControlsPanel()->mixKnob;
    auto& in = e.getMixerControlsPanel()->inKnob;
    auto* morph = e.getMorphKnob();
    ASSERT_NE(morph, nullptr);

    // Slot 2 as a square LFO at full output for the first half of its cycle.
    rig.set("slot2_type", 1.0f);
    rig.set("slot2_lfo_shape", (float) Lfo::square);
    rig.set("slot2_lfo_rate", 0.05f);
    rig.set("dry_wet_mix", 60.0f);
    rig.set("modDepth_slot2_dryWetMix", -0.25f);
    rig.set("morph", 0.5f);
    rig.set("modDepth_slot2_morph", 0.8f);
    rig.run(3);
    const double m2 = rig.processor->getModulationSignal(1);
    ASSERT_GT(m2, 0.9);
    e.timerCallback();
    ASSERT_TRUE(mix.displayValue.has_value());
    EXPECT_NEAR(*mix.displayValue, 60.0 - 0.25 * 100.0 * m2, 1e-3);
    EXPECT_EQ(mix.getValue(), 60.0); // the parameter itself is untouched
    ASSERT_TRUE(morph->displayValue.has_value());
    EXPECT_DOUBLE_EQ(*morph->displayValue, 1.0); // clamped to the range
    EXPECT_FALSE(in.displayValue.has_value());   // no depth on the input gain
    EXPECT_NEAR(e.getSlotChip(1)->getLevel(), juce::jlimit(0.0, 1.0, m2), 1e-4);

    // The knob draws the modulated value, not its own.
    mix.setSize(60, 60);
    const auto drawnModulated = paintEditor(mix);
    mix.displayValue.reset();
    const auto drawnPlain = paintEditor(mix);
    int differing = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x)
            differing += drawnModulated.getPixelAt(x, y) != drawnPlain.getPixelAt(x, y) ? 1 : 0;
    EXPECT_GT(differing, 20);
    e.timerCallback();
    EXPECT_TRUE(mix.displayValue.has_value());

    // Depth back to zero: the value shown is the parameter's again.
    rig.set("modDepth_slot2_dryWetMix", 0.0f);
    e.timerCallback();
    EXPECT_FALSE(mix.displayValue.has_value());
    EXPECT_TRUE(morph->displayValue.has_value());

    // The slot's source off: its output falls to zero and every value shown clears.
    rig.set("slot2_lfo_shape", 0.0f);
    rig.run(2);
    EXPECT_EQ(rig.processor->getModulationSignal(1), 0.0);
    e.timerCallback();
    EXPECT_FALSE(morph->displayValue.has_value());
    EXPECT_FALSE(mix.displayValue.has_value());
    EXPECT_EQ(e.getSlotChip(1)->getLevel(), 0.0f);
}

TEST(EditorModulatedValues, AmountKnobsShowTheEffectiveAmountAndTheCutoffMovesOnALogScale)
{
    ModulationRig rig;
    auto& e = rig.editor;
    // Slot 1 (square LFO, high) lowers slot 2's amount and raises the pre tone's cutoff.
    rig.set("slot1_type", 1.0f);
    rig.set("slot1_lfo_shape", (float) Lfo::square);
    rig.set("slot1_lfo_rate", 0.05f);
    rig.set("modDepth_slot1_slot2Amount", -0.5f);
    rig.set("tonePreType", 1.0f);
    rig.set("tonePreCutoff", 200.0f);
    rig.set("modDepth_slot1_tonePreCutoff", 1.0f / 3.0f); // a third of the three decades: one decade
    rig.run(3);
    const double m1 = rig.processor->getModulationSignal(0);
    ASSERT_GT(m1, 0.9);
    e.timerCallback(); // binds the tone dials to the pre side with its type
    e.timerCallback();

    auto* amount2 = e.getSlotAmountPanel(1) != nullptr ? &e.getSlotAmountPanel(1)->amountKnob : nullptr;
    ASSERT_NE(amount2, nullptr);
    ASSERT_TRUE(amount2->displayValue.has_value());
    EXPECT_NEAR(*amount2->displayValue, rig.processor->getModulatorAmount(1), 1e-12);
    EXPECT_FALSE(e.getSlotAmountPanel(0)->amountKnob.displayValue.has_value()); // slot 1's amount is not moved

    auto& cutoff = e.getToneControlsPanel()->getMainDial();
    ASSERT_TRUE(cutoff.displayValue.has_value());
    EXPECT_NEAR(*cutoff.displayValue, 200.0 * std::pow(10.0, m1), 200.0 * std::pow(10.0, m1) * 1e-4);

    // At the top of the range it stays at 20 kHz.
    rig.set("tonePreCutoff", 20000.0f);
    e.timerCallback();
    ASSERT_TRUE(cutoff.displayValue.has_value());
    EXPECT_NEAR(*cutoff.displayValue, 20000.0, 1e-6);
}

TEST(EditorLaneMixerThumbs, DepthThumbsShowTheActiveSlotsLaneDepths)
{
    ModulationRig rig;
    auto& e = rig.editor;
    auto& controller = *rig.processor->getController();
    auto& lanes = rig.lanes();
    ASSERT_GE(lanes.getLaneCount(), 1);
    controller.setLaneBlendDepth(0, 0.2);
    controller.setLaneModulationDepth(0, 0, 0.6);
    controller.setLaneModulationDepth(0, 1, -0.4);
    rig.set("slot1_env_input", 1.0f);
    rig.set("slot2_lfo_shape", 1.0f);
    e.timerCallback();
    EXPECT_FALSE(lanes.isModulationMode());

    // Slot 2's page: the thumbs show and edit slot 2's depth of each lane, and stay revealed.
    e.setOpenOptionsPage(1);
    e.timerCallback();
    EXPECT_TRUE(lanes.isModulationMode());
    EXPECT_EQ(lanes.getModulationSlot(), 1);
    auto* thumb = lanes.getThumb(0);
    ASSERT_NE(thumb, nullptr);
    EXPECT_DOUBLE_EQ(thumb->getDepth(), -0.4);
    EXPECT_TRUE(thumb->isRevealed());
    EXPECT_EQ(thumb->depthColour, ui_core::getThemePalette()[8]);

    // A depth changed elsewhere reaches the thumb.
    controller.setLaneModulationDepth(0, 1, 0.3);
    EXPECT_TRUE(pumpUntil([&] { return thumb->getDepth() == 0.3; }));

    // Slot 1's page: slot 1's depths.
    e.setOpenOptionsPage(0);
    e.timerCallback();
    EXPECT_EQ(lanes.getModulationSlot(), 0);
    EXPECT_DOUBLE_EQ(thumb->getDepth(), 0.6);

    // No slot in focus: the thumbs are the lanes' morph depths again, hidden until hovered.
    e.setOpenOptionsPage(PluginProcessorEditor::noOptionsPage);
    e.timerCallback();
    EXPECT_FALSE(lanes.isModulationMode());
    EXPECT_DOUBLE_EQ(thumb->getDepth(), 0.2);
    EXPECT_FALSE(thumb->isRevealed());
    EXPECT_EQ(thumb->depthColour, ui_core::getThemePalette()[45]);

    // Hovering slot 2's chip makes it active for as long as the pointer stays.
    rig.pointer.screenPosition = e.getSlotChip(1)->getScreenBounds().getCentre().toFloat();
    e.timerCallback();
    EXPECT_TRUE(lanes.isModulationMode());
    EXPECT_EQ(lanes.getModulationSlot(), 1);
    EXPECT_DOUBLE_EQ(thumb->getDepth(), 0.3);
}

TEST(EditorLaneMixerThumbs, AThumbDragKeepsItsSlotUntilItEnds)
{
    ModulationRig rig;
    auto& e = rig.editor;
    auto& controller = *rig.processor->getController();
    auto& lanes = rig.lanes();
    rig.set("slot1_env_input", 1.0f);
    e.setOpenOptionsPage(0);
    e.timerCallback();
    auto* thumb = lanes.getThumb(0);
    ASSERT_NE(thumb, nullptr);
    ASSERT_GT(thumb->trackBounds.getHeight(), 0.0f);
    const double blendDepth = rig.processor->getEngine().getMixer().getLane(0).blendDepth.load();
    const auto handle = thumb->getHandleBounds().getCentre();
    thumb->mouseDown(mouseEvent(*thumb, handle, handle, leftButton));
    ASSERT_TRUE(thumb->isDragging());
    // The page closes mid-drag (the user reached for the lane mixer from the chip): the
    // thumb keeps editing slot 1's depth, not the lane's morph depth.
    e.setOpenOptionsPage(PluginProcessorEditor::noOptionsPage);
    e.timerCallback();
    EXPECT_TRUE(lanes.isModulationMode());
    // Away from the handle, to whichever end of the track is further.
    const auto track = thumb->trackBounds;
    const auto far = juce::Point<float>(handle.x, handle.y > track.getCentreY() ? track.getY() : track.getBottom());
    thumb->mouseDrag(mouseEvent(*thumb, far, handle, leftButton, true));
    thumb->mouseUp(mouseEvent(*thumb, far, handle, {}, true));
    EXPECT_GT(std::abs(controller.getLaneModulationDepth(0, 0)), 0.1);
    EXPECT_EQ(rig.processor->getEngine().getMixer().getLane(0).blendDepth.load(), blendDepth);
    EXPECT_EQ(rig.history().getUndoDescription(), "Adjust Slot 1 Lane Mod Depth");
    e.timerCallback();
    EXPECT_FALSE(lanes.isModulationMode());
}

TEST(EditorLogo, TooltipNamesTheVersionTheUpdateCheckComparesWith)
{
    EditorRig rig;
    auto& e = rig.open();
    const juce::String version(update_check::currentVersion);
    EXPECT_EQ(e.getLogoButton()->getTooltip(), "Halvik Quorvex v" + version);
    // A dotted release number from the build, not an empty or placeholder text.
    const auto parts = juce::StringArray::fromTokens(version, ".", {});
    ASSERT_EQ(parts.size(), 3);
    for (const auto& part : parts)
        EXPECT_TRUE(part.isNotEmpty() && part.containsOnly("0123456789")) << version;
}
