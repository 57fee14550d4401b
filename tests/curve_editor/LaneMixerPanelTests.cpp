/*
 * Exercises the lane mixer panel against a real controller rig. The tests cover lane-count limits
 * and scrolling layout, Scan mode, slider and depth-thumb gestures with their undo step names,
 * morph previews, label selection, renaming and solo, the value card, the morph knob menu and
 * hover feedback. MixerRig sets the lane count, places the panel in a 900 by 600 parent and
 * activates it with a controller snapshot; its destructor deactivates and destroys the panel, then
 * pumps messages. Tests act through the panel's accessors and callbacks, then read the mixer model
 * and the undo descriptions, newest first. Button clicks go through triggerClick, which JUCE
 * delivers asynchronously, so pumpMessages follows them.
 */
#include "curve_editor/LaneMixerPanel.h"
#include "curve_editor/LaneMixerStrip.h"
#include "panels/HarmonicBalanceDisplay.h"
#include "tests/curve_editor/CurveEditorTestSupport.h"
#include "widgets/IconButton.h"
#include "widgets/InlineComboBox.h"
#include "widgets/Rotary3DKnob.h"
#include "widgets/VerticalSlider.h"

#include <gtest/gtest.h>

using transfer_function_editor::LaneMixerPanel;
using namespace curve_editor_test;

namespace
{
struct MixerRig
{
    // The lane count is set before the panel is built, so the panel starts with it. The defaults
    // are 10 lanes in a 700 by 140 panel.
    explicit MixerRig(int lanes = 10, int width = 700, int height = 140)
    {
        setLaneCount(rig, lanes);
        window.setBounds(0, 0, 900, 600);
        panel = std::make_unique<LaneMixerPanel>(*rig.controller);
        window.addAndMakeVisible(*panel);
        panel->setBounds(10, 10, width, height);
        panel->activate(rig.controller->captureSnapshot());
    }

    // Runs before the rig members are destroyed, so messages the panel posted are handled while
    // the controller still exists.
    ~MixerRig()
    {
        panel->deactivate();
        panel.reset();
        widget_test::pumpMessages();
    }

    void setMode(int mode) { panel->setMixerModeDisplay(mode); }
    juce::StringArray steps() { return undoSteps(rig.undoManager); }

    editing_test::ControllerRig rig;
    juce::Component window;
    std::unique_ptr<LaneMixerPanel> panel;
};
} // namespace

TEST(LaneMixerPanel, OneAndAHundredLanes)
{
    widget_test::DefaultThemeGuard theme;
    {
        // With one lane, adding is allowed and removing is not.
        MixerRig one(1);
        EXPECT_EQ(one.panel->getLaneCount(), 1);
        EXPECT_TRUE(one.panel->getAddButton().isEnabled());
        EXPECT_FALSE(one.panel->getRemoveButton().isEnabled());
        one.setMode(1);
        double asked = -1.0;
        one.panel->onMorphChanged = [&](double m) { asked = m; };
        // In mode 1 a right click on the only label asks for Morph 0.
        one.panel->handleLabelRightClick(0);
        EXPECT_EQ(asked, 0.0) << "one lane: Morph 0";
    }
    {
        MixerRig hundred(100);
        auto& p = *hundred.panel;
        // At 100 lanes the add button is disabled.
        EXPECT_FALSE(p.getAddButton().isEnabled());
        EXPECT_TRUE(p.getRemoveButton().isEnabled());
        ASSERT_NE(p.getSlider(99), nullptr);
        const int column = p.getLabel(1)->getX() - p.getLabel(0)->getX();
        // 100 columns of 36 px make the container wider than the viewport. The 8 px bar at the top
        // plus a 4 px gap puts the viewport at y 12.
        EXPECT_EQ(column, 36) << "columns shrink to 36 px and the strip scrolls";
        EXPECT_GT(p.getContainer().getWidth(), p.getViewport().getWidth());
        EXPECT_TRUE(p.getScrollBar().isVisible());
        EXPECT_EQ(p.getScrollBar().getY(), 0);
        EXPECT_EQ(p.getScrollBar().getHeight(), 8);
        EXPECT_EQ(p.getViewport().getY(), 12) << "strip below the bar after a 4 px gap";

        // Moving the bar to 200 scrolls the viewport to the same x.
        p.getScrollBar().setCurrentRangeStart(200.0, juce::sendNotificationSync);
        EXPECT_EQ(p.getViewport().getViewPositionX(), 200);
    }
    {
        MixerRig ten(10);
        EXPECT_FALSE(ten.panel->getScrollBar().isVisible());
        // Ten lanes fit, so there is no bar and the container matches the viewport.
        EXPECT_EQ(ten.panel->getContainer().getWidth(), ten.panel->getViewport().getWidth());
    }
}

