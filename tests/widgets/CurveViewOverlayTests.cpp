/*
 * Tests WaveformVisualizer's curve overlays, records of sample pointers and axis modes stored
 * under integer ids and drawn over the plot. An invalid record removes whatever its id held; ring
 * buffers with a write position are drawn newest first from the right edge; in y mode 2 samples
 * outside the band break the path at the band edge; and overlays are drawn in ascending id order.
 * OverlayView hides the grid on a 100 by 100 view and, after a paint, reads an overlay's path back
 * as points, or none when the id has no path.
 */
#include "widgets/WaveformVisualizer.h"

#include "CurveViewTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using curve_view_tests::pathPoints;
using ui_core::WaveformVisualizer;
using Overlay = WaveformVisualizer::CurveOverlay;

namespace
{
struct OverlayView
{
    OverlayView()
    {
        auto style = view.getStyle();
        style.gridEnabled = false;
        view.setStyle(style);
        view.setSize(100, 100);
    }
    std::vector<curve_view_tests::PathPoint> paintAndRead(int id)
    {
        curve_view_tests::paintToImage(view);
        const auto* path = view.getOverlayPath(id);
        return path != nullptr ? pathPoints(*path) : std::vector<curve_view_tests::PathPoint>();
    }
    WaveformVisualizer view;
};
} // namespace

TEST(CurveViewOverlays, InvalidRecordsRemoveTheStoredOverlay)
{
    // Static storage keeps the valid record's sample pointer good for every case.
    static const double samples[1024] = {};
    static const int writePosition = 0;
    Overlay valid;
    valid.samples = samples;
    valid.numSamples = 1024;

    // Each case changes one field of the valid record; setting it under id 100 must remove the
    // valid overlay stored there before.
    std::vector<std::pair<const char*, Overlay>> cases;
    auto o = valid;
    o.numSamples = 1;
    cases.push_back({ "one sample", o });
    o = valid;
    o.samples = nullptr;
    cases.push_back({ "no samples", o });
    o = valid;
    o.numSamples = 1000;
    o.xMode = 2;
    o.writePosition = &writePosition;
    cases.push_back({ "ring of 1000", o });
    o = valid;
    o.writePosition = &writePosition;
    cases.push_back({ "write position outside x mode 2", o });
    o = valid;
    o.xMode = 1;
    o.xMin = 0.0;
    cases.push_back({ "log axis from 0", o });
    o = valid;
    o.yMode = 2;
    o.yRange = 0.0;
    cases.push_back({ "empty range", o });

    for (const auto& [name, invalid] : cases)
    {
        WaveformVisualizer view;
        view.setCurveOverlay(100, valid);
        ASSERT_TRUE(view.hasCurveOverlay(100));
        view.setCurveOverlay(100, invalid);
        EXPECT_FALSE(view.hasCurveOverlay(100)) << name;
    }
}

TEST(CurveViewOverlays, RingBufferDrawsTheNewestSampleAtTheRightEdge)
{
    double samples[8] = { 0, 0, 1.0, 0, 0, 0, 0, 0 };
    int writePosition = 3; // the newest sample is at index 2
    Overlay o;
    o.samples = samples;
    o.numSamples = 8;
    o.writePosition = &writePosition;
    o.xMode = 2;
    OverlayView v;
    v.view.setCurveOverlay(200, o);
    auto points = v.paintAndRead(200);
    ASSERT_EQ(points.size(), 8u);
    // The newest sample, 1.0, is drawn first at the right edge and top; the oldest, index 3 with
    // value 0, ends at the left edge and bottom.
    EXPECT_EQ(points.front().p, juce::Point<float>(100.0f, 0.0f));
    EXPECT_EQ(points.back().p, juce::Point<float>(0.0f, 100.0f));

    // Ring buffers are read afresh every paint.
    writePosition = 4;
    points = v.paintAndRead(200);
    // With write position 4 the newest is index 3, at x 100; the next point, index 2 with value 1,
    // is one of seven intervals further left: 100 * 6 / 7.
    EXPECT_EQ(points[1].p, juce::Point<float>(100.0f * 6.0f / 7.0f, 0.0f));
}

TEST(CurveViewOverlays, BandLeavesAndComesBackOnTheUpperEdge)
{
    // Range +/-1 over the plot: y fraction 0 is the upper band edge.
    double samples[3] = { 0.0, 2.0, 0.0 };
    std::uint64_t counter = 1;
    Overlay o;
    o.samples = samples;
    o.numSamples = 3;
    o.yMode = 2;
    o.yRange = 1.0;
    o.gain = 5.0f; // not applied in this mode
    o.changeCounter = &counter;
    OverlayView v;
    v.view.setCurveOverlay(100, o);
    auto points = v.paintAndRead(100);
    ASSERT_EQ(points.size(), 4u);
    EXPECT_TRUE(points[0].start);
    // Sample 0 is mid-band at y 50; the rise to 2 crosses the upper edge, value 1, halfway through
    // the first 50-pixel interval, at x 25.
    EXPECT_EQ(points[0].p, juce::Point<float>(0.0f, 50.0f));
    EXPECT_EQ(points[1].p, juce::Point<float>(25.0f, 0.0f));
    // The path restarts where the fall back to 0 meets the edge, at x 75, and ends mid-band at x
    // 100.
    EXPECT_TRUE(points[2].start);
    EXPECT_EQ(points[2].p, juce::Point<float>(75.0f, 0.0f));
    EXPECT_EQ(points[3].p, juce::Point<float>(100.0f, 50.0f));

    // With a change counter the path only follows the counter.
    samples[1] = 0.5;
    EXPECT_EQ(v.paintAndRead(100).size(), 4u);
    counter = 2;
    // Once the counter changes, samples 0, 0.5 and 0 stay inside the band, giving one unbroken run
    // of three points.
    EXPECT_EQ(v.paintAndRead(100).size(), 3u);
}

