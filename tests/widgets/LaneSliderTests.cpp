// The lane slider and its depth thumb.
#include "WidgetTestSupport.h"

#include "widgets/VerticalSlider.h"

#include <gtest/gtest.h>

using namespace ui_core;
using widget_test::mouseEvent;

namespace
{
// The drag cases fit a 100 px track, the 104 px height less the 2 px inset twice, so on the 0 to 1
// range each pixel of drag is 0.01.
struct LaneSliderTest : ::testing::Test
{
    LaneSliderTest()
    {
        VerticalSlider::Style s;
        s.inset = 2;
        slider.setStyle(s);
        slider.setRange(0.0, 1.0, 0.0);
        slider.setBounds(0, 0, 20, 104);
    }

    // Drags from (10, 50) by dy pixels, vertically only.
    void dragBy(float dy, juce::ModifierKeys mods = widget_test::leftButton)
    {
        slider.mouseDrag(mouseEvent(slider, { 10.0f, 50.0f + dy }, { 10.0f, 50.0f }, mods, true));
    }

    VerticalSlider slider;
};
} // namespace

TEST_F(LaneSliderTest, DragDistanceSetsTheValueAndAPressNeverMovesIt)
{
    struct Case
    {
        double start;
        float dy;
        bool ctrl;
        double value;
    };
    // A 10 px drag up adds 0.1, ctrl makes it 0.01, 300 px clamps to the range ends, and the 4.4
    // px drag from 0.2 expects 0.24 rather than 0.244, so the fraction of a pixel is not counted.
    const Case cases[] = {
        { 0.5, -10.0f, false, 0.6 }, { 0.5, -10.0f, true, 0.51 }, { 0.5, 10.0f, false, 0.4 },
        { 0.5, -300.0f, false, 1.0 }, { 0.5, 300.0f, false, 0.0 }, { 0.2, -4.4f, false, 0.24 },
    };
    for (const auto& c : cases)
    {
        slider.setValue(c.start, juce::dontSendNotification);
        // A press far from the fill top does not jump the value.
        slider.mouseDown(mouseEvent(slider, { 10.0f, 5.0f }, { 10.0f, 5.0f }, widget_test::leftButton));
        EXPECT_DOUBLE_EQ(slider.getValue(), c.start);
        // The press starts a drag even though the value did not move.
        EXPECT_TRUE(slider.isDragging());
        const auto mods = c.ctrl ? widget_test::leftButton.withFlags(juce::ModifierKeys::ctrlModifier) : widget_test::leftButton;
        slider.mouseDrag(mouseEvent(slider, { 10.0f, 5.0f + c.dy }, { 10.0f, 5.0f }, mods, true));
        EXPECT_NEAR(slider.getValue(), c.value, 1e-9) << c.dy << (c.ctrl ? " ctrl" : "");
        // Releasing with no buttons ends the drag before the next case.
        slider.mouseUp(mouseEvent(slider, { 10.0f, 5.0f + c.dy }, { 10.0f, 5.0f }, {}, true));
        EXPECT_FALSE(slider.isDragging());
    }
}

// With no inset, gap or border the 100 px fill is plain red; a display value of 0.7 puts the fill
// top at y 30, so y 35 is red and y 25 empty, while the value itself stays 0.2.
TEST_F(LaneSliderTest, DisplayValueDrawsTheFillWithoutChangingTheValue)
{
    VerticalSlider::Style s;
    s.inset = 0;
    s.fillGap = 0.0f;
    s.borderWidth = 0.0f;
    s.borderColour = juce::Colours::transparentBlack;
    s.fillColour = juce::Colours::red;
    s.gradientStrength = 0.0f;
    slider.setStyle(s);
    slider.setBounds(0, 0, 20, 100);
    slider.setValue(0.2, juce::dontSendNotification);
    slider.displayValue = 0.7;
    const auto image = widget_test::paintToImage(slider);
    EXPECT_EQ(image.getPixelAt(10, 35), juce::Colours::red);
    EXPECT_EQ(image.getPixelAt(10, 25).getAlpha(), 0);
    EXPECT_DOUBLE_EQ(slider.getValue(), 0.2);
}

// A transparent hover border colour falls back to the normal blue, so the left edge pixel of the 2
// px border stays blue while hovered.
TEST_F(LaneSliderTest, TransparentStateColoursFallBackToTheNormalOnes)
{
    VerticalSlider::Style s;
    s.inset = 0;
    s.borderColour = juce::Colours::blue;
    s.borderHoverColour = juce::Colours::transparentBlack;
    s.borderWidth = 2.0f;
    s.fillColour = juce::Colours::transparentBlack;
    slider.setStyle(s);
    slider.mouseEnter(widget_test::mouseAt(slider, 10, 10));
    ASSERT_TRUE(slider.isHovered());
    const auto image = widget_test::paintToImage(slider);
    EXPECT_EQ(image.getPixelAt(0, 50), juce::Colours::blue);
}

