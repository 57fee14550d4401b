/*
 * Builds the curve editor's pop-up menus as fresh juce::PopupMenu objects whose item IDs the
 * caller decodes. Each tick mark is derived from the values passed in. The IDs inside the
 * visualizer menu's submenus (1–4, 100–103, 200–201) do not overlap, so a single chosen ID
 * identifies the item. gridEmphasis maps a strength to the curve view's emphasis factor.
 */
#include "curve_editor/ToolbarMenuBuilder.h"

#include "editing/MagicCommands.h"

namespace transfer_function_editor::UI
{
juce::PopupMenu ToolbarMenuBuilder::buildGridMenu(const MenuState& s)
{
    juce::PopupMenu menu;
    // ID 4 is No Grid, and IDs 1–3 are the presets. Spacings are compared exactly, so a current
    // spacing that matches no preset ticks nothing.
    menu.addItem(4, "No Grid", true, s.currentSpacing == 0.0);
    menu.addItem(1, "Coarse", true, s.currentSpacing == s.coarseSpacing);
    menu.addItem(2, "Fine", true, s.currentSpacing == s.fineSpacing);
    menu.addItem(3, "Ultrafine", true, s.currentSpacing == s.ultrafineSpacing);
    return menu;
}

juce::PopupMenu ToolbarMenuBuilder::buildBrushMenu(int brushType)
{
    juce::PopupMenu menu;
    const char* names[] = { "Brush", "Roller", "Spray", "Smudge", "Texture" };
    // IDs are index + 1 because JUCE reserves item ID 0. A brushType of 2 ticks Spray, which has
    // ID 3.
    for (int i = 0; i < 5; ++i)
        menu.addItem(i + 1, names[i], true, brushType == i);
    return menu;
}

juce::PopupMenu ToolbarMenuBuilder::buildBrushSizeMenu(int brushSize)
{
    juce::PopupMenu menu;
    const char* names[] = { "Small", "Medium", "Large" };
    // Follows the same index + 1 scheme. A brushSize of 1 ticks Medium, ID 2.
    for (int i = 0; i < 3; ++i)
        menu.addItem(i + 1, names[i], true, brushSize == i);
    return menu;
}

juce::PopupMenu ToolbarMenuBuilder::buildMagicCommandsMenu()
{
    juce::PopupMenu menu;
    // Commands keep the order of MagicCommands::menuItems, with no tick marks, and with a
    // separator only where an item asks for one.
    for (const auto& item : MagicCommands::menuItems())
    {
        if (item.separatorBefore)
            menu.addSeparator();
        menu.addItem(item.itemId, item.label);
    }
    return menu;
}

juce::PopupMenu ToolbarMenuBuilder::buildVisualizerMenu(const MenuState& s)
{
    juce::PopupMenu menu;
    menu.addSubMenu("Grid Size", buildGridMenu(s));

    juce::PopupMenu strength;
    strength.addItem(101, "Faint", true, s.gridStrength == GridStrength::Faint);
    strength.addItem(102, "Medium", true, s.gridStrength == GridStrength::Medium);
    strength.addItem(103, "Strong", true, s.gridStrength == GridStrength::Strong);
    menu.addSubMenu("Grid Strength", strength);

    juce::PopupMenu scale;
    scale.addItem(200, "Linear", true, s.displayScale == 0);
    // Any non-zero displayScale ticks Log.
    scale.addItem(201, "Log", true, s.displayScale != 0);
    menu.addSubMenu("Display Scale", scale);

    menu.addSeparator();
    // Show Sum Curve is enabled only while a lane is selected.
    menu.addItem(100, "Show Sum Curve", s.laneSelected, s.showSumCurve);
    return menu;
}

juce::PopupMenu ToolbarMenuBuilder::buildMorphGestureMenu()
{
    juce::PopupMenu menu;
    menu.addItem(1, "Remove morph gesture");
    return menu;
}

float ToolbarMenuBuilder::gridEmphasis(GridStrength strength) noexcept
{
    switch (strength)
    {
        case GridStrength::Medium: return 3.0f;
        case GridStrength::Strong: return 6.0f;
        // Faint, and any value outside the three listed, gives emphasis 1.
        case GridStrength::Faint: break;
    }
    return 1.0f;
}
} // namespace transfer_function_editor::UI
