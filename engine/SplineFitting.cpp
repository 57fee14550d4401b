/*
 * Fits a spline to evenly spaced samples by greedy anchor insertion. fitGreedy can first pick
 * turning-point anchors with selectFeatureAnchors. It then builds a denser, merged and clamped
 * point list with prepareFitPoints. greedyInsertAnchors starts from those feature anchors, or from
 * the two end points, and keeps adding an anchor at the worst-fitted point, recomputing tangents
 * each round, until the error falls under a tolerance that loosens as anchors are used up. When
 * the samples score as odd-symmetric, anchors can go in as mirrored pairs, and the finished
 * anchors are scored against the same points for maximum and mean error.
 */
#include "engine/SplineFitting.h"

#include <algorithm>
#include <cmath>

namespace dsp_core::spline
{

namespace
{
// Two anchor x values closer than this count as one position; it is used both to skip
// already-anchored points and to drop duplicate feature anchors.
constexpr double anchorXTolerance = 1e-9;

// Position of sample k when count samples span [xMin, xMax] inclusively; e.g. count 5 over [-1, 1]
// puts k = 2 at 0. A single sample sits at xMin.
double sampleX(int k, int count, double xMin, double xMax)
{
    return count <= 1 ? xMin : xMin + (xMax - xMin) * k / double(count - 1);
}

// Central difference over the neighbours of k, one-sided at either end; a zero x step (xMin equal
// to xMax) gives slope 0 instead of a division by zero.
double sampleSlope(const double* s, int count, int k, double xMin, double xMax)
{
    const int lo = k == 0 ? 0 : k - 1;
    const int hi = k == count - 1 ? k : k + 1;
    const double dx = sampleX(hi, count, xMin, xMax) - sampleX(lo, count, xMin, xMax);
    return dx == 0.0 ? 0.0 : (s[hi] - s[lo]) / dx;
}

// Expects anchors sorted by x; the search starts just left of x so an anchor slightly below x is
// still found.
bool anchorNear(const Anchors& anchors, double x)
{
    const auto it = std::lower_bound(anchors.begin(), anchors.end(), x - anchorXTolerance,
                                     [](const SplineAnchorPoint& a, double v) { return a.x < v; });
    return it != anchors.end() && std::abs(it->x - x) < anchorXTolerance;
}

SplineAnchorPoint makeAnchor(double x, double y)
{
    SplineAnchorPoint a {};
    a.x = x;
    a.y = y;
    return a;
}

// upper_bound places the new anchor after any anchor with an equal x, so the vector stays sorted.
void insertSorted(Anchors& anchors, double x, double y)
{
    const auto at = std::upper_bound(anchors.begin(), anchors.end(), x,
                                     [](double v, const SplineAnchorPoint& a) { return v < a.x; });
    anchors.insert(at, makeAnchor(x, y));
}

// Expects points sorted by x. Returns the index of the point whose x is closest to target,
// clamping to the first or last point outside their range; on a tie the lower index wins.
size_t nearestPoint(const FitPoints& points, double target)
{
    const auto it = std::lower_bound(points.begin(), points.end(), target,
                                     [](const std::pair<double, double>& p, double v) { return p.first < v; });
    if (it == points.begin())
        return 0;
    if (it == points.end())
        return points.size() - 1;
    const auto before = it - 1;
    return std::abs(before->first - target) <= std::abs(it->first - target) ? size_t(before - points.begin())
                                                                             : size_t(it - points.begin());
}

// Scores how well left mirrors right as its negation: the cross term uses (mL - left), so left =
// -right gives c = sR = sL and a score of 1. Both inputs must have the same non-zero length. When
// either side is nearly flat, the score is 1 only if both means are near zero, else 0; other
// scores are clamped to [0, 1] and non-finite results give 0.
double mirrorCorrelation(const std::vector<double>& right, const std::vector<double>& left)
{
    const double count = (double) right.size();
    double mR = 0.0, mL = 0.0;
    for (size_t i = 0; i < right.size(); ++i)
    {
        mR += right[i];
        mL += left[i];
    }
    mR /= count;
    mL /= count;
    double sR = 0.0, sL = 0.0, c = 0.0;
    for (size_t i = 0; i < right.size(); ++i)
    {
        sR += (right[i] - mR) * (right[i] - mR);
        sL += (left[i] - mL) * (left[i] - mL);
        c += (mL - left[i]) * (right[i] - mR);
    }
    if (sR < 1e-12 || sL < 1e-12)
        return std::abs(mR) < 1e-6 && std::abs(mL) < 1e-6 ? 1.0 : 0.0;
    const double score = c / std::sqrt(sL * sR);
    return std::isfinite(score) ? std::clamp(score, 0.0, 1.0) : 0.0;
}

// Inserts an antisymmetric pair around the worst point; answers how many
// anchors went in (0 stops the fit).
int insertSymmetricPair(Anchors& anchors, const FitPoints& points, double sx, double sy, double tolerance)
{
    // The mirror partner is the fit point nearest -sx, looked up before anything is inserted.
    const auto& [rx, ry] = points[nearestPoint(points, -sx)];
    if (anchorNear(anchors, sx))
        return 0;
    // A worst point at the centre is its own mirror: a pair would put two
    // anchors at the same x.
    const bool distinctMirror = std::abs(rx - sx) >= anchorXTolerance;
    // The pair is used only when the mirror point is unanchored and is itself misfit by more than
    // half the tolerance; otherwise a single anchor goes in at the worst point.
    if (distinctMirror && !anchorNear(anchors, rx) && std::abs(ry - evaluate(anchors, rx)) > 0.5 * tolerance)
    {
        // The pair carries half the difference with opposite signs, e.g. sy = 0.6 and ry = -0.4
        // give anchors (sx, 0.5) and (rx, -0.5), so the pair is odd about the centre.
        const double d = (sy - ry) / 2.0;
        insertSorted(anchors, sx, d);
        insertSorted(anchors, rx, -d);
        return 2;
    }
    insertSorted(anchors, sx, sy);
    return 1;
}

// Fewer than two points yield no anchors, which fitGreedy reports as a failure.
Anchors greedyInsertAnchors(const FitPoints& points, const FeatureSet* features, const double* samples, int count,
                            double xMin, double xMax, const SplineFitConfig& config)
{
    if (points.size() < 2)
        return {};

    Anchors anchors;
    if (features != nullptr)
    {
        // Feature indices are sample positions, and each maps to the nearest fit point. After
        // sorting, an anchor within anchorXTolerance of the previous kept one is dropped, so x
        // stays strictly increasing.
        for (int k : features->anchorIndices)
        {
            const auto& p = points[nearestPoint(points, sampleX(k, count, xMin, xMax))];
            anchors.push_back(makeAnchor(p.first, p.second));
        }
        std::stable_sort(anchors.begin(), anchors.end(),
                         [](const SplineAnchorPoint& a, const SplineAnchorPoint& b) { return a.x < b.x; });
        Anchors kept;
        for (const auto& a : anchors)
            if (kept.empty() || std::abs(a.x - kept.back().x) >= anchorXTolerance)
                kept.push_back(a);
        anchors = std::move(kept);
    }
    else
    {
        anchors.push_back(makeAnchor(points.front().first, points.front().second));
        anchors.push_back(makeAnchor(points.back().first, points.back().second));
    }

    // Iterations left after the starting anchors, never negative; e.g. maxAnchors 128 with 20
    // feature anchors allows 108 insertions.
    const int budget = std::max(0, config.maxAnchors - (int) anchors.size());
    double yLo = points.front().second, yHi = yLo;
    for (const auto& p : points)
    {
        yLo = std::min(yLo, p.second);
        yHi = std::max(yHi, p.second);
    }
    // Scale for the stopping tolerance; a flat input gives yRange 0, so any non-zero error keeps
    // the loop inserting.
    const double yRange = yHi - yLo;

    bool symmetric = false;
    // Pair insertion is considered only when symmetryOverride is 0 and samples exist; the raw
    // samples are scored with the default SymmetryTestConfig against symmetryThreshold.
    if (config.symmetryOverride == 0 && count > 0)
        symmetric = detectOddSymmetry(std::vector<double>(samples, samples + count), {}).score >= config.symmetryThreshold;

    for (int iteration = 0; iteration < budget; ++iteration)
    {
        computeTangents(anchors, config);

        double worstError = 0.0;
        size_t worst = points.size();
        // Points already under an anchor are skipped, so worst stays at points.size() when every
        // point is anchored.
        if (anchors.size() >= 2)
        {
            for (size_t i = 0; i < points.size(); ++i)
            {
                const auto& [x, y] = points[i];
                if (anchorNear(anchors, x))
                    continue;
                const double err = std::abs(y - evaluate(anchors, x));
                if (worst == points.size() || err > worstError)
                {
                    worstError = err;
                    worst = i;
                }
            }
        }

        // The tolerance grows from 1% of the y range up to 9% as the anchor count approaches
        // maxAnchors; e.g. yRange 2 with 32 of 128 anchors gives 0.02 × 3 = 0.06.
        double tolerance = 0.01 * yRange;
        if (config.maxAnchors > 0)
            tolerance *= 1.0 + 8.0 * std::min(1.0, double(anchors.size()) / double(config.maxAnchors));
        // Stops when the worst error is within tolerance or no candidate point exists; the negated
        // test also stops on NaN.
        if (!(worstError > tolerance) || worst == points.size())
            break;

        const auto [sx, sy] = points[worst];
        if (symmetric)
        {
            const int inserted = insertSymmetricPair(anchors, points, sx, sy, tolerance);
            if (inserted == 0)
                break;
            // A pair uses two anchors, so it consumes two iterations of the budget.
            if (inserted == 2)
                ++iteration;
        }
        else
        {
            if (anchorNear(anchors, sx))
                break;
            insertSorted(anchors, sx, sy);
        }
    }

    // Tangents are recomputed after the last insertion so the returned anchors evaluate
    // consistently.
    computeTangents(anchors, config);
    return anchors;
}

SplineFitResult failure(const char* text)
{
    SplineFitResult result;
    result.message = text;
    return result;
}
} // namespace

// Interleaves each sample with a Catmull-Rom value at the midpoint to the next sample, giving
// 2·count − 1 points before merging.
FitPoints prepareFitPoints(const double* samples, int count, double xMin, double xMax, const SplineFitConfig& config)
{
    FitPoints raw;
    if (count <= 0)
        return raw;
    raw.reserve((size_t) count * 2);
    const double span = xMax - xMin;
    for (int k = 0; k < count; ++k)
    {
        raw.emplace_back(sampleX(k, count, xMin, xMax), samples[k]);
        if (k == count - 1)
            break;
        const double xm = (sampleX(k, count, xMin, xMax) + sampleX(k + 1, count, xMin, xMax)) / 2.0;
        // For a midpoint f is k + 0.5, so i = k and t = 0.5; e.g. with count 3 over [-1, 1], the
        // midpoint -0.5 gives f = 0.5 and i = 0. Neighbours past either end repeat the end sample.
        const double f = span != 0.0 ? (xm - xMin) / span * (count - 1) : 0.0;
        const int i = std::clamp((int) std::floor(f), 0, count - 1);
        const double t = f - i;
        const double p0 = samples[std::max(i - 1, 0)];
        const double p1 = samples[i];
        const double p2 = samples[std::min(i + 1, count - 1)];
        const double p3 = samples[std::min(i + 2, count - 1)];
        raw.emplace_back(xm, catmullRom(p0, p1, p2, p3, t));
    }
    std::stable_sort(raw.begin(), raw.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    FitPoints points;
    points.reserve(raw.size());
    // Points whose x lies within 1e-6 of the first x of a run are merged into their mean x and
    // mean y.
    for (size_t start = 0; start < raw.size();)
    {
        size_t end = start + 1;
        double sumX = raw[start].first, sumY = raw[start].second;
        while (end < raw.size() && std::abs(raw[end].first - raw[start].first) <= 1e-6)
        {
            sumX += raw[end].first;
            sumY += raw[end].second;
            ++end;
        }
        const double runLength = double(end - start);
        points.emplace_back(sumX / runLength, sumY / runLength);
        start = end;
    }

    // A single left-to-right pass replaces each drop in y with the pair's mean, e.g. 0.2 then 0.1
    // both become 0.15. A value changed at step i is compared again at step i + 1.
    if (config.averageDescendingPairs)
    {
        for (size_t i = 1; i < points.size(); ++i)
        {
            if (points[i].second < points[i - 1].second)
            {
                const double mean = (points[i].second + points[i - 1].second) / 2.0;
                points[i].second = mean;
                points[i - 1].second = mean;
            }
        }
    }

    // Both coordinates are clamped to [-1, 1] after merging.
    for (auto& [x, y] : points)
    {
        x = std::clamp(x, -1.0, 1.0);
        y = std::clamp(y, -1.0, 1.0);
    }
    return points;
}

FeatureSet selectFeatureAnchors(const double* samples, int count, double xMin, double xMax,
                                const SplineFitConfig& config, int featureBudget)
{
    FeatureSet features;
    if (count <= 0)
        return features;

    // lo and hi set the prominence threshold and the mid level used to rank candidates when the
    // prominence test is off.
    const auto [loIt, hiIt] = std::minmax_element(samples, samples + count);
    const double lo = *loIt, hi = *hiIt;
    const double mid = (hi + lo) / 2.0;
    const double threshold = config.featureProminence * (hi - lo);

    std::vector<std::pair<int, double>> candidates;
    if (count >= 2)
    {
        double previousSlope = sampleSlope(samples, count, 0, xMin, xMax);
        for (int k = 1; k <= count - 2; ++k)
        {
            const double a = previousSlope;
            const double b = sampleSlope(samples, count, k, xMin, xMax);
            previousSlope = b;
            // A turning point needs the slope to change sign strictly across k, and at least one
            // side's slope must exceed featureSlopeThreshold in magnitude. Only interior samples 1
            // to count − 2 are tested.
            if (!(a * b < 0.0) || !(std::abs(a) > config.featureSlopeThreshold || std::abs(b) > config.featureSlopeThreshold))
                continue;
            if (!config.featureProminenceTest)
            {
                // Without the prominence test, candidates are ranked by their distance from the
                // mid-range level.
                candidates.emplace_back(k, std::abs(samples[k] - mid));
                continue;
            }
            // The comparison window reaches h samples each side, at least 5; e.g. 16384 samples
            // give h = 10. It excludes k itself and sample 0.
            const int h = std::max(5, count / 1600);
            double wMin = 0.0, wMax = 0.0;
            bool any = false;
            for (int j = std::max(1, k - h); j <= std::min(count - 1, k + h); ++j)
            {
                if (j == k)
                    continue;
                wMin = any ? std::min(wMin, samples[j]) : samples[j];
                wMax = any ? std::max(wMax, samples[j]) : samples[j];
                any = true;
            }
            // A positive slope before k marks a peak, measured as its height above the window's
            // maximum; otherwise it is a trough, measured below the window's minimum.
            const double prominence = a > 0.0 ? samples[k] - wMax : wMin - samples[k];
            if (any && prominence >= threshold)
                candidates.emplace_back(k, prominence);
        }
    }
    for (const auto& c : candidates)
        features.turningPoints.push_back(c.first);

    // The end samples are always anchors. A positive budget smaller than the candidates plus these
    // two ends keeps the budget − 2 strongest candidates, with ties keeping the lower index first.
    // A budget of 0 or less keeps all candidates.
    features.anchorIndices = { 0, count - 1 };
    if (featureBudget > 0 && featureBudget < (int) candidates.size() + 2)
    {
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const auto& a, const auto& b) { return a.second > b.second; });
        for (int i = 0; i < featureBudget - 2; ++i)
            features.anchorIndices.push_back(candidates[(size_t) i].first);
    }
    else
    {
        for (const auto& c : candidates)
            features.anchorIndices.push_back(c.first);
    }
    // Sorting and removing duplicates keep the indices ascending; with count 1 both ends are 0 and
    // collapse to one index.
    std::sort(features.anchorIndices.begin(), features.anchorIndices.end());
    features.anchorIndices.erase(std::unique(features.anchorIndices.begin(), features.anchorIndices.end()),
                                 features.anchorIndices.end());
    return features;
}

