#pragma once

#include "widgets/ValueFormat.h"

// The value formats of the control panels' knobs and boxes, one per quantity,
// shared by the display, the typed entry, the value card and the tooltip.
namespace ui_panels::formats
{
ui_core::ValueFormat cutoff();           // 20 Hz .. 20 kHz
ui_core::ValueFormat fraction();         // 0..1 as "37 %"
ui_core::ValueFormat signedFraction();   // -1..1 as "+25 %"
ui_core::ValueFormat toneGain();         // "+3.5 dB"
ui_core::ValueFormat wholeDecibels();    // "-6 dB"
ui_core::ValueFormat envelopeTime();     // milliseconds, "150 ms" / "1.5 s"
ui_core::ValueFormat sidechainFilter();  // "Off" below 1 Hz, else "120 Hz"
ui_core::ValueFormat lfoRate();          // "0.76 Hz"
ui_core::ValueFormat lfoPhase();         // "+45°"
ui_core::ValueFormat smileLow();         // 0.015..0.5 as 0..100 %
ui_core::ValueFormat surgeTime();        // "1.00 ms"
ui_core::ValueFormat twoDecimals();      // "1.25"
ui_core::ValueFormat wholePercent();     // 0..100 as "37 %"
} // namespace ui_panels::formats
