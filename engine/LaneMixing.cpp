/*
 * Builds one transfer table of transferTableSize points from the lanes held by LaneMixer, in the
 * mode that mix picks. Blend sums the lane curves by weight, Scan crossfades two neighbouring
 * lanes at the scan position, and Series passes the identity grid through each lane curve in turn.
 * Each mode holds the lane lock while it reads lanes. Each mode that has lanes ends with
 * normalizeTable, so the table peaks at magnitude 1 unless it is silent. readLinear is the shared
 * curve reader, also exposed as sampleCurveLinear.
 */
#include "engine/LaneMixer.h"
#include "engine/LaneState.h"

#include <algorithm>
#include <cmath>

namespace dsp_core
{
namespace
{
using lane_state::finiteOrZero;

constexpr auto tableSize = static_cast<std::size_t>(transferTableSize);

// Linear read of a curve at x in [-1, 1]; missing points read as 0, non-finite x as 0.
inline double readLinear(const double* data, std::size_t size, double x) noexcept
{
    if (!std::isfinite(x))
        return 0.0;
    // Maps x from [-1, 1] to a fractional index: -1 gives 0, 1 gives transferTableSize - 1 and 0
    // gives the midpoint, while values outside the range are clamped to the ends.
    const double a = std::clamp((x + 1.0) * 0.5 * (transferTableSize - 1), 0.0, double(transferTableSize - 1));
    const auto j = static_cast<std::size_t>(a);
    // At the last point j1 equals j, so the read returns that point and never extrapolates.
    const auto j1 = std::min(j + 1, tableSize - 1);
    // A curve shorter than the table reads as 0 past its end instead of reading past its buffer.
    const double y0 = j < size ? data[j] : 0.0;
    const double y1 = j1 < size ? data[j1] : 0.0;
    return y0 + (y1 - y0) * (a - static_cast<double>(j));
}
} // namespace

double sampleCurveLinear(const std::vector<double>& curve, double x) noexcept
{
    return readLinear(curve.data(), curve.size(), x);
}

// Non-finite points become 0, then the table is scaled to peak 1 unless it is silent.
void LaneMixer::normalizeTable(double* out) noexcept
{
    double peak = 0.0;
    for (std::size_t i = 0; i < tableSize; ++i)
    {
        const double v = finiteOrZero(out[i]);
        out[i] = v;
        peak = std::max(peak, std::abs(v));
    }
    // The threshold stops a near-silent table from being scaled up to full scale by a tiny peak.
    if (peak > 1e-12)
    {
        const double scale = 1.0 / peak;
        for (std::size_t i = 0; i < tableSize; ++i)
            out[i] *= scale;
    }
}

void LaneMixer::mix(double* out) const
{
    // Any mode value other than Scan or Series falls back to Blend.
    switch (getMixerMode())
    {
        case MixerMode::Scan:
            mixScan(out);
            break;
        case MixerMode::Series:
            mixSeries(out);
            break;
        case MixerMode::Blend:
        default:
            mixBlend(out);
            break;
    }
}

void LaneMixer::mixBlend(double* out) const
{
    ScopedLaneLock lock(*this);
    std::fill(out, out + tableSize, 0.0);

    const double blend = finiteOrZero(blendAmount.load());
    const double mod1 = finiteOrZero(modulatorValues[0].load());
    const double mod2 = finiteOrZero(modulatorValues[1].load());
    const int n = numLanes.load();
    for (int l = 0; l < n; ++l)
    {
        const auto& lane = lanes[static_cast<std::size_t>(l)];
        const double raw = lane.weight(blend, mod1, mod2);
        // Negative and non-finite weights count as 0, so lanes can only add to the sum, never
        // subtract from it.
        const double w = std::isfinite(raw) ? std::max(raw, 0.0) : 0.0;
        if (w <= 1e-12 || lane.curve.empty())
            continue;
        // Curves longer than the table are cut off, and shorter ones add only into their first
        // points.
        const auto count = std::min(lane.curve.size(), tableSize);
        const double* curve = lane.curve.data();
        for (std::size_t i = 0; i < count; ++i)
            out[i] += w * curve[i];
    }
    normalizeTable(out);
}

void LaneMixer::mixScan(double* out) const
{
    ScopedLaneLock lock(*this);
    const int n = numLanes.load();
    if (n <= 0)
    {
        std::fill(out, out + tableSize, 0.0);
        return;
    }

    const auto copyLane = [out](const Lane& lane) {
        const auto count = std::min(lane.curve.size(), tableSize);
        std::copy(lane.curve.begin(), lane.curve.begin() + static_cast<std::ptrdiff_t>(count), out);
        std::fill(out + count, out + tableSize, 0.0);
    };

    // With a single lane there is nothing to crossfade, so the scan position is ignored.
    if (n == 1)
    {
        copyLane(lanes[0]);
        normalizeTable(out);
        return;
    }

    const double position = std::clamp(finiteOrZero(scanPosition.load()), 0.0, 1.0);
    // Example: with 4 lanes and position 0.5, p is 1.5, so lanes 1 and 2 are mixed half and half.
    // Position 1 gives p = 3, with i0 = i1 = 3 and t = 0.
    const double p = (n - 1) * position;
    const int i0 = std::clamp(static_cast<int>(std::floor(p)), 0, n - 1);
    const int i1 = std::min(i0 + 1, n - 1);
    const double t = p - i0;
    const auto& a = lanes[static_cast<std::size_t>(i0)].curve;
    const auto& b = lanes[static_cast<std::size_t>(i1)].curve;
    const auto countA = std::min(a.size(), tableSize);
    const auto countB = std::min(b.size(), tableSize);
    for (std::size_t k = 0; k < tableSize; ++k)
    {
        const double va = k < countA ? a[k] : 0.0;
        const double vb = k < countB ? b[k] : 0.0;
        out[k] = (1.0 - t) * va + t * vb;
    }
    normalizeTable(out);
}

void LaneMixer::mixSeries(double* out) const
{
    ScopedLaneLock lock(*this);
    // Starts from the identity grid, so with no lanes the output stays the identity and is
    // returned without normalizing.
    for (int i = 0; i < transferTableSize; ++i)
        out[i] = gridX(i);

    const int n = numLanes.load();
    if (n <= 0)
        return;

    const double blend = finiteOrZero(blendAmount.load());
    const double mod1 = finiteOrZero(modulatorValues[0].load());
    const double mod2 = finiteOrZero(modulatorValues[1].load());
    for (int l = 0; l < n; ++l)
    {
        const auto& lane = lanes[static_cast<std::size_t>(l)];
        if (lane.curve.empty())
            continue;
        const double raw = lane.weight(blend, mod1, mod2);
        // A NaN weight reads as 0, and infinities clamp to 0 or 1.
        const double w = std::isnan(raw) ? 0.0 : std::clamp(raw, 0.0, 1.0);
        // The weight sets a drive gain applied before each lane. w = 0.5 gives gain 1, and w = 0
        // and w = 1 give reciprocal gains because the exponent is symmetric about 0.
        const double gain = std::exp((2.0 * w - 1.0) * 1.3862943611198906);
        const double* curve = lane.curve.data();
        const auto size = lane.curve.size();
        for (std::size_t i = 0; i < tableSize; ++i)
        {
            // The driven value is clamped into the curve's domain and then mapped through the
            // curve, so each lane reads the previous lane's output.
            const double v = std::clamp(gain * out[i], -1.0, 1.0);
            out[i] = readLinear(curve, size, v);
        }
    }
    normalizeTable(out);
}
} // namespace dsp_core
