#include "widgets/AxisWarp.h"
#include "widgets/WaveformVisualizer.h"

#include "platform/System.h"
#include "CurveViewTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using ui_core::WaveformVisualizer;

namespace
{
struct IdentityTable
{
    IdentityTable(int n = 16384) : values(static_cast<size_t>(n))
    {
        for (int i = 0; i < n; ++i)
            values[static_cast<size_t>(i)] = 2.0 * i / (n - 1) - 1.0;
    }
    std::vector<double> values;
    std::atomic<std::uint64_t> version { 1 };
};

struct CurveViewTest : testing::Test
{
};

// A view with a strong, narrow glow over a flat curve that a test may move.
struct GlowingFlatView
{
    std::vector<double> flat = std::vector<double>(64, 0.0);
    std::atomic<std::uint64_t> version { 1 };
    WaveformVisualizer view;

    GlowingFlatView()
    {
        auto style = view.getStyle();
        style.glowEnabled = true;
        style.glowIntensity = 1.0f;
        style.glowSpread = 3.0f;
        style.gridEnabled = false;
        view.setStyle(style);
        view.setSize(120, 120);
        view.setTableSource(flat.data(), &version, 64, 64);
    }
    void moveCurve(int index, double value)
    {
        flat[static_cast<size_t>(index)] = value;
        ++version;
    }
};

// The clock of a view painted as on a busy machine: time moves 1 ms a clock read while
// a paint runs, and otherwise only when the test moves it.
struct BusyMachineClock
{
    double now = 1000.0;
    bool inPaint = false;
    platform::ScopedClock clock { [this] { return inPaint ? (now += 1.0) : now; } };
};

// A glowing view whose every paint ends with 30 ms of work.
struct SlowlyPaintedView : BusyMachineClock, GlowingFlatView
{
    SlowlyPaintedView() { view.setPaintDelay(30); }

