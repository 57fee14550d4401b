#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ui_panels
{
// The look of every knob pop-up and options panel. Panels take the record
// whole and re-apply their widgets' styles from it.
struct ControlPanelStyle
{
    juce::Colour fillColour { 0xff000000 };
    float fillAlpha = 0.85f;
    juce::Colour borderColour { 0xffffffff };
    float borderAlpha = 1.0f;
    float borderWidth = 1.0f;
    float cornerRadius = 12.0f; // the two top corners
    float shadowAlpha = 0.2f;   // black drop shadow; 0 draws none
    int shadowOffsetY = 4;
    int shadowRadius = 8;
    int itemGap = 8;            // gap between knob columns
    int labelGap = 3;           // gap between a caption and its knob
    int padding = 12;           // inner margin on all sides
    float linkLineWidth = 1.5f;
    float linkLineCornerRadius = 6.0f;
    float linkLineGap = 3.0f;
    juce::Colour linkActiveColour { 0xffffffff };
    float linkActiveAlpha = 1.0f;
    juce::Colour linkIdleColour { 0xffffffff };
    float linkIdleAlpha = 0.15f;
};

// The frame outline: top corners rounded, bottom corners square.
juce::Path makeControlPanelFramePath(float width, float height, float cornerRadius);

// Paints the frame of a control panel over (0, 0, width, height): shadow, fill
// and outline, each only as visible as its alpha.
void paintControlPanelFrame(juce::Graphics& g, int width, int height, const ControlPanelStyle& style);

// Round to the nearest integer, halves to the even neighbour.
int roundHalfEven(double value) noexcept;
} // namespace ui_panels
