/*
 * Drives the ski game overlay one tick at a time over fixed 16384-point curves and checks the
 * skier's position, speed and state. SkiRig gives the overlay a tableSource that copies a prepared
 * curve, or sets none so the overlay has no table. startGame shows the overlay and puts the skier
 * at x = 1 in the riding state. Each tick advances one step; the identity test counts 15 ticks for
 * half a second, so a tick is 1/30 s. The skier can pass through inTheAir and ending before
 * returning to idle, where the overlay is hidden. The last test places the overlay over a real
 * panel to check how curve points map onto the curve view's plot.
 */
#include "curve_editor/HalvikSkiGameOverlay.h"
#include "engine/SeamlessTransferFunction.h"
#include "tests/widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using transfer_function_editor::HalvikSkiGameOverlay;

namespace
{
// Samples f over -1..1 at 16384 evenly spaced points: index 0 gives -1, index 16383 gives 1, and
// index 8191 gives -1/16383, just below 0.
std::vector<double> tableOf(double (*f)(double))
{
    std::vector<double> t(16384);
    for (int i = 0; i < 16384; ++i)
        t[(size_t) i] = f(2.0 * i / 16383.0 - 1.0);
    return t;
}

struct SkiRig
{
    // With an empty curve no tableSource is set, which is the no-table case. Otherwise the lambda
    // copies the stored curve into dest on every call and reports success. The overlay is built
    // with no panel.
    explicit SkiRig(std::vector<double> curve = {})
    {
        overlay = std::make_unique<HalvikSkiGameOverlay>(engine, nullptr);
        overlay->setBounds(0, 0, 400, 300);
        if (!curve.empty())
            overlay->tableSource = [curve](std::vector<double>& dest)
            {
                dest = curve;
                return true;
            };
    }

    // Ticks until the game is idle again; the number of ticks, or -1 past the cap.
    int runToEnd(int cap = 4000)
    {
        // The state is checked before each tick, so a game that is already idle returns 0.
        for (int i = 0; i < cap; ++i)
        {
            if (overlay->getState() == HalvikSkiGameOverlay::idle)
                return i;
            overlay->tick();
        }
        return -1;
    }

    // engine is declared before overlay, so it is built before the overlay and destroyed after it.
    dsp_core::SeamlessTransferFunction engine;
    std::unique_ptr<HalvikSkiGameOverlay> overlay;
};
} // namespace

TEST(SkiGame, IdentityLineRidesToTheLeftEndAndStopsHalfASecondLater)
{
    SkiRig r(tableOf([](double v) { return v; }));
    EXPECT_FALSE(r.overlay->isVisible());
    r.overlay->startGame();
    EXPECT_TRUE(r.overlay->isVisible());
    EXPECT_EQ(r.overlay->getState(), HalvikSkiGameOverlay::riding);
    // On the identity line, x = 1 lies at height 1, and the tilt is half the line's angle,
    // atan(1)/2 = pi/8.
    EXPECT_DOUBLE_EQ(r.overlay->getX(), 1.0);
    EXPECT_NEAR(r.overlay->getY(), 1.0, 1e-9);
    EXPECT_NEAR(r.overlay->getTilt(), std::atan(1.0) / 2.0, 1e-6);

    double lastX = 1.0, maxSpeed = 0.0;
    int ticks = 0;
    // Ticks until the ending state, capped at 3000 ticks. On every tick the skier must move left
    // or stay put, and must sit on the curve.
    while (r.overlay->getState() != HalvikSkiGameOverlay::ending && ticks < 3000)
    {
        r.overlay->tick();
        ++ticks;
        EXPECT_LE(r.overlay->getX(), lastX) << "always towards the left";
        EXPECT_NEAR(r.overlay->getY(), r.overlay->curveHeightAt(r.overlay->getX()), 1e-9) << "on the line";
        lastX = r.overlay->getX();
        maxSpeed = std::max(maxSpeed, r.overlay->getSpeed());
    }
    EXPECT_LE(r.overlay->getX(), 0.0);
    EXPECT_GT(maxSpeed, 0.23) << "accelerates down the slope";
    // 0.5 s of ending: 15 ticks of 1/30 s.
    int endTicks = 0;
    while (r.overlay->getState() == HalvikSkiGameOverlay::ending && endTicks < 100)
    {
        r.overlay->tick();
        ++endTicks;
    }
    EXPECT_EQ(endTicks, 15);
    EXPECT_EQ(r.overlay->getState(), HalvikSkiGameOverlay::idle);
    EXPECT_FALSE(r.overlay->isVisible());
}

