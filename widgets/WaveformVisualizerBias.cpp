// The curve view's input-range highlight and the placement and fade of the bias dot.
#include "widgets/AxisWarp.h"
#include "widgets/WaveformVisualizer.h"

#include <cmath>

namespace ui_core
{
namespace
{
// Turns the bias (a curve x in [-1, 1]) and the input level into marks on the plot. The span
// centre ± level is shown either as the main curve restroked in a highlight colour or as a tinted
// fill of the hysteresis loop. A child dot sits where the bias meets the table curve, or becomes a
// bar across the loop's crossings. Bias arrives through setBias or from dragging the dot, which
// maps pixel x back through the axis warp. fadeAndUpdateBiasDot picks the dot's target opacity,
// steps any fade-out by frameInterval, and then places the dot.
constexpr double biasFadeSeconds = 0.18;
}

// Only the first call does anything, because biasDotCreated is set before any other work. The
// dot's bounds are the view's whole local area.
void WaveformVisualizer::setupBiasDotCallbacks()
{
    if (biasDotCreated)
        return;
    biasDotCreated = true;
    if (biasDot == nullptr)
        biasDot = std::make_unique<BiasIndicatorDot>();
    applyStyleToBiasDot();

    biasDot->onDragStarted = [this] {
        setBiasActive(true);
        if (onBiasDragStarted)
            onBiasDragStarted();
    };
    // Pixel x becomes a plot fraction, is unwarped, then is mapped from [0, 1] to [-1, 1]. For
    // example, a fraction that unwarps to 0.75 gives a bias of 0.5. A zero-width plot or a
    // non-finite result yields 0. onBiasChanged fires even when the bias did not change.
    biasDot->onDragged = [this](juce::Point<float> p) {
        double b = 0.0;
        if (plotBounds.getWidth() != 0.0f)
            b = juce::jlimit(-1.0, 1.0,
                             2.0 * unwarpAxis((p.x - plotBounds.getX()) / plotBounds.getWidth(), style.warpX) - 1.0);
        if (! std::isfinite(b))
            b = 0.0;
        if (b != bias)
        {
            bias = b;
            repaint();
        }
        if (onBiasChanged)
            onBiasChanged(b);
    };
    biasDot->onDragEnded = [this] {
        setBiasActive(false);
        if (onBiasDragEnded)
            onBiasDragEnded();
    };
    biasDot->onDoubleClicked = [this] {
        if (onBiasDoubleClicked)
            onBiasDoubleClicked();
    };

    biasDot->setBounds(getLocalBounds());
    biasDot->setVisible(true);
    addChildComponent(*biasDot);
    // The anchors lie above the dot.
    if (anchorCollection != nullptr)
        anchorCollection->toFront(false);
    requestPaint();
}

void WaveformVisualizer::applyStyleToBiasDot()
{
    if (biasDot == nullptr)
        return;
    biasDot->setDotColour(style.biasDotColour);
    biasDot->setDotRadii(style.biasDotRadius, style.biasDotHaloRadius);
    biasDot->setBarWidths(style.biasBarWidth, style.biasBarHaloWidth);
}

// Non-finite values are ignored and the rest are clamped to [-1, 1]. A repaint is asked for only
// when the dot exists or the input range uses the bias.
void WaveformVisualizer::setBias(double newBias)
{
    if (! std::isfinite(newBias))
        return;
    newBias = juce::jlimit(-1.0, 1.0, newBias);
    if (newBias == bias)
        return;
    bias = newBias;
    if (biasDotCreated || (showInputRange && biasEnabled))
        repaint();
}

bool WaveformVisualizer::isBiasDotHoveredOrDragged() const noexcept
{
    return biasDot != nullptr && biasDot->isInteractive() && (biasDot->isHovered() || biasDot->isDragging());
}

void WaveformVisualizer::setBiasEnabled(bool enabled)
{
    if (enabled == biasEnabled)
        return;
    biasEnabled = enabled;
    if (showInputRange)
        repaint();
}

void WaveformVisualizer::setBiasActive(bool active)
{
    if (active == biasActive)
        return;
    biasActive = active;
    requestPaint();
}

void WaveformVisualizer::setInputLevel(double level)
{
    if (! std::isfinite(level) || level == inputLevel)
        return;
    inputLevel = level;
    if (showInputRange)
        repaint();
}

void WaveformVisualizer::setDCBlocking(bool on)
{
    if (on == dcBlocking)
        return;
    dcBlocking = on;
    if (showInputRange)
        repaint();
}

void WaveformVisualizer::setShowInputRange(bool show)
{
    if (show == showInputRange)
        return;
    showInputRange = show;
    repaint();
}

// A zero or negative level gives an empty range, and levels above 1 are capped at 1. The range is
// centred on the bias only while the bias is enabled, and both ends are clamped. For example, a
// bias of 0.8 with a level of 0.5 gives [0.3, 1].
juce::Range<double> WaveformVisualizer::getInputRange() const noexcept
{
    double level = inputLevel;
    if (level < 0.0)
        return {};
    level = std::min(level, 1.0);
    if (level <= 0.0)
        return {};
    const double centre = biasEnabled ? bias : 0.0;
    const double lo = juce::jlimit(-1.0, 1.0, centre - level), hi = juce::jlimit(-1.0, 1.0, centre + level);
    return lo < hi ? juce::Range<double>(lo, hi) : juce::Range<double>();
}

bool WaveformVisualizer::inputRangePixels(float& x0, float& x1) const
{
    const auto range = getInputRange();
    if (range.isEmpty())
        return false;
    // Only x matters here; the y fraction of 0.5 is a placeholder for the pixel call.
    x0 = fractionToPixel((range.getStart() + 1.0) / 2.0, 0.5).x;
    x1 = fractionToPixel((range.getEnd() + 1.0) / 2.0, 0.5).x;
    return x0 < x1;
}

void WaveformVisualizer::drawInputRangeHighlight(juce::Graphics& g)
{
    float x0 = 0.0f, x1 = 0.0f;
    if (mainPath.isEmpty() || ! inputRangePixels(x0, x1))
        return;
    juce::Graphics::ScopedSaveState saved(g);
    // Pads the clip strip vertically by half the stroke width plus one pixel, so the stroke's
    // round ends at the plot's top and bottom are not cut off.
    const float m = style.curveWidth / 2.0f + 1.0f;
    g.reduceClipRegion(
        juce::Rectangle<float>(x0, plotBounds.getY() - m, x1 - x0, plotBounds.getHeight() + 2.0f * m).getSmallestIntegerContainer());
    g.setColour(style.inputRangeColour);
    g.strokePath(mainPath, juce::PathStrokeType(style.curveWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void WaveformVisualizer::drawInputRangeBand(juce::Graphics& g)
{
    float x0 = 0.0f, x1 = 0.0f;
    if (! inputRangePixels(x0, x1))
        return;
    // The loop path is built in pixels and reused until loopPathBuilt is cleared. With fewer than
    // three points it stays empty and nothing is drawn.
    if (! loopPathBuilt)
    {
        loopPath.clear();
        if (loopPoints.size() >= 3)
        {
            for (size_t k = 0; k < loopPoints.size(); ++k)
            {
                const auto pt = fractionToPixel((loopPoints[k].x + 1.0) / 2.0, (loopPoints[k].y + 1.0) / 2.0);
                if (k == 0)
                    loopPath.startNewSubPath(pt);
                else
                    loopPath.lineTo(pt);
            }
            loopPath.closeSubPath();
        }
        loopPathBuilt = true;
    }
    if (loopPath.isEmpty())
        return;

    const float cy = plotBounds.getCentreY();
    const auto clear = style.curveColour.withAlpha(static_cast<std::uint8_t>(0));
    const auto tint = style.curveColour.withAlpha(static_cast<std::uint8_t>(0x33));
    // The gradient is clear at x0 and x1 and has a 0x33 alpha tint between 15% and 85%, so the
    // band fades at its sides. Past x0 and x1 the linear gradient keeps its clear end colours, so
    // only the strip shows.
    juce::ColourGradient gradient(clear, x0, cy, clear, x1, cy, false);
    gradient.addColour(0.15, tint);
    gradient.addColour(0.85, tint);
    g.setGradientFill(gradient);
    g.fillPath(loopPath);
}

bool WaveformVisualizer::findBiasPointOnCurve(juce::Point<double>& point) const
{
    if (! tableActive || tableValues == nullptr || tableSize < 2)
        return false;
    const int n = tableSize;
    // Interpolates linearly between neighbouring table entries. With n = 5 and bias 0, p = 2 and
    // the value is exactly entry 2. With bias 1, p = 4, and the i + 1 index is clamped back to 4.
    const double p = (bias + 1.0) / 2.0 * (n - 1);
    const int i = juce::jlimit(0, n - 1, static_cast<int>(p));
    const double f = p - i;
    const double y = (1.0 - f) * tableValues[i] + f * tableValues[std::min(n - 1, i + 1)];
    if (! std::isfinite(y))
        return false;
    point = { bias, y };
    return true;
}

bool WaveformVisualizer::findBiasCrossingsOnLoop(double& lowest, double& highest) const
{
    if (! loopActive || loopPoints.size() < 2)
        return false;
    bool found = false;
    // Pairs consecutive points only. Each segment whose x ends straddle the bias (inclusively)
    // adds a crossing. Near-vertical segments use t = 0, which avoids a division by almost zero.
    for (size_t k = 0; k + 1 < loopPoints.size(); ++k)
    {
        const auto a = loopPoints[k], b = loopPoints[k + 1];
        const double da = a.x - bias, db = b.x - bias;
        if (! ((da <= 0.0 && db >= 0.0) || (da >= 0.0 && db <= 0.0)))
            continue;
        const double t = std::abs(b.x - a.x) < 1.0e-12 ? 0.0 : (bias - a.x) / (b.x - a.x);
        const double y = a.y + (b.y - a.y) * t;
        if (! found)
        {
            lowest = highest = y;
            found = true;
        }
        else
        {
            lowest = std::min(lowest, y);
            highest = std::max(highest, y);
        }
    }
    return found;
}

bool WaveformVisualizer::isBiasDotWanted() const
{
    juce::Point<double> point;
    double lo = 0.0, hi = 0.0;
    // The loop is tried before the table. The dot is wanted only while the bias is being dragged
    // or sits more than 0.01 from zero.
    const bool located = findBiasCrossingsOnLoop(lo, hi) || findBiasPointOnCurve(point);
    return located && (biasActive || std::abs(bias) > 0.01);
}

void WaveformVisualizer::fadeAndUpdateBiasDot()
{
    const bool wanted = isBiasDotWanted();
    const float target = wanted ? 1.0f : 0.0f;
    // Rising opacity jumps straight to its target, while falling opacity drops by frameInterval /
    // biasFadeSeconds per call. At 60 Hz that is about 0.093 per call, so a full fade takes
    // roughly eleven calls.
    if (target >= biasDotOpacity)
    {
        biasDotOpacity = target;
        biasFading = false;
    }
    else
    {
        biasDotOpacity = std::max(static_cast<float>(biasDotOpacity - frameInterval / biasFadeSeconds), target);
        biasFading = biasDotOpacity > target;
    }
    updateBiasDot(wanted);
}

void WaveformVisualizer::updateBiasDot(bool wanted)
{
    if (biasDot == nullptr)
        return;
    const float x = fractionToPixel((bias + 1.0) / 2.0, 0.5).x;
    double lo = 0.0, hi = 0.0;
    juce::Point<double> point;
    // On the loop the dot becomes a bar from the lowest crossing to the highest, centred between
    // them. Otherwise it sits on the interpolated table point. With neither, it is hidden and
    // cannot be grabbed.
    if (findBiasCrossingsOnLoop(lo, hi))
    {
        const float y0 = fractionToPixel(0.5, (lo + 1.0) / 2.0).y;
        const float y1 = fractionToPixel(0.5, (hi + 1.0) / 2.0).y;
        biasDot->setLineMode(true);
        biasDot->setCentre({ x, (y0 + y1) / 2.0f });
        biasDot->setBarSpan(std::min(y0, y1), std::max(y0, y1));
    }
    else if (findBiasPointOnCurve(point))
    {
        biasDot->setLineMode(false);
        biasDot->setCentre(fractionToPixel((point.x + 1.0) / 2.0, (point.y + 1.0) / 2.0));
    }
    else
    {
        biasDot->setOpacity(0.0f);
        biasDot->setInteractive(false);
        return;
    }
    biasDot->setOpacity(biasDotOpacity);
    // While fading out the dot is no longer wanted, so it stays visible but cannot be hovered or
    // dragged.
    biasDot->setInteractive(wanted);
}
} // namespace ui_core
