#pragma once

#include "widgets/BiasIndicatorDot.h"
#include "widgets/WaveformVisualizerStyle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include "widgets/GlowRenderer.h"
#include "widgets/SplineAnchorCollection.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace ui_core
{
// The component on which the transfer function is seen and edited: the table (or
// hysteresis loop, or plain points), the selected lane's curve, overlay curves,
// the input range, hover marks and selection over cached grid layers, with glow,
// spline anchors and the bias dot. Mouse events go to the owner by name; the view
// holds no editing logic. Repaints are paced by the display refresh. Message thread.
class WaveformVisualizer : public juce::Component
{
public:
    using Style = WaveformVisualizerStyle;

    struct AnchorState
    {
        int id = 0;
        juce::Point<double> position; // axis fractions
        bool endpoint = false;
        bool hasGesture = false;
        bool morphHighlighted = false;
    };

    // An extra curve drawn over the plot. The buffers stay with the caller, who keeps
    // them alive while the overlay is stored; they are read at every paint.
    struct CurveOverlay
    {
        const double* samples = nullptr;
        int numSamples = 0;
        const std::uint64_t* changeCounter = nullptr;
        const int* writePosition = nullptr;
        std::uint8_t xMode = 0; // 0 linear, 1 log frequency, 2 ring buffer
        std::uint8_t yMode = 0; // 0 unipolar, 1 bipolar, 2 +/- yRange
        double xMin = 10.0;
        double xMax = 20000.0;
        double yRange = 24.0;
        float gain = 1.0f;
        juce::Colour lineColour { 0xFFFFFFFF };
        float lineWidth = 1.25f;
        float lineAlpha = 0.65f;
        const double* marker = nullptr;
        juce::Colour markerColour { 0xFFFFFFFF };
        float markerWidth = 1.5f;
        float markerAlpha = 0.85f;
        float markerSpan = 0.04f;
        bool glow = false;
        juce::Colour coreColour { 0xFFFFFFFF };
        float coreWidth = 1.0f;
        bool visible = true;

        bool isValid() const noexcept;
    };

    WaveformVisualizer();
    ~WaveformVisualizer() override;

    // Callbacks, each called only when set.
    std::function<void()> onBiasDragStarted;
    std::function<void(double)> onBiasChanged;
    std::function<void()> onBiasDragEnded;
    std::function<void()> onBiasDoubleClicked;
    std::function<void(int, juce::Point<double>)> onAnchorDragStarted;
    std::function<void(int, juce::Point<double>)> onAnchorDragged;
    std::function<void(int, juce::Point<double>)> onAnchorDragEnded;
    std::function<void(const juce::MouseEvent&, const juce::String&)> onMouseEvent;
    std::function<void()> onCurvesChanged;

    void setStyle(const Style& newStyle);
    const Style& getStyle() const noexcept { return style; }

    // Curve sources.
    void setCurvePoints(const std::vector<juce::Point<double>>& points);
    void setTableSource(const double* values, const std::atomic<std::uint64_t>* versionCounter, int numValues,
                        int numDisplayPoints);
    void setHysteresisLoop(const std::vector<juce::Point<double>>& points);
    void setLaneOverlayCurve(const std::vector<juce::Point<double>>& points);
    void markCurvesChanged();
    void requestPaint();

    // Anchors.
    void setSplineAnchors(const std::vector<AnchorState>& anchors);
    void setAnchorHovered(int id, bool hovered);
    void setAnchorHighlighted(int id, bool highlighted);
    void setAnchorMode(std::uint8_t mode);
    std::uint8_t getAnchorMode() const noexcept { return anchorMode; }
    void syncAnchorCollection();
    void clearAnchors();
    SplineAnchorCollection* getAnchorCollection() const noexcept { return anchorCollection.get(); }

    // Fine grid and hover marks.
    void setGridSize(double size);
    void setGridStrength(float strength);
    double getGridSize() const noexcept { return gridSize; }
    float getGridStrength() const noexcept { return gridStrength; }
    void setHoverPoint(double x, double y);
    void clearHover();
    bool isHoverVisible() const noexcept { return hoverVisible; }
    juce::Point<double> getHoverPoint() const noexcept { return { hoverX, hoverY }; }
    void setBrushCursorVisible(bool visible);
    void setBrushCursorRadius(int pixels);
    void setSelectionRect(juce::Rectangle<float> rect);
    void clearSelectionRect();
    bool isSelectionRectVisible() const noexcept { return selectionVisible; }
    juce::Rectangle<float> getSelectionRect() const noexcept { return selectionRect; }

    double screenXToCurve(double x) const noexcept;
    double screenYToCurve(double y) const noexcept;
    juce::Rectangle<float> getPlotBounds() const noexcept { return plotBounds; }
    juce::Rectangle<float> getContentBounds() const noexcept { return contentBounds; }

    // Overlays.
    void setCurveOverlay(int overlayId, const CurveOverlay& overlay);
    void setCurveOverlayVisible(int overlayId, bool visible);
    bool hasCurveOverlay(int overlayId) const { return overlays.count(overlayId) != 0; }
    // The stored overlay record, or null when there is none under that id.
    const CurveOverlay* getCurveOverlay(int overlayId) const
    {
        const auto it = overlays.find(overlayId);
        return it != overlays.end() ? &it->second : nullptr;
    }
    const juce::Path* getOverlayPath(int overlayId) const;
    // The x spans a marker band covers on a plot, wrapping around its edges.
    static std::vector<juce::Range<float>> markerBand(juce::Rectangle<float> plot, double marker, float markerSpan);

    // Bias and input range.
    void setupBiasDotCallbacks();
    void setBias(double bias);
    double getBias() const noexcept { return bias; }
    bool isBiasDotHoveredOrDragged() const noexcept;
    void setBiasEnabled(bool enabled);
    void setBiasActive(bool active);
    bool isBiasActive() const noexcept { return biasActive; }
    void setInputLevel(double level);
    void setShowInputRange(bool show);
    // The processor's DC-blocking setting as the indicator last showed it.
    void setDCBlocking(bool on);
    bool isDCBlocking() const noexcept { return dcBlocking; }
    BiasIndicatorDot* getBiasDot() const noexcept { return biasDot.get(); }
    // The input range in curve x ([-1, 1]), empty when nothing is highlighted.
    juce::Range<double> getInputRange() const noexcept;

    // The display-refresh handler; returns true when it repainted. The vertical-blank
    // attachment calls it, tests may call it directly.
    bool onDisplayRefresh();
    bool isPaintPending() const noexcept { return paintPending; }

    // Paths and state the owner's tests and tools may inspect.
    const juce::Path& getMainCurvePath() const noexcept { return mainPath; }
    const juce::Path& getLaneCurvePath() const noexcept { return lanePath; }
    int getTablePathRebuildCount() const noexcept { return tablePathRebuilds; }
    bool isLowQuality() const noexcept { return lowQuality; }
    // Paints so far, for tests and tools that watch the view's repaint traffic.
    int getPaintCount() const noexcept { return paintCount; }
    double getFrameIntervalSeconds() const noexcept { return frameInterval; }
    const GlowRenderer::State& getMainGlowState() const noexcept { return mainGlow; }
    const GlowRenderer::State& getLaneGlowState() const noexcept { return laneGlow; }

    // Pixel position of axis fractions (warped) and of a curve point.
    juce::Point<float> fractionToPixel(double fx, double fy) const noexcept;

    // The layer images, for tests.
    const juce::Image& getBackgroundLayerImage() const noexcept { return backgroundLayer.image; }
    const juce::Image& getFrameLayerImage() const noexcept { return frameLayer.image; }
    int getBackgroundRenderCount() const noexcept { return backgroundLayer.renders; }
    int getFrameRenderCount() const noexcept { return frameLayer.renders; }

    // Each view judges its own paints and starts in normal quality. Tests and benchmarks
    // may set the mode; the view goes on judging from there.
    void setLowQuality(bool lowQuality) noexcept;
    // Makes every paint take this much longer (busy work at its end), as on a loaded
    // machine: for tests and tools that watch the adaptive quality. 0 by default.
    void setPaintDelay(int ms) noexcept;
    // Off, views keep the quality they have and give their glow all the time it takes: a
    // picture taken for a screenshot then shows the full look on any machine. On by default.
    static void setAdaptiveQuality(bool adaptive) noexcept;

    void paint(juce::Graphics&) override;
    void resized() override;
    void mouseMove(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void mouseDoubleClick(const juce::MouseEvent&) override;
    // Disabled under a press, the press ends there as its release would end it.
    void enablementChanged() override;

private:
    struct LayerCache
    {
        juce::Image image;
        // The parts of the image that hold anything (a frame layer is mostly empty).
        ImageTiles tiles;
        float scale = 1.0f;
        bool valid = false;
        int renders = 0;
    };

    struct OverlayCache
    {
        juce::Path path;
        std::int64_t stamp = -1;
    };

    void layoutAreas();
    void invalidateLayers();
    void forward(const juce::MouseEvent&, const char* name);

    // The last event of the press in progress, and whether the rest of the press
    // goes nowhere (it began on a disabled view, or the view was disabled under it).
    std::optional<juce::MouseEvent> heldPress;
    bool pressCut = false;
    void setupAnchorCallbacks();
    void setTransitionCounters();

    // Main curve.
    void rebuildMainPath();
    void drawMainCurve(juce::Graphics&, double deadline);
    void drawLaneCurve(juce::Graphics&, double deadline);
    void prepareGlowState(GlowRenderer::State&, juce::Colour colour, float width, float alpha);
    void renderGlow(GlowRenderer::State&, juce::Graphics&, const juce::Path&, double deadline);
    void adaptQuality(double paintMs);
    void restoreGlowAtRest();

    // Layers.
    void drawLayer(juce::Graphics&, LayerCache&, bool forceScale, const std::function<void(juce::Graphics&)>& draw);
    void renderBackgroundLayer(juce::Graphics&);
    void renderFrameLayer(juce::Graphics&);
    bool drawCachedCurveLayer(juce::Graphics&);
    void drawBackground(juce::Graphics&);
    void drawGrid(juce::Graphics&);
    void drawFineGrid(juce::Graphics&);
    void drawFineGridLines(juce::Graphics&, bool vertical);
    void drawInnerShadow(juce::Graphics&);
    void drawEdgeFade(juce::Graphics&);
    void clipToContent(juce::Graphics&) const;

    // Overlays.
    void drawOverlays(juce::Graphics&, double deadline);
    void drawOverlay(juce::Graphics&, int id, const CurveOverlay&, double deadline);
    void buildOverlayPath(const CurveOverlay&, juce::Path&) const;
    void drawMarkerSegment(juce::Graphics&, const juce::Path&, const CurveOverlay&, float u, float v) const;
    void invalidateOverlayCaches();

    // Input range and bias.
    bool inputRangePixels(float& x0, float& x1) const;
    void drawInputRangeHighlight(juce::Graphics&);
    void drawInputRangeBand(juce::Graphics&);
    bool findBiasPointOnCurve(juce::Point<double>& point) const;
    bool findBiasCrossingsOnLoop(double& lowest, double& highest) const;
    bool isBiasDotWanted() const;
    void fadeAndUpdateBiasDot();
    void updateBiasDot(bool wanted);
    void applyStyleToBiasDot();

    Style style;

    // Curve sources.
    const double* tableValues = nullptr;
    const std::atomic<std::uint64_t>* tableVersion = nullptr;
    int tableSize = 0;
    int tableDisplayPoints = 1024;
    std::uint64_t lastTableVersion = 0;
    bool lastTableVersionKnown = false;
    bool tableActive = false;
    std::vector<juce::Point<double>> loopPoints;
    bool loopActive = false;
    std::vector<float> curvePoints;
    std::vector<float> laneCurve;
    bool laneCurvePresent = false;

    std::map<int, CurveOverlay> overlays;
    std::map<int, OverlayCache> overlayCaches;

    juce::Rectangle<float> contentBounds, plotBounds;
    juce::Path mainPath, lanePath, loopPath;
    bool loopPathBuilt = false;
    int tablePathRebuilds = 0;

    GlowRenderer::State mainGlow, laneGlow, overlayGlow;

    double previousPaintStart = 0.0;
    double previousPaintEnd = 0.0;
    double slowRunStart = 0.0;
    double frameInterval = 1.0 / 60.0;
    double glowDeadline = 1.0e18;
    double smoothedPaintMs = 0.0;
    int slowFrames = 0, fastFrames = 0;
    int restoreBackoff = 1;
    int paintsSinceGlowRestored = -1;
    bool lowQuality = false;
    bool paintPending = false;
    bool paintBuiltCaches = false;
    bool paintBuildingGlow = false;
    int paintDelayMs = 0;
    bool mainGlowRendered = false, laneGlowRendered = false;
    int paintCount = 0;
    double lastVBlankRepaint = 0.0;
    std::unique_ptr<juce::VBlankAttachment> vblank;

    std::unique_ptr<SplineAnchorCollection> anchorCollection;
    std::unique_ptr<BiasIndicatorDot> biasDot;
    std::uint8_t anchorMode = 0;
    std::map<SplineAnchor*, int> anchorIds;

    bool hoverVisible = false;
    double hoverX = 0.0, hoverY = 0.0;
    bool brushCursorVisible = false;
    int brushCursorRadius = 0;
    juce::Rectangle<float> selectionRect;
    bool selectionVisible = false;

    bool showInputRange = false;
    double inputLevel = 0.0;
    bool dcBlocking = false;
    double bias = 0.0;
    bool biasEnabled = false;
    bool biasDotCreated = false;
    bool biasActive = false;
    float biasDotOpacity = 0.0f;
    bool biasFading = false;

    double gridSize = 0.1;
    float gridStrength = 1.0f;

    LayerCache backgroundLayer, curveLayer, frameLayer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(WaveformVisualizer)
};
} // namespace ui_core
