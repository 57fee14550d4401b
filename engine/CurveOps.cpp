/*
 * In-place operations on a curve sampled at evenly spaced points whose x runs from -1 at the first
 * point to 1 at the last: peak normalisation, moving-average smoothing, a blend toward the
 * identity line, a horizontal warp, and locating a zero crossing between two neighbouring points.
 * The functions keep no state and share no data; linearize finishes by calling normalizeToPeak.
 */
#include "engine/CurveOps.h"

#include <algorithm>
#include <cmath>

namespace dsp_core::curve_ops
{
void normalizeToPeak(std::vector<double>& curve)
{
    if (curve.empty())
        return;
    double peak = 0.0;
    for (double v : curve)
        peak = std::max(peak, std::abs(v)); // NaN does not raise the peak
    // An infinite peak would make the scale 0 and wipe the curve, so such a curve is left as it
    // is, like a near-silent one.
    if (!(peak >= 1e-10) || !std::isfinite(peak))
        return;
    const double scale = 1.0 / peak;
    for (double& v : curve)
        v *= scale;
}

void smooth(std::vector<double>& curve, int halfWidth)
{
    const auto n = static_cast<long>(curve.size());
    if (n <= 1)
        return;

    // The window never exceeds the curve: with n = 5 and halfWidth = 10, h becomes 2 and the
    // window 5.
    const long h = std::min((n - 1) / 2, static_cast<long>(std::max(halfWidth, 0)));
    const double window = static_cast<double>(2 * h + 1);

    // Non-finite samples count as 0 so that one bad point cannot poison the running sum.
    const auto y = [&curve](long i) {
        const double v = curve[static_cast<std::size_t>(i)];
        return std::isfinite(v) ? v : 0.0;
    };
    // Points beyond the ends continue the first or last step, limited to 0.1: with y(0) = 0.5 and
    // y(1) = 0.8 the slope is 0.1, so s(-2) = 0.3.
    const double slopeLeft = std::clamp(y(1) - y(0), -0.1, 0.1);
    const double slopeRight = std::clamp(y(n - 1) - y(n - 2), -0.1, 0.1);
    const auto s = [&](long i) {
        if (i < 0)
            return y(0) + static_cast<double>(i) * slopeLeft;
        if (i >= n)
            return y(n - 1) + static_cast<double>(i - (n - 1)) * slopeRight;
        return y(i);
    };

    std::vector<double> out(static_cast<std::size_t>(n));
    double sum = 0.0;
    // The sum starts as the window centred on point 0; each later point drops s(i - h - 1) and
    // adds s(i + h), so the pass costs O(n) whatever h is.
    for (long i = -h; i <= h; ++i)
        sum += s(i);
    out[0] = std::clamp(sum / window, -1.0, 1.0);
    for (long i = 1; i < n; ++i)
    {
        sum = sum - s(i - h - 1) + s(i + h);
        out[static_cast<std::size_t>(i)] = std::clamp(sum / window, -1.0, 1.0);
    }
    curve = std::move(out);
}

void linearize(std::vector<double>& curve)
{
    const auto n = curve.size();
    if (n < 2)
        return;
    for (std::size_t i = 0; i < n; ++i)
    {
        // Index i maps onto [-1, 1]; with n = 3 that gives -1, 0, 1.
        const double x = (2.0 * static_cast<double>(i)) / static_cast<double>(n - 1) - 1.0;
        curve[i] = 0.5 * curve[i] + 0.5 * x;
    }
    normalizeToPeak(curve);
}

void warpHorizontal(std::vector<double>& curve, double from, double to)
{
    const auto n = curve.size();
    if (n < 2 || !std::isfinite(from) || !std::isfinite(to))
        return;
    // Keeping both within ±0.95 keeps b + 1 and 1 - b away from zero in the divisions below.
    const double a = std::clamp(from, -0.95, 0.95);
    const double b = std::clamp(to, -0.95, 0.95);
    if (std::abs(a - b) < 1e-12)
        return;

    const double last = static_cast<double>(n - 1);
    std::vector<double> out(n);
    for (std::size_t t = 0; t < n; ++t)
    {
        const double u = (2.0 * static_cast<double>(t)) / last - 1.0;
        // Each output u reads its source v: [-1, b] maps onto [-1, a], [b, 1] onto [a, 1]. With a
        // = 0 and b = 0.5, u = 0.5 reads v = 0.
        const double v = u <= b ? (u + 1.0) * (a + 1.0) / (b + 1.0) - 1.0
                                : (u - b) * (1.0 - a) / (1.0 - b) + a;
        const double p = std::clamp((v + 1.0) * 0.5 * last, 0.0, last);
        const auto k = static_cast<std::size_t>(p);
        const double f = p - static_cast<double>(k);
        // The min keeps k + 1 inside the curve when p lands on the last point.
        out[t] = (1.0 - f) * curve[k] + f * curve[std::min(k + 1, n - 1)];
    }
    curve = std::move(out);
}

ZeroCrossing findZeroCrossing(const std::vector<double>& curve, int index, int count)
{
    // count is the caller's idea of the length; never read beyond the real one.
    count = std::min(count, static_cast<int>(std::min<std::size_t>(curve.size(), 0x7fffffff)));
    if (index < 0 || index + 1 >= count)
        return {};

    const double y0 = curve[static_cast<std::size_t>(index)];
    const double y1 = curve[static_cast<std::size_t>(index + 1)];
    const double last = static_cast<double>(count - 1);
    // An exact zero at index is reported at that point's own x.
    if (y0 == 0.0)
        return { (2.0 * index) / last - 1.0, true };
    if ((y0 < 0.0 && y1 > 0.0) || (y0 > 0.0 && y1 < 0.0) || y1 == 0.0)
    {
        // Linear interpolation between the two points: y0 = -0.2 and y1 = 0.6 give fraction 0.25.
        const double fraction = std::abs(y0) / (std::abs(y0) + std::abs(y1));
        return { (2.0 * (index + fraction)) / last - 1.0, true };
    }
    return {};
}
} // namespace dsp_core::curve_ops