TEST(LaneMixerPanel, LaneCountChangesRebuildTheStrip)
{
    widget_test::DefaultThemeGuard theme;
    MixerRig r(3);
    r.rig.controller->selectLane(1);
    // With lane 1 selected, the add button duplicates it, recorded as one "Duplicate Lane" step.
    r.panel->getAddButton().triggerClick();
    widget_test::pumpMessages();
    EXPECT_EQ(r.rig.mixer.getNumLanes(), 4);
    EXPECT_EQ(r.panel->getLaneCount(), 4);
    EXPECT_NE(r.panel->getSlider(3), nullptr);
    EXPECT_EQ(r.steps().joinIntoString(","), "Duplicate Lane");

    r.rig.controller->selectLane(-1);
    // With nothing selected, remove takes the last lane, index 3.
    r.panel->getRemoveButton().triggerClick();
    widget_test::pumpMessages();
    EXPECT_EQ(r.rig.mixer.getNumLanes(), 3);
    EXPECT_EQ(r.panel->getSlider(3), nullptr);

    // A count change made elsewhere is caught by the refresh.
    r.rig.mixer.addLane();
    // A lane added straight on the mixer is seen only once refresh runs.
    r.panel->refresh();
    EXPECT_EQ(r.panel->getLaneCount(), 4);
}

TEST(LaneMixerPanel, ScanModeHidesSlidersAndWeighsTheLabels)
{
    widget_test::DefaultThemeGuard theme;
    MixerRig r(5);
    std::vector<bool> scanReports;
    // Records each change of Scan mode once, in order.
    r.panel->onScanModeChanged = [&](bool scan) { scanReports.push_back(scan); };
    r.panel->getSlider(2)->displayValue = 0.4;
    // Without notification the morph value is set but no previews are computed.
    r.panel->getMorphKnob().setValue(0.625, juce::dontSendNotification); // k = 4: between labels 2 and 3
    r.setMode(1);
    EXPECT_EQ(scanReports, std::vector<bool>({ true }));
    EXPECT_TRUE(r.panel->isScanMode());
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_FALSE(r.panel->getSlider(i)->isVisible());
        EXPECT_FALSE(r.panel->getSlider(i)->displayValue.has_value()) << "previews cleared";
        EXPECT_FALSE(r.panel->getThumb(i)->isRevealed());
        EXPECT_EQ(r.panel->getLabel(i)->getHeight(), r.panel->getViewport().getHeight()) << "labels fill the strip";
    }
    // Label 2 weighs 0.5, label 3 0.5: background alpha 0.15, text alpha 0.75.
    const auto image2 = r.panel->getLabel(2)->createComponentSnapshot(r.panel->getLabel(2)->getLocalBounds());
    const auto image0 = r.panel->getLabel(0)->createComponentSnapshot(r.panel->getLabel(0)->getLocalBounds());
    // The weighted label 2 paints a non-transparent background at (3, 3); the unweighted label 0
    // paints none.
    EXPECT_NE(image2.getPixelAt(3, 3).getAlpha(), 0) << "tinted";
    EXPECT_EQ(image0.getPixelAt(3, 3).getAlpha(), 0) << "plain";

    r.setMode(0);
    EXPECT_EQ(scanReports, std::vector<bool>({ true, false }));
    EXPECT_TRUE(r.panel->getSlider(0)->isVisible());
}

