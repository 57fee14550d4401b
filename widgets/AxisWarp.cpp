/*
 * Maps curve fractions to warped axis positions with a signed logarithm about the centre, and back
 * with the matching power curve, so unwarpAxis(warpAxis(x)) returns x.
 */
#include "widgets/AxisWarp.h"

#include <cmath>

namespace ui_core
{
namespace
{
const double log16 = std::log(16.0);
}

double warpAxis(double x, bool enabled) noexcept
{
    if (! enabled)
        return x;
    const double d = x - 0.5;
    const double s = d >= 0.0 ? 1.0 : -1.0;
    // Example: x = 1 gives d = 0.5 and log(1 + 15) / log 16 = 1, so the result is 1; x = 0.5 stays
    // 0.5.
    return 0.5 + 0.5 * s * std::log(1.0 + 30.0 * std::abs(d)) / log16;
}

double unwarpAxis(double w, bool enabled) noexcept
{
    if (! enabled)
        return w;
    const double d = w - 0.5;
    const double s = d >= 0.0 ? 1.0 : -1.0;
    return 0.5 + 0.5 * s * (std::pow(16.0, 2.0 * std::abs(d)) - 1.0) / 15.0;
}
} // namespace ui_core