    juce::Image slowPaint()
    {
        inPaint = true;
        juce::Image image(juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
        {
            juce::Graphics g(image);
            view.paintEntireComponent(g, true);
        }
        inPaint = false;
        return image;
    }

    // Paints as the display refresh asks for them, until the view rests; true when the
    // view kept its glow all the way.
    bool paintUntilRest()
    {
        bool keptGlow = true;
        for (int frame = 0; frame < 500 && view.isPaintPending(); ++frame)
        {
            now += 20.0;
            if (view.onDisplayRefresh())
                slowPaint();
            keptGlow = keptGlow && ! view.isLowQuality();
        }
        EXPECT_FALSE(view.isPaintPending());
        return keptGlow;
    }

    // A stroke: the curve moves on every slow paint, which is judged, until the view
    // gives its glow up (at most 100 paints). The paints it took.
    int strokeUntilGlowGivenUp()
    {
        int paints = 0;
        for (; ! view.isLowQuality() && paints < 100; ++paints)
        {
            moveCurve(20, 0.002 * (paints % 3 + 1));
            slowPaint();
        }
        return paints;
    }
};

// The brightest byte of a glow image.
int glowPeak(const juce::Image& glow)
{
    int peak = 0;
    for (int y = 0; y < glow.getHeight(); ++y)
        for (int x = 0; x < glow.getWidth(); ++x)
            peak = std::max(peak, static_cast<int>(glow.getPixelAt(x, y).getAlpha()));
    return peak;
}
} // namespace

TEST(AxisWarp, FixedPointsAndRoundTrip)
{
    for (bool enabled : { false, true })
    {
        EXPECT_DOUBLE_EQ(ui_core::warpAxis(0.0, enabled), 0.0);
        EXPECT_DOUBLE_EQ(ui_core::warpAxis(0.5, enabled), 0.5);
        EXPECT_NEAR(ui_core::warpAxis(1.0, enabled), 1.0, 1e-15);
        for (double x = 0.0; x <= 1.0; x += 0.0625)
            EXPECT_NEAR(ui_core::unwarpAxis(ui_core::warpAxis(x, enabled), enabled), x, 1e-12) << x;
    }
    EXPECT_DOUBLE_EQ(ui_core::warpAxis(0.3, false), 0.3);
    // The warp widens the centre: a point near the middle moves outwards.
    EXPECT_GT(ui_core::warpAxis(0.55, true), 0.55);
    EXPECT_LT(ui_core::warpAxis(0.45, true), 0.45);
}

TEST_F(CurveViewTest, ScreenToCurveAtThePlotEdges)
{
    WaveformVisualizer view;
    auto style = view.getStyle();
    style.paddingLeft = 10.0f;
    style.paddingTop = 5.0f;
    style.cornerRadius = 6.0f;
    view.setStyle(style);
    view.setSize(226, 131);
    const auto plot = view.getPlotBounds();
    EXPECT_EQ(plot, juce::Rectangle<float>(16.0f, 11.0f, 204.0f, 114.0f));

    for (bool warp : { false, true })
    {
        style.warpX = style.warpY = warp;
        view.setStyle(style);
        EXPECT_NEAR(view.screenXToCurve(plot.getX()), -1.0, 1e-12);
        EXPECT_NEAR(view.screenXToCurve(plot.getRight()), 1.0, 1e-12);
        EXPECT_NEAR(view.screenYToCurve(plot.getY()), 1.0, 1e-12);
        EXPECT_NEAR(view.screenYToCurve(plot.getBottom()), -1.0, 1e-12);
        EXPECT_NEAR(view.screenXToCurve(plot.getCentreX()), 0.0, 1e-12);
        // Not clamped beyond the plot.
        EXPECT_LT(view.screenXToCurve(plot.getX() - 20.0), -1.0);
    }

    WaveformVisualizer flat;
    flat.setSize(0, 50);
    EXPECT_EQ(flat.screenXToCurve(30.0), 0.0);
    EXPECT_NE(flat.screenYToCurve(10.0), 0.0);
}

TEST_F(CurveViewTest, TablePathRebuildsOnlyWhenTheCounterMovesOrTheStyleChanges)
{
    IdentityTable table;
    WaveformVisualizer view;
    view.setSize(200, 200);
    view.setTableSource(table.values.data(), &table.version, 16384, 1024);

    curve_view_tests::paintToImage(view);
    EXPECT_EQ(view.getTablePathRebuildCount(), 1);
    const auto firstPoint = curve_view_tests::pathPoints(view.getMainCurvePath()).front().p;
    EXPECT_EQ(firstPoint, juce::Point<float>(0.0f, 200.0f));
    EXPECT_EQ(curve_view_tests::pathPoints(view.getMainCurvePath()).size(), 1024u);

    table.values[0] = 1.0; // changed without a new version: not seen
    curve_view_tests::paintToImage(view);
    EXPECT_EQ(view.getTablePathRebuildCount(), 1);

    table.version = 2;
    curve_view_tests::paintToImage(view);
    EXPECT_EQ(view.getTablePathRebuildCount(), 2);
    EXPECT_EQ(curve_view_tests::pathPoints(view.getMainCurvePath()).front().p, juce::Point<float>(0.0f, 0.0f));

    auto style = view.getStyle();
    style.curveWidth = 3.0f;
    view.setStyle(style);
    curve_view_tests::paintToImage(view);
    EXPECT_EQ(view.getTablePathRebuildCount(), 3);

    // Setting the same source again changes nothing.
    view.setTableSource(table.values.data(), &table.version, 16384, 1024);
    curve_view_tests::paintToImage(view);
    EXPECT_EQ(view.getTablePathRebuildCount(), 3);
}

TEST_F(CurveViewTest, NonFiniteCurveInputNeverReachesThePath)
{
    WaveformVisualizer view;
    view.setSize(100, 100);
    view.setCurvePoints({ { -1, -1 }, { 0, 0 }, { 1, 1 } });
    view.setCurvePoints({ { -1, std::nan("") }, { 1, 1 } }); // ignored
    view.setHysteresisLoop({ { 0, std::numeric_limits<double>::infinity() }, { 1, 1 } }); // ignored
    view.setLaneOverlayCurve({ { 0, std::nan("") } }); // ignored
    curve_view_tests::paintToImage(view);
    const auto points = curve_view_tests::pathPoints(view.getMainCurvePath());
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[2].p, juce::Point<float>(100.0f, 0.0f));
    EXPECT_TRUE(view.getLaneCurvePath().isEmpty());

