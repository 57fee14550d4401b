/*
 * Works out which samples one brush dab changes in a table, given the dab centre and a reader for
 * the current values. The range and falloff helpers are shared: the range clamps the dab to the
 * table and stops it short of a locked index, and the weight sets how far each sample moves. The
 * Standard brush blends samples toward a target value, while the Roller blends them toward a
 * cached moving average of the whole table, with a strength that grows over a stroke. Both return
 * index and new value pairs without writing them.
 */
#include "curve_editor/BrushStrategy.h"

#include <algorithm>
#include <cmath>

namespace transfer_function_editor::Services
{
namespace
{
// Samples whose weight falls below this are left out of the changes.
constexpr double minimumWeight = 0.001;
constexpr double pi = 3.14159265358979323846;
} // namespace

DabRange dabRange(int centre, int radius, int tableSize, std::optional<int> lockedIndex) noexcept
{
    DabRange range;
    range.lo = std::max(centre - radius, 0);
    range.hi = std::min(centre + radius, tableSize - 1);
    if (lockedIndex.has_value())
    {
        const int locked = *lockedIndex;
        // A locked index on either side of the centre ends the dab just short of it. Centre 10,
        // radius 24, table 512 gives 0..34, and a lock at 5 raises lo to 6; a lock at the centre
        // itself stays inside the range.
        if (locked < centre && range.lo <= locked)
            range.lo = locked + 1;
        if (locked > centre && locked <= range.hi)
            range.hi = locked - 1;
    }
    return range;
}

double gaussianWeight(double d, int radius, double sigma) noexcept
{
    // A zero radius (or a zero width) leaves only the centre sample.
    if (radius <= 0 || !(sigma > 0.0))
        return d == 0.0 ? 1.0 : 0.0;
    // Distance is scaled by the radius, so sigma is a fraction of it: with sigma 0.5, a sample at
    // d equal to the radius gets exp(-2), about 0.135.
    const double u = d / radius;
    return std::exp(-(u * u) / (2.0 * sigma * sigma));
}

double falloffWeight(int shape, double d, int radius, double sigma) noexcept
{
    // Shapes: 0 Gaussian, 1 and 2 raised cosines, 3 linear; any other shape yields -1.
    if (shape < 0 || shape > 3)
        return -1.0;
    if (shape == 0)
        return gaussianWeight(d, radius, sigma);
    if (radius <= 0)
        return d == 0.0 ? 1.0 : 0.0;
    if (d > radius)
        return 0.0;
    // At d equal to the radius, shape 1 ends at 0.08 and shapes 2 and 3 at 0; at the centre all
    // three give 1.
    const double phase = pi * d / radius;
    switch (shape)
    {
        case 1: return 0.54 + 0.46 * std::cos(phase);
        case 2: return 0.5 * (1.0 + std::cos(phase));
        default: return 1.0 - d / radius;
    }
}

//==============================================================================
std::vector<BrushChange> StandardBrushStrategy::computeChanges(int centre, double target, const SampleReader& read,
                                                               const BrushParams& params, int tableSize,
                                                               std::optional<int> lockedIndex)
{
    std::vector<BrushChange> changes;
    const int shape = params.falloffShape;
    // A negative shape passes this check, but its weight of -1 is under minimumWeight, so every
    // sample is skipped and the result is empty.
    if (shape > 3)
        return changes;

    const int radius = std::max(params.radiusSamples, 0);
    changes.reserve(static_cast<size_t>(2 * radius + 1));
    const auto range = dabRange(centre, radius, tableSize, lockedIndex);
    for (int i = range.lo; i <= range.hi; ++i)
    {
        const double w = falloffWeight(shape, std::abs(i - centre), radius, params.sigma);
        if (w < minimumWeight)
            continue;
        // Weight 1 sets the sample to target; weight 0.5 moves it halfway there.
        changes.push_back({ i, read(i) * (1.0 - w) + target * w });
    }
    return changes;
}

//==============================================================================
void RollerBrushStrategy::beginStroke()
{
    // A zero rate becomes 0.15 per step, so strength goes 0.5, 0.65, 0.8, 0.95, then stays at 1.
    if (rate == 0.0)
        rate = 0.15;
    strength = 0.5;
    resetHistory();
}

double RollerBrushStrategy::advanceStroke()
{
    strength = std::min(strength + rate, 1.0);
    return strength;
}

void RollerBrushStrategy::tick(double)
{
    // Clearing the cache makes the next dab read the whole table again.
    resetHistory();
    strength = std::min(strength + 0.03, 1.0);
}

void RollerBrushStrategy::resetHistory()
{
    smoothed.clear();
    cachedTableSize = 0;
}

std::vector<BrushChange> RollerBrushStrategy::computeChanges(int centre, double, const SampleReader& read,
                                                             const BrushParams& params, int tableSize,
                                                             std::optional<int> lockedIndex)
{
    std::vector<BrushChange> changes;
    const int n = tableSize;
    if (n <= 0)
        return changes;
    const int radius = std::max(params.radiusSamples, 0);

    // The smoothed table is rebuilt only when it is empty or the size has changed, so between
    // resets it holds the table as read at the first dab, not later changes.
    if (smoothed.empty() || n != cachedTableSize)
    {
        std::vector<double> s(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            s[static_cast<size_t>(i)] = read(i);
        // End slopes are clamped to 0.1 per sample; a one-sample table extends flat.
        const double slopeLo = n > 1 ? std::clamp(s[1] - s[0], -0.1, 0.1) : 0.0;
        const double slopeHi = n > 1 ? std::clamp(s[static_cast<size_t>(n - 1)] - s[static_cast<size_t>(n - 2)], -0.1, 0.1) : 0.0;
        // Beyond the ends the curve continues as a straight line.
        auto ext = [&](int j)
        {
            if (j < 0)
                return s[0] + j * slopeLo;
            if (j >= n)
                return s[static_cast<size_t>(n - 1)] + (j - n + 1) * slopeHi;
            return s[static_cast<size_t>(j)];
        };

        // A box average over 2h+1 samples, with h 30% of the radius: radius 100 gives h 30 and a
        // 61-sample window. The sum slides along by adding the sample entering and removing the
        // one leaving, in one pass over the table.
        const int h = static_cast<int>(0.3 * radius);
        const double count = 2.0 * h + 1.0;
        smoothed.assign(static_cast<size_t>(n), 0.0);
        double sum = 0.0;
        for (int j = -h; j <= h; ++j)
            sum += ext(j);
        for (int k = 0; k < n; ++k)
        {
            smoothed[static_cast<size_t>(k)] = sum / count;
            sum += ext(k + h + 1) - ext(k - h);
        }
        cachedTableSize = n;
    }

    const auto range = dabRange(centre, radius, n, lockedIndex);
    changes.reserve(static_cast<size_t>(std::max(range.hi - range.lo + 1, 0)));
    const int h2 = radius / 2;
    for (int i = range.lo; i <= range.hi; ++i)
    {
        const double w = gaussianWeight(std::abs(centre - i), radius, params.sigma);
        if (w < minimumWeight)
            continue;
        double edge = 1.0;
        // edge ramps the effect down to zero at the table ends over half a radius: radius 200
        // gives h2 100, so index 25 gets 0.25.
        if (h2 > 0)
        {
            const double q = static_cast<double>(std::min(i, n - 1 - i)) / h2;
            if (q < 1.0)
                edge = q;
        }
        const double old = read(i);
        // The sample moves toward its smoothed value by the size's strength times the stroke
        // strength, the falloff and the edge factor, then is clamped to -1..1.
        const double value = old + params.rollerStrength * strength * w * edge * (smoothed[static_cast<size_t>(i)] - old);
        changes.push_back({ i, std::clamp(value, -1.0, 1.0) });
    }
    return changes;
}
} // namespace transfer_function_editor::Services
