#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

namespace transfer_function_editor::UI
{
// Builders of the curve editor's pop-up menus. Each returns a new menu made
// from the values given; the transfer-function panel shows it and carries out
// the chosen item.
class ToolbarMenuBuilder
{
public:
    enum class GridStrength : int
    {
        Faint = 0,
        Medium = 1,
        Strong = 2
    };

    struct MenuState
    {
        double coarseSpacing = 0.25;
        double fineSpacing = 0.125;
        double ultrafineSpacing = 0.0625;
        double currentSpacing = 0.25;
        bool showSumCurve = true;
        bool laneSelected = false;
        GridStrength gridStrength = GridStrength::Faint;
        std::uint8_t displayScale = 0; // 0 linear, 1 log
    };

    static juce::PopupMenu buildGridMenu(const MenuState& state);
    static juce::PopupMenu buildBrushMenu(int brushType);
    static juce::PopupMenu buildBrushSizeMenu(int brushSize);
    static juce::PopupMenu buildMagicCommandsMenu();
    static juce::PopupMenu buildVisualizerMenu(const MenuState& state);
    static juce::PopupMenu buildMorphGestureMenu();

    // The curve view's grid emphasis for a strength: 1, 3 or 6.
    static float gridEmphasis(GridStrength strength) noexcept;
};
} // namespace transfer_function_editor::UI