    std::vector<double> values { -1.0, std::nan(""), 1.0 };
    std::atomic<std::uint64_t> version { 1 };
    view.setTableSource(values.data(), &version, 3, 5);
    curve_view_tests::paintToImage(view);
    const auto bounds = view.getMainCurvePath().getBounds();
    EXPECT_TRUE(std::isfinite(bounds.getX()) && std::isfinite(bounds.getHeight()));
}

TEST_F(CurveViewTest, PaintRequestsMergeIntoOneRepaintPerRefresh)
{
    double now = 1000.0;
    platform::ScopedClock clock([&] { return now; });
    WaveformVisualizer view;
    view.setSize(50, 50);

    EXPECT_FALSE(view.onDisplayRefresh());
    view.requestPaint();
    view.requestPaint();
    view.requestPaint();
    EXPECT_TRUE(view.onDisplayRefresh());
    EXPECT_FALSE(view.onDisplayRefresh());

    now += 5.0;
    view.requestPaint();
    EXPECT_FALSE(view.onDisplayRefresh()); // within 16 ms of the last repaint
    now += 11.0;
    EXPECT_TRUE(view.onDisplayRefresh());
    EXPECT_FALSE(view.isPaintPending());
}

TEST_F(CurveViewTest, MouseEventsAreForwardedByName)
{
    WaveformVisualizer view;
    view.setSize(100, 100);
    juce::StringArray names;
    view.onMouseEvent = [&](const juce::MouseEvent&, const juce::String& name) { names.add(name); };
    const auto e = curve_view_tests::mouseAt(view, { 10, 10 });
    view.mouseEnter(e);
    view.mouseMove(e);
    view.mouseDown(e);
    view.mouseDrag(e);
    view.mouseUp(e);
    view.mouseDoubleClick(e);
    view.mouseExit(e);
    EXPECT_EQ(names.joinIntoString(","), "mouseMove,mouseDown,mouseDrag,mouseUp,mouseDoubleClick,mouseExit");
}

TEST_F(CurveViewTest, SlowPaintsSwitchToLowQualityAndTheGlowFadesWhileTheCoreLineStays)
{
    // Every clock read moves time on by this much, so every paint takes at least that
    // long: slow, and so slow (the slowest machines) that a single paint looks like a stall.
    for (const double step : { 150.0, 20.0 })
    {
        SCOPED_TRACE(step);
        double now = 1000.0;
        platform::ScopedClock clock([&] { return now += step; });
        GlowingFlatView rig;
        int paints = 0;
        while (! rig.view.isLowQuality() && paints < 100)
        {
            rig.moveCurve(10, 0.001 * (paints % 2 + 1));
            curve_view_tests::paintToImage(rig.view);
            ++paints;
        }
        EXPECT_TRUE(rig.view.isLowQuality());
        EXPECT_GE(paints, 5);
    }

    double now = 1000.0;
    platform::ScopedClock clock([&] { return now += 20.0; });
    GlowingFlatView rig;
    auto& view = rig.view;
    auto style = view.getStyle();
    style.curveCoreColour = juce::Colours::red;
    view.setStyle(style);

    // The curve moves on every paint (a stroke being drawn), so every paint is judged.
    int paints = 0;
    while (! view.isLowQuality() && paints < 100)
    {
        rig.moveCurve(10, 0.001 * (paints % 2 + 1));
        curve_view_tests::paintToImage(view);
        ++paints;
    }
    EXPECT_TRUE(view.isLowQuality());
    // The mode is the view's own: another view starts with its glow.
    WaveformVisualizer newcomer;
    EXPECT_FALSE(newcomer.isLowQuality());

    rig.moveCurve(10, 0.0);
    juce::Image last;
    for (int i = 0; i < 40; ++i)
        last = curve_view_tests::paintToImage(view);
    const auto& glow = view.getMainGlowState().accumulation;
    ASSERT_TRUE(glow.isValid());
    EXPECT_EQ(glowPeak(glow), 0);
    int coreRed = 0;
    for (int y = 57; y <= 63; ++y)
    {
        coreRed = std::max(coreRed, static_cast<int>(last.getPixelAt(30, y).getRed()));
        EXPECT_EQ(last.getPixelAt(30, y).getGreen(), 0) << y;
    }
    EXPECT_GE(coreRed, 120); // the core line along y = 60
}

