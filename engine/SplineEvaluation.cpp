/*
 * Evaluates anchors sorted by x as a piecewise cubic Hermite curve, with each anchor's tangent
 * field as its slope there. computeTangents fills those tangents by one of four rules, each
 * bounded by clampTangent, and evaluation reads only what was last stored. Outside the first and
 * last anchor the curve holds the end value flat.
 */
#include "engine/SplineEvaluation.h"

#include "engine/TableGrid.h"

#include <algorithm>
#include <cmath>

namespace dsp_core::spline
{

namespace
{
double clampTangent(double value, const SplineFitConfig& config)
{
    if (value < config.minTangent)
        return config.minTangent;
    return std::min(value, config.maxTangent);
}

// One slope per segment, 0 for a segment under 1e-12 wide; callers check for at least two anchors,
// as size() - 1 wraps when empty.
std::vector<double> secants(const Anchors& a)
{
    std::vector<double> s(a.size() - 1, 0.0);
    for (size_t k = 0; k + 1 < a.size(); ++k)
    {
        const double dx = a[k + 1].x - a[k].x;
        s[k] = std::abs(dx) < 1e-12 ? 0.0 : (a[k + 1].y - a[k].y) / dx;
    }
    return s;
}

void storeClamped(Anchors& anchors, const std::vector<double>& m, const SplineFitConfig& config)
{
    for (size_t k = 0; k < anchors.size(); ++k)
        anchors[k].tangent = clampTangent(m[k], config);
}
} // namespace

// Tangents are multiplied by the width d because they are slopes in x. E.g. a = (0, 0), b = (1,
// 1), both tangents 1, x = 0.5: 0 + 0.125 + 0.5 - 0.125 = 0.5.
double evaluateSegment(const SplineAnchorPoint& a, const SplineAnchorPoint& b, double x)
{
    const double d = b.x - a.x;
    if (std::abs(d) < 1e-12)
        return a.y;
    const double t = std::clamp((x - a.x) / d, 0.0, 1.0);
    const double c = 1.0 - t;
    return (1.0 + 2.0 * t) * c * c * a.y
         + t * c * c * d * a.tangent
         + t * t * (3.0 - 2.0 * t) * b.y
         + t * t * (t - 1.0) * d * b.tangent;
}

// Returns the start of the segment holding x, one before the first anchor at or above x. E.g. xs
// {0, 0.5, 1}: 0.7 gives 1, 0.5 gives 0, 0 gives -1.
int findSegment(const Anchors& anchors, double x)
{
    if (anchors.empty())
        return -1;
    const auto it = std::lower_bound(anchors.begin(), anchors.end(), x,
                                     [](const SplineAnchorPoint& a, double v) { return a.x < v; });
    if (it == anchors.begin())
        return -1;
    if (it == anchors.end())
        return (int) anchors.size() - 1;
    return (int) (it - anchors.begin()) - 1;
}

double evaluate(const Anchors& anchors, double x)
{
    if (anchors.empty())
        return 0.0;
    if (anchors.size() == 1)
        return anchors.front().y;
    const int k = findSegment(anchors, x);
    if (k < 0)
        return anchors.front().y;
    if (k >= (int) anchors.size() - 1)
        return anchors.back().y;
    return evaluateSegment(anchors[(size_t) k], anchors[(size_t) k + 1], x);
}

void renderToTable(const Anchors& anchors, const std::vector<double>& grid, std::vector<double>& out)
{
    out.resize(grid.size());
    if (anchors.empty() || anchors.size() == 1)
    {
        std::fill(out.begin(), out.end(), anchors.empty() ? 0.0 : anchors.front().y);
        return;
    }

    // k only moves forward, so one pass over an ascending grid is linear, each point starting from
    // the previous point's segment.
    const int count = (int) anchors.size();
    int k = 0;
    for (size_t i = 0; i < grid.size(); ++i)
    {
        const double g = grid[i];
        while (k < count - 1 && g > anchors[(size_t) k + 1].x)
            ++k;
        if (g < anchors.front().x)
        {
            out[i] = anchors.front().y;
            k = 0;
        }
        else if (g > anchors.back().x)
        {
            out[i] = anchors.back().y;
            k = count - 2;
        }
        else
        {
            k = std::clamp(k, 0, count - 2);
            out[i] = evaluateSegment(anchors[(size_t) k], anchors[(size_t) k + 1], g);
        }
    }
}

// Built once, on first call, from gridX of every table index, and kept for the program's life.
const std::vector<double>& standardGrid()
{
    static const std::vector<double> grid = []
    {
        std::vector<double> g(transferTableSize);
        for (int i = 0; i < transferTableSize; ++i)
            g[(size_t) i] = gridX(i);
        return g;
    }();
    return grid;
}

void computeTangents(Anchors& anchors, const SplineFitConfig& config)
{
    switch (config.tangentMode)
    {
        case FritschCarlson: computeTangentsFritschCarlson(anchors, config); break;
        case Akima: computeTangentsAkima(anchors, config); break;
        case CatmullRom: computeTangentsCatmullRom(anchors, config); break;
        // Any other tangentMode value uses the monotone rule.
        default: computeTangentsMonotone(anchors, config); break;
    }
}

// Interior tangents are width-weighted harmonic means of the neighbouring secants, left at 0 where
// those change sign or either is near zero, so the curve is flat at local extremes.
void computeTangentsMonotone(Anchors& a, const SplineFitConfig& config)
{
    const size_t n = a.size();
    if (n < 2)
        return;
    const auto s = secants(a);
    std::vector<double> m(n, 0.0);
    m[0] = s[0];
    m[n - 1] = s[n - 2];
    for (size_t k = 1; k + 1 < n; ++k)
    {
        const double s0 = s[k - 1], s1 = s[k];
        if (s0 * s1 <= 0.0 || std::abs(s0) < 1e-12 || std::abs(s1) < 1e-12)
            continue;
        const double h0 = a[k].x - a[k - 1].x;
        const double h1 = a[k + 1].x - a[k].x;
        const double w1 = 2.0 * h0 + h1;
        const double w2 = h0 + 2.0 * h1;
        // E.g. equal widths give w1 = w2 = 3; secants 1 and 3 give 6 / (1 + 3) = 1.5.
        m[k] = (w1 + w2) / (w1 / s1 + w2 / s0);
    }
    storeClamped(a, m, config);

    // Damp segments that overshoot their end values.
    for (int pass = 0; pass < 3; ++pass)
    {
        bool damped = false;
        for (size_t k = 0; k + 1 < n; ++k)
        {
            const double lo = std::min(a[k].y, a[k + 1].y);
            const double hi = std::max(a[k].y, a[k + 1].y);
            // Tests four points at fifths of the width; one more than 0.001 outside the end values
            // scales both tangents by 0.7, for at most three passes.
            for (int j = 1; j <= 4; ++j)
            {
                const double x = a[k].x + (j / 5.0) * (a[k + 1].x - a[k].x);
                const double v = evaluateSegment(a[k], a[k + 1], x);
                if (v < lo - 0.001 || v > hi + 0.001)
                {
                    a[k].tangent *= 0.7;
                    a[k + 1].tangent *= 0.7;
                    damped = true;
                    break;
                }
            }
        }
        if (!damped)
            break;
    }

    // Wide segments get flatter tangents.
    for (size_t k = 0; k + 1 < n; ++k)
    {
        // A segment wider than 0.3 scales its left tangent by 0.3 / w, so width 0.6 halves it; a
        // right-end tangent is scaled only for the last segment.
        const double w = a[k + 1].x - a[k].x;
        if (w <= 0.3)
            continue;
        const double factor = std::min(0.3 / w, 1.0);
        a[k].tangent *= factor;
        if (k + 2 == n)
            a[k + 1].tangent *= factor;
    }
}

// Interior tangents are width-weighted means of the neighbouring secants, 0 where they change
// sign; a pair whose ratios to their segment's secant lie beyond radius 3 is scaled back onto it.
// End tangents are set afterwards.
void computeTangentsFritschCarlson(Anchors& a, const SplineFitConfig& config)
{
    const size_t n = a.size();
    if (n < 2)
        return;
    const auto s = secants(a);
    std::vector<double> m(n, 0.0);
    for (size_t k = 1; k + 1 < n; ++k)
    {
        if (s[k - 1] * s[k] <= 0.0)
            continue;
        const double h0 = a[k].x - a[k - 1].x;
        const double h1 = a[k + 1].x - a[k].x;
        m[k] = ((2.0 * h0 + h1) * s[k] + (2.0 * h1 + h0) * s[k - 1]) / ((2.0 * h0 + h1) + (2.0 * h1 + h0));
    }
    for (size_t k = 0; k + 1 < n; ++k)
    {
        if (std::abs(s[k]) < 1e-9)
            continue;
        const double alpha = m[k] / s[k];
        const double beta = m[k + 1] / s[k];
        const double r = alpha * alpha + beta * beta;
        if (r > 9.0)
        {
            // E.g. alpha = beta = 3: r = 18, tau is about 0.707, and both become about 2.12 times
            // the secant.
            const double tau = 3.0 / std::sqrt(r);
            m[k] = tau * alpha * s[k];
            m[k + 1] = tau * beta * s[k];
        }
    }
    m[0] = s[0];
    m[n - 1] = s[n - 2];
    storeClamped(a, m, config);
}

void computeTangentsAkima(Anchors& a, const SplineFitConfig& config)
{
    const size_t n = a.size();
    if (n < 2)
        return;
    const auto s = secants(a);
    // Secants sit in e from index 2, with two slopes extrapolated linearly past each end so every
    // anchor has two secants on each side.
    std::vector<double> e(n + 3, 0.0);
    for (size_t k = 0; k + 1 < n; ++k)
        e[k + 2] = s[k];
    e[0] = e[1] = 2.0 * e[2] - e[3];
    e[n + 1] = e[n + 2] = 2.0 * e[n] - e[n - 1];

    std::vector<double> m(n, 0.0);
    for (size_t k = 0; k < n; ++k)
    {
        const double lo = e[k + 1], hi = e[k + 2];
        const double wa = std::abs(e[k + 1] - e[k]);
        const double wb = std::abs(e[k + 3] - e[k + 2]);
        // The right secant is weighted by how much the two left secants differ and the left by how
        // much the two right ones differ; near-equal neighbours average them.
        m[k] = wa + wb < 1e-9 ? (lo + hi) / 2.0 : (wa * hi + wb * lo) / (wa + wb);
    }
    storeClamped(a, m, config);
}

// Interior tangents are the chord slope from the previous to the next anchor; ends use their one
// segment; zero-width chords give 0.
void computeTangentsCatmullRom(Anchors& a, const SplineFitConfig& config)
{
    const size_t n = a.size();
    if (n < 2)
        return;
    auto slope = [&a](size_t i0, size_t i1)
    {
        const double dx = a[i1].x - a[i0].x;
        return std::abs(dx) < 1e-12 ? 0.0 : (a[i1].y - a[i0].y) / dx;
    };
    std::vector<double> m(n, 0.0);
    m[0] = slope(0, 1);
    m[n - 1] = slope(n - 2, n - 1);
    for (size_t k = 1; k + 1 < n; ++k)
        m[k] = slope(k - 1, k + 1);
    storeClamped(a, m, config);
}

// Rounds each coordinate to the nearest multiple of step; a step of 0 or less leaves the point.
// E.g. step 0.25 maps (0.3, -0.4) to (0.25, -0.5).
std::pair<double, double> snapToGrid(double step, std::pair<double, double> point)
{
    if (step <= 0.0)
        return point;
    return { std::round(point.first / step) * step, std::round(point.second / step) * step };
}

} // namespace dsp_core::spline
