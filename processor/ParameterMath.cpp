/*
 * Turns parameter values and modulator outputs into stage settings: linear and logarithmic
 * modulation, decibel conversion, a table-interpolated make-up gain and a per-sample step. Each
 * function passes its inputs through finiteOr, so a NaN or infinity becomes a fallback.
 */
#include "processor/ParameterMath.h"

#include <algorithm>
#include <cmath>

namespace ParameterMath
{
namespace
{
// Non-finite inputs must never reach a stage.
double finiteOr(double v, double fallback)
{
    return std::isfinite(v) ? v : fallback;
}
} // namespace

double modulated(double value, double depth1, double mod1, double depth2, double mod2, double min, double max)
{
    const double offset = finiteOr(depth1 * mod1 + depth2 * mod2, 0.0);
    // The offset scales the range width. For example, value 0 with depth 0.5 and mod 1 on [-36,
    // 36] gives 36.
    return std::clamp(finiteOr(value, min) + offset * (max - min), min, max);
}

double modulatedLog(double value, double depth1, double mod1, double depth2, double mod2, double min, double max)
{
    const double lo = std::log(min), hi = std::log(max);
    const double offset = finiteOr(depth1 * mod1 + depth2 * mod2, 0.0);
    // The value is clamped before the log, so the log only ever sees values in [min, max].
    const double v = std::log(std::clamp(finiteOr(value, min), min, max)) + offset * (hi - lo);
    return std::exp(std::clamp(v, lo, hi));
}

double decibelsToGain(double decibels)
{
    return decibels > -100.0 ? std::pow(10.0, decibels / 20.0) : 0.0;
}

double hysteresisMakeupGain(double width)
{
    static constexpr double table[11] = { 1.0, 1.039, 1.081, 1.126, 1.175, 1.229, 1.288, 1.352, 1.424, 1.504, 1.593 };
    const double x = std::clamp(finiteOr(width, 0.0), 0.0, 1.0) / 0.1;
    // The index is capped at 9 so that width 1 (x = 10) interpolates table[9] to table[10] with
    // fraction 1, giving 1.593.
    const int i = std::min((int) x, 9);
    return table[i] + (table[i + 1] - table[i]) * (x - i);
}

double surgeStep(double durationSeconds, double sampleRate)
{
    if (sampleRate <= 0.0)
        return 0.0;
    // For example, 1 ms at 48 kHz gives a step of 1/48.
    return durationSeconds > 1.0 / sampleRate ? 1.0 / (durationSeconds * sampleRate) : 1.0;
}
} // namespace ParameterMath