TEST_F(CurveViewTest, TheGlowBuildingUpOverAStillCurveIsNotJudgedAndAGlowGivenUpReturnsAtRest)
{
    // Painting is slow, as on a busy machine: every paint ends with 30 ms of work.
    SlowlyPaintedView rig;
    auto& view = rig.view;
    auto& now = rig.now;

    // Opening: the glow builds up over dozens of slow paints of a curve at rest, and
    // stands at the end of them.
    view.markCurvesChanged();
    EXPECT_TRUE(rig.paintUntilRest());
    EXPECT_TRUE(view.getMainGlowState().lastRenderTraced);
    EXPECT_GT(glowPeak(view.getMainGlowState().accumulation), 0);

    // A stroke: the curve moves on every slow paint, which is judged and gives the glow up.
    const int strokePaints = rig.strokeUntilGlowGivenUp();
    ASSERT_TRUE(view.isLowQuality());
    EXPECT_GE(strokePaints, 5);
    rig.paintUntilRest();
    for (int i = 0; i < 40; ++i)
        rig.slowPaint();
    EXPECT_EQ(glowPeak(view.getMainGlowState().accumulation), 0);

    // At rest nothing asks for a paint; once a while has gone by, the display refresh
    // brings the glow back and the view builds it up again, unjudged.
    now += 100.0;
    EXPECT_FALSE(view.onDisplayRefresh());
    EXPECT_TRUE(view.isLowQuality()) << "too soon";
    now += 1000.0;
    view.onDisplayRefresh();
    EXPECT_FALSE(view.isLowQuality());
    ASSERT_TRUE(view.isPaintPending());
    EXPECT_TRUE(rig.paintUntilRest());
    EXPECT_TRUE(view.getMainGlowState().lastRenderTraced);
    EXPECT_GT(glowPeak(view.getMainGlowState().accumulation), 0);
}

TEST_F(CurveViewTest, AGlowLostAgainSoonAfterItReturnedWaitsTwiceAsLongAtRestEachTime)
{
    // The machine cannot afford the glow while the curve moves: every stroke soon after
    // the glow came back gives it up again, and each time the rest that brings it back
    // is twice as long (500 ms, then 1 s, 2 s, 4 s). A view that kept asking for it
    // back at once would blink the glow on and off with every stroke.
    SlowlyPaintedView rig;
    auto& view = rig.view;
    view.markCurvesChanged();
    ASSERT_TRUE(rig.paintUntilRest());

    for (const double restNeededMs : { 500.0, 1000.0, 2000.0, 4000.0 })
    {
        SCOPED_TRACE(restNeededMs);
        rig.strokeUntilGlowGivenUp();
        ASSERT_TRUE(view.isLowQuality());
        rig.paintUntilRest();

        const double restStart = rig.now;
        rig.now = restStart + 0.9 * restNeededMs;
        view.onDisplayRefresh();
        EXPECT_TRUE(view.isLowQuality()) << "the glow came back after a shorter rest";
        rig.now = restStart + 1.1 * restNeededMs;
        view.onDisplayRefresh();
        ASSERT_FALSE(view.isLowQuality()) << "the glow did not come back";
        // Built up again, unjudged, over the curve at rest.
        EXPECT_TRUE(rig.paintUntilRest());
    }
}

