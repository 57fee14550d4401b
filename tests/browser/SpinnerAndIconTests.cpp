/*
 * Tests the loading spinner and the SVG tinting helper. The spinner is switched with setActive,
 * but showing it is only scheduled, so the tests pump the message loop past the delay before
 * checking visibility, and they count show events to prove it appears at most once. Its arc
 * radius, centre and caption placement come from getArcGeometry, and drawing is checked by
 * painting to an image under the default theme and probing single pixels. The angle advances one
 * step per timer tick and wraps. makeTintedIcon must refuse anything that is not an SVG element
 * and must paint every opaque pixel of a valid icon in the tint colour.
 */
#include "browser/views/LoadingSpinner.h"
#include "browser/views/TintedIcon.h"
#include "../widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using Gui::LoadingSpinner;

namespace
{
// Counts only changes to visible, not hides, so a test can tell that the spinner was shown exactly
// once.
struct VisibilityCounter : juce::ComponentListener
{
    void componentVisibilityChanged(juce::Component& c) override
    {
        if (c.isVisible())
            ++shows;
    }
    int shows = 0;
};

// Any alpha above zero counts, so even faint antialiased edges make a non-zero result.
int opaquePixels(const juce::Image& image)
{
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y).getAlpha() > 0)
                ++count;
    return count;
}
} // namespace

TEST(LoadingSpinner, QuickWorkNeverShowsAndSlowWorkShowsOnce)
{
    juce::Component parent;
    parent.setSize(200, 200);
    LoadingSpinner spinner;
    // Added as a hidden child, so the spinner starts invisible until a delayed show makes it
    // visible.
    parent.addChildComponent(spinner);
    spinner.setBounds(parent.getLocalBounds());
    VisibilityCounter counter;
    spinner.addComponentListener(&counter);
    EXPECT_FALSE(spinner.isVisible());
    bool self = true, children = true;
    // Both flags must come back false so the spinner never blocks clicks meant for the components
    // under it.
    spinner.getInterceptsMouseClicks(self, children);
    EXPECT_FALSE(self || children) << "clicks pass through";

    // On and off again well inside the delay.
    spinner.setActive(true);
    EXPECT_TRUE(spinner.isShowPending());
    spinner.setActive(false);
    EXPECT_FALSE(spinner.isShowPending());
    widget_test::pumpMessages(500);
    EXPECT_FALSE(spinner.isVisible());
    EXPECT_EQ(counter.shows, 0);

    // On, off, on: the first delayed call shows it, the second finds nothing to do.
    spinner.setActive(true);
    spinner.setActive(false);
    spinner.setActive(true);
    spinner.setActive(true);
    widget_test::pumpMessages(700);
    EXPECT_TRUE(spinner.isVisible());
    EXPECT_TRUE(spinner.isAnimating());
    EXPECT_FALSE(spinner.isShowPending());
    EXPECT_EQ(counter.shows, 1);

    // Turning on again while shown changes nothing; off hides and stops.
    spinner.setActive(false);
    spinner.setActive(true);
    EXPECT_FALSE(spinner.isVisible()) << "shown again only after the delay";
    spinner.setActive(false);
    EXPECT_FALSE(spinner.isAnimating());
    spinner.removeComponentListener(&counter);
}

TEST(LoadingSpinner, DestroyedWithAShowPendingIsSafe)
{
    auto spinner = std::make_unique<LoadingSpinner>();
    spinner->setSize(40, 40);
    // The pending show must be cancelled when the spinner is destroyed; pumping messages
    // afterwards must not reach the freed object, and the test passes by not crashing.
    spinner->setActive(true);
    spinner.reset();
    widget_test::pumpMessages(450);
    SUCCEED();
}

TEST(LoadingSpinner, ArcRadiusAndSmallSizes)
{
    widget_test::DefaultThemeGuard theme;
    LoadingSpinner spinner;
    spinner.setVisible(true);
    spinner.setSize(30, 30);
    // The radius is a quarter of the smaller side: 30 gives 7.5, centred at (15, 15). 6 gives 1.5,
    // which falls below the minimum and becomes 0, and a 400 by 300 spinner would give 75 but is
    // capped at 18.
    const auto arc = spinner.getArcGeometry();
    EXPECT_FLOAT_EQ(arc.radius, 7.5f);
    EXPECT_EQ(arc.centre, juce::Point<float>(15.0f, 15.0f));

    // Angle 0 starts the arc at twelve o'clock and runs clockwise through three.
    const auto image = widget_test::paintToImage(spinner);
    const auto arcColour = ui_core::getThemePalette()[54];
    // These probes sit around the centre at (15, 15): (22, 15) is 7 pixels to the right, on the
    // stroke at three o'clock; (26, 15) is 11 pixels out, past the stroke; and (15, 7) is 8 pixels
    // above the centre, at twelve o'clock.
    const auto onArc = image.getPixelAt(22, 15);
    EXPECT_GT(onArc.getAlpha(), 128);
    EXPECT_NEAR(onArc.getRed(), arcColour.getRed(), 3);
    EXPECT_NEAR(onArc.getGreen(), arcColour.getGreen(), 3);
    EXPECT_EQ(image.getPixelAt(15, 15).getAlpha(), 0) << "nothing at the centre";
    EXPECT_EQ(image.getPixelAt(26, 15).getAlpha(), 0) << "nothing beyond the stroke";
    EXPECT_GT(image.getPixelAt(15, 7).getAlpha(), 128) << "the arc starts at twelve o'clock";
    EXPECT_EQ(image.getPixelAt(7, 22).getAlpha(), 0) << "the last quarter is open";

    // Radius 1.5 is below the smallest drawn.
    spinner.setSize(6, 6);
    EXPECT_EQ(spinner.getArcGeometry().radius, 0.0f);
    EXPECT_EQ(opaquePixels(widget_test::paintToImage(spinner)), 0);

    // Capped at 18 however large.
    spinner.setSize(400, 300);
    EXPECT_FLOAT_EQ(spinner.getArcGeometry().radius, 18.0f);
}