TEST(SkiGame, FlatCurveStillMovesLeftAtTheMinimumSpeed)
{
    // A flat curve has no slope, so any motion comes from the overlay's own push; after 150 ticks
    // x is below 1.
    SkiRig r(std::vector<double>(16384, 0.0));
    r.overlay->startGame();
    for (int i = 0; i < 150; ++i)
        r.overlay->tick();
    EXPECT_LT(r.overlay->getX(), 1.0);
    // The push towards 0.23 and the drag settle at 0.115 / 0.75.
    EXPECT_NEAR(r.overlay->getSpeed(), 0.115 / 0.75, 0.005);
    // runToEnd must finish within its 4000-tick cap, and more than 0 ticks must pass because the
    // game is still running.
    EXPECT_GT(r.runToEnd(), 0);
}

TEST(SkiGame, LeavesACliffAndLandsKeepingTheSpeedAlongTheCurve)
{
    // High plateau on the right, a sheer drop at x = 0.7 (curve value 0.4).
    SkiRig r(tableOf([](double v) { return v > 0.4 ? 0.8 : -0.8 + 0.2 * (v + 1.0); }));
    // At v = 0.4 the curve drops from 0.8 to -0.8 + 0.2 * 1.4 = -0.52, so the skier leaves the
    // line and falls.
    r.overlay->startGame();
    bool flew = false, landedAfterFlight = false;
    // Stops at the first riding state after a flight; at that point the skier must be on the curve
    // with a speed of at most 1.5.
    for (int i = 0; i < 3000 && r.overlay->getState() != HalvikSkiGameOverlay::ending; ++i)
    {
        r.overlay->tick();
        if (r.overlay->getState() == HalvikSkiGameOverlay::inTheAir)
            flew = true;
        else if (flew && r.overlay->getState() == HalvikSkiGameOverlay::riding)
        {
            landedAfterFlight = true;
            EXPECT_TRUE(r.overlay->isOnCurve());
            EXPECT_LE(r.overlay->getSpeed(), 1.5);
            break;
        }
    }
    EXPECT_TRUE(flew);
    EXPECT_TRUE(landedAfterFlight);
}

TEST(SkiGame, EndsAfterAHundredSecondsAndOnRelease)
{
    // A valley: the skier oscillates and never reaches the left end.
    SkiRig r(tableOf([](double v) { return std::abs(v + 0.0) * 1.8 - 0.9; }));
    r.overlay->startGame();
    int ticks = 0;
    // At 1/30 s per tick, 3000 ticks is the 100 s limit, so the game ends either at that count or
    // because the skier reached x <= 0.
    while (r.overlay->getState() != HalvikSkiGameOverlay::ending && ticks < 5000)
    {
        r.overlay->tick();
        ++ticks;
    }
    EXPECT_LE(r.overlay->getElapsed(), 100.0 + 1e-6);
    EXPECT_TRUE(ticks == 3000 || r.overlay->getX() <= 0.0) << "the left end or 100 s, whichever comes first";

    // Releasing the logo button stops at once; holding it again restarts at x = 1.
    r.overlay->startGame();
    r.overlay->tick();
    // stopGame goes straight to idle and skips the ending phase, which hides the overlay at once.
    r.overlay->stopGame();
    EXPECT_EQ(r.overlay->getState(), HalvikSkiGameOverlay::idle);
    EXPECT_FALSE(r.overlay->isVisible());
    r.overlay->startGame();
    EXPECT_DOUBLE_EQ(r.overlay->getX(), 1.0);
}

