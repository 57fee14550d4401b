/*
 * Checks the toolbar and curve-view popup menus in two ways: directly, by building menus with
 * ToolbarMenuBuilder and reading back their texts, ids and ticks, and end to end, by opening menus
 * on a PanelRig, whose presenter captures each menu with its result callback so a test can play a
 * choice by calling pick with an id. Three local helpers flatten a PopupMenu into strings for
 * comparison. The panel tests then check which choices record an undo step, what state each one
 * changes, and that late, dismissed or unknown answers change nothing.
 */
#include "curve_editor/ToolbarMenuBuilder.h"
#include "tests/curve_editor/TransferFunctionPanelRig.h"

#include <gtest/gtest.h>

using namespace curve_editor_test;
using transfer_function_editor::UI::ToolbarMenuBuilder;

namespace
{
// Searches submenus too (second iterator argument true), so ticks inside nested menus, such as the
// visualizer menu's grid choices, are collected in menu order.
juce::StringArray ticked(const juce::PopupMenu& menu)
{
    juce::StringArray texts;
    for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
        if (it.getItem().isTicked)
            texts.add(it.getItem().text);
    return texts;
}

// Top level only, so a submenu shows as one entry; in the visualizer menu such entries carry id 0.
// Separators become "--" so their positions can be compared.
juce::StringArray itemsOf(const juce::PopupMenu& menu)
{
    juce::StringArray texts;
    for (juce::PopupMenu::MenuItemIterator it(menu, false); it.next();)
        texts.add(it.getItem().isSeparator ? juce::String("--") : it.getItem().text + "=" + juce::String(it.getItem().itemID));
    return texts;
}

// Returns the first item with this text, searching submenus; -1 when none matches.
int idOf(const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
        if (it.getItem().text == text)
            return it.getItem().itemID;
    return -1;
}
} // namespace

TEST(ToolbarMenus, BuildersReadBack)
{
    ToolbarMenuBuilder::MenuState s;
    struct Case
    {
        double current;
        const char* tick;
    };
    // Spacing-to-tick cases: 0.3 matches no choice, so nothing is ticked and the joined string is
    // empty.
    for (const auto& c : { Case { 0.125, "Fine" }, Case { 0.0, "No Grid" }, Case { 0.25, "Coarse" },
                           Case { 0.0625, "Ultrafine" }, Case { 0.3, "" } })
    {
        s.currentSpacing = c.current;
        const auto t = ticked(ToolbarMenuBuilder::buildGridMenu(s));
        EXPECT_EQ(t.joinIntoString(","), c.tick) << c.current;
    }
    // Ids do not follow display order: "No Grid" is listed first but has id 4.
    EXPECT_EQ(itemsOf(ToolbarMenuBuilder::buildGridMenu(s)),
              juce::StringArray({ "No Grid=4", "Coarse=1", "Fine=2", "Ultrafine=3" }));
    EXPECT_EQ(itemsOf(ToolbarMenuBuilder::buildBrushMenu(2)),
              juce::StringArray({ "Brush=1", "Roller=2", "Spray=3", "Smudge=4", "Texture=5" }));
    // The argument is a zero-based index: 2 ticks the third item, Spray, whose id is 3.
    EXPECT_EQ(ticked(ToolbarMenuBuilder::buildBrushMenu(2)), juce::StringArray("Spray"));
    EXPECT_EQ(ticked(ToolbarMenuBuilder::buildBrushSizeMenu(0)), juce::StringArray("Small"));
    EXPECT_EQ(itemsOf(ToolbarMenuBuilder::buildMagicCommandsMenu()),
              juce::StringArray({ "Invert (Vertical)=1", "Invert (Horizontal)=7", "Remove DC (Instantaneous)=2",
                                  "Remove DC (Steady State)=3", "Normalize=4", "Smooth=5", "Smoother=6", "Linearize=8", "--",
                                  "Shift Left 5%=10", "Shift Right 5%=11", "Shift to Zero Crossing=12", "--",
                                  "Render Mix=9" }));

    s.currentSpacing = 0.25;
    s.gridStrength = ToolbarMenuBuilder::GridStrength::Medium;
    s.displayScale = 1;
    s.laneSelected = false;
    const auto menu = ToolbarMenuBuilder::buildVisualizerMenu(s);
    // Three submenus, then a separator and Show Sum Curve with id 100; the ticks come from inside
    // the submenus: spacing 0.25 ticks Coarse, Medium strength ticks Medium and display scale 1
    // ticks Log.
    EXPECT_EQ(itemsOf(menu), juce::StringArray({ "Grid Size=0", "Grid Strength=0", "Display Scale=0", "--", "Show Sum Curve=100" }));
    EXPECT_EQ(ticked(menu), juce::StringArray({ "Coarse", "Medium", "Log", "Show Sum Curve" }));
    // The iterator here stays at the top level, where the item with id 100 sits.
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        if (it.getItem().itemID == 100)
            EXPECT_FALSE(it.getItem().isEnabled) << "greyed without a selected lane";
    EXPECT_EQ(itemsOf(ToolbarMenuBuilder::buildMorphGestureMenu()), juce::StringArray("Remove morph gesture=1"));
}

