// The settings panel under the pointer: hover pop-ups, depth rings, outside clicks on an
// open slot page, the logo hold, options pages and the chip menus. The pointer is the
// editor's seam, placed by the tests.
#include "EditorTestSupport.h"
#include "curve_editor/LaneMixerPanel.h"
#include "../widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

using namespace editor_test;
using widget_test::leftButton;
using widget_test::mouseEvent;

namespace
{
struct HoverRig : EditorRig
{
    PluginProcessorEditor& editor = open();
    PluginProcessorEditor::PointerState pointer;

    HoverRig()
    {
        editor.setSize(550, 550);
        editor.pointerSource = [this] { return pointer; };
        pointAt(juce::Point<int>(275, 100)); // over the curve, away from the strip
        editor.timerCallback();
    }
    void pointAt(juce::Point<int> screen, bool down = false)
    {
        pointer.screenPosition = screen.toFloat();
        pointer.buttonsDown = down;
    }
    void pointAt(juce::Component& c, bool down = false) { pointAt(c.getScreenBounds().getCentre(), down); }
    void startAt(const juce::String& id, float plain)
    {
        auto* p = tree().getParameter(id);
        p->setValueNotifyingHost(p->convertTo0to1(plain));
        history().clearUndoHistory();
    }
};
} // namespace

TEST(EditorSettingsHover, DialPopUpsStartHiddenBeforeTheFirstTick)
{
    // A window just built, before its timer has looked at the pointer even once: none
    // of the hover pop-ups is drawn in its first frames.
    EditorRig rig;
    auto& e = rig.open();
    e.setSize(550, 550);
    for (juce::Component* popup : { (juce::Component*) e.getToneControlsPanel(), (juce::Component*) e.getSlotAmountPanel(0),
                                    (juce::Component*) e.getSlotAmountPanel(1), (juce::Component*) e.getCharacterControlsPanel(),
                                    (juce::Component*) e.getMixerControlsPanel() })
    {
        SCOPED_TRACE(popup->getName() + " " + typeid(*popup).name());
        ASSERT_EQ(popup->getParentComponent(), &e);
        EXPECT_FALSE(popup->isVisible());
    }
}

TEST(EditorSettingsHover, ToneChipShowsTheDialsWhichStayOverThePopUp)
{
    HoverRig rig;
    auto& e = rig.editor;
    auto* dials = e.getToneControlsPanel();
    EXPECT_FALSE(dials->isVisible()); // the first tick hid it

    rig.pointAt(*e.getToneChip(PluginProcessorEditor::post));
    e.timerCallback();
    EXPECT_TRUE(dials->isVisible());
    EXPECT_EQ(e.getToneDialSide(), PluginProcessorEditor::post);
    EXPECT_EQ(e.getToneOptionsSide(), PluginProcessorEditor::pre); // the page keeps its side

    rig.pointAt(*e.getToneChip(PluginProcessorEditor::pre));
    e.timerCallback();
    EXPECT_EQ(e.getToneDialSide(), PluginProcessorEditor::pre);
    // The pop-up sits right on top of its chip.
    const auto chip = e.getLocalArea(e.getSettingsStrip(), e.getToneChip(PluginProcessorEditor::pre)->getBounds());
    EXPECT_EQ(dials->getBottom(), chip.getY());

    rig.pointAt(*dials);
    e.timerCallback();
    EXPECT_TRUE(dials->isVisible());
    EXPECT_TRUE(e.getToneChip(PluginProcessorEditor::pre)->linkedHighlight);

    rig.pointAt(juce::Point<int>(275, 100));
    e.timerCallback();
    EXPECT_FALSE(dials->isVisible());
    EXPECT_FALSE(e.getToneChip(PluginProcessorEditor::pre)->linkedHighlight);
}

