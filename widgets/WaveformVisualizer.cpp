/*
 * Draws a transfer curve over a background, with an optional lane curve, glow, overlays, anchors
 * and pointer aids. The main curve comes from one source at a time: a point list, an external
 * table read through a version counter, or a hysteresis loop. Each setter marks the curves
 * changed, which restarts the glow transition and asks for a paint. Paints are paced by a
 * display-refresh attachment at most once per 16 ms, and each paint is timed so adaptQuality can
 * switch the glow to low quality and back. Mouse events are forwarded by name to onMouseEvent, and
 * anchor drags are relayed by id.
 */
#include "widgets/WaveformVisualizer.h"

#include "platform/System.h"
#include "widgets/AxisWarp.h"

#include <cstring>
#include <algorithm>
#include <cmath>
#include <utility>

namespace ui_core
{
namespace
{
// Value both glow transition counters restart at; the view keeps asking for paints while either is
// above 0.
constexpr int transitionFrames = 30;
// Per-paint time budget handed to the glow renderer as a deadline when adaptive quality is on.
constexpr double glowBudgetMs = 10.0;
// Minimum gap between refresh-driven repaints, about 60 per second.
constexpr double refreshIntervalMs = 16.0;
// Fast low-quality paints needed before the glow returns, multiplied by restoreBackoff.
constexpr int fastFramesToRestoreGlow = 120;
// A fall back to low quality this soon after the glow came back shows the glow cannot
// be afforded here: the next return waits twice as long (up to 32 times).
constexpr int relapsePaints = 240;
constexpr int maxRestoreBackoff = 32;
// A view that gave its glow up and then painted nothing for this long tries it again
// (times the back-off of a view that keeps losing it).
constexpr double restBeforeGlowReturnsMs = 500.0;
// The glow is given up only for slow painting that goes on: a run of slow paints that
// lasts this long, and holds at least this many paints, with no rest between them
// longer than the last constant. A short burst of activity (a click, a pointer
// crossing the view) keeps the glow, so a view that settles right after it neither
// loses its glow then nor gets it back a moment later. The run is timed rather than
// counted, so a machine whose every paint is very slow gives the glow up as soon.
constexpr double slowRunBeforeGivingUpMs = 1000.0;
constexpr int slowPaintsBeforeGivingUp = 8;
constexpr double restEndingASlowRunMs = 250.0;

// File-scope, so setAdaptiveQuality switches adaptive quality for every view at once.
bool adaptiveQualityFlag = true;

// checkX is set only for the loop, the one source whose x values are used.
bool allFinite(const std::vector<juce::Point<double>>& points, bool checkX)
{
    for (const auto& p : points)
        if (! std::isfinite(p.y) || (checkX && ! std::isfinite(p.x)))
            return false;
    return true;
}

std::vector<float> toFractions(const std::vector<juce::Point<double>>& points)
{
    std::vector<float> out;
    out.reserve(points.size());
    for (const auto& p : points)
        out.push_back(static_cast<float>((p.y + 1.0) / 2.0));
    return out;
}

const juce::PathStrokeType& roundStroke(float width)
{
    // One stroke type per thread, overwritten on each call: the returned reference holds only
    // until the next roundStroke.
    thread_local juce::PathStrokeType type(1.0f);
    type = juce::PathStrokeType(width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    return type;
}
} // namespace

void WaveformVisualizer::setLowQuality(bool on) noexcept
{
    lowQuality = on;
    slowFrames = fastFrames = 0;
}

void WaveformVisualizer::setPaintDelay(int ms) noexcept
{
    // Negative delays count as 0.
    paintDelayMs = std::max(0, ms);
}

void WaveformVisualizer::setAdaptiveQuality(bool adaptive) noexcept
{
    adaptiveQualityFlag = adaptive;
}

WaveformVisualizer::WaveformVisualizer()
{
    layoutAreas();
}

WaveformVisualizer::~WaveformVisualizer()
{
    // The refresh callback, which captures this, is removed first so it cannot run during
    // teardown.
    vblank.reset();
    anchorCollection.reset();
    biasDot.reset();
}

// ---------------------------------------------------------------------------
// Style, layout and sources

void WaveformVisualizer::setStyle(const Style& newStyle)
{
    if (newStyle == style)
        return;
    style = newStyle;
    layoutAreas();

    if (anchorCollection != nullptr)
    {
        anchorCollection->setAnchorStyle(style.anchorStyle);
        anchorCollection->setPlotBounds(plotBounds);
        anchorCollection->setAxisWarp(style.warpX, style.warpY);
        anchorCollection->resized();
    }
    applyStyleToBiasDot();

    // Pixel positions depend on padding, corner radius and warp, so the table path is rebuilt even
    // if its version is unchanged.
    lastTableVersionKnown = false;
    invalidateLayers();
    loopPathBuilt = false;
    setTransitionCounters();
    requestPaint();
    if (onCurvesChanged)
        onCurvesChanged();
}

void WaveformVisualizer::layoutAreas()
{
    const float w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
    // A 200x100 view with padding 10 all round gives content (10,10,180,80); cornerRadius 8 then
    // insets the plot to (18,18,164,64). The inset is capped at half the shorter side.
    contentBounds = { style.paddingLeft, style.paddingTop, w - style.paddingLeft - style.paddingRight,
                      h - style.paddingTop - style.paddingBottom };
    const float inset = std::min(std::min(contentBounds.getWidth(), contentBounds.getHeight()) * 0.5f,
                                 std::max(style.cornerRadius, 0.0f));
    plotBounds = { contentBounds.getX() + inset, contentBounds.getY() + inset,
                   std::max(0.0f, contentBounds.getWidth() - 2.0f * inset),
                   std::max(0.0f, contentBounds.getHeight() - 2.0f * inset) };
}

void WaveformVisualizer::invalidateLayers()
{
    backgroundLayer.valid = false;
    curveLayer.valid = false;
    frameLayer.valid = false;
}

void WaveformVisualizer::setTransitionCounters()
{
    mainGlow.transitionCounter = transitionFrames;
    laneGlow.transitionCounter = transitionFrames;
}

void WaveformVisualizer::resized()
{
    layoutAreas();
    if (anchorCollection != nullptr)
    {
        anchorCollection->setBounds(getLocalBounds());
        anchorCollection->setPlotBounds(plotBounds);
        anchorCollection->resized();
    }
    if (biasDot != nullptr)
        biasDot->setBounds(getLocalBounds());
    // Every pixel position moved, so this invalidates the same things a style change does.
    lastTableVersionKnown = false;
    invalidateLayers();
    loopPathBuilt = false;
    invalidateOverlayCaches();
}

void WaveformVisualizer::setCurvePoints(const std::vector<juce::Point<double>>& points)
{
    if (! allFinite(points, false))
        return;
    curvePoints = toFractions(points);
    markCurvesChanged();
}

void WaveformVisualizer::setTableSource(const double* values, const std::atomic<std::uint64_t>* versionCounter,
                                        int numValues, int numDisplayPoints)
{
    // Repeating the same source while it is active changes nothing. Only the pointers are kept:
    // the values and the counter are read on each paint, so they must outlive their use here.
    if (tableActive && values == tableValues && versionCounter == tableVersion && numValues == tableSize
        && numDisplayPoints == tableDisplayPoints)
        return;
    tableValues = values;
    tableVersion = versionCounter;
    tableSize = numValues;
    tableDisplayPoints = numDisplayPoints;
    lastTableVersionKnown = false;
    tableActive = true;
    // Table and loop exclude each other; with neither active, curvePoints is drawn.
    loopActive = false;
    markCurvesChanged();
}

void WaveformVisualizer::setHysteresisLoop(const std::vector<juce::Point<double>>& points)
{
    // Both axes are checked, since the loop's x values are drawn; a list with any non-finite value
    // is ignored whole.
    if (! allFinite(points, true))
        return;
    loopPoints = points;
    loopActive = true;
    tableActive = false;
    loopPathBuilt = false;
    markCurvesChanged();
}

void WaveformVisualizer::setLaneOverlayCurve(const std::vector<juce::Point<double>>& points)
{
    if (! allFinite(points, false))
        return;
    laneCurve = toFractions(points);
    // An empty list removes the overlay.
    laneCurvePresent = ! laneCurve.empty();
    if (! laneCurvePresent)
        lanePath.clear();
    markCurvesChanged();
}

void WaveformVisualizer::markCurvesChanged()
{
    setTransitionCounters();
    requestPaint();
    if (onCurvesChanged)
        onCurvesChanged();
}

// ---------------------------------------------------------------------------
// Repaint pacing

void WaveformVisualizer::requestPaint()
{
    // The attachment is made once and kept; paintPending tells the refresh callback whether there
    // is work.
    paintPending = true;
    if (vblank == nullptr)
        vblank = std::make_unique<juce::VBlankAttachment>(this, [this] { onDisplayRefresh(); });
}

bool WaveformVisualizer::onDisplayRefresh()
{
    if (! paintPending)
    {
        // At rest. A glow given up while painting was slow comes back once nothing has
        // been painted for a while: its build-up is not judged, so it stands again, and a
        // curve that then stays put costs no further paint.
        const double rest = platform::getMillisecondCounterHiRes() - previousPaintEnd;
        // A rest this long ends any slow run, so slow paints on either side of it are not joined.
        if (rest >= restEndingASlowRunMs)
            slowFrames = 0;
        // With restoreBackoff 4, the glow returns after 2 seconds without a paint.
        if (lowQuality && adaptiveQualityFlag && rest >= restBeforeGlowReturnsMs * restoreBackoff)
            restoreGlowAtRest();
        return false;
    }
    const double now = platform::getMillisecondCounterHiRes();
    // A refresh 10 ms after the last repaint skips and leaves paintPending set, so a later refresh
    // paints.
    if (now - lastVBlankRepaint < refreshIntervalMs)
        return false;
    lastVBlankRepaint = now;
    paintPending = false;
    repaint();
    return true;
}

// ---------------------------------------------------------------------------
// Anchors

void WaveformVisualizer::setAnchorMode(std::uint8_t mode)
{
    if (mode == anchorMode)
        return;
    anchorMode = mode;
    syncAnchorCollection();
}

void WaveformVisualizer::syncAnchorCollection()
{
    // Mode 0 removes the anchors and their ids, and modes above 2 are ignored; modes 1 and 2 show
    // the anchors, which are marked interactive only in mode 2.
    if (anchorMode == 0)
    {
        if (anchorCollection != nullptr)
            removeChildComponent(anchorCollection.get());
        anchorCollection.reset();
        anchorIds.clear();
        return;
    }
    if (anchorMode > 2)
        return;

    if (anchorCollection == nullptr)
        anchorCollection = std::make_unique<SplineAnchorCollection>();
    anchorCollection->setAnchorStyle(style.anchorStyle);
    anchorCollection->setAxisWarp(style.warpX, style.warpY);
    anchorCollection->setBounds(getLocalBounds());
    anchorCollection->setPlotBounds(plotBounds);
    anchorCollection->resized();
    setupAnchorCallbacks();
    anchorCollection->setVisible(true);
    if (anchorCollection->getParentComponent() != this)
        addChildComponent(*anchorCollection);

    for (int i = 0; i < anchorCollection->getNumAnchors(); ++i)
        anchorCollection->getAnchor(i)->interactive = (anchorMode == 2);
}

void WaveformVisualizer::setupAnchorCallbacks()
{
    // Builds one relay per callback member: the anchor's pointer is looked up in anchorIds, and
    // events from anchors without an id, or with the callback unset, are dropped.
    const auto relay = [this](std::function<void(int, juce::Point<double>)> WaveformVisualizer::*callback) {
        return [this, callback](SplineAnchor* anchor, juce::Point<double> position) {
            const auto it = anchorIds.find(anchor);
            if (it != anchorIds.end() && this->*callback)
                (this->*callback)(it->second, position);
        };
    };
    anchorCollection->onAnchorDragStarted = relay(&WaveformVisualizer::onAnchorDragStarted);
    anchorCollection->onAnchorDragged = relay(&WaveformVisualizer::onAnchorDragged);
    anchorCollection->onAnchorDragEnded = relay(&WaveformVisualizer::onAnchorDragEnded);
}

void WaveformVisualizer::setSplineAnchors(const std::vector<AnchorState>& states)
{
    if (anchorCollection == nullptr)
        return;

    auto& collection = *anchorCollection;
    // With the same count, the anchors are updated in place and kept; any other count rebuilds the
    // whole set.
    if (static_cast<int>(states.size()) == collection.getNumAnchors())
    {
        anchorIds.clear();
        for (size_t i = 0; i < states.size(); ++i)
        {
            const auto& s = states[i];
            auto* anchor = collection.getAnchor(static_cast<int>(i));
            // A non-finite position keeps the anchor where it was; on rebuild it falls back to the
            // origin.
            if (std::isfinite(s.position.x) && std::isfinite(s.position.y))
                anchor->position = s.position;
            collection.positionAnchor(*anchor);
            anchorIds[anchor] = s.id;
            collection.registerAnchorId(anchor, s.id);
            anchor->endpoint = s.endpoint;
            anchor->setHasGesture(s.hasGesture);
            anchor->setMorphHighlighted(s.morphHighlighted);
        }
        return;
    }

    collection.clearAnchors();
    anchorIds.clear();
    for (const auto& s : states)
    {
        const auto position = std::isfinite(s.position.x) && std::isfinite(s.position.y) ? s.position
                                                                                          : juce::Point<double>();
        auto* anchor = collection.addAnchor(position, s.endpoint);
        anchorIds[anchor] = s.id;
        collection.registerAnchorId(anchor, s.id);
        // Only rebuilt anchors take their interactive flag here; kept anchors keep the one they
        // had.
        anchor->interactive = (anchorMode == 2);
        anchor->setHasGesture(s.hasGesture);
        anchor->setMorphHighlighted(s.morphHighlighted);
    }
}

void WaveformVisualizer::setAnchorHovered(int id, bool hovered)
{
    if (anchorCollection != nullptr)
        if (auto* a = anchorCollection->findAnchor(id))
            a->setHovered(hovered);
}

void WaveformVisualizer::setAnchorHighlighted(int id, bool highlighted)
{
    // Highlighting is shown as the anchor's pressed state.
    if (anchorCollection != nullptr)
        if (auto* a = anchorCollection->findAnchor(id))
            a->setPressed(highlighted);
}

void WaveformVisualizer::clearAnchors()
{
    if (anchorCollection != nullptr)
        anchorCollection->clearAnchors();
    anchorIds.clear();
}

// ---------------------------------------------------------------------------
// Grid, hover and selection

void WaveformVisualizer::setGridSize(double size)
{
    if (size == gridSize)
        return;
    gridSize = size;
    // Only the background layer is invalidated; the curve and frame layers stay.
    backgroundLayer.valid = false;
    repaint();
}

void WaveformVisualizer::setGridStrength(float strength)
{
    if (strength == gridStrength)
        return;
    gridStrength = strength;
    backgroundLayer.valid = false;
    repaint();
}

void WaveformVisualizer::setHoverPoint(double x, double y)
{
    // Non-finite points are ignored and leave any previous hover in place.
    if (! std::isfinite(x) || ! std::isfinite(y))
        return;
    hoverVisible = true;
    hoverX = x;
    hoverY = y;
    repaint();
}

void WaveformVisualizer::clearHover()
{
    if (! hoverVisible)
        return;
    hoverVisible = false;
    repaint();
}

void WaveformVisualizer::setBrushCursorVisible(bool visible)
{
    if (visible == brushCursorVisible)
        return;
    brushCursorVisible = visible;
    repaint();
}

void WaveformVisualizer::setBrushCursorRadius(int pixels)
{
    if (pixels == brushCursorRadius)
        return;
    brushCursorRadius = pixels;
    // A hidden cursor needs no repaint for a new radius.
    if (brushCursorVisible)
        repaint();
}

void WaveformVisualizer::setSelectionRect(juce::Rectangle<float> rect)
{
    selectionRect = rect;
    selectionVisible = true;
    repaint();
}

void WaveformVisualizer::clearSelectionRect()
{
    if (! selectionVisible)
        return;
    selectionVisible = false;
    repaint();
}

double WaveformVisualizer::screenXToCurve(double x) const noexcept
{
    if (plotBounds.getWidth() == 0.0f)
        return 0.0;
    // Inverse of fractionToPixel's x: the pixel becomes a plot fraction, is unwarped, then mapped
    // to -1..1; a zero-width plot gives 0.
    return 2.0 * unwarpAxis((x - plotBounds.getX()) / plotBounds.getWidth(), style.warpX) - 1.0;
}

double WaveformVisualizer::screenYToCurve(double y) const noexcept
{
    if (plotBounds.getHeight() == 0.0f)
        return 0.0;
    // Screen y grows downward, so the fraction is flipped before unwarping.
    return 2.0 * unwarpAxis(1.0 - (y - plotBounds.getY()) / plotBounds.getHeight(), style.warpY) - 1.0;
}

juce::Point<float> WaveformVisualizer::fractionToPixel(double fx, double fy) const noexcept
{
    return { static_cast<float>(plotBounds.getX() + warpAxis(fx, style.warpX) * plotBounds.getWidth()),
             static_cast<float>(plotBounds.getY() + (1.0 - warpAxis(fy, style.warpY)) * plotBounds.getHeight()) };
}

// ---------------------------------------------------------------------------
// Mouse

void WaveformVisualizer::forward(const juce::MouseEvent& e, const char* name)
{
    const auto is = [name](const char* event) { return std::strcmp(name, event) == 0; };
    const bool down = is("mouseDown");
    // A press that begins while disabled is cut: it and its drag, release and double-click are
    // swallowed, while moves and exits still pass.
    if (down)
        pressCut = !isEnabled();
    if (pressCut && (down || is("mouseDrag") || is("mouseUp") || is("mouseDoubleClick")))
        return;
    if (down || is("mouseDrag"))
    {
        // juce::MouseEvent cannot be assigned, so the held event is reset and built anew; it is
        // kept for enablementChanged.
        heldPress.reset();
        heldPress.emplace(e);
    }
    else if (is("mouseUp"))
        heldPress.reset();
    if (onMouseEvent)
        onMouseEvent(e, name);
}

void WaveformVisualizer::enablementChanged()
{
    // Disabling during a press sends the last held event to onMouseEvent as a mouseUp, and
    // pressCut drops the rest of that press.
    if (isEnabled() || !heldPress.has_value())
        return;
    const auto last = *heldPress;
    heldPress.reset();
    pressCut = true;
    if (onMouseEvent)
        onMouseEvent(last, "mouseUp");
}

void WaveformVisualizer::mouseMove(const juce::MouseEvent& e) { forward(e, "mouseMove"); }
void WaveformVisualizer::mouseExit(const juce::MouseEvent& e) { forward(e, "mouseExit"); }
void WaveformVisualizer::mouseDown(const juce::MouseEvent& e) { forward(e, "mouseDown"); }
void WaveformVisualizer::mouseDrag(const juce::MouseEvent& e) { forward(e, "mouseDrag"); }
void WaveformVisualizer::mouseUp(const juce::MouseEvent& e) { forward(e, "mouseUp"); }
void WaveformVisualizer::mouseDoubleClick(const juce::MouseEvent& e) { forward(e, "mouseDoubleClick"); }

// ---------------------------------------------------------------------------
// Curves

void WaveformVisualizer::rebuildMainPath()
{
    if (tableActive)
    {
        if (tableValues == nullptr || tableVersion == nullptr || tableSize < 2)
        {
            mainPath.clear();
            return;
        }
        // An acquire load, so values a writer stored before a release increment are visible; an
        // unchanged version reuses the path.
        const std::uint64_t version = tableVersion->load(std::memory_order_acquire);
        if (lastTableVersionKnown && version == lastTableVersion)
            return;

        mainPath.clear();
        const int n = tableSize, d = tableDisplayPoints;
        if (d > 1)
        {
            mainPath.preallocateSpace(3 * d + 1);
            for (int k = 0; k < d; ++k)
            {
                // Resampling by linear interpolation: 4 values shown as 3 points put point 1 at p
                // = 1.5, half of value 1 plus half of value 2. The min keeps the last point from
                // reading past the end.
                const double p = static_cast<double>(k) / (d - 1) * (n - 1);
                const int i = static_cast<int>(p);
                const double f = p - i;
                double v = (1.0 - f) * tableValues[i] + f * tableValues[std::min(n - 1, i + 1)];
                // A non-finite table value is drawn as 0.
                if (! std::isfinite(v))
                    v = 0.0;
                const auto pt = fractionToPixel(static_cast<double>(k) / (d - 1), (v + 1.0) / 2.0);
                if (k == 0)
                    mainPath.startNewSubPath(pt);
                else
                    mainPath.lineTo(pt);
            }
        }
        // The version is recorded even when d <= 1 leaves the path empty.
        lastTableVersion = version;
        lastTableVersionKnown = true;
        curveLayer.valid = false;
        // Counts real table rebuilds, not the skipped ones.
        ++tablePathRebuilds;
        return;
    }

    mainPath.clear();
    if (loopActive)
    {
        if (loopPoints.size() < 2)
            return;
        // The loop path is rebuilt on every paint, with both axes mapped from -1..1.
        for (size_t k = 0; k < loopPoints.size(); ++k)
        {
            const auto pt = fractionToPixel((loopPoints[k].x + 1.0) / 2.0, (loopPoints[k].y + 1.0) / 2.0);
            if (k == 0)
                mainPath.startNewSubPath(pt);
            else
                mainPath.lineTo(pt);
        }
        return;
    }

    const size_t n = curvePoints.size();
    if (n < 2)
        return;
    // Points are spaced evenly across the plot by index.
    for (size_t k = 0; k < n; ++k)
    {
        const auto pt = fractionToPixel(static_cast<double>(k) / static_cast<double>(n - 1),
                                        juce::jlimit(0.0f, 1.0f, curvePoints[k]));
        if (k == 0)
            mainPath.startNewSubPath(pt);
        else
            mainPath.lineTo(pt);
    }
}

void WaveformVisualizer::prepareGlowState(GlowRenderer::State& state, juce::Colour colour, float width, float alpha)
{
    // A new width or spread restarts this layer's transition; colour, intensity and alpha changes
    // do not.
    if (state.width != width || state.spread != style.glowSpread || state.spreadScale != style.glowSpreadScale)
        state.transitionCounter = transitionFrames;
    state.colour = colour;
    state.width = width;
    state.intensity = style.glowIntensity;
    state.spread = style.glowSpread;
    state.spreadScale = style.glowSpreadScale;
    state.alpha = alpha;
}

void WaveformVisualizer::renderGlow(GlowRenderer::State& state, juce::Graphics& g, const juce::Path& path,
                                    double deadline)
{
    // Comparing the image count before and after the render shows whether this paint built a glow
    // image.
    const int before = GlowRenderer::getImagesMade();
    if (&state == &mainGlow)
        mainGlowRendered = true;
    else if (&state == &laneGlow)
        laneGlowRendered = true;
    GlowRenderer::render(state, g, path, plotBounds, lowQuality, deadline);
    if (GlowRenderer::getImagesMade() != before)
        paintBuiltCaches = true;
    if (state.lastRenderBuilding)
        paintBuildingGlow = true;
}

void WaveformVisualizer::drawMainCurve(juce::Graphics& g, double deadline)
{
    if (mainPath.isEmpty())
        return;
    if (! style.glowEnabled)
    {
        // Without glow, a cached curve layer is used when drawCachedCurveLayer manages it;
        // otherwise the path is stroked directly.
        if (drawCachedCurveLayer(g))
            return;
        g.setColour(style.curveColour);
        g.strokePath(mainPath, roundStroke(style.curveWidth));
        return;
    }
    prepareGlowState(mainGlow, style.curveColour, style.curveWidth, 1.0f);
    renderGlow(mainGlow, g, mainPath, deadline);
    // The core stroke goes over the glow at full opacity.
    g.setOpacity(1.0f);
    g.setColour(style.curveCoreColour);
    g.strokePath(mainPath, roundStroke(style.curveCoreWidth));
}

void WaveformVisualizer::drawLaneCurve(juce::Graphics& g, double deadline)
{
    // The lane path is rebuilt on every paint from laneCurve.
    lanePath.clear();
    const size_t n = laneCurve.size();
    if (n >= 2)
        for (size_t k = 0; k < n; ++k)
        {
            const auto pt = fractionToPixel(static_cast<double>(k) / static_cast<double>(n - 1),
                                            juce::jlimit(0.0f, 1.0f, laneCurve[k]));
            if (k == 0)
                lanePath.startNewSubPath(pt);
            else
                lanePath.lineTo(pt);
        }
    if (lanePath.isEmpty())
        return;

    if (! style.glowEnabled)
    {
        g.setColour(style.laneCurveColour.withAlpha(style.laneCurveAlpha));
        g.strokePath(lanePath, roundStroke(style.laneCurveWidth));
        return;
    }
    prepareGlowState(laneGlow, style.laneCurveColour, style.laneCurveWidth, style.laneCurveAlpha);
    renderGlow(laneGlow, g, lanePath, deadline);
    g.setColour(style.laneCurveCoreColour.withAlpha(style.laneCurveAlpha));
    g.strokePath(lanePath, roundStroke(style.laneCurveWidth));
}

// ---------------------------------------------------------------------------
// Paint

void WaveformVisualizer::paint(juce::Graphics& g)
{
    const double t0 = platform::getMillisecondCounterHiRes();
    // With adaptive quality off, the deadline is effectively never reached.
    glowDeadline = adaptiveQualityFlag ? t0 + glowBudgetMs : 1.0e18;
    const double interval = (t0 - previousPaintStart) * 0.001;
    // Seconds between paint starts, accepted only up to 50 ms: paints 20 ms apart give 0.02, while
    // paints 80 ms apart, or the first paint, give 1/60.
    frameInterval = previousPaintStart > 0.0 && interval > 0.0 && interval <= 0.05 ? interval : 1.0 / 60.0;
    previousPaintStart = t0;
    ++paintCount;
    mainGlowRendered = laneGlowRendered = false;

    // Layers go bottom to top: background, lane curve, input-range band or highlight around the
    // main curve, overlays, bias dot, frame, hover aids, selection.
    renderBackgroundLayer(g);

    if (laneCurvePresent)
        drawLaneCurve(g, glowDeadline);
    if (showInputRange && loopActive)
        drawInputRangeBand(g);
    // Called on each paint; a table path is rebuilt only when its version moved.
    rebuildMainPath();
    drawMainCurve(g, glowDeadline);
    if (showInputRange && ! loopActive)
        drawInputRangeHighlight(g);

    drawOverlays(g, glowDeadline);

    if (biasDotCreated)
        fadeAndUpdateBiasDot();

    if (style.innerShadowEnabled || style.edgeFadeEnabled)
        renderFrameLayer(g);

    if (hoverVisible)
    {
        const auto p = fractionToPixel(hoverX, hoverY);
        if (style.crosshairEnabled)
        {
            g.setColour(style.crosshairColour);
            g.drawLine(p.x, contentBounds.getY(), p.x, contentBounds.getBottom(), style.crosshairWidth);
            g.drawLine(contentBounds.getX(), p.y, contentBounds.getRight(), p.y, style.crosshairWidth);
        }
        if (brushCursorVisible && brushCursorRadius > 0)
        {
            const float r = static_cast<float>(brushCursorRadius);
            g.setColour(juce::Colours::white.withAlpha(static_cast<std::uint8_t>(0x99)));
            g.drawEllipse(p.x - r, p.y - r, 2.0f * r, 2.0f * r, 1.5f);
        }
    }

    if (selectionVisible)
    {
        g.setColour(style.selectionFillColour);
        g.fillRect(selectionRect);
        g.setColour(style.selectionOutlineColour);
        g.drawRect(selectionRect, 1.0f);
    }

    // A layer that was not drawn (no lane selected, an empty curve) settles all the same:
    // its counter would otherwise hold the view repainting forever.
    for (auto [state, rendered] : { std::pair { &mainGlow, mainGlowRendered }, std::pair { &laneGlow, laneGlowRendered } })
        if (! rendered && state->transitionCounter > 0)
            --state->transitionCounter;
    // Further paints are requested while a glow transition runs or the bias dot fades.
    if (style.glowEnabled && (mainGlow.transitionCounter > 0 || laneGlow.transitionCounter > 0))
        requestPaint();
    if (biasFading)
        requestPaint();

    if (paintDelayMs > 0)
    {
        // Busy, as on a loaded machine; the time goes by on the paint's own clock.
        const double until = platform::getMillisecondCounterHiRes() + paintDelayMs;
        // A busy wait inside the paint, counted in the timing below.
        while (platform::getMillisecondCounterHiRes() < until)
        {
        }
    }

    // A paint that built a cache (a layer image, a glow image) or built the glow up over
    // a curve that stayed put says nothing about the steady cost: left out, so opening or
    // resizing a view on a busy machine keeps its glow. Paints of a moving curve and
    // paints over a standing glow are judged.
    previousPaintEnd = platform::getMillisecondCounterHiRes();
    if (! paintBuiltCaches && ! paintBuildingGlow && adaptiveQualityFlag)
        adaptQuality(previousPaintEnd - t0);
    paintBuiltCaches = paintBuildingGlow = false;
}

void WaveformVisualizer::restoreGlowAtRest()
{
    lowQuality = false;
    slowFrames = fastFrames = 0;
    // 0 starts the relapse watch: losing the glow again within relapsePaints doubles the back-off.
    paintsSinceGlowRestored = 0;
    setTransitionCounters();
    requestPaint();
}

void WaveformVisualizer::adaptQuality(double t)
{
    // One stalled paint moves the average by a bounded amount; paints that are all
    // very slow (the slowest machines) still count as slow.
    smoothedPaintMs = 0.8 * smoothedPaintMs + 0.2 * std::min(t, 100.0);

    bool switchMode = false;
    if (! lowQuality)
    {
        if (paintsSinceGlowRestored >= 0)
            ++paintsSinceGlowRestored;
        // Above 6 ms counts as slow and below 3.5 ms as fast; between them the counters reset, so
        // the gap keeps the mode from flipping back and forth.
        if (smoothedPaintMs > 6.0)
        {
            fastFrames = 0;
            if (slowFrames++ == 0)
                slowRunStart = previousPaintEnd - t;
            // Giving up needs both 8 slow paints and 1000 ms of run: 8 paints of 200 ms qualify,
            // while 30 paints spanning 500 ms do not.
            switchMode = slowFrames >= slowPaintsBeforeGivingUp
                         && previousPaintEnd - slowRunStart >= slowRunBeforeGivingUpMs;
        }
        else
        {
            slowFrames = 0;
        }
    }
    else
    {
        // A faded glow is not drawn, so low-quality paints are cheaper than the glow
        // would be: a run of fast paints alone would bring the glow back only to lose it
        // again a moment later at the same size.
        if (smoothedPaintMs < 3.5)
        {
            slowFrames = 0;
            // With restoreBackoff 2, 240 fast paints in a row bring the glow back.
            switchMode = ++fastFrames >= fastFramesToRestoreGlow * restoreBackoff;
        }
        else
        {
            fastFrames = 0;
        }
    }

    if (switchMode)
    {
        lowQuality = ! lowQuality;
        // paintsSinceGlowRestored is -1 only in low quality, so only a fall soon after a restore
        // doubles the back-off, up to maxRestoreBackoff.
        if (lowQuality && paintsSinceGlowRestored >= 0 && paintsSinceGlowRestored < relapsePaints)
            restoreBackoff = std::min(2 * restoreBackoff, maxRestoreBackoff);
        // -1 stops the count while low quality lasts; 0 starts it when the glow returns.
        paintsSinceGlowRestored = lowQuality ? -1 : 0;
        slowFrames = fastFrames = 0;
    }
}
} // namespace ui_core
