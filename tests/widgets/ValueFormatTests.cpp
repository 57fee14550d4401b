// The value formats: what each kind of quantity shows, and what typed text it
// reads back (the shown text, its variants, and text that is no value).
#include "panels/QuantityFormats.h"
#include "widgets/ValueFormat.h"

#include <gtest/gtest.h>

using ui_core::ValueFormat;
namespace formats = ui_panels::formats;

TEST(ValueFormat, EachKindShowsItsUnit)
{
    const struct
    {
        ValueFormat format;
        double value;
        const char* shown;
    } cases[] = {
        { formats::cutoff(), 893.3672485, "893 Hz" },
        { formats::cutoff(), 8000.0, "8.0 kHz" },
        { formats::fraction(), 0.37, "37 %" },
        { formats::signedFraction(), 0.125, "+12 %" },
        { formats::signedFraction(), -0.5, "-50 %" },
        { formats::signedFraction(), 0.0, "+0 %" },
        { formats::toneGain(), -3.0, "-3.0 dB" },
        { formats::toneGain(), 6.0, "+6.0 dB" },
        { formats::toneGain(), -0.04, "0.0 dB" },
        { formats::wholeDecibels(), 5.0, "5 dB" },
        { formats::envelopeTime(), 150.0, "150 ms" },
        { formats::envelopeTime(), 1500.0, "1.5 s" },
        { formats::sidechainFilter(), 0.0, "Off" },
        { formats::sidechainFilter(), 120.0, "120 Hz" },
        { formats::lfoRate(), 0.7614, "0.76 Hz" },
        { formats::lfoRate(), 0.05, "0.050 Hz" },
        { formats::lfoPhase(), 45.0, "+45\xc2\xb0" },
        { formats::smileLow(), 0.0625, "10 %" },
        { formats::surgeTime(), 1.0, "1.00 ms" },
        { formats::twoDecimals(), 1.256, "1.26" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.format.format(c.value), juce::String::fromUTF8(c.shown)) << c.shown;
}

// parse receives the current value and the range as well as the text. A bare number is read in the
// unit the current value is shown in. At 8000 Hz (shown as kHz) "8.0" reads as 8000, while at 500
// Hz "440" reads as 440. At 20 ms "2" reads as 2 ms. For fraction, a bare "50" reads as 50 %
// (0.5).
TEST(ValueFormat, ReadsWhatItShowsItsVariantsAndNothingElse)
{
    const struct
    {
        ValueFormat format;
        double current, start, end;
        const char* typed;
        std::optional<double> expected;
    } cases[] = {
        { formats::cutoff(), 8000.0, 20.0, 20000.0, "8.0 kHz", 8000.0 },
        { formats::cutoff(), 8000.0, 20.0, 20000.0, "8 kHz", 8000.0 },
        { formats::cutoff(), 8000.0, 20.0, 20000.0, "8k", 8000.0 },
        { formats::cutoff(), 8000.0, 20.0, 20000.0, "8000", 8000.0 },
        { formats::cutoff(), 8000.0, 20.0, 20000.0, "8000 Hz", 8000.0 },
        { formats::cutoff(), 8000.0, 20.0, 20000.0, "8.0", 8000.0 }, // in the unit shown
        { formats::cutoff(), 500.0, 20.0, 20000.0, "2 kHz", 2000.0 },
        { formats::cutoff(), 500.0, 20.0, 20000.0, "440", 440.0 },
        { formats::envelopeTime(), 1500.0, 0.0, 10000.0, "1.5 s", 1500.0 },
        { formats::envelopeTime(), 1500.0, 0.0, 10000.0, "1500 ms", 1500.0 },
        { formats::envelopeTime(), 1500.0, 0.0, 10000.0, "1.5", 1500.0 },
        { formats::envelopeTime(), 1500.0, 0.0, 10000.0, "1500", 1500.0 },
        { formats::envelopeTime(), 20.0, 0.0, 10000.0, "2", 2.0 },
        { formats::toneGain(), 0.0, -24.0, 24.0, "-3 dB", -3.0 },
        { formats::toneGain(), 0.0, -24.0, 24.0, "+6.0 dB", 6.0 },
        { formats::fraction(), 0.0, 0.0, 1.0, "50 %", 0.5 },
        { formats::fraction(), 0.0, 0.0, 1.0, "50", 0.5 },
        { formats::signedFraction(), 0.0, -1.0, 1.0, "-25 %", -0.25 },
        { formats::sidechainFilter(), 120.0, 0.0, 500.0, "off", 0.0 },
        { formats::lfoPhase(), 0.0, -180.0, 180.0, "-90\xc2\xb0", -90.0 },
        { formats::twoDecimals(), 1.0, 0.1, 10.0, "2.5", 2.5 },
        // A decimal comma reads as the point where it cannot group thousands.
        { formats::cutoff(), 500.0, 20.0, 20000.0, "1,5 kHz", 1500.0 },
        { formats::twoDecimals(), 1.0, 0.1, 10.0, "2,5", 2.5 },
        { formats::twoDecimals(), 1.0, 0.1, 10.0, "2,50", 2.5 },
        { formats::twoDecimals(), 1.0, 0.1, 10.0, "2,5000", 2.5 },
        { formats::twoDecimals(), 1.0, 0.1, 10.0, "0,125", 0.125 },
        { formats::toneGain(), 0.0, -24.0, 24.0, "-0,250 dB", -0.25 },
        // A comma and three digits after a whole part may group thousands: refused,
        // never read as another number.
        { formats::cutoff(), 500.0, 20.0, 20000.0, "12,000 Hz", std::nullopt },
        { formats::cutoff(), 500.0, 20.0, 20000.0, "1,500", std::nullopt },
        { formats::cutoff(), 8000.0, 20.0, 20000.0, "1,000,000", std::nullopt },
        { formats::envelopeTime(), 20.0, 0.0, 10000.0, "2,500 ms", std::nullopt },
        { formats::toneGain(), 0.0, -24.0, 24.0, "-1,250 dB", std::nullopt },
        { formats::fraction(), 0.0, 0.0, 1.0, "1,000 %", std::nullopt },
        // No number, or a unit of another kind: no value.
        { formats::cutoff(), 8000.0, 20.0, 20000.0, "", std::nullopt },
        { formats::cutoff(), 8000.0, 20.0, 20000.0, "-", std::nullopt },
        { formats::cutoff(), 8000.0, 20.0, 20000.0, ".", std::nullopt },
        { formats::cutoff(), 8000.0, 20.0, 20000.0, "kHz", std::nullopt },
        { formats::cutoff(), 8000.0, 20.0, 20000.0, "3 dB", std::nullopt },
        { formats::fraction(), 0.5, 0.0, 1.0, "50 ms", std::nullopt },
        { formats::toneGain(), 0.0, -24.0, 24.0, "dB", std::nullopt },
    };
    for (const auto& c : cases)
    {
        // The current value and range come from each case, so the same text can read differently
        // for different current values.
        const auto parsed = c.format.parse(juce::String::fromUTF8(c.typed), c.current, c.start, c.end);
        // ASSERT stops the case before *c.expected is dereferenced when no value was expected.
        ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << c.typed;
        if (parsed.has_value())
            EXPECT_NEAR(*parsed, *c.expected, 1e-9) << c.typed;
    }
}

// A round trip over 41 sample points per kind. Each value is formatted, the text is parsed back
// with the value itself as current, and the result must land within one display step.
TEST(ValueFormat, ShownTextReadsBackWithinOneDisplayStep)
{
    const struct
    {
        ValueFormat format;
        double start, end;
    } kinds[] = {
        { formats::cutoff(), 20.0, 20000.0 },     { formats::fraction(), 0.0, 1.0 },
        { formats::signedFraction(), -1.0, 1.0 }, { formats::toneGain(), -24.0, 24.0 },
        { formats::envelopeTime(), 0.0, 10000.0 }, { formats::lfoRate(), 0.01, 20.0 },
        { formats::lfoPhase(), -180.0, 180.0 },   { formats::smileLow(), 0.015, 0.5 },
        { formats::surgeTime(), 0.0, 2.0 },       { formats::twoDecimals(), 0.1, 10.0 },
        { formats::wholePercent(), 0.0, 100.0 },  { formats::sidechainFilter(), 1.0, 500.0 },
    };
    for (const auto& k : kinds)
        for (int i = 0; i <= 40; ++i)
        {
            // The fraction i * 0.0249 + 0.0007 runs from 0.0007 (i = 0) to 0.9967 (i = 40).
            // Samples therefore stay strictly inside the range and off round values.
            const double value = k.start + (k.end - k.start) * (i * 0.0249 + 0.0007);
            const auto shown = k.format.format(value);
            const auto back = k.format.parse(shown, value, k.start, k.end);
            ASSERT_TRUE(back.has_value()) << shown;
            // The allowed error is displayStep at that value, so wider steps after a unit change
            // (for example to kHz or seconds) permit larger rounding.
            EXPECT_LE(std::abs(*back - value), k.format.displayStep(value)) << shown;
        }
}
