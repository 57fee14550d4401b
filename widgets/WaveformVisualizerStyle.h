/*
 * Default look of the curve view as a plain aggregate: each member has an initializer, so an empty
 * brace gives a complete style, and the defaulted equality also compares the nested anchor style.
 * The layer, grid and overlay painters read these fields directly on each redraw of their images.
 */
#pragma once

#include "widgets/SplineAnchorStyle.h"

#include <juce_graphics/juce_graphics.h>

namespace ui_core
{
// The look of the curve view. The view class uses this record as its nested
// Style; it is compared field by field (floats exactly).
struct WaveformVisualizerStyle
{
    juce::Colour backgroundColour { 0xFF000000 };
    juce::Colour curveColour { 0xFF008000 };
    float curveWidth = 2.0f;
    bool glowEnabled = false;
    float glowIntensity = 0.05f;
    float glowSpreadScale = 1.0f;
    float glowSpread = 12.0f;
    juce::Colour curveCoreColour { 0xFFFFFFFF };
    float curveCoreWidth = 1.0f;
    juce::Colour laneCurveColour { 0xFFFFFFFF };
    juce::Colour laneCurveCoreColour { 0xFFFFFFFF };
    float laneCurveWidth = 1.5f;
    float laneCurveAlpha = 0.7f;
    juce::Colour inputRangeColour { 0xFFFFFFFF };
    juce::Colour gridColour { 0xFF555555 };
    float gridLineWidth = 1.0f;
    bool gridEnabled = true;
    // Below 1 draws no inner coarse lines; the outline stays.
    int gridDivisions = 8;
    juce::Colour crosshairColour { 0xFFFFFFFF };
    float crosshairWidth = 1.0f;
    bool crosshairEnabled = false;
    juce::Colour biasDotColour { 0xFFD3D3D3 };
    float biasDotRadius = 3.5f;
    float biasDotHaloRadius = 7.0f;
    float biasBarWidth = 2.5f;
    float biasBarHaloWidth = 10.0f;
    float paddingLeft = 0.0f;
    float paddingRight = 0.0f;
    float paddingTop = 0.0f;
    float paddingBottom = 0.0f;
    SplineAnchorStyle anchorStyle {};
    bool fineGridEnabled = false;
    juce::Colour fineGridMinorColour { 0xFFFFFFFF };
    float fineGridMinorAlpha = 0.5f;
    // Major lines are every nth step counted from the centre; below 1 none are major.
    int fineGridMajorEvery = 2;
    juce::Colour fineGridMajorColour { 0xFFFFFFFF };
    float fineGridMajorAlpha = 0.8f;
    juce::Colour fineGridCentreColour { 0xFFFFFFFF };
    float fineGridCentreAlpha = 1.0f;
    juce::Colour frameColour { 0xFFFFFFFF };
    float frameAlpha = 1.0f;
    float frameWidth = 1.0f;
    juce::Colour selectionFillColour { 0x1AFFFFFF };    // white at alpha 0.1
    juce::Colour selectionOutlineColour { 0x80FFFFFF }; // white at alpha 0.5
    // Above 0 rounds the fill, the clip and both frames.
    float cornerRadius = 0.0f;
    bool edgeFadeEnabled = false;
    // Fully transparent, so enabling edge fade alone shows nothing.
    juce::Colour edgeFadeColour { 0x00000000 };
    bool innerShadowEnabled = false;
    // Ring count, capped at half the smaller content side; strength at or below 0 disables the
    // shadow.
    float innerShadowDepth = 4.0f;
    float innerShadowStrength = 0.5f;
    bool warpX = false;
    bool warpY = false;

    bool operator==(const WaveformVisualizerStyle&) const = default;
};
} // namespace ui_core
