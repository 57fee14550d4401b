/*
 * Computes new lane amplitudes for a mixer mode switch; every pair of modes not handled below
 * yields nothing, as do zero or negative lane counts.
 */
#include "processor/MixerModeConversion.h"

#include <algorithm>
#include <cmath>

namespace mixer_mode
{
std::optional<std::vector<double>> convertAmplitudes(int fromMode, int toMode, int numLanes, double scanPosition)
{
    constexpr int blend = 0, scan = 1, series = 2;
    if (numLanes <= 0)
        return std::nullopt;

    if (fromMode == scan && toMode == blend)
    {
        std::vector<double> amps((size_t) numLanes, 0.0);
        if (numLanes == 1)
        {
            amps[0] = 1.0;
            return amps;
        }
        // Example: 5 lanes at scan 0.6 give p = 2.4, lo 2, hi 3, f 0.4, so lane 2 gets 0.6 and
        // lane 3 gets 0.4; a non-finite position counts as 0.
        const double s = std::isfinite(scanPosition) ? std::clamp(scanPosition, 0.0, 1.0) : 0.0;
        const double p = (numLanes - 1) * s;
        const int lo = std::clamp((int) std::floor(p), 0, numLanes - 1);
        const int hi = std::min(lo + 1, numLanes - 1);
        const double f = p - lo;
        // At scan 1 lo and hi are both the last lane, so += gives it 1 + 0.
        amps[(size_t) lo] += 1.0 - f;
        amps[(size_t) hi] += f;
        return amps;
    }

    if ((fromMode == blend || fromMode == scan) && toMode == series)
        return std::vector<double>((size_t) numLanes, 0.5);

    return std::nullopt;
}
} // namespace mixer_mode