TEST(LaneMixerPanel, SliderDragIsOneStepAndNotOverwrittenByTheTimer)
{
    widget_test::DefaultThemeGuard theme;
    MixerRig r(4);
    r.rig.mixer.setLaneAmplitude(1, 0.5);
    r.panel->refresh();
    auto& slider = *r.panel->getSlider(1);
    ASSERT_GT(slider.getHeight(), 40);
    using namespace widget_test;
    const float x = slider.getWidth() * 0.5f;
    // mouseDown starts a drag on lane 1. Moving 10 px up raises the amount above 0.5, and the
    // mixer follows during the drag.
    slider.mouseDown(mouseEvent(slider, { x, 60.0f }, { x, 60.0f }, leftButton));
    EXPECT_EQ(r.panel->getDraggedLane(), 1);
    slider.mouseDrag(mouseEvent(slider, { x, 50.0f }, { x, 60.0f }, leftButton, true));
    const double dragged = slider.getValue();
    EXPECT_GT(dragged, 0.5);
    EXPECT_DOUBLE_EQ(r.rig.mixer.getLane(1).amplitude.load(), dragged);
    EXPECT_TRUE(r.panel->getStatusText().startsWith("Lane 1 Amount: "));

    // The model moves under the drag (another view, an automation); the refresh
    // leaves the dragged slider alone.
    r.rig.mixer.setLaneAmplitude(1, 0.1);
    r.panel->refresh();
    // The refresh keeps the slider at its dragged value, although the model now says 0.1.
    EXPECT_DOUBLE_EQ(slider.getValue(), dragged);
    slider.mouseDrag(mouseEvent(slider, { x, 40.0f }, { x, 60.0f }, leftButton, true));
    slider.mouseUp(mouseEvent(slider, { x, 40.0f }, { x, 60.0f }, {}, true));
    EXPECT_EQ(r.panel->getDraggedLane(), -1);
    // The whole press, drag and release is a single "Adjust Harmonics" step.
    EXPECT_EQ(r.steps(), juce::StringArray("Adjust Harmonics"));

    // A run of arrow keys outside a drag is a step of its own once it ends.
    slider.setRange(0.0, 1.0, 0.0);
    // Two key presses stay one open burst. No step is added until endBurst closes it, and then the
    // amount matches the slider.
    slider.keyPressed(juce::KeyPress(juce::KeyPress::downKey));
    slider.keyPressed(juce::KeyPress(juce::KeyPress::downKey));
    EXPECT_EQ(r.steps(), juce::StringArray("Adjust Harmonics")) << "the run is still open";
    slider.getGesture().endBurst();
    EXPECT_EQ(r.steps(), juce::StringArray({ "Adjust Harmonics", "Adjust Harmonics" }));
    EXPECT_DOUBLE_EQ(r.rig.mixer.getLane(1).amplitude.load(), slider.getValue());
    // Undo removes that second step.
    r.rig.controller->undo();
    EXPECT_EQ(r.steps().size(), 1);
}

TEST(LaneMixerPanel, DepthDragStepNames)
{
    widget_test::DefaultThemeGuard theme;
    struct Case
    {
        bool modulation;
        int slot;
        const char* step;
    };
    const Case cases[] = { { false, 0, "Adjust Lane Depth" },
                           { true, 0, "Adjust Slot 1 Lane Mod Depth" },
                           { true, 1, "Adjust Slot 2 Lane Mod Depth" } };
    for (const auto& c : cases)
    {
        // A fresh rig per case, so steps() holds only this drag.
        MixerRig r(3);
        r.panel->setModulationEditMode(c.modulation);
        r.panel->setModulationSlot(c.slot);
        auto& thumb = *r.panel->getThumb(2);
        ASSERT_TRUE(thumb.onDragStart && thumb.onDepthChange && thumb.onDragEnd);
        // The thumb callbacks are called directly, as a drag would call them. The step name
        // depends on mode and slot, with slot 0 shown as "Slot 1".
        thumb.onDragStart();
        thumb.onDepthChange(0.4);
        EXPECT_TRUE(r.panel->getStatusText().startsWith("Lane 2 ")) << c.step;
        thumb.onDragEnd();
        EXPECT_EQ(r.steps(), juce::StringArray(c.step));
        const auto& lane = r.rig.mixer.getLane(2);
        // In modulation mode the value lands in the slot's modulation depth, otherwise in the
        // blend depth.
        EXPECT_DOUBLE_EQ(c.modulation ? lane.modulationDepth[(size_t) c.slot].load() : lane.blendDepth.load(), 0.4)
            << c.step;
        if (c.modulation)
            EXPECT_TRUE(thumb.isRevealed()) << "modulation mode reveals every thumb";
    }
}

TEST(LaneMixerPanel, MorphPreviewIsClampedIntoTheSliderRange)
{
    widget_test::DefaultThemeGuard theme;
    MixerRig r(3);
    r.rig.mixer.setLaneAmplitude(0, 0.2);
    r.rig.mixer.setLaneBlendDepth(0, -1.0);
    r.rig.mixer.setLaneAmplitude(1, 0.9);
    r.rig.mixer.setLaneBlendDepth(1, 1.0);
    r.rig.mixer.setLaneAmplitude(2, 0.3);
    r.rig.mixer.setLaneBlendDepth(2, 0.5);
    // The preview is amplitude plus depth times morph, clamped to 0..1. Lane 0 gives 0.2 - 0.5 =
    // -0.3, clamped to 0; lane 1 gives 0.9 + 0.5 = 1.4, clamped to 1; lane 2 gives 0.3 + 0.25 =
    // 0.55.
    r.panel->getMorphKnob().setValue(0.5, juce::sendNotificationSync);
    EXPECT_EQ(*r.panel->getSlider(0)->displayValue, 0.0);
    EXPECT_EQ(*r.panel->getSlider(1)->displayValue, 1.0);
    EXPECT_DOUBLE_EQ(*r.panel->getSlider(2)->displayValue, 0.55);
    EXPECT_TRUE(r.panel->getMorphKnob().getTooltip().startsWith("Morph: 50%"));
}

