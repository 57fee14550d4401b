#pragma once

#include "widgets/Rotary3DKnob.h"

namespace ui_panels
{
// The three knob looks of the control panels, made afresh from the current
// palette on every call so a theme change reaches the knobs at the next push.
ui_core::Rotary3DKnob::Style makeBaseKnobStyle();   // value arc in the theme accent
ui_core::Rotary3DKnob::Style makeAccentKnobStyle(); // value arc in the primary text accent
ui_core::Rotary3DKnob::Style makeDimmedKnobStyle(); // value arc in the dimmed text colour
} // namespace ui_panels