TEST(EditorSettingsHover, SlotPopUpsAndRingsFollowTheActiveSlot)
{
    HoverRig rig;
    auto& e = rig.editor;
    auto& mix = e.getMixerControlsPanel()->mixKnob;

    // Slot 1 Off: no pop-up, no rings.
    rig.startAt("slot1_env_input", 0.0f);
    rig.pointAt(*e.getSlotChip(0));
    e.timerCallback();
    EXPECT_FALSE(e.getSlotAmountPanel(0)->isVisible());
    EXPECT_FALSE(mix.isDepthRingShown());

    // On: the amount pop-up shows on top of its chip, inside the window, and the rings edit slot 1.
    rig.startAt("slot1_env_input", 1.0f);
    e.timerCallback();
    auto* popup = e.getSlotAmountPanel(0);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_GE(popup->getX(), 0);
    EXPECT_LE(popup->getRight(), e.getWidth());
    EXPECT_TRUE(mix.isDepthRingShown());
    EXPECT_EQ(e.getRingSlot(), 0);

    // A ring drag is one step named after the slot and the knob.
    auto* ring = mix.getDepthRing();
    ASSERT_NE(ring, nullptr);
    rig.history().clearUndoHistory();
    ring->setSize(60, 60);
    const auto centre = ring->getLocalBounds().getCentre().toFloat();
    ring->mouseDown(mouseEvent(*ring, centre, centre, leftButton));
    ring->mouseDrag(mouseEvent(*ring, centre.translated(0, -30), centre, leftButton, true));
    ring->mouseUp(mouseEvent(*ring, centre.translated(0, -30), centre, {}, true));
    EXPECT_EQ(rig.history().getUndoDescription(), "Adjust Slot 1 Mix Mod Depth");
    EXPECT_NE(rig.tree().getParameter("modDepth_slot1_dryWetMix")->getValue(),
              rig.tree().getParameter("modDepth_slot1_dryWetMix")->getDefaultValue());

    // Slot 2's page re-binds the rings to slot 2.
    rig.startAt("slot2_lfo_shape", 1.0f);
    rig.pointAt(juce::Point<int>(275, 100));
    e.setOpenOptionsPage(1);
    e.timerCallback();
    EXPECT_EQ(e.getRingSlot(), 1);
    EXPECT_TRUE(mix.isDepthRingShown());
    e.setOpenOptionsPage(PluginProcessorEditor::noOptionsPage);
    e.timerCallback();
    EXPECT_FALSE(mix.isDepthRingShown());
}

TEST(EditorSettingsHover, OutsideClicksCloseASlotPageExceptOnItsNeighboursOrUnderAMenu)
{
    HoverRig rig;
    auto& e = rig.editor;
    rig.startAt("slot1_env_input", 1.0f);
    e.setOpenOptionsPage(0);
    // Entering the N/L pill shows the mixer knobs and keeps them while the pointer is there.
    rig.pointAt(*e.getMixerIndicator());
    e.showMixerControls();
    ASSERT_TRUE(e.getMixerControlsPanel()->isVisible());
    auto& mix = e.getMixerControlsPanel()->mixKnob;

    rig.pointAt(mix, true);
    e.timerCallback();
    EXPECT_EQ(e.getOpenOptionsPage(), 0);
    rig.pointAt(mix, false);
    e.timerCallback();

    // Under a modal component (an open menu) clicks never close it.
    {
        juce::Component modal;
        modal.enterModalState(false);
        rig.pointAt(juce::Point<int>(275, 100), true);
        e.timerCallback();
        EXPECT_EQ(e.getOpenOptionsPage(), 0);
        modal.exitModalState(0);
        rig.pointAt(juce::Point<int>(275, 100), false);
        e.timerCallback();
    }

    // On the curve view: closed.
    rig.pointAt(*e.getCurveArea()->getCurveView(), true);
    e.timerCallback();
    EXPECT_EQ(e.getOpenOptionsPage(), PluginProcessorEditor::noOptionsPage);
}

TEST(EditorSettingsHover, HoldingTheLogoRunsTheGame)
{
    HoverRig rig;
    auto& e = rig.editor;
    auto* game = e.getSkiGameOverlay();
    e.getLogoButton()->setState(juce::Button::buttonDown);
    e.timerCallback();
    EXPECT_NE(game->getState(), transfer_function_editor::HalvikSkiGameOverlay::idle);
    e.getLogoButton()->setState(juce::Button::buttonNormal);
    e.timerCallback();
    EXPECT_EQ(game->getState(), transfer_function_editor::HalvikSkiGameOverlay::idle);
}

TEST(EditorSettingsPages, PagesOpenCloseAndGrowTheBottomBlock)
{
    HoverRig rig;
    auto& e = rig.editor;
    auto* row = e.getOptionsRow();
    e.setOpenOptionsPage(3);
    EXPECT_TRUE(e.getCharacterChip()->selected);
    EXPECT_TRUE(pumpUntil([&] { return row->getCurrentHeight() == 44 && ! row->isAnimating(); }));
    EXPECT_EQ(e.getBottomBlockBounds().getHeight(), 44 + 58);
    EXPECT_EQ(e.getCurveArea()->getHeight(), 550 - 32 - 102);
    EXPECT_EQ(row->getBounds(), juce::Rectangle<int>(58, 550 - 102 + 40, 550 - 58 - 58, 44));

    // The open page again changes nothing; the character chip toggles it closed.
    e.setOpenOptionsPage(3);
    EXPECT_EQ(row->getActivePage(), 3);
    e.getCharacterChip()->onClick();
    EXPECT_EQ(e.getOpenOptionsPage(), PluginProcessorEditor::noOptionsPage);
    EXPECT_FALSE(e.getCharacterChip()->selected);
    EXPECT_TRUE(pumpUntil([&] { return row->getCurrentHeight() == 0 && ! row->isAnimating(); }));
    EXPECT_EQ(e.getBottomBlockBounds().getHeight(), 58);

    // The tone page keeps the rings on the slot they were bound to.
    e.setOpenOptionsPage(1);
    e.setOpenOptionsPage(2);
    EXPECT_EQ(e.getRingSlot(), 1);
}