TEST(LaneMixerPanel, LabelsSelectRenameAndSolo)
{
    widget_test::DefaultThemeGuard theme;
    MixerRig r(4);
    auto& container = r.panel->getContainer();
    // A click selects lane 2, and a second click on the same label clears the selection.
    r.panel->getLabel(2)->triggerClick();
    widget_test::pumpMessages();
    EXPECT_EQ(r.rig.controller->getSelectedLane(), 2);
    EXPECT_TRUE(r.panel->getLabel(2)->getToggleState());
    r.panel->getLabel(2)->triggerClick();
    widget_test::pumpMessages();
    EXPECT_EQ(r.rig.controller->getSelectedLane(), -1) << "a second click clears the selection";

    // Rename: Return commits trimmed text, Escape keeps the old name, blank clears it.
    container.beginInlineRename(1);
    auto* editor = r.panel->getNameEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(r.panel->getLabel(1)->isVisible());
    // Surrounding spaces are trimmed on commit, and the label stays hidden while the editor is
    // open.
    editor->setText("  Bright  ");
    editor->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    widget_test::pumpMessages();
    EXPECT_EQ(r.panel->getNameEditor(), nullptr);
    EXPECT_EQ(r.rig.mixer.getLane(1).customName, "Bright");
    EXPECT_EQ(r.panel->getLabel(1)->getButtonText(), "Bright");
    EXPECT_TRUE(r.panel->getLabel(1)->isVisible());

    container.beginInlineRename(1);
    EXPECT_EQ(r.panel->getNameEditor()->getText(), "Bright");
    r.panel->getNameEditor()->setText("Dull");
    r.panel->getNameEditor()->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    widget_test::pumpMessages();
    EXPECT_EQ(r.rig.mixer.getLane(1).customName, "Bright");

    container.beginInlineRename(1);
    r.panel->getNameEditor()->setText("   ");
    // Committing blank text clears the custom name, and the label falls back to its index.
    container.endInlineRename(true);
    EXPECT_EQ(r.rig.mixer.getLane(1).customName, "");
    EXPECT_EQ(r.panel->getLabel(1)->getButtonText(), "1");
    widget_test::pumpMessages(); // the editors are released by posted messages

    // Right click in Blend solos the lane and sets Morph to 0; the click that
    // follows does not select.
    r.panel->getMorphKnob().setValue(0.7, juce::dontSendNotification);
    // Morph was set to 0.7 so its reset to 0 is visible, and the solo must add exactly one step.
    const auto stepsBefore = r.steps().size();
    auto& label = *r.panel->getLabel(3);
    container.handleLabelRightClick(3);
    // The click that follows the right click is swallowed, so the selection stays cleared.
    label.triggerClick();
    widget_test::pumpMessages();
    EXPECT_EQ(r.rig.controller->getSelectedLane(), -1);
    EXPECT_EQ(r.steps().size(), stepsBefore + 1);
    EXPECT_EQ(r.steps()[0], "Solo Lane");
    // Solo leaves lane 3 at 1 and every other lane at 0.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(r.panel->getSlider(i)->getValue(), i == 3 ? 1.0 : 0.0);
    EXPECT_EQ(r.panel->getMorphKnob().getValue(), 0.0);
}

