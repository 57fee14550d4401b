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
    juce::Component window;
    window.setSize(200, 20);
    ui_components::HarmonicBalanceDisplay display;
    display.setSize(200, 20);
    window.addAndMakeVisible(display);
    window.addToDesktop(juce::ComponentPeer::windowIsTemporary);
    window.setVisible(true);
    widget_test::pumpMessages(30);
    auto* peer = window.getPeer();
    ASSERT_NE(peer, nullptr);

    display.setHoveredLane(3);
    // A probe over the whole window counts the paints the window receives:
    // a repeat of the same lane must not invalidate anything.
    struct Probe : juce::Component
    {
        int paints = 0;
        void paint(juce::Graphics&) override { ++paints; }
    };
    Probe probe;
    probe.setBounds(window.getLocalBounds());
    probe.setInterceptsMouseClicks(false, false);
    window.addAndMakeVisible(probe);
    // On a loaded machine the window's first exposures come late: wait until
    // the paints have settled (no new one for 150 ms, at most 3 s).
    for (int settled = 0, waited = 0, last = -1; settled < 3 && waited < 60; ++waited)
    {
        widget_test::pumpMessages(50);
        settled = probe.paints == last ? settled + 1 : 0;
        last = probe.paints;
    }
    const int before = probe.paints;
    display.setHoveredLane(3);
    widget_test::pumpMessages(50);
    EXPECT_EQ(probe.paints, before);
    display.setHoveredLane(4);
    widget_test::pumpMessages(50);
    EXPECT_GT(probe.paints, before);
    window.removeFromDesktop();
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