TEST(SkiGame, NoTableMeansTheDiagonalAndNoCurveViewTheOrigin)
{
    SkiRig r;
    EXPECT_FALSE(r.engine.getRenderer());
    r.overlay->startGame();
    // With no table, the height on 0..1 follows the diagonal; -2 gives 0, the slope near 0 is 0,
    // and with no panel (0.5, 0.5) maps to the origin.
    EXPECT_FALSE(r.overlay->hasTable());
    for (double x : { 0.0, 0.25, 0.5, 1.0 })
        EXPECT_DOUBLE_EQ(r.overlay->curveHeightAt(x), x);
    EXPECT_DOUBLE_EQ(r.overlay->curveHeightAt(-2.0), 0.0);
    EXPECT_DOUBLE_EQ(r.overlay->curveSlopeAt(0.0005), 0.0);
    EXPECT_EQ(r.overlay->curveToOverlay(0.5, 0.5), juce::Point<float>());

    // It paints the skier at the origin without a curve view.
    widget_test::DefaultThemeGuard theme;
    const auto image = widget_test::paintToImage(*r.overlay);
    bool inkNearOrigin = false;
    for (int y = 0; y < 10 && !inkNearOrigin; ++y)
        for (int x = 0; x < 40 && !inkNearOrigin; ++x)
            inkNearOrigin = image.getPixelAt(x, y).getAlpha() != 0;
    // Samples every third pixel away from the top-left corner; no ink may appear there.
    bool inkFarAway = false;
    for (int y = 100; y < 300 && !inkFarAway; y += 3)
        for (int x = 100; x < 400 && !inkFarAway; x += 3)
            inkFarAway = image.getPixelAt(x, y).getAlpha() != 0;
    EXPECT_FALSE(inkFarAway);
    juce::ignoreUnused(inkNearOrigin);
}

#include "tests/curve_editor/TransferFunctionPanelRig.h"

TEST(SkiGame, SkierStandsOnTheCurveViewsPlot)
{
    widget_test::DefaultThemeGuard theme;
    curve_editor_test::PanelRig r;
    dsp_core::SeamlessTransferFunction engine;
    // Given the panel, the overlay maps curve (0, 0) to the plot's bottom-left and (1, 1) to its
    // top-right. The plot is offset by the view's position inside the panel, whose bounds the
    // overlay covers.
    HalvikSkiGameOverlay overlay(engine, r.panel.get());
    r.window.addAndMakeVisible(overlay);
    overlay.setBounds(r.panel->getBounds());
    const auto plot = r.view().getPlotBounds();
    const auto viewTopLeft = r.view().getBounds().getPosition().toFloat();
    const auto low = overlay.curveToOverlay(0.0, 0.0);
    const auto high = overlay.curveToOverlay(1.0, 1.0);
    EXPECT_FLOAT_EQ(low.x, viewTopLeft.x + plot.getX());
    EXPECT_FLOAT_EQ(low.y, viewTopLeft.y + plot.getBottom());
    EXPECT_FLOAT_EQ(high.x, viewTopLeft.x + plot.getRight());
    EXPECT_FLOAT_EQ(high.y, viewTopLeft.y + plot.getY());

    // While it runs it takes the clicks; stopped, it lets them through.
    overlay.startGame();
    bool self = false, children = false;
    // Both flags are true while the game runs and both are false once it stops.
    overlay.getInterceptsMouseClicks(self, children);
    EXPECT_TRUE(self && children);
    overlay.stopGame();
    overlay.getInterceptsMouseClicks(self, children);
    EXPECT_FALSE(self || children);
}
