/*
 * Drives anchor morphing. Recorded gestures are resampled into evenly spaced paths, and each
 * anchor that has a gesture is moved to the point its gesture reaches at the morph position. The
 * moved positions are then constrained to keep x order and the pinned ends. renderAtMorph ties
 * these steps together and recomputes Fritsch-Carlson tangents before rendering the curve.
 */
#include "engine/SplineMorph.h"

#include <algorithm>
#include <cmath>

namespace dsp_core::spline
{

namespace
{
double distance(const MorphGestureSample& a, const MorphGestureSample& b)
{
    return std::hypot(b.x - a.x, b.y - a.y);
}
} // namespace

std::vector<MorphGestureSample> resampleGestureByArcLength(const std::vector<MorphGestureSample>& samples)
{
    if (samples.empty())
        return {};

    // Consecutive samples closer than 1e-9 are dropped so no path segment has zero length.
    std::vector<MorphGestureSample> kept { samples.front() };
    for (size_t i = 1; i < samples.size(); ++i)
        if (distance(kept.back(), samples[i]) > 1e-9)
            kept.push_back(samples[i]);
    if (kept.size() < 2)
        return {};

    std::vector<double> lengths(kept.size(), 0.0);
    for (size_t j = 1; j < kept.size(); ++j)
        lengths[j] = lengths[j - 1] + distance(kept[j - 1], kept[j]);
    const double total = lengths.back();
    if (total < 1e-9)
        return {};

    const int last = (int) kept.size() - 1;
    std::vector<MorphGestureSample> result;
    result.reserve(gestureSampleCount);
    // The first output is always (0, 0) whatever the recorded start; the other 63 are interpolated
    // positions along the kept path.
    result.push_back({ 0.0, 0.0 });
    for (int j = 1; j < gestureSampleCount; ++j)
    {
        const double s = (j / double(gestureSampleCount - 1)) * total;
        // k is the segment that holds arc length s, clamped to the last segment so s = total lands
        // there with u = 1; e.g. lengths 0, 1, 3 and s = 3 give k = 1 and u = 1, which is the
        // final kept point.
        const auto it = std::upper_bound(lengths.begin(), lengths.end(), s);
        int k = it == lengths.begin() ? 0 : (int) (it - lengths.begin()) - 1;
        k = std::min(k, last - 1);
        const double span = lengths[(size_t) k + 1] - lengths[(size_t) k];
        const double u = span > 1e-12 ? (s - lengths[(size_t) k]) / span : 0.0;
        // Neighbours beyond either end repeat the end point.
        const auto& p0 = kept[(size_t) std::max(k - 1, 0)];
        const auto& p1 = kept[(size_t) k];
        const auto& p2 = kept[(size_t) k + 1];
        const auto& p3 = kept[(size_t) std::min(k + 2, last)];
        result.push_back({ catmullRom(p0.x, p1.x, p2.x, p3.x, u), catmullRom(p0.y, p1.y, p2.y, p3.y, u) });
    }
    return result;
}

ConstrainedPositions constrainAnchorTargets(const std::map<int, std::pair<double, double>>& targets,
                                            const Anchors& anchors,
                                            const std::set<int>& indices,
                                            double gap)
{
    ConstrainedPositions result;
    auto& xs = result.xs;
    auto& ys = result.ys;
    const int n = (int) anchors.size();

    // Only indices that have a target start with a position here.
    for (int i : indices)
    {
        if (const auto it = targets.find(i); it != targets.end())
        {
            xs[i] = it->second.first;
            ys[i] = it->second.second;
        }
    }

    auto currentX = [&](int i) -> double
    {
        if (const auto it = xs.find(i); it != xs.end())
            return it->second;
        return i >= 0 && i < n ? anchors[(size_t) i].x : 0.0;
    };

    // The ascending pass pushes each constrained anchor right to at least its left neighbour plus
    // gap, using the neighbour's constrained x when it has one, so pushes cascade. Index 0 is
    // pinned at -1.
    for (int i : indices)
    {
        if (i == 0)
            xs[i] = -1.0;
        else
            xs[i] = std::max(currentX(i - 1) + gap, xs[i]);
    }
    // The descending pass pulls each anchor left to at most its right neighbour minus gap, pins
    // the last anchor at 1 and clamps y to [-1, 1]. It runs second, so where both bounds cannot be
    // met the right-neighbour bound is the one kept.
    for (auto it = indices.rbegin(); it != indices.rend(); ++it)
    {
        const int i = *it;
        if (i == n - 1)
            xs[i] = 1.0;
        else
            xs[i] = std::min(currentX(i + 1) - gap, xs[i]);
        ys[i] = std::clamp(ys[i], -1.0, 1.0);
    }
    return result;
}

ConstrainedPositions buildGestureOffsetMaps(const std::map<int, std::pair<double, double>>& workingPositions,
                                            const Anchors& anchors,
                                            const std::set<int>&,
                                            double gap)
{
    std::set<int> indices;
    const int n = static_cast<int>(anchors.size());
    // Indices outside the anchor range are dropped before constraining.
    for (const auto& entry : workingPositions)
        if (entry.first >= 0 && entry.first < n)
            indices.insert(entry.first);
    return constrainAnchorTargets(workingPositions, anchors, indices, gap);
}

bool hasMorphGesture(const Anchors& anchors)
{
    return std::any_of(anchors.begin(), anchors.end(),
                       [](const SplineAnchorPoint& a) { return a.gesture.size() >= 2; });
}

bool renderAtMorph(const Anchors& anchors, double morph, Anchors& movedAnchors, std::vector<double>& curve)
{
    if (anchors.empty())
        return false;
    // The copy is skipped when the caller passes the same vector for both.
    if (&movedAnchors != &anchors)
        movedAnchors = anchors;

    if (hasMorphGesture(movedAnchors))
    {
        const double t = std::clamp(morph, 0.0, 1.0);
        std::map<int, std::pair<double, double>> targets;
        std::set<int> indices;
        for (size_t i = 0; i < movedAnchors.size(); ++i)
        {
            const auto& a = movedAnchors[i];
            const auto& g = a.gesture;
            if (g.size() < 2)
                continue;
            const int m = (int) g.size();
            // Position along the gesture's samples, linearly interpolated: with 64 samples, t =
            // 0.5 gives p = 31.5, halfway between samples 31 and 32, and t = 1 gives sample 63
            // exactly.
            const double p = (m - 1) * t;
            const int k = std::min((int) std::floor(p), m - 1);
            const int k1 = std::min(k + 1, m - 1);
            const double f = p - k;
            const double dx = g[(size_t) k].x + f * (g[(size_t) k1].x - g[(size_t) k].x);
            const double dy = g[(size_t) k].y + f * (g[(size_t) k1].y - g[(size_t) k].y);
            // Gesture samples are offsets added to the anchor's home position.
            targets[(int) i] = { a.homeX + dx, a.homeY + dy };
            indices.insert((int) i);
        }
        // A fixed 0.001 gap keeps moved anchors apart in x.
        const auto constrained = constrainAnchorTargets(targets, movedAnchors, indices, 0.001);
        for (const auto& [i, x] : constrained.xs)
            movedAnchors[(size_t) i].x = std::clamp(x, -1.0, 1.0);
        for (const auto& [i, y] : constrained.ys)
            movedAnchors[(size_t) i].y = std::clamp(y, -1.0, 1.0);
    }

    // Tangents use the default config whatever mode the anchors were fitted with, and they are
    // recomputed even when no anchor moved.
    computeTangentsFritschCarlson(movedAnchors, SplineFitConfig {});
    curve.assign(standardGrid().size(), 0.0);
    renderToTable(movedAnchors, standardGrid(), curve);
    return true;
}

} // namespace dsp_core::spline