TEST_F(CurveViewTest, ShortBurstsOfSlowPaintsLeaveTheGlowAsItIsOnceTheViewSettles)
{
    // Painting is slow (8 ms more per paint, as on a loaded machine); time moves 1 ms a
    // clock read while a paint runs and 16 ms a display refresh.
    double now = 1000.0;
    bool inPaint = false;
    platform::ScopedClock clock([&] { return inPaint ? (now += 1.0) : now; });
    GlowingFlatView rig;
    auto& view = rig.view;
    view.setPaintDelay(8);
    int changes = 0, changesWhileSettled = 0;
    bool wasLow = view.isLowQuality();
    // One display refresh: a paint when the view asks for one.
    const auto frame = [&](bool moving) {
        now += 16.0;
        if (view.onDisplayRefresh())
        {
            inPaint = true;
            curve_view_tests::paintToImage(view);
            inPaint = false;
        }
        if (view.isLowQuality() != wasLow)
        {
            wasLow = view.isLowQuality();
            ++changes;
            changesWhileSettled += moving ? 0 : 1;
        }
    };

    // Opened: the glow builds up and stands.
    view.markCurvesChanged();
    for (int i = 0; i < 200; ++i)
        frame(false);
    ASSERT_FALSE(view.isLowQuality());

    // Six bursts of activity of about 0.4 s (the curve moves at every refresh), each
    // followed by 1.6 s of rest: a settled view whose glow blinked would show two changes
    // a burst.
    for (int burst = 0; burst < 6; ++burst)
    {
        for (int i = 0; i < 25; ++i)
        {
            rig.moveCurve(20, 0.002 * (i % 3 + 1));
            view.requestPaint();
            frame(true);
        }
        for (int i = 0; i < 100; ++i)
            frame(false);
    }
    EXPECT_EQ(changes, 0) << changesWhileSettled << " of them once the view had settled";
    EXPECT_FALSE(view.isLowQuality());
    EXPECT_GE(view.getPaintCount(), 6 * 25) << "the bursts were not painted";
}

TEST_F(CurveViewTest, GlowAddsLightBesideTheCurve)
{
    double now = 1000.0;
    platform::ScopedClock clock([&] { return now; });
    std::vector<double> flat(64, 0.0);
    std::atomic<std::uint64_t> version { 1 };
    WaveformVisualizer view;
    auto style = view.getStyle();
    style.glowEnabled = true;
    style.glowIntensity = 0.7f;
    style.curveColour = juce::Colours::green;
    style.gridEnabled = false;
    view.setStyle(style);
    view.setSize(100, 100);
    view.setTableSource(flat.data(), &version, 64, 64);
    juce::Image image;
    for (int i = 0; i < 10; ++i)
        image = curve_view_tests::paintToImage(view);
    EXPECT_GT(image.getPixelAt(44, 45).getGreen(), 0); // five pixels above the line
    EXPECT_EQ(image.getPixelAt(44, 45).getRed(), 0);
    EXPECT_GE(std::max(image.getPixelAt(44, 49).getRed(), image.getPixelAt(44, 50).getRed()), 120); // core line
}

TEST_F(CurveViewTest, PaintsThatBuildCachesAreLeftOutOfTheQualityAverage)
{
    // Every paint is slow, but each one rebuilds the layer caches (a new style each time).
    double now = 1000.0;
    platform::ScopedClock clock([&] { return now += 25.0; });
    WaveformVisualizer view;
    view.setSize(80, 80);
    auto style = view.getStyle();
    for (int i = 0; i < 12; ++i)
    {
        style.gridLineWidth = 1.0f + 0.01f * static_cast<float>(i);
        view.setStyle(style);
        curve_view_tests::paintToImage(view);
    }
    EXPECT_FALSE(view.isLowQuality());
}

TEST_F(CurveViewTest, HoverMarksAndSelectionRectangle)
{
    WaveformVisualizer view;
    auto style = view.getStyle();
    style.gridEnabled = false;
    style.crosshairEnabled = true;
    style.crosshairColour = juce::Colours::red;
    style.crosshairWidth = 2.0f;
    style.selectionFillColour = juce::Colours::blue;
    view.setStyle(style);
    view.setSize(100, 100);

    view.setHoverPoint(0.25, 0.75); // pixel (25, 25)
    auto image = curve_view_tests::paintToImage(view);
    EXPECT_EQ(image.getPixelAt(25, 80), juce::Colours::red);
    EXPECT_EQ(image.getPixelAt(80, 25), juce::Colours::red);
    EXPECT_EQ(image.getPixelAt(60, 60), juce::Colours::black);

    view.setBrushCursorVisible(true);
    view.setBrushCursorRadius(10);
    image = curve_view_tests::paintToImage(view);
    EXPECT_GT(image.getPixelAt(32, 32).getGreen(), 0); // the white ring around the hover point

    view.clearHover();
    view.setSelectionRect({ 50.0f, 50.0f, 20.0f, 20.0f });
    image = curve_view_tests::paintToImage(view);
    EXPECT_EQ(image.getPixelAt(25, 80), juce::Colours::black);
    EXPECT_EQ(image.getPixelAt(60, 60), juce::Colours::blue);
    view.clearSelectionRect();
    EXPECT_EQ(curve_view_tests::paintToImage(view).getPixelAt(60, 60), juce::Colours::black);
}

