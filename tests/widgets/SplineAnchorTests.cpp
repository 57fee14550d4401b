/*
 * Tests the anchor widgets behind the curve view. SplineAnchor is tested for its size, hit circle
 * and painted halo and fill states. SplineAnchorCollection is tested for selection by registered
 * id. BiasIndicatorDot is tested for its bar and dot hit boxes and its halo. The
 * WaveformVisualizer tests follow the data path: setSplineAnchors turns a list of AnchorState into
 * anchor components placed on the plot by their 0..1 fractions, and in mode 2 a drag on one of
 * them comes back as the anchor's id and new fraction through the three drag callbacks.
 */
#include "widgets/BiasIndicatorDot.h"
#include "widgets/SplineAnchorCollection.h"
#include "widgets/WaveformVisualizer.h"

#include "CurveViewTestSupport.h"

#include <gtest/gtest.h>

using curve_view_tests::mouseAt;
using ui_core::SplineAnchor;
using ui_core::WaveformVisualizer;

namespace
{
// Paints into a transparent software image the size of the anchor, so an alpha of 0 at a pixel
// means nothing was drawn there.
juce::Image paintAnchor(SplineAnchor& anchor)
{
    juce::Image image(juce::Image::ARGB, anchor.getWidth(), anchor.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g(image);
    anchor.paint(g);
    return image;
}

// Ids 10, 11 and 12 sit at fractions 0, 0.5 and 1. The tests read the second flag back as
// hasGesture and the third as isMorphHighlighted.
std::vector<WaveformVisualizer::AnchorState> threeAnchors()
{
    return { { 10, { 0.0, 0.0 }, true, false, false },
             { 11, { 0.5, 0.5 }, false, true, false },
             { 12, { 1.0, 1.0 }, true, false, true } };
}
} // namespace

// The width follows the hit radius as twice the radius plus 2: 10 gives 22 and 8 gives 18.
// Restoring 8 brings back the default width. The hit test is a circle of radius 8 around the
// centre (9, 9) and includes its edge. (17, 9) and (9, 1) are exactly 8 px away and hit, while (0,
// 9) at 9 px and (15, 15) at about 8.49 px miss.
TEST(SplineAnchor, SizeAndHitRadius)
{
    SplineAnchor anchor;
    EXPECT_EQ(anchor.getWidth(), 18);
    auto style = anchor.getStyle();
    style.hitRadius = 10.0f;
    anchor.setStyle(style);
    EXPECT_EQ(anchor.getWidth(), 22);
    style.hitRadius = 8.0f;
    anchor.setStyle(style);
    ASSERT_EQ(anchor.getWidth(), 18);

    struct Case { int x, y; bool hit; };
    for (const auto c : { Case { 9, 9, true }, Case { 17, 9, true }, Case { 9, 1, true },
                          Case { 15, 15, false }, // 8.49 px from the centre
                          Case { 0, 9, false }, Case { 3, 3, false } })
        EXPECT_EQ(anchor.hitTest(c.x, c.y), c.hit) << c.x << "," << c.y;
}

// The halo pixel lies 4 px right of the centre and the ring pixel 6 px right. An idle anchor
// paints neither.
TEST(SplineAnchor, HaloAndMarkedFill)
{
    SplineAnchor anchor;
    auto style = anchor.getStyle();
    style.fillColour = juce::Colours::white;
    style.haloColour = juce::Colour(0xff0000ff);
    style.haloAlpha = 0.5f;
    style.selectedHaloAlpha = 1.0f;
    style.outlineWidth = 0.0f;
    anchor.setStyle(style);
    const auto haloPixel = [&] { return paintAnchor(anchor).getPixelAt(9 + 4, 9); }; // between body and halo edge

    const auto ringPixel = [&] { return paintAnchor(anchor).getPixelAt(9 + 6, 9); }; // just outside the halo
    EXPECT_EQ(haloPixel().getAlpha(), 0);
    EXPECT_EQ(ringPixel().getAlpha(), 0);
    anchor.setHovered(true);
    // The halo alpha of 0.5 gives about 128 of 255.
    EXPECT_NEAR(haloPixel().getAlpha(), 128, 2);
    // The halo colour is pure blue with no green, so a green value above 100 can only come from
    // the white body colour.
    EXPECT_GT(ringPixel().getGreen(), 100) << "a hovered anchor is ringed in its body's colour";
    anchor.setHovered(false);
    EXPECT_EQ(ringPixel().getAlpha(), 0);
    anchor.setHovered(true);
    anchor.setSelected(true); // selected wins while hovered
    // A selectedHaloAlpha of 1 gives full 255 even while the anchor is still hovered.
    EXPECT_EQ(haloPixel().getAlpha(), 255);

    anchor.setHasGesture(true); // transparent marked fill: body keeps the fill colour
    EXPECT_EQ(paintAnchor(anchor).getPixelAt(9, 9), juce::Colours::white);
    style.markedFillColour = juce::Colours::red;
    anchor.setStyle(style);
    EXPECT_EQ(paintAnchor(anchor).getPixelAt(9, 9), juce::Colours::red);
    anchor.setHasGesture(false);
    anchor.setMorphHighlighted(true);
    // The morph highlight uses the same marked fill as a gesture, so the body stays red after the
    // gesture flag is cleared.
    EXPECT_EQ(paintAnchor(anchor).getPixelAt(9, 9), juce::Colours::red);
}

// Id 7 was never registered, so it is dropped from the selection rather than kept. Only id 1 is
// reported back.
TEST(SplineAnchorCollection, SelectionSkipsUnknownIds)
{
    ui_core::SplineAnchorCollection collection;
    auto* a = collection.addAnchor({ 0.2, 0.2 }, false);
    collection.registerAnchorId(a, 1);
    collection.setSelectedAnchors({ 1, 7 });
    EXPECT_TRUE(a->isSelected());
    EXPECT_EQ(collection.getSelectedAnchors(), std::set<int>({ 1 }));
    collection.setSelectedAnchors({});
    EXPECT_FALSE(a->isSelected());
}

// With a 210x110 view, fraction (0, 0) lands at the bottom-left corner: the 18 px anchor is
// centred on (0, 110), which gives bounds starting at (-9, 101). Fraction (0.5, 0.5) lands at
// (105, 55), so y grows upward.
TEST(CurveViewAnchors, EqualCountKeepsTheComponentsAndPlacesThemOnThePlot)
{
    WaveformVisualizer view;
    view.setSize(210, 110);
    view.setAnchorMode(1);
    view.setSplineAnchors(threeAnchors());
    auto* collection = view.getAnchorCollection();
    ASSERT_NE(collection, nullptr);
    ASSERT_EQ(collection->getNumAnchors(), 3);
    auto* first = collection->getAnchor(0);
    EXPECT_EQ(first->getBounds(), juce::Rectangle<int>(-9, 101, 18, 18));
    EXPECT_EQ(collection->getAnchor(1)->getBounds().getCentre(), juce::Point<int>(105, 55));
    EXPECT_TRUE(collection->getAnchor(1)->hasGesture());
    EXPECT_TRUE(collection->getAnchor(2)->isMorphHighlighted());

    auto moved = threeAnchors();
    moved[0].position = { 0.5, 0.0 };
    moved[0].id = 20;
    moved[1].hasGesture = false;
    view.setSplineAnchors(moved);
    // A list of the same length updates the existing components in place, including position,
    // flags and id, instead of rebuilding them. The pointer to the first anchor is therefore
    // unchanged, and findAnchor finds it under its new id 20.
    EXPECT_EQ(collection->getAnchor(0), first);
    EXPECT_EQ(first->getBounds().getCentreX(), 105);
    EXPECT_FALSE(collection->getAnchor(1)->hasGesture());
    EXPECT_EQ(collection->findAnchor(20), first);

    moved.pop_back();
    view.setSplineAnchors(moved);
    EXPECT_EQ(collection->getNumAnchors(), 2);

    view.setAnchorMode(0);
    // Mode 0 removes the collection altogether.
    EXPECT_EQ(view.getAnchorCollection(), nullptr);
}

TEST(CurveViewAnchors, DragCallbacksOnlyInModeTwoAndWithIds)
{
    // Mode 1 still lets an anchor track its pressed state, but only mode 2 reports drags.
    for (std::uint8_t mode : { 1, 2 })
    {
        WaveformVisualizer view;
        view.setSize(200, 100);
        view.setAnchorMode(mode);
        view.setSplineAnchors(threeAnchors());
        std::vector<std::pair<int, juce::Point<double>>> started, dragged, ended;
        view.onAnchorDragStarted = [&](int id, juce::Point<double> p) { started.push_back({ id, p }); };
        view.onAnchorDragged = [&](int id, juce::Point<double> p) { dragged.push_back({ id, p }); };
        view.onAnchorDragEnded = [&](int id, juce::Point<double> p) { ended.push_back({ id, p }); };

        auto* anchor = view.getAnchorCollection()->getAnchor(1);
        anchor->mouseDown(mouseAt(*anchor, { 9, 9 }));
        EXPECT_TRUE(anchor->isPressed());
        // Drag to view (150, 25): fractions (0.75, 0.75).
        const juce::Point<float> target(150.0f - anchor->getX(), 25.0f - anchor->getY());
        anchor->mouseDrag(mouseAt(*anchor, target, true));
        anchor->mouseUp(mouseAt(*anchor, target, true));
        EXPECT_FALSE(anchor->isPressed());

        if (mode == 1)
        {
            EXPECT_TRUE(started.empty() && dragged.empty() && ended.empty());
            continue;
        }
        ASSERT_EQ(started.size(), 1u);
        EXPECT_EQ(started[0].first, 11);
        ASSERT_EQ(dragged.size(), 1u);
        EXPECT_EQ(dragged[0].first, 11);
        EXPECT_DOUBLE_EQ(dragged[0].second.x, 0.75);
        EXPECT_DOUBLE_EQ(dragged[0].second.y, 0.75);
        ASSERT_EQ(ended.size(), 1u);
        // The end reports the same position as the last drag.
        EXPECT_EQ(ended[0].second, dragged[0].second);
    }
}

// With a height of 0 there is no plot area to map the pointer onto. A drag, sent here without a
// press first, fires no callback and leaves the fraction unchanged.
TEST(CurveViewAnchors, DragOnAPlotWithoutAreaMovesNothing)
{
    WaveformVisualizer view;
    view.setSize(200, 0);
    view.setAnchorMode(2);
    view.setSplineAnchors(threeAnchors());
    int dragged = 0;
    view.onAnchorDragged = [&](int, juce::Point<double>) { ++dragged; };
    auto* anchor = view.getAnchorCollection()->getAnchor(1);
    anchor->mouseDrag(mouseAt(*anchor, { 30, 30 }, true));
    EXPECT_EQ(dragged, 0);
    EXPECT_EQ(anchor->position, juce::Point<double>(0.5, 0.5));
}

TEST(BiasIndicatorDot, BarHitBoxAndInteractivity)
{
    ui_core::BiasIndicatorDot dot;
    dot.setBounds(0, 0, 200, 200);
    dot.setLineMode(true);
    dot.setCentre({ 50.0f, 50.0f });
    dot.setBarSpan(30.0f, 70.0f);
    // Until it is made interactive, the dot reports no hit even at its centre.
    EXPECT_FALSE(dot.hitTest(50, 50)); // not interactive yet
    dot.setInteractive(true);

    struct Case { int x, y; bool hit; };
    // In line mode the hit box reaches 4 px beyond each end of the 30..70 bar, so 26 and 74 hit
    // while 25 and 75 miss. It is 5 px either side of the centre line, so 55 hits and 56 misses.
    for (const auto c : { Case { 50, 26, true }, Case { 50, 74, true }, Case { 55, 50, true }, Case { 45, 60, true },
                          Case { 50, 25, false }, Case { 50, 75, false }, Case { 56, 50, false } })
        EXPECT_EQ(dot.hitTest(c.x, c.y), c.hit) << c.x << "," << c.y;

    // In dot mode the hit area becomes a circle reaching 7 px from the centre.
    dot.setLineMode(false);
    EXPECT_TRUE(dot.hitTest(57, 50));
    EXPECT_FALSE(dot.hitTest(58, 50));

    int presses = 0, doubles = 0;
    dot.onDragStarted = [&] { ++presses; };
    dot.onDoubleClicked = [&] { ++doubles; };
    dot.mouseEnter(mouseAt(dot, { 50, 50 }));
    EXPECT_TRUE(dot.isHovered());
    // Turning interactivity off also clears the hover. Later presses and double clicks reach
    // neither callback.
    dot.setInteractive(false);
    EXPECT_FALSE(dot.isHovered());
    dot.mouseDown(mouseAt(dot, { 50, 50 }));
    dot.mouseDoubleClick(mouseAt(dot, { 50, 50 }, false, 2));
    EXPECT_EQ(presses, 0);
    EXPECT_EQ(doubles, 0);
}

// The halo is drawn at a quarter of the dot's opacity: 0.5 x 0.25 = 0.125, which is about 32 of
// 255.
TEST(BiasIndicatorDot, HaloAtAQuarterOfTheOpacity)
{
    ui_core::BiasIndicatorDot dot;
    dot.setBounds(0, 0, 40, 40);
    dot.setDotColour(juce::Colours::white);
    dot.setCentre({ 20.0f, 20.0f });
    dot.setOpacity(0.5f);
    dot.setInteractive(true);
    dot.mouseEnter(mouseAt(dot, { 20, 20 }));
    juce::Image image(juce::Image::ARGB, 40, 40, true);
    juce::Graphics g(image);
    dot.paint(g);
    EXPECT_NEAR(image.getPixelAt(25, 20).getAlpha(), 32, 1); // halo only: 0.125
    // At the centre the dot is drawn over the halo, which gives 0.5 + 0.125 x (1 - 0.5) = 0.5625
    // of 255. That is about 143, written here as 128 + 32 - 16.
    EXPECT_NEAR(image.getPixelAt(20, 20).getAlpha(), 128 + 32 - 16, 2); // dot over halo
}
