// The harmonic balance read-out and the hysteresis loop computation.
#include "PanelTestSupport.h"

#include "panels/HarmonicBalanceDisplay.h"
#include "panels/HysteresisLoopVisualizer.h"
#include "widgets/ThemeSettings.h"

#include <gtest/gtest.h>

TEST(HarmonicBalanceDisplay, NamesTheHoveredLaneHighlighted)
{
    widget_test::DefaultThemeGuard theme;
    ui_components::HarmonicBalanceDisplay display;
    display.setSize(200, 20);
    const auto& label = display.getLabel();
    EXPECT_EQ(label.text, "Harmonic Balance");
    EXPECT_FALSE(label.active);
    EXPECT_EQ(label.getBounds(), display.getLocalBounds());
    EXPECT_EQ(label.colour, ui_core::getThemePalette()[8]);
    EXPECT_EQ(label.activeColour, ui_core::getThemePalette()[7]);

    const struct
    {
        int lane;
        const char* text;
        bool highlighted;
    } cases[] = { { 3, "Harmonic 3 Mix", true }, { 0, "Wavetable Mix", true }, { -1, "Harmonic Balance", false },
                  { 12, "Harmonic 12 Mix", true }, { -7, "Harmonic Balance", false } };
    for (const auto& c : cases)
    {
        display.setHoveredLane(c.lane);
        EXPECT_EQ(label.text, c.text) << c.lane;
        EXPECT_EQ(label.active, c.highlighted) << c.lane;
    }
}

TEST(HarmonicBalanceDisplay, RepeatRepaintsNothing)
{
    widget_test::DefaultThemeGuard theme;
    // Every repaint of the display or its label reaches the parent's cached
    // image as an invalidation, so counting those counts the repaints without
    // a window whose own exposures would come and go with the machine's load.
    struct InvalidationCounter : juce::CachedComponentImage
    {
        int& count;
        explicit InvalidationCounter(int& c) : count(c) {}
        void paint(juce::Graphics&) override {}
        bool invalidateAll() override { ++count; return false; }
        bool invalidate(const juce::Rectangle<int>&) override { ++count; return false; }
        void releaseResources() override {}
    };
    int invalidations = 0;
    juce::Component parent;
    parent.setSize(200, 20);
    ui_components::HarmonicBalanceDisplay display;
    display.setSize(200, 20);
    parent.addAndMakeVisible(display);
    parent.setVisible(true);
    parent.setCachedComponentImage(new InvalidationCounter(invalidations));

    display.setHoveredLane(3);
    const int afterFirst = invalidations;
    EXPECT_GT(afterFirst, 0);
    display.setHoveredLane(3);
    EXPECT_EQ(invalidations, afterFirst);
    display.setHoveredLane(4);
    EXPECT_GT(invalidations, afterFirst);
    parent.setCachedComponentImage(nullptr);
}

TEST(HysteresisLoopVisualizer, EmptyWithoutATableAndUnnormalisedForZeros)
{
    qvx::HysteresisLoopVisualizer noTable(nullptr, 0, nullptr);
    EXPECT_TRUE(noTable.computeLoop(0.5).empty());

    const double one[] = { 0.7 };
    qvx::HysteresisLoopVisualizer single(one, 1, nullptr);
    EXPECT_TRUE(single.computeLoop(0.5).empty());

    std::vector<double> zeros(1024, 0.0);
    qvx::HysteresisLoopVisualizer flat(zeros.data(), static_cast<int>(zeros.size()), nullptr);
    const auto& points = flat.computeLoop(0.5);
    ASSERT_EQ(points.size(), 768u);
    {
        std::vector<double> line(1024);
        for (std::size_t i = 0; i < line.size(); ++i)
            line[i] = -1.0 + 2.0 * static_cast<double>(i) / 1023.0;
        qvx::HysteresisLoopVisualizer l(line.data(), 1024, nullptr);
        const auto p = l.computeLoop(0.5);
        // A straight line through the view's model: pinned points of its loop.
        EXPECT_NEAR(p[50].second, 0.670414074492, 1e-9);
        EXPECT_NEAR(p[300].second, -0.987784535016, 1e-9);
        EXPECT_NEAR(p[600].second, -0.253171835401, 1e-9);
    }
    double peak = 0.0;
    for (const auto& [x, y] : points)
        peak = std::max(peak, std::abs(y));
    EXPECT_LE(peak, 1e-6);
}

TEST(HysteresisLoopVisualizer, NormalisedRepeatableAndWidthDependent)
{
    std::vector<double> table(4096);
    for (std::size_t i = 0; i < table.size(); ++i)
    {
        const double x = -1.0 + 2.0 * static_cast<double>(i) / static_cast<double>(table.size() - 1);
        table[i] = std::tanh(2.0 * x);
    }
    std::atomic<unsigned long long> version { 1 };
    qvx::HysteresisLoopVisualizer loop(table.data(), static_cast<int>(table.size()), &version);

    // The table read as a curve and its slope.
    EXPECT_NEAR(loop.curveAt(0.0), 0.0, 1e-3);
    EXPECT_NEAR(loop.curveAt(2.0), table.back(), 1e-12);
    EXPECT_NEAR(loop.slopeAt(0.0), 2.0, 1e-2);

    const auto first = loop.computeLoop(0.3);
    ASSERT_EQ(first.size(), 768u);
    double peak = 0.0;
    for (const auto& [x, y] : first)
        peak = std::max(peak, std::abs(y));
    EXPECT_NEAR(peak, 1.0, 1e-12);
    EXPECT_NEAR(first.front().first, std::sin(2688 * juce::MathConstants<double>::twoPi / 384), 1e-12);

    const auto second = loop.computeLoop(0.3);
    EXPECT_EQ(first, second);
    // Pinned points of the loop drawn with the view's own model settings (a 1, k 0.4),
    // which differ from those the audio stage runs with.
    EXPECT_NEAR(first[100].second, 0.999761464236, 1e-9);
    EXPECT_NEAR(first[400].second, 0.338727901642, 1e-9);
    EXPECT_NEAR(first[700].second, -0.985828041731, 1e-9);

    const auto narrow = loop.computeLoop(0.0);
    const auto wide = loop.computeLoop(1.0);
    ASSERT_EQ(narrow.size(), wide.size());
    double difference = 0.0;
    for (std::size_t i = 0; i < narrow.size(); ++i)
        difference = std::max(difference, std::abs(narrow[i].second - wide[i].second));
    EXPECT_GT(difference, 1e-3);
    // And back: the same width gives the same loop whatever ran before.
    EXPECT_EQ(loop.computeLoop(0.3), first);

    // Pointing at another table is picked up.
    std::vector<double> other(table.rbegin(), table.rend());
    loop.setTable(other.data(), static_cast<int>(other.size()), &version);
    EXPECT_NE(loop.computeLoop(0.3), first);
}