TEST(LoadingSpinner, ArcAndCaptionAreCentredTogether)
{
    widget_test::DefaultThemeGuard theme;
    LoadingSpinner spinner;
    spinner.setVisible(true);
    spinner.setSize(200, 200);
    EXPECT_EQ(spinner.getArcGeometry().centre, juce::Point<float>(100.0f, 100.0f));

    spinner.setText("Searching online presets...");
    const auto arc = spinner.getArcGeometry();
    // Block 36 + 28 = 64 high from y 68: arc centre 86, caption row 114 to 132.
    EXPECT_EQ(arc.centre, juce::Point<float>(100.0f, 86.0f));
    const auto image = widget_test::paintToImage(spinner);
    int captionRows = 0, lowest = 0;
    // Scans each row from y 105 down and counts the rows with any ink, stopping at the first inked
    // pixel of each row. The caption must fill more than five rows and end above 132, the bottom
    // of its row.
    for (int y = 105; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            if (image.getPixelAt(x, y).getAlpha() > 0)
            {
                ++captionRows;
                lowest = y;
                break;
            }
    EXPECT_GT(captionRows, 5) << "the caption is drawn under the arc";
    EXPECT_LT(lowest, 132);
}

TEST(LoadingSpinner, AngleWrapsAfterTwentyNineTicks)
{
    LoadingSpinner spinner;
    // Each tick adds 0.22 radians. 28 ticks make 6.16, still below 2π, and the 29th makes 6.38,
    // which wraps by subtracting 2π to about 0.097.
    for (int i = 0; i < 28; ++i)
        spinner.timerCallback();
    EXPECT_NEAR(spinner.getAngle(), 28 * 0.22f, 1e-4);
    spinner.timerCallback();
    EXPECT_NEAR(spinner.getAngle(), 29 * 0.22f - 6.2831855f, 1e-4);
}

TEST(TintedIcon, NotAnSvgGivesNothing)
{
    // Malformed text, an empty string, a null pointer and well-formed XML whose root is not svg
    // must all give nullptr rather than an empty drawable.
    EXPECT_EQ(Gui::makeTintedIcon("not xml at all", juce::Colours::red), nullptr);
    EXPECT_EQ(Gui::makeTintedIcon("", juce::Colours::red), nullptr);
    EXPECT_EQ(Gui::makeTintedIcon(nullptr, juce::Colours::red), nullptr);
    EXPECT_EQ(Gui::makeTintedIcon("<html><body/></html>", juce::Colours::red), nullptr) << "not an SVG element";
}

TEST(TintedIcon, StrokesAndFillsTakeTheColour)
{
    // The source uses a grey stroke and a black fill, so a pixel that kept either original colour
    // would fail the tint check below.
    const char* svg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="24" height="24">
        <path d="M4 4 L20 20 M20 4 L4 20" stroke="#607d8b" stroke-width="3" fill="none"/>
        <rect x="9" y="9" width="6" height="6" fill="#000000"/></svg>)";
    const juce::Colour tint(0xff40c4a0);
    auto icon = Gui::makeTintedIcon(svg, tint);
    ASSERT_NE(icon, nullptr);

    juce::Image image(juce::Image::ARGB, 48, 48, true);
    {
        juce::Graphics g(image);
        icon->drawWithin(g, image.getBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
    }
    int opaque = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x)
        {
            const auto c = image.getPixelAt(x, y);
            // Partly transparent edge pixels are skipped, because antialiasing blends them with
            // the background. Only fully opaque pixels must match the tint, within a summed
            // channel difference of 4.
            if (c.getAlpha() < 255)
                continue;
            ++opaque;
            EXPECT_LE(std::abs(c.getRed() - tint.getRed()) + std::abs(c.getGreen() - tint.getGreen())
                          + std::abs(c.getBlue() - tint.getBlue()),
                      4)
                << "pixel " << x << "," << y;
        }
    // Requiring more than 100 opaque pixels keeps the colour check from passing on an almost blank
    // image.
    EXPECT_GT(opaque, 100);
}
