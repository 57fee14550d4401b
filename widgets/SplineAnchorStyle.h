#pragma once

#include <juce_graphics/juce_graphics.h>

namespace ui_core
{
// The look of one spline anchor handle on the curve view. The anchor class
// uses this record as its nested Style.
struct SplineAnchorStyle
{
    juce::Colour fillColour { 0xFFD3D3D3 };
    juce::Colour outlineColour { 0xFF555555 };
    float radius = 4.0f;
    float outlineWidth = 1.5f;       // no outline when <= 0
    float hitRadius = 8.0f;          // takes the mouse; also sets the component size
    juce::Colour haloColour { 0xFF0000FF }; // its alpha is replaced when drawn
    float haloAlpha = 1.0f;          // while hovered or pressed
    float selectedHaloAlpha = 1.0f;  // while selected
    float haloRadius = 6.0f;
    juce::Colour markedFillColour { 0x00000000 }; // anchors with a gesture or morph highlight; unused while transparent

    bool operator==(const SplineAnchorStyle&) const = default;
};
} // namespace ui_core