TEST(ToolbarMenus, CurveViewMenuResults)
{
    widget_test::DefaultThemeGuard theme;
    PanelRig r;
    r.selectLaneOfType(0, 1);
    r.settleLayout();
    // One right-button event reused to reopen the menu; each opening replaces lastMenu and pick.
    const auto e = widget_test::mouseAt(r.view(), 100.0f, 100.0f, widget_test::rightButton);

    r.panel->showVisualizerContextMenu(e);
    // The rig starts on Coarse spacing (0.25), so choosing Coarse again records no step.
    r.pick(idOf(r.lastMenu, "Coarse"));
    EXPECT_TRUE(r.steps().isEmpty()) << "coarse on a coarse grid changes nothing";
    r.panel->showVisualizerContextMenu(e);
    r.pick(idOf(r.lastMenu, "Fine"));
    // steps()[0] is the newest step, here the only one.
    EXPECT_EQ(r.steps()[0], "Set Grid: Fine");
    // Fine spacing is 0.125; the view draws half of it, 0.0625.
    EXPECT_DOUBLE_EQ(r.view().getGridSize(), 0.0625);
    r.panel->showVisualizerContextMenu(e);
    EXPECT_EQ(ticked(r.lastMenu)[0], "Fine");
    r.pick(idOf(r.lastMenu, "No Grid"));
    EXPECT_EQ(r.steps()[0], "Set Grid: None");
    // Undoing only "No Grid" brings back Fine's 0.125, so each grid choice is its own step.
    r.rig.controller->undo();
    EXPECT_DOUBLE_EQ(r.rig.controller->getGridSnapSettings().spacing, 0.125);

    r.panel->showVisualizerContextMenu(e);
    r.pick(idOf(r.lastMenu, "Strong"));
    // Grid strength is panel state and is read back from the panel.
    EXPECT_EQ(r.panel->getGridStrength(), TransferFunctionPanel::GridStrength::Strong);
    r.panel->showVisualizerContextMenu(e);
    // "Log" turns on the warp on both axes; "Linear" turns it off again.
    r.pick(idOf(r.lastMenu, "Log"));
    EXPECT_TRUE(r.view().getStyle().warpX);
    EXPECT_TRUE(r.view().getStyle().warpY);
    r.panel->showVisualizerContextMenu(e);
    r.pick(idOf(r.lastMenu, "Linear"));
    EXPECT_FALSE(r.view().getStyle().warpX);

    // Each pick of id 100 flips the sum curve, so the sequence false, true, false means it starts
    // shown; reopening checks that the tick follows.
    for (bool expected : { false, true, false })
    {
        r.panel->showVisualizerContextMenu(e);
        r.pick(100);
        EXPECT_EQ(r.panel->isShowingSumCurve(), expected);
        r.panel->showVisualizerContextMenu(e);
        EXPECT_EQ(ticked(r.lastMenu).contains("Show Sum Curve"), expected);
    }

    // A dismissed menu or an unknown id does nothing.
    const auto before = r.steps().size();
    // 0 is what a dismissed menu reports and 999 matches no item; pick still holds the last menu's
    // callback.
    r.pick(0);
    r.pick(999);
    EXPECT_EQ(r.steps().size(), before);
}

