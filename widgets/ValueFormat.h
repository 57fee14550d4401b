#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace ui_core
{
// The kinds of quantity a control shows. Each has one way to be written and
// one way to be read back, shared by the control's own display, its typed
// entry, the value card and its tooltip.
enum class QuantityKind
{
    plain,         // a number and an optional unit ("1.25", "+45°", "12 samples")
    decibels,      // "+3.5 dB", "-12.0 dB", "0.0 dB"
    hertz,         // "440 Hz", "8.0 kHz" from 1 kHz up
    percent,       // a fraction shown as "37 %"
    signedPercent, // a fraction shown as "+25 %" / "-40 %"
    time           // milliseconds shown as "150 ms", "1.5 s" from 1 s up
};

// How one control writes and reads its value. The stored value is the
// control's own (fraction, milliseconds, hertz...); `scale` and `offset` map it
// to the shown number of the percent kinds: shown = (value - offset) * scale.
struct ValueFormat
{
    QuantityKind kind = QuantityKind::plain;
    // Decimals of the shown number; -1 picks the kind's own rule (hertz below
    // 10 Hz gets more decimals, plain numbers get two).
    int decimals = -1;
    double scale = 1.0;
    double offset = 0.0;
    // The unit written after a plain number, exactly as shown (" samples", "°").
    juce::String unit;
    // A plain or decibel value above 0 is written with a "+".
    bool explicitPlus = false;
    // Values below `offBelow` are written as `offText` ("Off"), and `offText`
    // typed back gives `offValue`.
    juce::String offText;
    double offBelow = 0.0;
    double offValue = 0.0;

    static ValueFormat plainNumber(int decimals, juce::String unit = {});
    static ValueFormat decibel(int decimals = 1);
    static ValueFormat frequency(int decimals = 0);
    static ValueFormat percentOf(double scale = 100.0, double offset = 0.0);
    static ValueFormat signedPercentOf(double scale = 100.0);
    static ValueFormat milliseconds(int decimals = 0);

    juce::String format(double value) const;

    // Reads typed text. Accepts what format() writes and the usual variants:
    // with or without the unit, "k"/"kHz" for thousands of hertz, "s" or "ms"
    // for times, "%" for percentages. A bare number is taken in the unit the
    // current value is shown in when that lands inside [rangeStart, rangeEnd],
    // else in the base unit. Text with no number, with a unit of another kind,
    // or with a comma that may group thousands ("12,000 Hz") gives nothing.
    std::optional<double> parse(const juce::String& text, double currentValue, double rangeStart,
                                double rangeEnd) const;

    // The difference between two values that the shown text still resolves.
    double displayStep(double value) const;

    bool operator==(const ValueFormat&) const = default;
};

// The leading number of a text and what follows it, trimmed; nothing when the
// text has no number or its number has no one meaning ("12,000": a comma and
// three digits may be decimals or a thousands group).
struct NumberAndUnit
{
    double number = 0.0;
    juce::String unit;
};
std::optional<NumberAndUnit> splitNumberAndUnit(const juce::String& text);

// Why an entry refuses a text, in the few words its narrow field shows: "Unclear
// comma" for a comma that may group thousands, "Wrong unit" for a number followed
// by something the entry does not read, else "Not a number".
juce::String refusalReason(const juce::String& text);
} // namespace ui_core