TEST(LaneMixerPanel, ValueCardOpensOverTheWindowAndCommitsSteps)
{
    widget_test::DefaultThemeGuard theme;
    MixerRig r(4);
    r.panel->showValueCard(2, true);
    auto& card = r.panel->getValueCard();
    // The card is parented to the panel's window, not to the panel.
    EXPECT_EQ(card.getParentComponent(), &r.window);
    EXPECT_TRUE(card.isVisible());
    EXPECT_EQ(card.getLane(), 2);
    card.getBaseField().setText("0.25");
    card.getDepthField().setText("-0.5");
    // Committing both fields records two steps, the depth step newest.
    card.commitFields(true, true);
    EXPECT_EQ(r.steps().joinIntoString(","), "Adjust Lane Depth,Adjust Harmonics") << "newest first";
    EXPECT_DOUBLE_EQ(r.rig.mixer.getLane(2).amplitude.load(), 0.25);
    EXPECT_DOUBLE_EQ(r.panel->getThumb(2)->getDepth(), -0.5);

    // Automation moves the lane while the card is open: the value the card showed,
    // typed back, is what the lane takes.
    r.panel->showValueCard(2, false);
    // The amplitude is stored straight into the model, so the card's shown value no longer matches
    // it. Typing that shown value back still commits 0.25, as a third step.
    r.rig.mixer.getLane(2).amplitude.store(0.7);
    card.getBaseField().setText("0.25");
    card.commitFields(true, false);
    EXPECT_DOUBLE_EQ(r.rig.mixer.getLane(2).amplitude.load(), 0.25);
    EXPECT_EQ(r.steps().size(), 3);

    // A layout closes the card without committing what was typed.
    card.getBaseField().setText("0.9");
    // Changing the panel width lays it out again and hides the card. A later focus loss must not
    // commit the typed 0.9.
    r.panel->setBounds(r.panel->getBounds().withWidth(650));
    EXPECT_FALSE(card.isVisible());
    card.getBaseField().focusLost(juce::Component::focusChangedDirectly);
    EXPECT_DOUBLE_EQ(r.rig.mixer.getLane(2).amplitude.load(), 0.25);

    // In Scan mode the depth cannot be edited.
    r.setMode(1);
    r.panel->showValueCard(1, true);
    EXPECT_FALSE(card.isDepthEnabled());
    // Lane 99 is outside the four sliders, so the card stays on lane 1.
    r.panel->showValueCard(99, false);
    EXPECT_EQ(card.getLane(), 1) << "an index outside the sliders is ignored";
}

TEST(LaneMixerPanel, MorphKnobMenuRunsItsOwnSteps)
{
    widget_test::DefaultThemeGuard theme;
    MixerRig r(3);
    r.rig.mixer.setLaneBlendDepth(1, 0.6);
    juce::StringArray items;
    std::function<void(int)> pick;
    // Instead of showing a menu, the presenter records the item texts and keeps the result
    // callback.
    r.panel->menuPresenterForTests = [&](const juce::PopupMenu& menu, std::function<void(int)> onResult)
    {
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
            items.add(it.getItem().text);
        pick = std::move(onResult);
    };
    r.panel->showMorphKnobContextMenu();
    EXPECT_EQ(items, juce::StringArray({ "Clear All Morph Destinations", "Clear All Morph Gestures (all lanes)" }));
    // Result 1 clears the morph destinations as one top-level step. Result 0, the value JUCE uses
    // for a dismissed menu, adds none.
    pick(1);
    EXPECT_DOUBLE_EQ(r.rig.mixer.getLane(1).blendDepth.load(), 0.0);
    EXPECT_EQ(r.steps(), juce::StringArray("Clear All Morph Destinations")) << "one step, not nested";
    pick(0);
    EXPECT_EQ(r.steps().size(), 1);

    // The answer of a menu whose panel is gone does nothing.
    r.panel->showMorphKnobContextMenu();
    auto late = pick;
    // The panel is destroyed before the stored callback runs, which must then do nothing. A new
    // panel is built because the rig's destructor deactivates it.
    r.panel.reset();
    late(1);
    r.panel = std::make_unique<LaneMixerPanel>(*r.rig.controller);
}

TEST(LaneMixerPanel, HoverFeedsTheBalanceDisplayAndThumbs)
{
    widget_test::DefaultThemeGuard theme;
    MixerRig r(3);
    ASSERT_NE(r.panel->getBalanceDisplay(), nullptr);
    // Hovering lane 1 reveals its thumb and marks it slider-hovered. Hovering the morph knob
    // reveals every thumb.
    r.panel->laneHovered(1, true);
    EXPECT_TRUE(r.panel->getThumb(1)->isRevealed());
    EXPECT_TRUE(r.panel->getThumb(1)->sliderHovered);
    r.panel->laneHovered(1, false);
    EXPECT_FALSE(r.panel->getThumb(1)->sliderHovered);
    r.panel->morphKnobHovered(true);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(r.panel->getThumb(i)->isRevealed());
    r.panel->morphKnobHovered(false);
    EXPECT_FALSE(r.panel->getThumb(0)->isRevealed());

    r.panel->deactivate();
    // Deactivation drops the balance display. Reactivating leaves the panel active, as the other
    // tests leave it before tear-down.
    EXPECT_EQ(r.panel->getBalanceDisplay(), nullptr);
    r.panel->activate(r.rig.controller->captureSnapshot());
}
