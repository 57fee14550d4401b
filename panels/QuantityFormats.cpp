/*
 * Defines each panel quantity's value format from a ValueFormat factory, adjusting individual
 * fields where the stock format differs.
 */
#include "panels/QuantityFormats.h"

namespace ui_panels::formats
{
using ui_core::ValueFormat;

ValueFormat cutoff() { return ValueFormat::frequency(0); }
ValueFormat fraction() { return ValueFormat::percentOf(100.0); }
ValueFormat signedFraction() { return ValueFormat::signedPercentOf(100.0); }
ValueFormat toneGain() { return ValueFormat::decibel(1); }

ValueFormat wholeDecibels()
{
    auto f = ValueFormat::decibel(0);
    // Unlike toneGain, positive values here get no explicit plus.
    f.explicitPlus = false;
    return f;
}

ValueFormat envelopeTime() { return ValueFormat::milliseconds(0); }

ValueFormat sidechainFilter()
{
    auto f = ValueFormat::frequency(0);
    f.offText = "Off";
    f.offBelow = 1.0;
    f.offValue = 0.0;
    return f;
}

ValueFormat lfoRate() { return ValueFormat::frequency(-1); }

ValueFormat lfoPhase()
{
    auto f = ValueFormat::plainNumber(0, juce::String::charToString(static_cast<juce::juce_wchar>(0x00b0)));
    f.explicitPlus = true;
    return f;
}

// 0.485 is the span 0.5 - 0.015, and 0.015 is the offset, so 0.2575 shows as (0.2575 - 0.015) /
// 0.485 * 100 = 50 %.
ValueFormat smileLow() { return ValueFormat::percentOf(100.0 / 0.485, 0.015); }
ValueFormat surgeTime() { return ValueFormat::milliseconds(2); }
ValueFormat twoDecimals() { return ValueFormat::plainNumber(2); }
ValueFormat wholePercent() { return ValueFormat::percentOf(1.0); }
} // namespace ui_panels::formats
