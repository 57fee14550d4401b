/*
 * Tests the bias indicator of WaveformVisualizer: where its dot or bar sits over a stored table,
 * how it fades when the bias is near zero, the input range derived from level and bias, and how
 * dragging the dot reports new values. The BiasView fixture fills a 101-entry table with the
 * identity line from -1 to 1 on a 200 by 200 view and installs a fake clock, so each paint sees a
 * time the test sets by hand. A paint must run before the dot's position and opacity are read.
 */
#include "widgets/WaveformVisualizer.h"

#include "platform/System.h"
#include "CurveViewTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using curve_view_tests::mouseAt;
using ui_core::WaveformVisualizer;

namespace
{
struct BiasView
{
    BiasView()
    {
        // table[i] = 2i/100 - 1, so the curve is y = x: table[0] = -1, table[50] = 0, table[100] =
        // 1.
        for (int i = 0; i < 101; ++i)
            table[static_cast<size_t>(i)] = 2.0 * i / 100.0 - 1.0;
        view.setSize(200, 200);
        view.setTableSource(table.data(), &version, 101, 101);
        view.setupBiasDotCallbacks();
    }
    void paint() { curve_view_tests::paintToImage(view); }
    ui_core::BiasIndicatorDot& dot() { return *view.getBiasDot(); }

    double now = 1000.0;
    // Replaces the platform clock with a lambda reading now for the fixture's lifetime; the frame
    // steps below advance it by 1000 / 60 per frame.
    platform::ScopedClock clock { [this] { return now; } };
    std::array<double, 101> table {};
    std::atomic<std::uint64_t> version { 1 };
    WaveformVisualizer view;
};
} // namespace

TEST(CurveViewBias, ASmallBiasFadesOutOverItsFadeTime)
{
    BiasView v;
    v.view.setBias(0.5);
    v.paint();
    EXPECT_EQ(v.dot().getOpacity(), 1.0f);
    EXPECT_TRUE(v.dot().isInteractive());
    // Bias 0.5 lands at x = 200 * (0.5 + 1) / 2 = 150 and, on the y = x curve, at y = 200 * (1 -
    // 0.75) = 50.
    EXPECT_EQ(v.dot().getCentre(), juce::Point<float>(150.0f, 50.0f));

    v.view.setBias(0.005);
    int frames = 0;
    // The cap of 100 frames stops the loop if the dot never fades.
    while (v.dot().getOpacity() > 0.0f && frames < 100)
    {
        v.now += 1000.0 / 60.0;
        v.paint();
        ++frames;
        if (frames == 1)
        {
            EXPECT_GT(v.dot().getOpacity(), 0.8f);
            EXPECT_FALSE(v.dot().isInteractive());
            EXPECT_TRUE(v.view.isPaintPending());
        }
    }
    EXPECT_EQ(frames, 11); // 0.18 s at 60 frames per second
    EXPECT_FALSE(v.dot().isInteractive());

    // Someone adjusting the bias keeps it shown.
    v.view.setBiasActive(true);
    v.now += 16.0;
    v.paint();
    EXPECT_EQ(v.dot().getOpacity(), 1.0f);
}

TEST(CurveViewBias, InputRangeFollowsLevelAndBias)
{
    struct Case { double level; double bias; bool enabled; double from; double to; };
    // Level 0.5 around bias 0.8 spans 0.3 to 1.3 before the upper end is clamped to 1.
    const Case cases[] = {
        { 2.0, 0.0, true, -1.0, 1.0 },  // level 2 is treated as 1
        { 0.5, 0.8, true, 0.3, 1.0 },   // upper end clamped
        { 0.5, 0.8, false, -0.5, 0.5 }, // bias ignored while disabled
        { 0.0, 0.0, true, 0.0, 0.0 },   // nothing
        { -1.0, 0.0, true, 0.0, 0.0 },
    };
    for (const auto& c : cases)
    {
        WaveformVisualizer view;
        view.setShowInputRange(true);
        view.setInputLevel(c.level);
        view.setBias(c.bias);
        view.setBiasEnabled(c.enabled);
        const auto range = view.getInputRange();
        EXPECT_NEAR(range.getStart(), c.from, 1e-12) << c.level << " " << c.bias;
        EXPECT_NEAR(range.getEnd(), c.to, 1e-12) << c.level << " " << c.bias;
    }
}

