// The curve view's static layers and their image caches: content fill, coarse and
// fine grids, frame, inner shadow and edge fade, and the plain table curve.
#include "widgets/AxisWarp.h"
#include "widgets/WaveformVisualizer.h"

#include <cmath>

namespace ui_core
{
namespace
{
// A fine grid that would need more steps than this is not drawn at all.
constexpr int maxFineGridSteps = 1000;
constexpr int maxFineGridLines = 100;

// Physical pixels per logical pixel for this context, never below 1; a non-finite factor counts as
// 1, so a reported 0.5 gives 1 and 2.0 gives 2.
float pixelScaleOf(juce::Graphics& g)
{
    const float s = g.getInternalContext().getPhysicalPixelScaleFactor();
    return std::isfinite(s) ? std::max(1.0f, s) : 1.0f;
}

// Draws a cached layer image over the component. At scale 1 the image goes through its tiles; at
// any other scale it is drawn scaled by 1/scale, so a 600x400 image built at 2 covers a 300x200
// component. An invalid image or an empty clip draws nothing.
void compositeLayer(juce::Graphics& g, const juce::Image& image, const ImageTiles& tiles, float scale)
{
    if (! image.isValid() || g.getClipBounds().isEmpty())
        return;
    if (scale == 1.0f)
    {
        tiles.drawImageAt(g, image, 0, 0);
        return;
    }
    g.setOpacity(1.0f);
    g.drawImageTransformed(image, juce::AffineTransform::scale(1.0f / scale));
}
} // namespace

// Re-renders the layer when its cache is invalid, or when followScale is set and the pixel scale
// moved by 0.01 or more, then composites it. The image is the component size times the scale
// (300x200 at 1.5 gives 450x300), and the added transform lets the callback draw in logical
// coordinates. With followScale off, a new scale keeps the old image, which is resampled at the
// scale it was built at.
void WaveformVisualizer::drawLayer(juce::Graphics& g, LayerCache& cache, bool followScale,
                                   const std::function<void(juce::Graphics&)>& draw)
{
    const float s = pixelScaleOf(g);
    const bool scaleMoved = followScale && std::abs(cache.scale - s) >= 0.01f;
    if (! cache.valid || scaleMoved)
    {
        // Set before the size check so a zero-sized component gets an empty image once, not a
        // retry on every paint.
        cache.valid = true;
        if (getWidth() < 1 || getHeight() < 1)
        {
            cache.image = {};
            return;
        }
        cache.image = juce::Image(juce::Image::ARGB, juce::roundToInt(getWidth() * s),
                                  juce::roundToInt(getHeight() * s), true);
        {
            juce::Graphics lg(cache.image);
            lg.addTransform(juce::AffineTransform::scale(s));
            draw(lg);
        }
        cache.tiles.rebuild(cache.image);
        cache.scale = s;
        ++cache.renders;
        paintBuiltCaches = true;
    }
    compositeLayer(g, cache.image, cache.tiles, cache.scale);
}

// The fine grid is drawn last, so it lies over the fill and the coarse grid.
void WaveformVisualizer::renderBackgroundLayer(juce::Graphics& g)
{
    drawLayer(g, backgroundLayer, true, [this](juce::Graphics& lg) {
        drawBackground(lg);
        if (style.gridEnabled)
            drawGrid(lg);
        if (style.fineGridEnabled)
            drawFineGrid(lg);
    });
}

void WaveformVisualizer::renderFrameLayer(juce::Graphics& g)
{
    drawLayer(g, frameLayer, true, [this](juce::Graphics& lg) {
        if (style.innerShadowEnabled)
            drawInnerShadow(lg);
        if (style.edgeFadeEnabled)
            drawEdgeFade(lg);
    });
}

// Returns false without drawing when no table is active, glow is on, the path is empty or the
// component has no area, leaving the caller to draw the curve itself. Nothing here compares
// mainPath with the cached image; it is redrawn only when curveLayer.valid is false, and not for a
// new pixel scale.
bool WaveformVisualizer::drawCachedCurveLayer(juce::Graphics& g)
{
    if (! tableActive || style.glowEnabled || mainPath.isEmpty() || getWidth() < 1 || getHeight() < 1)
        return false;
    drawLayer(g, curveLayer, false, [this](juce::Graphics& lg) {
        lg.setColour(style.curveColour);
        lg.strokePath(mainPath, juce::PathStrokeType(style.curveWidth, juce::PathStrokeType::curved,
                                                     juce::PathStrokeType::rounded));
    });
    return true;
}

void WaveformVisualizer::drawBackground(juce::Graphics& g)
{
    g.setColour(style.backgroundColour);
    if (style.cornerRadius > 0.0f)
        g.fillRoundedRectangle(contentBounds, style.cornerRadius);
    else
        g.fillRect(contentBounds);
}

// A rounded path when cornerRadius is positive; otherwise the content rectangle grown outward to
// whole pixels.
void WaveformVisualizer::clipToContent(juce::Graphics& g) const
{
    if (style.cornerRadius > 0.0f)
    {
        juce::Path clip;
        clip.addRoundedRectangle(contentBounds, style.cornerRadius);
        g.reduceClipRegion(clip);
    }
    else
    {
        g.reduceClipRegion(contentBounds.getSmallestIntegerContainer());
    }
}

// Draws gridDivisions+1 lines each way, spaced across plotBounds but running the full
// contentBounds; 8 divisions over a plot 160 high put a line every 20. The outline is drawn after
// the saved state ends, so it is not clipped, and it is drawn even when there are no divisions.
void WaveformVisualizer::drawGrid(juce::Graphics& g)
{
    {
        juce::Graphics::ScopedSaveState saved(g);
        clipToContent(g);
        const int n = style.gridDivisions;
        if (n >= 1)
        {
            g.setColour(style.gridColour);
            for (int i = 0; i <= n; ++i)
            {
                const float y = plotBounds.getY() + static_cast<float>(i) * plotBounds.getHeight() / static_cast<float>(n);
                g.drawLine(contentBounds.getX(), y, contentBounds.getRight(), y, style.gridLineWidth);
            }
            for (int i = 0; i <= n; ++i)
            {
                const float x = plotBounds.getX() + static_cast<float>(i) * plotBounds.getWidth() / static_cast<float>(n);
                g.drawLine(x, contentBounds.getY(), x, contentBounds.getBottom(), style.gridLineWidth);
            }
        }
    }

    g.setColour(style.gridColour);
    const float lw = style.gridLineWidth;
    // Insetting by half the line width keeps the stroke inside the content: width 2 and radius 6
    // shrink each side by 1 and make the radius 5, never below 0.
    if (style.cornerRadius > 0.0f)
    {
        const auto r = contentBounds;
        const juce::Rectangle<float> shrunk(r.getX() + lw / 2.0f, r.getY() + lw / 2.0f,
                                            std::max(0.0f, r.getWidth() - lw), std::max(0.0f, r.getHeight() - lw));
        g.drawRoundedRectangle(shrunk, std::max(style.cornerRadius - lw / 2.0f, 0.0f), lw);
    }
    else
    {
        g.drawRect(contentBounds, lw);
    }
}

// Zero, negative, NaN or infinite gridSize draws neither lines nor frame. The frame alpha is
// frameAlpha times gridStrength, capped at 1, with a non-finite strength counted as 1.
void WaveformVisualizer::drawFineGrid(juce::Graphics& g)
{
    if (! (gridSize > 0.0) || ! std::isfinite(gridSize))
        return;
    {
        juce::Graphics::ScopedSaveState saved(g);
        clipToContent(g);
        drawFineGridLines(g, true);
        drawFineGridLines(g, false);
    }

    const float fw = style.frameWidth;
    const auto r = contentBounds;
    const juce::Rectangle<float> shrunk(r.getX() + fw / 2.0f, r.getY() + fw / 2.0f,
                                        std::max(0.0f, r.getWidth() - fw), std::max(0.0f, r.getHeight() - fw));
    const float strength = std::isfinite(gridStrength) ? gridStrength : 1.0f;
    g.setColour(style.frameColour.withAlpha(std::min(style.frameAlpha * strength, 1.0f)));
    g.drawRoundedRectangle(shrunk, std::max(std::max(style.cornerRadius, 0.0f) - fw / 2.0f, 0.0f), fw);
}

// Walks c = step*gridSize from 0 to 1 with steps = floor(1/gridSize + 1e-9), so 1/0.1 = 9.999...
// still gives 10; c at 0 and 1 is skipped. For gridSize 0.125: steps 8, firstIndex -4, i runs
// -4..4; with fineGridMajorEvery 2 the lines at 0.25 and 0.75 are major, 0.5 takes the centre
// style and the rest are minor. Lines are truncated to whole pixels and filled 1 pixel wide; y is
// flipped so c = 0 is at the bottom.
void WaveformVisualizer::drawFineGridLines(juce::Graphics& g, bool vertical)
{
    // Positions are counted with an integer step so that tiny or awkward sizes end.
    const double steps = std::floor(1.0 / gridSize + 1.0e-9);
    if (! std::isfinite(steps) || steps > maxFineGridSteps)
        return;
    const int lastStep = static_cast<int>(steps);
    // Makes i zero at the step nearest the centre, so major lines count outward from it; with
    // gridSize 0.3 the step at 0.6 has i = 0 and stays minor.
    const int firstIndex = -static_cast<int>(std::round(0.5 / gridSize));
    const float strength = std::isfinite(gridStrength) ? gridStrength : 1.0f;

    int drawn = 0;
    for (int step = 0; step <= lastStep && drawn < maxFineGridLines; ++step)
    {
        const double c = step * gridSize;
        const int i = firstIndex + step;
        if (c < 0.0 || std::abs(c) < 0.001 || std::abs(c - 1.0) < 0.001)
            continue;

        juce::Colour colour;
        float alpha;
        if (std::abs(c - 0.5) < 0.001)
        {
            colour = style.fineGridCentreColour;
            alpha = style.fineGridCentreAlpha;
        }
        else if (style.fineGridMajorEvery >= 1 && i != 0 && std::abs(i) % style.fineGridMajorEvery == 0)
        {
            colour = style.fineGridMajorColour;
            alpha = style.fineGridMajorAlpha;
        }
        else
        {
            colour = style.fineGridMinorColour;
            alpha = style.fineGridMinorAlpha;
        }
        g.setColour(colour.withAlpha(std::min(alpha * strength, 1.0f)));

        if (vertical)
        {
            if (contentBounds.getHeight() > 0.0f)
            {
                const float x = std::trunc(plotBounds.getX() + static_cast<float>(warpAxis(c, style.warpX)) * plotBounds.getWidth());
                g.fillRect(juce::Rectangle<float>(x, contentBounds.getY(), 1.0f, contentBounds.getHeight()));
            }
        }
        else if (contentBounds.getWidth() > 0.0f)
        {
            const float y = std::trunc(plotBounds.getY()
                                       + (1.0f - static_cast<float>(warpAxis(c, style.warpY))) * plotBounds.getHeight());
            g.fillRect(juce::Rectangle<float>(contentBounds.getX(), y, contentBounds.getWidth(), 1.0f));
        }
        ++drawn;
    }
}

// Strokes n one-pixel rings inward in the background colour, n being innerShadowDepth capped at
// half the smaller side (100x6 with depth 4 gives 3). Alpha is (1 - smoothstep(t)) times strength,
// t = (i+0.5)/n: for n = 4 the outer ring gets about 0.96 and the inner about 0.04. The radius
// drops by 1 per ring.
void WaveformVisualizer::drawInnerShadow(juce::Graphics& g)
{
    const auto c = contentBounds;
    if (! (c.getWidth() > 0.0f) || ! (c.getHeight() > 0.0f))
        return;
    const int n = static_cast<int>(std::floor(std::min(std::min(c.getWidth(), c.getHeight()) * 0.5f, style.innerShadowDepth)));
    if (n < 1 || style.innerShadowStrength <= 0.0f)
        return;
    for (int i = 0; i < n; ++i)
    {
        const float m = static_cast<float>(i) + 0.5f;
        const float t = m / static_cast<float>(n);
        const float alpha = (1.0f - (3.0f - 2.0f * t) * t * t) * style.innerShadowStrength;
        g.setColour(style.backgroundColour.withAlpha(juce::jlimit(0.0f, 1.0f, alpha)));
        g.drawRoundedRectangle({ c.getX() + m, c.getY() + m, std::max(0.0f, c.getWidth() - 2.0f * m),
                                 std::max(0.0f, c.getHeight() - 2.0f * m) },
                               std::max(style.cornerRadius - static_cast<float>(i), 0.0f), 1.0f);
    }
}

// Fills the bands between component edge and content with a gradient from edgeFadeColour at the
// outer edge to transparent at the content. Top and bottom bands span the full width and cover the
// corners; side bands span only the content height. Empty bands are skipped.
void WaveformVisualizer::drawEdgeFade(juce::Graphics& g)
{
    const float w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
    const auto c = contentBounds;
    if (c == juce::Rectangle<float>(0.0f, 0.0f, w, h))
        return;
    const auto edge = style.edgeFadeColour;
    const auto clear = edge.withAlpha(0.0f);
    const auto fill = [&](juce::Rectangle<float> r, juce::Point<float> from, juce::Point<float> to) {
        if (r.getWidth() <= 0.0f || r.getHeight() <= 0.0f)
            return;
        g.setGradientFill(juce::ColourGradient(edge, from, clear, to, false));
        g.fillRect(r);
    };
    fill({ 0.0f, 0.0f, w, c.getY() }, { 0.0f, 0.0f }, { 0.0f, c.getY() });
    fill({ 0.0f, c.getBottom(), w, h - c.getBottom() }, { 0.0f, h }, { 0.0f, c.getBottom() });
    fill({ 0.0f, c.getY(), c.getX(), c.getHeight() }, { 0.0f, 0.0f }, { c.getX(), 0.0f });
    fill({ c.getRight(), c.getY(), w - c.getRight(), c.getHeight() }, { w, 0.0f }, { c.getRight(), 0.0f });
}
} // namespace ui_core
