/*
 * Tests the static layers WaveformVisualizer paints beneath its curve: the fine grid with minor,
 * major and centre lines, its alpha under grid strength, grid sizes that must draw nothing, the
 * inner-shadow frame, the cached background and frame images, and the coarse grid with rounded
 * corners. fineGridStyle gives each fine-grid kind an opaque, distinct colour and hides the coarse
 * grid and the frame, so a pixel's colour tells which line kind lies under it. Images come from
 * painting the view into an ARGB image, optionally at a display scale.
 */
#include "widgets/WaveformVisualizer.h"

#include "CurveViewTestSupport.h"

#include <gtest/gtest.h>

using ui_core::WaveformVisualizer;

namespace
{
WaveformVisualizer::Style fineGridStyle()
{
    WaveformVisualizer::Style style;
    style.gridEnabled = false;
    style.fineGridEnabled = true;
    style.fineGridMinorColour = juce::Colours::red;
    style.fineGridMinorAlpha = 1.0f;
    style.fineGridMajorColour = juce::Colours::lime;
    style.fineGridMajorAlpha = 1.0f;
    style.fineGridCentreColour = juce::Colours::blue;
    style.fineGridCentreAlpha = 1.0f;
    style.frameAlpha = 0.0f;
    return style;
}

juce::Image paintAt(WaveformVisualizer& view, float scale = 1.0f)
{
    return curve_view_tests::paintToImage(view, scale);
}
} // namespace

TEST(CurveViewLayers, FineGridLinesAndTheirKinds)
{
    WaveformVisualizer view;
    view.setStyle(fineGridStyle());
    view.setSize(200, 200);
    const auto image = paintAt(view);

    // Vertical line of c at x = 200 c, read between the horizontal lines.
    struct Case { double c; juce::Colour colour; };
    // Expected kinds at the default spacing: 0.5 is the centre line, 0.2 and 0.4 are minor, and
    // the other tested positions are major.
    for (const auto& k : { Case { 0.1, juce::Colours::lime }, Case { 0.2, juce::Colours::red },
                           Case { 0.3, juce::Colours::lime }, Case { 0.4, juce::Colours::red },
                           Case { 0.5, juce::Colours::blue }, Case { 0.7, juce::Colours::lime },
                           Case { 0.9, juce::Colours::lime } })
    {
        // For 0.3 this is x = 60, and the horizontal line of the same kind is at y = 200 - 60 =
        // 140.
        const int x = static_cast<int>(200 * k.c);
        EXPECT_EQ(image.getPixelAt(x, 55), k.colour) << k.c;
        EXPECT_EQ(image.getPixelAt(55, 200 - x), k.colour) << k.c; // horizontal line
        // The pixel right of each line is background, so every line is one pixel wide.
        EXPECT_EQ(image.getPixelAt(x + 1, 55), juce::Colours::black) << k.c;
    }
    // None at 0 and 1 (the frame is transparent here).
    EXPECT_EQ(image.getPixelAt(0, 55), juce::Colours::black);
    EXPECT_EQ(image.getPixelAt(199, 55), juce::Colours::black);
}

TEST(CurveViewLayers, FineGridAlphaScalesWithStrengthUpToOpaque)
{
    auto style = fineGridStyle();
    style.fineGridMinorAlpha = 0.5f;
    WaveformVisualizer view;
    view.setStyle(style);
    view.setSize(200, 200);
    // Minor alpha 0.5 over black gives red near 0.5 * 255 = 128.
    EXPECT_NEAR(paintAt(view).getPixelAt(40, 55).getRed(), 128, 1);
    // Strength 3 would make the alpha 1.5; it is capped at opaque, 255.
    view.setGridStrength(3.0f);
    EXPECT_EQ(paintAt(view).getPixelAt(40, 55).getRed(), 255);
}

TEST(CurveViewLayers, FineGridSizesThatWouldNeverEndDrawNothing)
{
    // 1e-9 still counts its steps in an int: without the cap on the steps it would
    // walk a million skipped positions and then draw a hundred lines by the left edge.
    for (double size : { 1.0e-12, 1.0e-9, 0.0, -0.1, std::nan(""), std::numeric_limits<double>::infinity() })
    {
        WaveformVisualizer view;
        view.setStyle(fineGridStyle());
        view.setSize(100, 100);
        view.setGridSize(size);
        const auto image = paintAt(view); // returns at all
        int drawn = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                drawn += image.getPixelAt(x, y) != juce::Colours::black ? 1 : 0;
        EXPECT_EQ(drawn, 0) << size;
    }
    // Just above a half: only the centre line, once each way.
    WaveformVisualizer view;
    view.setStyle(fineGridStyle());
    view.setSize(100, 100);
    // At spacing just over 0.5 the only step inside the plot is the centre, x = y = 50 on the
    // 100-pixel view.
    view.setGridSize(0.5000000001);
    const auto image = paintAt(view);
    EXPECT_EQ(image.getPixelAt(50, 20), juce::Colours::blue);
    EXPECT_EQ(image.getPixelAt(20, 50), juce::Colours::blue);
    EXPECT_EQ(image.getPixelAt(20, 20), juce::Colours::black);
}

