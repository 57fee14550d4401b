/*
 * Renders a grid of thumbnailRowCount rows, each spanning thumbnailRowSize points across x in [-1,
 * 1], with one row per morph position supplied by the caller. For each row, lanes with a compiled
 * equation or a morph-gesture spline are re-rendered at that position, and all other lanes use
 * their stored curve. The row is then mixed by the current mixer mode's rule and normalized to
 * peak 1. The lane lock is held for the whole render, and the return value reports whether every
 * value came out finite.
 */
#include "engine/MorphThumbnail.h"

#include "engine/EquationSlot.h"
#include "engine/LaneMixer.h"
#include "engine/SplineMorph.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace dsp_core
{

namespace
{
double thumbnailX(int k)
{
    // k = 0 gives -1, and k = thumbnailRowSize - 1 gives 1.
    return (k / double(thumbnailRowSize - 1)) * 2.0 - 1.0;
}

double readCurve(const std::vector<double>* curve, double x)
{
    // A missing or empty curve reads as 0.
    return curve == nullptr || curve->empty() ? 0.0 : sampleCurveLinear(*curve, x);
}
} // namespace

void renderThumbnailScanRow(const std::vector<const std::vector<double>*>& laneCurves, double morph, float* row)
{
    const int n = static_cast<int>(laneCurves.size());
    if (n <= 0)
    {
        std::fill(row, row + thumbnailRowSize, 0.0f);
        return;
    }
    if (n == 1)
    {
        for (int k = 0; k < thumbnailRowSize; ++k)
            row[k] = static_cast<float>(readCurve(laneCurves[0], thumbnailX(k)));
        return;
    }
    // The row's morph position serves as the scan position. As in mixScan, p splits into a lane
    // pair and a fraction between them.
    const double p = (n - 1) * std::clamp(morph, 0.0, 1.0);
    const int i0 = std::clamp(static_cast<int>(std::floor(p)), 0, n - 1);
    const int i1 = std::min(i0 + 1, n - 1);
    const double t = p - i0;
    for (int k = 0; k < thumbnailRowSize; ++k)
    {
        const double x = thumbnailX(k);
        row[k] = static_cast<float>((1.0 - t) * readCurve(laneCurves[(std::size_t) i0], x)
                                    + t * readCurve(laneCurves[(std::size_t) i1], x));
    }
}

void normalizeThumbnailRow(float* row, int count)
{
    // Non-finite values are not replaced here, so they stay non-finite and are caught by
    // renderThumbnail's final check.
    float peak = 0.0f;
    for (int k = 0; k < count; ++k)
        peak = std::max(peak, std::abs(row[k]));
    if (peak > 1e-12f)
    {
        const float scale = 1.0f / peak;
        for (int k = 0; k < count; ++k)
            row[k] *= scale;
    }
}

bool LaneMixer::renderThumbnail(float* out, const float* positions) const
{
    if (out == nullptr || positions == nullptr)
        return false;

    ScopedLaneLock lock(*this);
    const int n = numLanes.load();
    // Any mode value other than Scan or Series is drawn as Blend.
    const int mode = mixerMode.load();

    // The lanes whose curve follows the morph position get their own render.
    std::vector<std::unique_ptr<EquationSlot>> equations(static_cast<std::size_t>(n));
    std::vector<bool> gestureSpline(static_cast<std::size_t>(n), false);
    for (int i = 0; i < n; ++i)
    {
        const auto& lane = lanes[static_cast<std::size_t>(i)];
        if (lane.contentType == ContentType::Equation && lane.equationText.isNotEmpty())
        {
            auto slot = std::make_unique<EquationSlot>();
            // If compiling fails, the lane keeps using its stored curve in every row.
            if (slot->compile(lane.equationText, true))
                equations[static_cast<std::size_t>(i)] = std::move(slot);
        }
        else if (lane.contentType == ContentType::Spline && spline::hasMorphGesture(lane.splineAnchors))
        {
            gestureSpline[static_cast<std::size_t>(i)] = true;
        }
    }

    std::vector<std::vector<double>> rendered(static_cast<std::size_t>(n));
    std::vector<const std::vector<double>*> curves(static_cast<std::size_t>(n));
    std::vector<SplineAnchorPoint> moved;

    for (int r = 0; r < thumbnailRowCount; ++r)
    {
        const double m = positions[r];
        for (int i = 0; i < n; ++i)
        {
            const auto idx = static_cast<std::size_t>(i);
            const auto& lane = lanes[idx];
            bool ok = false;
            if (equations[idx] != nullptr)
                ok = equations[idx]->render(m, *harmonicBasis, rendered[idx]);
            else if (gestureSpline[idx])
                ok = spline::renderAtMorph(lane.splineAnchors, m, moved, rendered[idx]);
            // A failed render falls back to the lane's stored curve for this row only.
            curves[idx] = ok ? &rendered[idx] : &lane.curve;
        }

        // Rows are laid out one after another, thumbnailRowSize floats each.
        float* row = out + r * thumbnailRowSize;
        if (mode == static_cast<int>(MixerMode::Scan))
        {
            renderThumbnailScanRow(curves, m, row);
        }
        else if (mode == static_cast<int>(MixerMode::Series))
        {
            for (int k = 0; k < thumbnailRowSize; ++k)
            {
                double y = thumbnailX(k);
                for (int i = 0; i < n; ++i)
                {
                    const auto* curve = curves[static_cast<std::size_t>(i)];
                    if (curve->empty())
                        continue;
                    const auto& lane = lanes[static_cast<std::size_t>(i)];
                    // The weight is the lane's depth times the morph position plus its amplitude,
                    // clamped to [0, 1]. The gain then follows the same formula as mixSeries.
                    double w = lane.blendDepth.load() * m + lane.amplitude.load();
                    w = std::isfinite(w) ? std::clamp(w, 0.0, 1.0) : 0.0;
                    const double g = std::exp((2.0 * w - 1.0) * 1.3862943611198906);
                    y = sampleCurveLinear(*curve, std::clamp(g * y, -1.0, 1.0));
                }
                row[k] = static_cast<float>(y);
            }
        }
        else
        {
            for (int k = 0; k < thumbnailRowSize; ++k)
            {
                const double x = thumbnailX(k);
                double sum = 0.0;
                for (int i = 0; i < n; ++i)
                {
                    const auto* curve = curves[static_cast<std::size_t>(i)];
                    const auto& lane = lanes[static_cast<std::size_t>(i)];
                    const double w = lane.blendDepth.load() * m + lane.amplitude.load();
                    // Writing the test as !(w > 1e-12) also skips a NaN weight.
                    if (!(w > 1e-12) || curve->empty())
                        continue;
                    sum += w * sampleCurveLinear(*curve, x);
                }
                row[k] = static_cast<float>(sum);
            }
        }
        normalizeThumbnailRow(row, thumbnailRowSize);
    }

    // False if any value is non-finite, for example after an infinite peak was scaled by 0.
    return std::all_of(out, out + thumbnailValueCount, [](float v) { return std::isfinite(v); });
}

} // namespace dsp_core