// The track spans y 10 to 110, so a pointer at y maps to the value (110 - y) / 100, and the depth
// is that value less the base 0.3: y 60 gives 0.5 - 0.3 = 0.2, y 80 gives 0, and beyond the track
// the depth holds at 0.7 or -0.3.
TEST(DepthThumb, DragRangeFollowsTheBaseValue)
{
    DepthThumb thumb;
    thumb.setBounds(0, 0, 20, 120);
    thumb.trackBounds = { 0.0f, 10.0f, 20.0f, 100.0f };
    thumb.baseValue = 0.3;
    thumb.depthColour = juce::Colours::orange;
    thumb.setRevealed(true);
    std::vector<double> reported;
    thumb.onDepthChange = [&](double d) { reported.push_back(d); };

    const auto handle = thumb.getHandleBounds().getCentre();
    thumb.mouseDown(widget_test::mouseAt(thumb, handle.x, handle.y, widget_test::leftButton));
    ASSERT_TRUE(thumb.isDragging());
    struct Case
    {
        float y;
        double depth;
    };
    // Two of the six drags repeat the previous depth, so four reports are expected.
    const Case cases[] = { { -50.0f, 0.7 }, { 10.0f, 0.7 }, { 60.0f, 0.2 }, { 110.0f, -0.3 }, { 500.0f, -0.3 }, { 80.0f, 0.0 } };
    for (const auto& c : cases)
    {
        thumb.mouseDrag(mouseEvent(thumb, { handle.x, c.y }, handle, widget_test::leftButton, true));
        EXPECT_NEAR(thumb.getDepth(), c.depth, 1e-6) << c.y;
    }
    EXPECT_EQ(reported.size(), 4u) << "repeated depths are not reported again";
    thumb.mouseUp(widget_test::mouseAt(thumb, handle.x, 80.0f));
    EXPECT_FALSE(thumb.isDragging());
}

// A track of zero height cannot map a pointer to a value, so a drag must leave the depth at 0.2,
// report nothing and produce no NaN.
TEST(DepthThumb, ADragOnATrackWithoutHeightChangesNothing)
{
    DepthThumb thumb;
    thumb.setBounds(0, 0, 20, 120);
    thumb.trackBounds = { 0.0f, 10.0f, 20.0f, 0.0f };
    thumb.baseValue = 0.5;
    thumb.setDepth(0.2);
    thumb.setRevealed(true);
    int changes = 0;
    thumb.onDepthChange = [&](double) { ++changes; };
    const auto handle = thumb.getHandleBounds().getCentre();
    thumb.mouseDown(widget_test::mouseAt(thumb, handle.x, handle.y, widget_test::leftButton));
    thumb.mouseDrag(mouseEvent(thumb, { handle.x, 40.0f }, handle, widget_test::leftButton, true));
    EXPECT_EQ(changes, 0);
    EXPECT_DOUBLE_EQ(thumb.getDepth(), 0.2);
    EXPECT_FALSE(std::isnan(thumb.getDepth()));
}

TEST(DepthThumb, SetDepthClampsAndHidingReportsHoverEnd)
{
    DepthThumb thumb;
    thumb.setBounds(0, 0, 20, 120);
    thumb.trackBounds = { 0.0f, 10.0f, 20.0f, 100.0f };
    thumb.setDepth(1.5);
    EXPECT_EQ(thumb.getDepth(), 1.0);
    thumb.setDepth(0.0);

    // Hover reports come only while revealed, and hiding a hovered thumb reports the hover's end.
    std::vector<bool> hovers;
    thumb.onHoverChange = [&](bool h) { hovers.push_back(h); };
    const auto handle = thumb.getHandleBounds().getCentre();
    thumb.mouseMove(widget_test::mouseAt(thumb, handle.x, handle.y));
    EXPECT_TRUE(hovers.empty()) << "hidden thumbs take no hover";
    thumb.setRevealed(true);
    thumb.mouseMove(widget_test::mouseAt(thumb, handle.x, handle.y));
    thumb.setRevealed(false);
    EXPECT_EQ(hovers, (std::vector<bool> { true, false }));

    // The base plus depth outside the range: the handle cannot be hit.
    thumb.setRevealed(true);
    thumb.baseValue = 0.9;
    thumb.setDepth(0.5);
    EXPECT_FALSE(thumb.hitsHandle(thumb.getHandleBounds().getCentre()));
}