TEST(CurveViewLayers, InnerShadowRingsFadeInwards)
{
    WaveformVisualizer::Style style;
    style.gridEnabled = false;
    style.innerShadowEnabled = true;
    style.backgroundColour = juce::Colours::white;
    WaveformVisualizer view;
    view.setStyle(style);
    view.setSize(60, 60);
    paintAt(view);
    const auto& frame = view.getFrameLayerImage();
    ASSERT_TRUE(frame.isValid());
    // Starts above any alpha, so the outermost ring always passes the decreasing check.
    int previous = 256;
    for (int inset = 0; inset < 4; ++inset)
    {
        const int alpha = frame.getPixelAt(inset, 30).getAlpha();
        EXPECT_GT(alpha, 0) << inset;
        EXPECT_LT(alpha, previous) << inset;
        previous = alpha;
    }
    // The shadow is four rings deep: inset 4 is untouched, and the outermost ring is at most half
    // opaque.
    EXPECT_EQ(frame.getPixelAt(4, 30).getAlpha(), 0);
    EXPECT_LE(frame.getPixelAt(0, 30).getAlpha(), 128);
}

TEST(CurveViewLayers, CachesFollowTheDisplayScaleInWholeSteps)
{
    WaveformVisualizer::Style style;
    style.innerShadowEnabled = true;
    WaveformVisualizer view;
    view.setStyle(style);
    view.setSize(80, 50);

    paintAt(view);
    EXPECT_EQ(view.getBackgroundRenderCount(), 1);
    EXPECT_EQ(view.getBackgroundLayerImage().getWidth(), 80);
    paintAt(view);
    EXPECT_EQ(view.getBackgroundRenderCount(), 1);

    // Scale 1.005 rounds to the same whole step as 1, so neither cache is rebuilt.
    paintAt(view, 1.005f);
    EXPECT_EQ(view.getBackgroundRenderCount(), 1);
    EXPECT_EQ(view.getFrameRenderCount(), 1);

    // At scale 2 both caches are rebuilt at twice the size, 160 by 100.
    paintAt(view, 2.0f);
    EXPECT_EQ(view.getBackgroundRenderCount(), 2);
    EXPECT_EQ(view.getFrameRenderCount(), 2);
    EXPECT_EQ(view.getBackgroundLayerImage().getWidth(), 160);
    EXPECT_EQ(view.getBackgroundLayerImage().getHeight(), 100);

    // A grid size change rebuilds only the background; the frame count stays at 2.
    view.setGridSize(0.2);
    paintAt(view, 2.0f);
    EXPECT_EQ(view.getBackgroundRenderCount(), 3);
    EXPECT_EQ(view.getFrameRenderCount(), 2);

    // A zero width leaves no valid background image.
    view.setSize(0, 50);
    paintAt(view);
    EXPECT_FALSE(view.getBackgroundLayerImage().isValid());
}

TEST(CurveViewLayers, CoarseGridBorderAndCornerInset)
{
    WaveformVisualizer::Style style;
    style.gridColour = juce::Colours::white;
    style.gridDivisions = 4;
    WaveformVisualizer view;
    view.setStyle(style);
    view.setSize(100, 100);
    auto image = paintAt(view);
    EXPECT_GT(image.getPixelAt(0, 0).getRed(), 100); // square corner of a plain outline
    EXPECT_GT(image.getPixelAt(25, 10).getRed(), 100);

    style.cornerRadius = 6.0f;
    view.setStyle(style);
    // A corner radius of 6 insets the plot by 6 on each side: 100 - 2 * 6 = 88.
    EXPECT_EQ(view.getPlotBounds(), juce::Rectangle<float>(6, 6, 88, 88));
    image = paintAt(view);
    EXPECT_EQ(image.getPixelAt(0, 0).getAlpha(), 0); // rounded corner left empty
}