SymmetryCheck detectOddSymmetry(const std::vector<double>& samples, const SymmetryTestConfig& config)
{
    SymmetryCheck check;
    const int count = (int) samples.size();
    // Fewer than three samples, or fewer than two comparison points, leave the default score 0 and
    // verdict 2.
    if (count <= 2 || config.sampleCount < 2)
        return check;
    const int c = count / 2;
    // The centre sample must be within 0.1 of zero; a NaN centre also fails.
    if (!(std::abs(samples[(size_t) c]) <= 0.1))
        return check;

    std::vector<double> right((size_t) config.sampleCount), left((size_t) config.sampleCount);
    // Both sides take sampleCount points from the centre outward, right toward the last sample and
    // left toward sample 0; e.g. with 16384 samples c = 8192, and u = 1 reads indices 16383 and 0.
    for (int i = 0; i < config.sampleCount; ++i)
    {
        const double u = i / double(config.sampleCount - 1);
        right[(size_t) i] = samples[(size_t) (c + (int) ((count - c - 1) * u))];
        left[(size_t) i] = samples[(size_t) (c - (int) (c * u))];
    }
    check.score = mirrorCorrelation(right, left);
    check.verdict = check.score >= config.oddThreshold ? 0 : (check.score >= config.weakThreshold ? 1 : 2);
    return check;
}

