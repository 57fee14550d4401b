#include "widgets/ValueFormat.h"

#include <cmath>
#include <initializer_list>

namespace ui_core
{
namespace
{
// Half-way cases go to the even neighbour, as the displays always rounded.
juce::String fixed(double value, int decimals)
{
    if (decimals <= 0)
        return juce::String(static_cast<juce::int64>(std::nearbyint(value)));
    return juce::String(value, decimals);
}

double roundedTo(double value, int decimals)
{
    const double factor = std::pow(10.0, std::max(decimals, 0));
    return std::nearbyint(value * factor) / factor;
}

// A number with a "+" before positive values (never before a value that rounds to 0).
juce::String withSign(double value, int decimals, bool plus)
{
    const double rounded = roundedTo(value, decimals);
    if (rounded == 0.0)
        return fixed(0.0, decimals);
    return (plus && rounded > 0.0 ? "+" : "") + fixed(value, decimals);
}

int hertzDecimals(int decimals, double hz)
{
    if (decimals >= 0)
        return decimals;
    return hz < 0.1 ? 3 : (hz < 10.0 ? 2 : 1);
}

bool inRange(double value, double start, double end) { return value >= start && value <= end; }

// A quantity with a base unit and one a thousand times larger (Hz and kHz, ms
// and s). A bare number is taken in the larger unit when the current value is
// shown in it and the result fits the range.
std::optional<double> inUnitOrThousands(const juce::String& unit, double number, std::initializer_list<const char*> base,
                                        std::initializer_list<const char*> thousands, bool shownInThousands,
                                        double start, double end)
{
    for (const auto* name : base)
        if (unit == name)
            return number;
    for (const auto* name : thousands)
        if (unit == name)
            return number * 1000.0;
    if (unit.isNotEmpty())
        return std::nullopt;
    if (shownInThousands && inRange(number * 1000.0, start, end))
        return number * 1000.0;
    return number;
}
} // namespace

ValueFormat ValueFormat::plainNumber(int decimals, juce::String unit)
{
    ValueFormat f;
    f.decimals = decimals;
    f.unit = std::move(unit);
    return f;
}

ValueFormat ValueFormat::decibel(int decimals)
{
    ValueFormat f;
    f.kind = QuantityKind::decibels;
    f.decimals = decimals;
    f.explicitPlus = true;
    return f;
}

ValueFormat ValueFormat::frequency(int decimals)
{
    ValueFormat f;
    f.kind = QuantityKind::hertz;
    f.decimals = decimals;
    return f;
}

ValueFormat ValueFormat::percentOf(double scale, double offset)
{
    ValueFormat f;
    f.kind = QuantityKind::percent;
    f.decimals = 0;
    f.scale = scale;
    f.offset = offset;
    return f;
}

ValueFormat ValueFormat::signedPercentOf(double scale)
{
    ValueFormat f = percentOf(scale);
    f.kind = QuantityKind::signedPercent;
    return f;
}

ValueFormat ValueFormat::milliseconds(int decimals)
{
    ValueFormat f;
    f.kind = QuantityKind::time;
    f.decimals = decimals;
    return f;
}

juce::String ValueFormat::format(double value) const
{
    if (offText.isNotEmpty() && value < offBelow)
        return offText;
    const int d = decimals < 0 ? 2 : decimals;
    switch (kind)
    {
        case QuantityKind::decibels:
            return withSign(value, decimals < 0 ? 1 : decimals, explicitPlus) + " dB";
        case QuantityKind::hertz:
            if (value >= 1000.0)
                return juce::String(value / 1000.0, 1) + " kHz";
            return fixed(value, hertzDecimals(decimals, value)) + " Hz";
        case QuantityKind::percent:
            return fixed((value - offset) * scale, std::max(decimals, 0)) + " %";
        case QuantityKind::signedPercent:
        {
            const double shown = (value - offset) * scale;
            const int places = std::max(decimals, 0);
            const juce::String sign = roundedTo(shown, places) < 0.0 ? "" : "+";
            return sign + fixed(shown, places) + " %";
        }
        case QuantityKind::time:
            if (value >= 1000.0)
                return juce::String(value / 1000.0, 1) + " s";
            return fixed(value, std::max(decimals, 0)) + " ms";
        case QuantityKind::plain:
            break;
    }
    return withSign(value, d, explicitPlus) + unit;
}

std::optional<double> ValueFormat::parse(const juce::String& text, double currentValue, double rangeStart,
                                         double rangeEnd) const
{
    const auto trimmed = text.trim();
    if (offText.isNotEmpty() && trimmed.equalsIgnoreCase(offText))
        return offValue;
    const auto split = splitNumberAndUnit(trimmed);
    if (!split.has_value())
        return std::nullopt;
    const double n = split->number;
    const auto u = split->unit.toLowerCase().removeCharacters(" ");

    switch (kind)
    {
        case QuantityKind::decibels:
            if (u.isEmpty() || u == "db")
                return n;
            return std::nullopt;
        case QuantityKind::hertz:
            return inUnitOrThousands(u, n, { "hz" }, { "k", "khz" }, currentValue >= 1000.0, rangeStart, rangeEnd);
        case QuantityKind::percent:
        case QuantityKind::signedPercent:
            if ((u.isEmpty() || u == "%") && scale != 0.0)
                return n / scale + offset;
            return std::nullopt;
        case QuantityKind::time:
            return inUnitOrThousands(u, n, { "ms" }, { "s", "sec" }, currentValue >= 1000.0, rangeStart, rangeEnd);
        case QuantityKind::plain:
            break;
    }
    if (u.isEmpty() || u == unit.toLowerCase().removeCharacters(" "))
        return n;
    return std::nullopt;
}

double ValueFormat::displayStep(double value) const
{
    auto step = [](int places) { return std::pow(10.0, -std::max(places, 0)); };
    switch (kind)
    {
        case QuantityKind::decibels:
            return step(decimals < 0 ? 1 : decimals);
        case QuantityKind::hertz:
            return value >= 1000.0 ? 100.0 : step(hertzDecimals(decimals, value));
        case QuantityKind::percent:
        case QuantityKind::signedPercent:
            return scale != 0.0 ? step(decimals) / std::abs(scale) : 0.0;
        case QuantityKind::time:
            return value >= 1000.0 ? 100.0 : step(decimals);
        case QuantityKind::plain:
            break;
    }
    return step(decimals < 0 ? 2 : decimals);
}

namespace
{
// A comma followed by exactly three digits after a whole part other than 0 may as
// well separate thousands ("12,000 Hz") as decimals: the text has no one meaning.
bool isAmbiguousComma(const juce::String& text, int comma)
{
    int digitsAfter = 0;
    while (juce::CharacterFunctions::isDigit(text[comma + 1 + digitsAfter]))
        ++digitsAfter;
    if (digitsAfter != 3)
        return false;
    for (int i = comma - 1; i >= 0 && juce::CharacterFunctions::isDigit(text[i]); --i)
        if (text[i] != '0')
            return true;
    return false;
}
} // namespace

std::optional<NumberAndUnit> splitNumberAndUnit(const juce::String& text)
{
    // An optional sign, digits with at most one decimal point; the rest is the unit.
    // A typographic minus reads as a minus, and a decimal comma as the point
    // (only in a number that has no point, so "1,5" is 1.5). A comma that could
    // also group thousands gives no number: the text is refused, never read as
    // another value.
    auto trimmed = text.trim().replaceCharacter(juce::juce_wchar(0x2212), '-');
    if (!trimmed.containsChar('.'))
    {
        const int comma = trimmed.indexOfChar(',');
        if (comma > 0 && juce::CharacterFunctions::isDigit(trimmed[comma + 1]))
        {
            if (isAmbiguousComma(trimmed, comma))
                return std::nullopt;
            trimmed = trimmed.replaceSection(comma, 1, ".");
        }
    }
    int end = 0;
    bool seenDigit = false, seenPoint = false;
    for (int i = 0; i < trimmed.length(); ++i)
    {
        const auto c = trimmed[i];
        if ((c == '-' || c == '+') && i == 0)
            end = i + 1;
        else if (c >= '0' && c <= '9')
            seenDigit = true, end = i + 1;
        else if (c == '.' && !seenPoint)
            seenPoint = true, end = i + 1;
        else
            break;
    }
    if (!seenDigit)
        return std::nullopt;
    const double value = trimmed.substring(0, end).getDoubleValue();
    if (!std::isfinite(value))
        return std::nullopt;
    return NumberAndUnit { value, trimmed.substring(end).trim() };
}

juce::String refusalReason(const juce::String& text)
{
    if (splitNumberAndUnit(text).has_value())
        return "Wrong unit";
    const auto trimmed = text.trim();
    for (int i = trimmed.indexOfChar(','); i > 0; i = trimmed.indexOfChar(i + 1, ','))
        if (isAmbiguousComma(trimmed, i))
            return "Unclear comma";
    return "Not a number";
}
} // namespace ui_core