TEST(ToolbarMenus, BrushAndMagicCommands)
{
    widget_test::DefaultThemeGuard theme;
    PanelRig r;
    r.selectLaneOfType(0, 1);
    r.settleLayout();

    // The pump runs queued messages before lastMenu is read.
    r.button("brush_selector").triggerClick();
    widget_test::pumpMessages();
    EXPECT_EQ(ticked(r.lastMenu), juce::StringArray("Brush"));
    r.pick(idOf(r.lastMenu, "Roller"));
    // Roller has menu id 2 but stored type 1, so the settings enum is zero-based.
    EXPECT_EQ(static_cast<int>(r.rig.controller->getBrushSettings().type), 1);
    // Brush and size choices change settings without touching the undo history.
    EXPECT_TRUE(r.steps().isEmpty()) << "a brush choice is no step";
    r.button("brush_selector").triggerClick();
    widget_test::pumpMessages();
    EXPECT_EQ(ticked(r.lastMenu), juce::StringArray("Roller"));
    EXPECT_EQ(r.button("brush_selector").getTooltip(), "Brush: Roller (smoothing)");

    r.button("brush_size").triggerClick();
    widget_test::pumpMessages();
    r.pick(idOf(r.lastMenu, "Small"));
    EXPECT_EQ(static_cast<int>(r.rig.controller->getBrushSettings().size), 0);
    EXPECT_EQ(r.button("brush_size").getTooltip(), "Size: Small");
    EXPECT_TRUE(r.steps().isEmpty());

    struct Case
    {
        const char* item;
        const char* step;
    };
    // Gives lane 0 an off-centre, asymmetric curve, 0.3 + 0.5x³, for the commands to act on.
    r.rig.mixer.setLaneCurve(0, editing_test::tabulate([](double x) { return 0.3 + 0.5 * x * x * x; }));
    for (const auto& c : { Case { "Shift Left 5%", "Shift Left" }, Case { "Invert (Horizontal)", "Invert Horizontal" },
                           Case { "Smooth", "Smooth" }, Case { "Remove DC (Instantaneous)", "Remove DC (Instantaneous)" } })
    {
        r.button("magic_commands").triggerClick();
        widget_test::pumpMessages();
        r.pick(idOf(r.lastMenu, c.item));
        // The step name can differ from the menu text, as the first two cases show.
        EXPECT_EQ(r.steps()[0], c.step) << c.item;
        EXPECT_EQ(r.rig.mixer.getLane(0).contentType, dsp_core::LaneMixer::ContentType::Drawn);
    }
    // Four commands leave exactly four top-level steps.
    EXPECT_EQ(r.steps().size(), 4) << "one step each, none nested";
}

TEST(ToolbarMenus, MorphGestureMenuOnlyForARecordedAnchor)
{
    widget_test::DefaultThemeGuard theme;
    PanelRig r;
    r.selectLaneOfType(1, 2);
    r.settleLayout();
    auto& lane = r.rig.mixer.getLane(1);
    // Three anchors; only the middle one (index 1) gets a home position and a three-point gesture.
    lane.splineAnchors = { { -1.0, -1.0 }, { 0.0, 0.2 }, { 1.0, 1.0 } };
    lane.splineAnchors[1].homeX = 0.0;
    lane.splineAnchors[1].homeY = 0.2;
    lane.splineAnchors[1].gesture = { { 0.0, 0.0 }, { 0.1, 0.1 }, { 0.2, 0.0 } };
    const auto e = widget_test::mouseAt(r.view(), 100.0f, 100.0f, widget_test::rightButton);

    // Anchor 0 has no gesture and 7 is past the last anchor; both fall back to the curve-view
    // menu.
    r.panel->showMorphEditContextMenu(e, 0);
    EXPECT_TRUE(r.menuTexts().contains("Show Sum Curve")) << "no gesture: the curve-view menu";
    r.panel->showMorphEditContextMenu(e, 7);
    EXPECT_TRUE(r.menuTexts().contains("Show Sum Curve"));

    r.panel->showMorphEditContextMenu(e, 1);
    EXPECT_EQ(r.menuTexts(), juce::StringArray("Remove morph gesture"));
    // A copy of the callback, so the same answer can be given twice.
    auto pickRemove = r.pick;
    pickRemove(1);
    EXPECT_TRUE(r.rig.mixer.getLane(1).splineAnchors[1].gesture.empty());
    EXPECT_EQ(r.steps()[0], "Remove Morph Gesture");

    // The same answer again finds no gesture and does nothing.
    const auto count = r.steps().size();
    // The second call finds the gesture already empty and records nothing.
    pickRemove(1);
    EXPECT_EQ(r.steps().size(), count);
}

TEST(ToolbarMenus, PanelDeletedUnderAnOpenMenu)
{
    widget_test::DefaultThemeGuard theme;
    PanelRig r;
    r.selectLaneOfType(0, 1);
    r.settleLayout();
    r.button("magic_commands").triggerClick();
    widget_test::pumpMessages();
    // The callback is copied before the panel is deleted, then answered with id 1 (Invert
    // (Vertical)); the curve and undo history must stay as they were.
    auto late = r.pick;
    const auto curve = editing_test::curveOf(r.rig.mixer.getLane(0));
    r.panel.reset();
    late(1);
    EXPECT_EQ(editing_test::curveOf(r.rig.mixer.getLane(0)), curve);
    EXPECT_TRUE(r.steps().isEmpty());
    // A new panel is put back before the rig is destroyed.
    r.panel = std::make_unique<TransferFunctionPanel>(*r.rig.controller);
}
