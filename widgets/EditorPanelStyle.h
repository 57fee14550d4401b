#pragma once

#include <juce_graphics/juce_graphics.h>

namespace ui_panels
{
// The look of the curve editor's framed header-and-toolbar container. The
// panel class uses this record as its nested Style.
struct EditorPanelStyle
{
    int headerHeight = 56;      // kept for the owner; the panel's layout does not read it
    int titleRowHeight = 24;
    int toolbarRowHeight = 28;
    int rowGap = 2;
    int titleItemSize = 24;
    int buttonSize = 24;
    int titleItemSpacing = 4;
    int buttonSpacing = 2;
    int actionsGap = 8;
    int horizontalPadding = 6;
    juce::Colour fillColour { 0xff555555 };
    float fillAlpha = 1.0f;
    juce::Colour borderColour { 0xff000000 };
    float borderAlpha = 0.15f;
    float borderWidth = 1.0f;
    float cornerRadius = 8.0f;
    float shadowAlpha = 0.06f;  // drop shadow in black; 0 draws none
    int shadowRadius = 3;
    int shadowOffsetY = 1;

    bool operator==(const EditorPanelStyle&) const = default;
};
} // namespace ui_panels