TEST_F(CurveViewTest, GlowTransitionsSettleWhetherOrNotTheirLayerIsDrawn)
{
    double now = 1000.0;
    platform::ScopedClock clock([&] { return now; });
    IdentityTable table(64);
    WaveformVisualizer view;
    auto style = view.getStyle();
    style.glowEnabled = true;
    view.setStyle(style);
    view.setSize(100, 100);
    view.setTableSource(table.values.data(), &table.version, 64, 64);

    // No lane curve at all, then a lane curve that goes away again: each time the paints
    // stop once both counters have run out.
    const auto paintsUntilRest = [&] {
        int paints = 0;
        for (; view.isPaintPending() && paints < 200; ++paints)
        {
            now += 20.0;
            view.onDisplayRefresh();
            curve_view_tests::paintToImage(view);
        }
        return paints;
    };
    for (const bool withLane : { false, true, false })
    {
        view.setLaneOverlayCurve(withLane ? std::vector<juce::Point<double>> { { 0, -0.5 }, { 1, 0.5 } }
                                          : std::vector<juce::Point<double>> {});
        EXPECT_LE(paintsUntilRest(), 31) << withLane;
        EXPECT_FALSE(view.isPaintPending()) << withLane;
        EXPECT_EQ(view.getMainGlowState().transitionCounter, 0) << withLane;
        EXPECT_EQ(view.getLaneGlowState().transitionCounter, 0) << withLane;
    }
}

TEST_F(CurveViewTest, AFadedGlowIsNotRenderedInLowQuality)
{
    double now = 1000.0;
    platform::ScopedClock clock([&] { return now; });
    IdentityTable table(64);
    WaveformVisualizer view;
    view.setLowQuality(true);
    ASSERT_TRUE(view.isLowQuality());
    auto style = view.getStyle();
    style.glowEnabled = true;
    style.glowIntensity = 1.0f;
    style.gridEnabled = false;
    view.setStyle(style);
    view.setSize(100, 100);
    view.setTableSource(table.values.data(), &table.version, 64, 64);
    view.setLaneOverlayCurve({ { 0, -0.5 }, { 1, 0.5 } });

    // The seeded glow fades out over a few frames; from then on a paint renders no glow
    // layer and looks exactly like the hairline it leaves.
    const auto glowRenders = [] { return ui_core::GlowRenderer::getPhaseTimes().renders; };
    curve_view_tests::paintToImage(view);
    ASSERT_TRUE(ui_core::GlowRenderer::hasVisibleGlow(view.getLaneGlowState()));
    int frames = 1;
    for (; (ui_core::GlowRenderer::hasVisibleGlow(view.getMainGlowState())
            || ui_core::GlowRenderer::hasVisibleGlow(view.getLaneGlowState()))
           && frames < 100;
         ++frames)
        curve_view_tests::paintToImage(view);
    EXPECT_LE(frames, ui_core::GlowRenderer::fadeOutRenders + 1);
    const auto faded = curve_view_tests::paintToImage(view);
    const int before = glowRenders();
    const auto again = curve_view_tests::paintToImage(view);
    EXPECT_EQ(glowRenders(), before);
    for (int y = 0; y < 100; y += 3)
        for (int x = 0; x < 100; x += 3)
            ASSERT_EQ(again.getPixelAt(x, y).getARGB(), faded.getPixelAt(x, y).getARGB()) << x << "," << y;
}