TEST(CurveViewBias, HighlightCoversOnlyTheInputRange)
{
    std::vector<double> flat(64, 0.0);
    std::atomic<std::uint64_t> version { 1 };
    WaveformVisualizer view;
    auto style = view.getStyle();
    style.gridEnabled = false;
    style.curveColour = juce::Colours::green;
    style.inputRangeColour = juce::Colours::white;
    view.setStyle(style);
    view.setSize(200, 100);
    view.setTableSource(flat.data(), &version, 64, 64);
    view.setShowInputRange(true);
    view.setBiasEnabled(true);
    view.setBias(0.8);
    view.setInputLevel(0.5);
    const auto image = curve_view_tests::paintToImage(view);
    // Brightest red of the two rows around the flat curve at y 0; the curve is green, so any red
    // here comes from the white input-range highlight.
    const auto at = [&](int x) { return std::max(image.getPixelAt(x, 49).getRed(), image.getPixelAt(x, 50).getRed()); };
    EXPECT_GT(at(150), 100); // curve x 0.5
    EXPECT_EQ(at(100), 0);   // curve x 0
    EXPECT_GT(at(198), 100);

    // A NaN level keeps the last level, 0.5, so the range still starts at 0.8 - 0.5 = 0.3.
    view.setInputLevel(std::nan("")); // ignored
    EXPECT_NEAR(view.getInputRange().getStart(), 0.3, 1e-12);
}

TEST(CurveViewBias, FourLoopCrossingsGiveOneBar)
{
    BiasView v;
    // The vertical line at bias 0 crosses the four loop segments at y -0.7, -0.25, 0.2 and 0.5;
    // the bar spans the outermost two.
    v.view.setHysteresisLoop({ { -0.5, -0.8 }, { 0.5, -0.6 }, { -0.5, 0.1 }, { 0.5, 0.3 }, { -0.5, 0.7 } });
    v.view.setBias(0.0);
    v.view.setBiasActive(true);
    v.paint();
    auto& dot = v.dot();
    EXPECT_TRUE(dot.isLineMode());
    // y 0.5 maps to 200 * (1 - 0.75) = 50 and y -0.7 to 200 * (1 - 0.15) = 170; the centre is
    // their midpoint, 110.
    EXPECT_NEAR(dot.getBarTop(), 50.0f, 1e-3);     // y 0.5
    EXPECT_NEAR(dot.getBarBottom(), 170.0f, 1e-3); // y -0.7
    EXPECT_NEAR(dot.getCentre().x, 100.0f, 1e-3);
    EXPECT_NEAR(dot.getCentre().y, 110.0f, 1e-3);
    EXPECT_TRUE(dot.isInteractive());
}

TEST(CurveViewBias, DragLeftOfThePlotSetsMinusOne)
{
    BiasView v;
    v.view.setBias(0.5);
    v.paint();
    int started = 0, ended = 0;
    std::vector<double> reported;
    v.view.onBiasDragStarted = [&] {
        ++started;
        EXPECT_TRUE(v.view.isBiasActive());
    };
    v.view.onBiasChanged = [&](double b) { reported.push_back(b); };
    v.view.onBiasDragEnded = [&] {
        ++ended;
        EXPECT_FALSE(v.view.isBiasActive());
    };

    auto& dot = v.dot();
    ASSERT_TRUE(dot.hitTest(150, 50));
    dot.mouseDown(mouseAt(dot, { 150, 50 }));
    EXPECT_TRUE(v.view.isBiasDotHoveredOrDragged());
    // Dragging to x -40, left of the plot, reports the clamped -1; then x 100, the plot's middle,
    // reports 0.
    dot.mouseDrag(mouseAt(dot, { -40, 90 }, true));
    dot.mouseDrag(mouseAt(dot, { 100, 10 }, true));
    dot.mouseUp(mouseAt(dot, { 100, 10 }, true));
    // One drag gives one start and one end, however many moves lie between.
    EXPECT_EQ(started, 1);
    EXPECT_EQ(ended, 1);
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(reported[0], -1.0);
    EXPECT_DOUBLE_EQ(reported[1], 0.0);
    EXPECT_DOUBLE_EQ(v.view.getBias(), 0.0);
}

TEST(CurveViewBias, NonFiniteBiasIsIgnoredAndNoPlotMeansZero)
{
    BiasView v;
    v.view.setBias(0.4);
    // NaN is ignored, keeping 0.4, and 7 is clamped to the upper limit 1.
    v.view.setBias(std::nan(""));
    EXPECT_DOUBLE_EQ(v.view.getBias(), 0.4);
    v.view.setBias(7.0);
    EXPECT_DOUBLE_EQ(v.view.getBias(), 1.0);
    v.paint();

    std::vector<double> reported;
    v.view.onBiasChanged = [&](double b) { reported.push_back(b); };
    // With a zero-width plot there is no x to map from, so the drag reports 0.
    v.view.setSize(0, 200);
    auto& dot = v.dot();
    dot.mouseDown(mouseAt(dot, { 200, 0 }));
    dot.mouseDrag(mouseAt(dot, { 20, 20 }, true));
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0], 0.0);
}
