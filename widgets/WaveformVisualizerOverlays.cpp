// Overlay curves of the curve view: tone-filter response, modulator shape and
// envelope history, drawn over the plot in ascending id order.
#include "widgets/WaveformVisualizer.h"

#include <cmath>

namespace ui_core
{
namespace
{
// One set bit: 8 & 7 is 0. The history ring buffer indexes with & (n-1), which needs this.
bool isPowerOfTwo(int n) noexcept
{
    return n > 0 && (n & (n - 1)) == 0;
}

// Maps a value to a fraction from the plot top. Mode 0 clamps to 0..1 (0.25 gives 0.75), mode 1
// clamps to -1..1 (0.5 gives 0.25), mode 2 scales by +/- range unclamped, so out-of-band values
// fall off the plot. Any other mode gives the middle.
double yFraction(int mode, double v, double range) noexcept
{
    switch (mode)
    {
        case 0: return 1.0 - juce::jlimit(0.0, 1.0, v);
        case 1: return 0.5 - juce::jlimit(-1.0, 1.0, v) / 2.0;
        case 2: return 0.5 - v / (2.0 * range);
        default: return 0.5;
    }
}
} // namespace

// A write position is allowed only with history x-mode and a power-of-two size; log x needs 0 <
// xMin < xMax; mode-2 y needs a positive range, which NaN fails.
bool WaveformVisualizer::CurveOverlay::isValid() const noexcept
{
    if (samples == nullptr || numSamples < 2)
        return false;
    if (writePosition != nullptr && (xMode != 2 || ! isPowerOfTwo(numSamples)))
        return false;
    if (xMode == 1 && ! (xMax > xMin && xMin > 0.0))
        return false;
    if (yMode == 2 && ! (yRange > 0.0))
        return false;
    return true;
}

// An invalid overlay removes the id, so this also serves as removal. A valid one is stored with
// its pointers, so the buffers they point at must stay usable while it is set; the stamp of -1
// forces a rebuild on the next draw.
void WaveformVisualizer::setCurveOverlay(int overlayId, const CurveOverlay& overlay)
{
    if (! overlay.isValid())
    {
        overlays.erase(overlayId);
        overlayCaches.erase(overlayId);
        requestPaint();
        return;
    }
    overlays[overlayId] = overlay;
    auto& cache = overlayCaches[overlayId];
    cache.stamp = -1;
    cache.path.clear();
    markCurvesChanged();
}

// Unknown ids and unchanged visibility do nothing.
void WaveformVisualizer::setCurveOverlayVisible(int overlayId, bool visible)
{
    const auto it = overlays.find(overlayId);
    if (it == overlays.end() || it->second.visible == visible)
        return;
    it->second.visible = visible;
    overlayCaches[overlayId].stamp = -1;
    requestPaint();
}

// Points into the cache, so erasing the overlay ends its use; the path may be empty or older than
// the samples.
const juce::Path* WaveformVisualizer::getOverlayPath(int overlayId) const
{
    const auto it = overlayCaches.find(overlayId);
    return it != overlayCaches.end() ? &it->second.path : nullptr;
}

void WaveformVisualizer::invalidateOverlayCaches()
{
    for (auto& [id, cache] : overlayCaches)
    {
        cache.stamp = -1;
        cache.path.clear();
    }
}

void WaveformVisualizer::drawOverlays(juce::Graphics& g, double deadline)
{
    for (const auto& [id, overlay] : overlays)
        drawOverlay(g, id, overlay, deadline);
}

// History mode reads backwards from the write position, newest at the right: with n = 8 and w = 3,
// i = 0 reads index 2 at x = 1 and i = 3 reads (3-3-1)&7 = 7. A non-finite sample ends the current
// subpath.
void WaveformVisualizer::buildOverlayPath(const CurveOverlay& o, juce::Path& path) const
{
    path.clear();
    const int n = o.numSamples;
    const auto& plot = plotBounds;
    const auto pixel = [&plot](double xf, double yf) {
        return juce::Point<float>(static_cast<float>(plot.getX() + xf * plot.getWidth()),
                                  static_cast<float>(plot.getY() + yf * plot.getHeight()));
    };
    bool open = false;
    const auto add = [&](juce::Point<float> p) {
        if (open)
            path.lineTo(p);
        else
            path.startNewSubPath(p);
        open = true;
    };

    if (o.xMode == 2)
    {
        if (o.writePosition == nullptr)
            return;
        const int w = *o.writePosition;
        for (int i = 0; i < n; ++i)
        {
            const double v = o.gain * o.samples[(w - i - 1) & (n - 1)];
            if (! std::isfinite(v))
            {
                open = false;
                continue;
            }
            add(pixel(1.0 - static_cast<double>(i) / (n - 1), yFraction(o.yMode, v, o.yRange)));
        }
        return;
    }

    // Outside history mode x comes from the index alone, j/(n-1); log mode only clamps it, and an
    // empty log span puts every point at 0.
    const bool logAxis = o.xMode == 1;
    const bool logSpanEmpty = logAxis && std::log10(o.xMax) - std::log10(o.xMin) <= 0.0;
    const auto xf = [&](int j) {
        if (logSpanEmpty)
            return 0.0;
        const double f = static_cast<double>(j) / (n - 1);
        return logAxis ? juce::jlimit(0.0, 1.0, f) : f;
    };

    if (o.yMode != 2)
    {
        for (int j = 0; j < n; ++j)
        {
            const double v = o.gain * o.samples[j];
            if (! std::isfinite(v))
            {
                open = false;
                continue;
            }
            add(pixel(xf(j), yFraction(o.yMode, v, o.yRange)));
        }
        return;
    }

    // Only the part inside +/- yRange is kept; the path leaves and re-enters the band
    // at the crossed bound. A non-finite sample lies outside and the crossing sits at
    // its finite neighbour.
    const double range = o.yRange;
    const auto inside = [range](double v) { return std::isfinite(v) && v >= -range && v <= range; };
    // Linear interpolation to the crossed bound: range 1, a = 0.5, b = 1.5 leaving gives bound 1
    // at halfway between the two x positions.
    const auto crossing = [&](int j, bool leaving) {
        const double a = o.samples[j - 1], b = o.samples[j];
        const double outsideValue = leaving ? b : a;
        if (! std::isfinite(outsideValue))
        {
            const int at = leaving ? j - 1 : j;
            return pixel(xf(at), yFraction(2, o.samples[at], range));
        }
        const double bound = outsideValue > range ? range : -range;
        const double x = xf(j - 1) + (bound - a) / (b - a) * (xf(j) - xf(j - 1));
        return pixel(x, yFraction(2, bound, range));
    };

    for (int j = 0; j < n; ++j)
    {
        const bool in = inside(o.samples[j]);
        if (j > 0)
        {
            const bool wasIn = inside(o.samples[j - 1]);
            if (wasIn && ! in)
            {
                add(crossing(j, true));
                open = false;
            }
            else if (! wasIn && in)
            {
                path.startNewSubPath(crossing(j, false));
                open = true;
            }
        }
        if (in)
            add(pixel(xf(j), yFraction(2, o.samples[j], range)));
    }
}

// Paths with a change counter and no history mode are rebuilt only when the counter differs from
// the stamp; history paths are rebuilt every paint. With both the overlay and style glow on, the
// shared glow state is drawn, then a core stroke in coreColour. A finite marker re-strokes the
// path inside its band.
void WaveformVisualizer::drawOverlay(juce::Graphics& g, int id, const CurveOverlay& o, double deadline)
{
    if (! o.visible || o.samples == nullptr || o.numSamples <= 1)
        return;

    auto& cache = overlayCaches[id];
    if (o.xMode != 2 && o.changeCounter != nullptr)
    {
        const auto value = static_cast<std::int64_t>(*o.changeCounter);
        if (value != cache.stamp)
        {
            buildOverlayPath(o, cache.path);
            cache.stamp = value;
        }
    }
    else
    {
        buildOverlayPath(o, cache.path);
    }
    const auto& path = cache.path;
    if (path.isEmpty())
        return;

    const auto colour = o.lineColour.withMultipliedAlpha(o.lineAlpha);
    if (! o.glow || ! style.glowEnabled)
    {
        g.setColour(colour);
        g.strokePath(path, juce::PathStrokeType(o.lineWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
    else
    {
        prepareGlowState(overlayGlow, colour, o.lineWidth, 1.0f);
        renderGlow(overlayGlow, g, path, deadline);
        g.setOpacity(1.0f);
        g.setColour(o.coreColour);
        g.strokePath(path, juce::PathStrokeType(o.coreWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    if (o.marker == nullptr || ! std::isfinite(*o.marker))
        return;
    for (const auto& segment : markerBand(plotBounds, *o.marker, o.markerSpan))
        drawMarkerSegment(g, path, o, segment.getStart(), segment.getEnd());
}

// Clamps the marker to 0..1 and the span to 0.005..0.5 (non-finite gives 0.005), then wraps a band
// past either edge. Plot x 0, width 200, marker 0.02, span 0.1: half 10, centre 4, so [0,14] and
// [194,200].
std::vector<juce::Range<float>> WaveformVisualizer::markerBand(juce::Rectangle<float> plot, double marker, float markerSpan)
{
    if (! std::isfinite(marker))
        return {};
    const float p = static_cast<float>(juce::jlimit(0.0, 1.0, marker));
    const float span = juce::jlimit(0.005f, 0.5f, std::isfinite(markerSpan) ? markerSpan : 0.005f);
    const float half = plot.getWidth() * span / 2.0f;
    const float x = plot.getX() + p * plot.getWidth();
    const float a = x - half, b = x + half;
    const float left = plot.getX(), right = plot.getRight();
    const auto range = [](float u, float v) { return juce::Range<float>(u, std::max(u, v)); };
    if (a < left)
        return { range(left, b), range(a + plot.getWidth(), right) };
    if (b > right)
        return { range(a, right), range(left, b - plot.getWidth()) };
    return { range(a, b) };
}

// The clip reaches half the marker width plus 1 above and below the plot so strokes along the
// edges are not cut; empty ranges draw nothing.
void WaveformVisualizer::drawMarkerSegment(juce::Graphics& g, const juce::Path& path, const CurveOverlay& o, float u,
                                           float v) const
{
    if (! (u < v))
        return;
    juce::Graphics::ScopedSaveState saved(g);
    const float m = o.markerWidth / 2.0f + 1.0f;
    g.reduceClipRegion(
        juce::Rectangle<float>(u, plotBounds.getY() - m, v - u, plotBounds.getHeight() + 2.0f * m).getSmallestIntegerContainer());
    g.setColour(o.markerColour.withMultipliedAlpha(o.markerAlpha));
    g.strokePath(path, juce::PathStrokeType(o.markerWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace ui_core
