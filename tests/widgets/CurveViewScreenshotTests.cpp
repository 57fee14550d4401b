// The gallery's curve-view and theme-overlay pages in a real window under the X
// server the tests run in, saved after 60 display refreshes to
// build/artefacts/screenshots/.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include "support/TestPaths.h"

namespace
{
juce::Image runGalleryPage(const juce::String& page, juce::String* status = nullptr)
{
    const auto file = test_support::screenshotDir().getChildFile(page + ".png");
    file.deleteFile();
    juce::ChildProcess gallery;
    if (! gallery.start(juce::StringArray { test_support::widgetGalleryBinary().getFullPathName(), "--page", page, "--screenshot",
                                            file.getFullPathName() }))
        return {};
    const auto output = gallery.readAllProcessOutput();
    if (! gallery.waitForProcessToFinish(60000))
    {
        gallery.kill();
        return {};
    }
    if (gallery.getExitCode() != 0)
        return {};
    if (status != nullptr)
        *status = output.trim();
    return juce::ImageFileFormat::loadFrom(file);
}

int redExcess(juce::Colour c)
{
    return static_cast<int>(c.getRed()) - static_cast<int>(c.getBlue());
}
} // namespace

TEST(CurveViewScreenshots, CurveViewPageShowsGlowBesideTheCurve)
{
    // The gallery takes its screenshots with the views' adaptive quality off: the glow is
    // traced on every paint however busy the machine is.
    juce::String status;
    const auto image = runGalleryPage("curve-view", &status);
    ASSERT_TRUE(image.isValid());
    ASSERT_TRUE(status.contains("quality: normal") && status.endsWith("glow: traced")) << status;
    EXPECT_EQ(image.getWidth(), 1000);

    // Column x = 100 of the page: find the main curve near the bottom of the view,
    // then look a few pixels above it for its glow.
    int curveY = -1, brightest = -1;
    for (int y = 450; y < 570; ++y)
    {
        const int r = image.getPixelAt(100, y).getRed();
        if (r > brightest)
            brightest = r, curveY = y;
    }
    ASSERT_GT(brightest, 150) << "no curve in column 100";
    const auto empty = image.getPixelAt(100, 260);
    for (int d : { 5, 7 })
    {
        const auto beside = image.getPixelAt(100, curveY - d);
        EXPECT_GT(beside.getRed(), empty.getRed() + 12) << "no glow " << d << " px above the curve";
        EXPECT_GT(redExcess(beside), redExcess(empty) + 8);
    }
}

TEST(CurveViewScreenshots, ThemeOverlayPageShowsTheCard)
{
    const auto image = runGalleryPage("theme-overlay");
    ASSERT_TRUE(image.isValid());
    // The card is centred: 320 by 390 in a 720 by 560 window, over a darkening backdrop.
    const auto card = image.getPixelAt(360, 300);
    const auto outside = image.getPixelAt(100, 300);
    EXPECT_NE(card, outside);
    EXPECT_EQ(image.getPixelAt(205, 95), image.getPixelAt(205 + 300, 95)); // both inside the card's top
    EXPECT_NE(image.getPixelAt(205, 95), image.getPixelAt(205, 75));        // and above it, the backdrop
}