SplineFitResult fitGreedy(const double* samples, int count, double xMin, double xMax, const SplineFitConfig& config)
{
    if (count <= 0 || samples == nullptr)
        return failure("No samples to fit");
    if (count == 1)
        return failure("Need at least 2 samples");

    FeatureSet features;
    const bool withFeatures = config.useFeatures;
    if (withFeatures)
    {
        // Feature anchors are capped at 70% of maxAnchors, truncated, so 128 gives 89 and the
        // default maxFeatures of 100 is lowered to 89. A maxFeatures of 0 also means the cap.
        const int cap = (int) (0.7 * config.maxAnchors);
        const int budget = (config.maxFeatures == 0 || config.maxFeatures > cap) ? cap : config.maxFeatures;
        features = selectFeatureAnchors(samples, count, xMin, xMax, config, budget);
    }

    const auto points = prepareFitPoints(samples, count, xMin, xMax, config);
    auto anchors = greedyInsertAnchors(points, withFeatures ? &features : nullptr, samples, count, xMin, xMax, config);
    // This happens when the merged points number fewer than two, e.g. xMin equal to xMax collapses
    // every x into one point.
    if (anchors.empty())
        return failure("Greedy fit failed to produce anchors");

    double maxError = 0.0, sumError = 0.0;
    for (const auto& [x, y] : points)
    {
        const double err = std::abs(y - evaluate(anchors, x));
        maxError = std::max(maxError, err);
        sumError += err;
    }

    SplineFitResult result;
    result.success = true;
    result.anchorCount = (int) anchors.size();
    result.anchors = std::move(anchors);
    result.maxError = maxError;
    // points is non-empty here because anchors exist.
    result.meanError = sumError / (double) points.size();
    result.message = "Fitted " + juce::String(result.anchorCount) + " anchors, max error: " + juce::String(maxError, 4);
    return result;
}

} // namespace dsp_core::spline