TEST(CurveViewOverlays, NonFiniteSamplesLieOutsideTheBand)
{
    double samples[4] = { 0.0, -std::numeric_limits<double>::infinity(), std::nan(""), 0.5 };
    Overlay o;
    o.samples = samples;
    o.numSamples = 4;
    o.yMode = 2;
    o.yRange = 1.0;
    OverlayView v;
    v.view.setCurveOverlay(100, o);
    const auto points = v.paintAndRead(100);
    ASSERT_FALSE(points.empty());
    for (const auto& p : points)
        EXPECT_TRUE(std::isfinite(p.p.x) && std::isfinite(p.p.y));
    // The first point, sample 0, sits at y 50 and the last, sample 0.5, at 100 * (1 - 0.75) = 25.
    EXPECT_EQ(points.front().p, juce::Point<float>(0.0f, 50.0f));
    EXPECT_EQ(points.back().p, juce::Point<float>(100.0f, 25.0f));

    o.yMode = 1; // elsewhere a non-finite sample breaks the line
    v.view.setCurveOverlay(100, o);
    for (const auto& p : v.paintAndRead(100))
        EXPECT_TRUE(std::isfinite(p.p.x) && std::isfinite(p.p.y));
}

TEST(CurveViewOverlays, MarkerBandWrapsAroundThePlotEdges)
{
    // A plot 100 pixels wide, so marker 0.99 is centred at x 99 and span 0.04 is 4 pixels.
    const juce::Rectangle<float> plot(0.0f, 0.0f, 100.0f, 10.0f);
    struct Case { double marker; float span; std::vector<juce::Range<float>> expected; };
    // Parts past an edge wrap to the other side, the in-plot part first; span 0.9 draws only 50
    // pixels, span 0 a half-pixel width, and marker 2 sits where marker 1 would.
    const Case cases[] = {
        { 0.99, 0.04f, { { 97.0f, 100.0f }, { 0.0f, 1.0f } } },
        { 0.01, 0.04f, { { 0.0f, 3.0f }, { 99.0f, 100.0f } } },
        { 0.5, 0.9f, { { 25.0f, 75.0f } } },
        { 0.5, 0.0f, { { 49.75f, 50.25f } } },
        { 2.0, 0.04f, { { 98.0f, 100.0f }, { 0.0f, 2.0f } } },
    };
    for (const auto& c : cases)
    {
        const auto band = WaveformVisualizer::markerBand(plot, c.marker, c.span);
        ASSERT_EQ(band.size(), c.expected.size()) << c.marker;
        for (size_t i = 0; i < band.size(); ++i)
        {
            EXPECT_NEAR(band[i].getStart(), c.expected[i].getStart(), 1e-4) << c.marker;
            EXPECT_NEAR(band[i].getEnd(), c.expected[i].getEnd(), 1e-4) << c.marker;
        }
    }
    // A NaN marker gives no band.
    EXPECT_TRUE(WaveformVisualizer::markerBand(plot, std::nan(""), 0.04f).empty());
}

TEST(CurveViewOverlays, DrawnInAscendingIdOrder)
{
    static const double half[2] = { 0.5, 0.5 };
    const auto line = [](juce::Colour c) {
        Overlay o;
        o.samples = half;
        o.numSamples = 2;
        o.lineColour = c;
        o.lineAlpha = 1.0f;
        o.lineWidth = 4.0f;
        return o;
    };
    OverlayView v;
    v.view.setCurveOverlay(300, line(juce::Colours::blue));
    v.view.setCurveOverlay(100, line(juce::Colours::red));
    v.view.setCurveOverlay(200, line(juce::Colours::lime));
    // Id 300 was set first but is drawn last, so its blue covers the other lines through the
    // centre row.
    EXPECT_EQ(curve_view_tests::paintToImage(v.view).getPixelAt(50, 50), juce::Colours::blue);
    v.view.setCurveOverlayVisible(300, false);
    // With 300 hidden, 200's lime lies on top of 100's red.
    EXPECT_EQ(curve_view_tests::paintToImage(v.view).getPixelAt(50, 50), juce::Colours::lime);
    EXPECT_TRUE(v.view.hasCurveOverlay(300)); // hidden, still stored
}