TEST(EditorSettingsMenus, SlotChipMenuItemsAndResults)
{
    HoverRig rig;
    auto& e = rig.editor;
    rig.startAt("slot1_type", 0.0f);
    rig.startAt("slot1_env_input", 0.0f);

    struct Item
    {
        juce::String text;
        bool enabled, ticked;
    };
    auto items = [&](int slot)
    {
        std::map<int, Item> found;
        const auto built = e.buildSlotChipMenu(slot);
        juce::PopupMenu::MenuItemIterator it(built);
        while (it.next())
            if (it.getItem().itemID != 0)
                found[it.getItem().itemID] = { it.getItem().text, it.getItem().isEnabled, it.getItem().isTicked };
        return found;
    };
    auto menu = items(0);
    ASSERT_EQ(menu.size(), 4u);
    EXPECT_EQ(menu[1].text, "Audio Follower");
    EXPECT_TRUE(menu[1].ticked);
    EXPECT_EQ(menu[3].text, "Off");
    EXPECT_FALSE(menu[3].enabled);
    EXPECT_TRUE(menu[3].ticked);
    EXPECT_EQ(menu[4].text, "Clear All Destinations");
    EXPECT_FALSE(menu[4].enabled);

    // A click on an Off slot's chip turns it on and opens its page.
    e.getSlotChip(0)->onClick();
    EXPECT_EQ(rig.history().getUndoDescription(), "Enable Slot 1");
    EXPECT_EQ(e.getOpenOptionsPage(), 0);
    EXPECT_TRUE(items(0)[3].enabled);

    e.handleSlotChipMenuResult(0, 2);
    EXPECT_EQ(rig.history().getUndoDescription(), "Change Slot 1 Type");
    EXPECT_EQ(e.getSlotChip(0)->getButtonText(), "LFO");
    e.handleSlotChipMenuResult(0, 0); // dismissed: nothing
    EXPECT_EQ(rig.history().getUndoDescription(), "Change Slot 1 Type");

    // Clear All: the depth parameters and the lanes' depths come back with one undo.
    auto* depth = rig.tree().getParameter("modDepth_slot1_bias");
    depth->setValueNotifyingHost(depth->convertTo0to1(0.5f));
    auto& controller = *rig.processor->getController();
    controller.addLane(-1);
    controller.setLaneModulationDepth(0, 0, 0.7);
    rig.history().clearUndoHistory();
    EXPECT_TRUE(items(0)[4].enabled);
    e.handleSlotChipMenuResult(0, 4);
    EXPECT_NEAR(depth->convertFrom0to1(depth->getValue()), 0.0f, 1.0e-6f);
    EXPECT_EQ(controller.getLaneModulationDepth(0, 0), 0.0);
    EXPECT_EQ(rig.history().getUndoDescription(), "Clear All Modulation Destinations");
    ASSERT_TRUE(rig.history().undo());
    EXPECT_NEAR(depth->convertFrom0to1(depth->getValue()), 0.5f, 1.0e-4f);
    EXPECT_NEAR(controller.getLaneModulationDepth(0, 0), 0.7, 1.0e-9);
    EXPECT_FALSE(rig.history().canUndo());
}

TEST(EditorSettingsMenus, ToneChipMenuOffersEveryTypeButHysteresis)
{
    HoverRig rig;
    auto& e = rig.editor;
    rig.startAt("tonePostType", 4.0f);
    juce::StringArray texts;
    int ticked = -1;
    const auto built = e.buildToneChipMenu(PluginProcessorEditor::post);
    juce::PopupMenu::MenuItemIterator it(built);
    while (it.next())
    {
        texts.add(it.getItem().text);
        if (it.getItem().isTicked)
            ticked = it.getItem().itemID;
    }
    EXPECT_EQ(texts.size(), 10);
    EXPECT_FALSE(texts.contains("Hysteresis"));
    EXPECT_EQ(ticked, 5);
    e.handleToneChipMenuResult(PluginProcessorEditor::post, 11);
    EXPECT_EQ(e.getToneType(PluginProcessorEditor::post), 10);
    EXPECT_EQ(rig.history().getUndoDescription(), "Change Post Tone Type");
}
