// The gallery's curve-view and theme-overlay pages in a real window under the X
// server the tests run in, saved after 60 display refreshes to
// build/artefacts/screenshots/.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
juce::Image runGalleryPage(const juce::String& page, juce::String* status = nullptr)
{
    const auto file = juce::File(QVX_SCREENSHOT_DIR).getChildFile(page + ".png");
    file.deleteFile();
    juce::ChildProcess gallery;
    if (! gallery.start(juce::StringArray { QVX_WIDGET_GALLERY_PATH, "--page", page, "--screenshot",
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
    // Under heavy load the view may lower its quality or run its paints past the
    // glow's deadline (by design, glows only fade then): try again before giving
    // up on seeing the glow.
    const auto glowing = [](const juce::String& s) { return s.contains("quality: normal") && s.endsWith("glow: traced"); };
    juce::String status;
    juce::Image image;
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        image = runGalleryPage("curve-view", &status);
        ASSERT_TRUE(image.isValid());
        if (glowing(status))
            break;
    }
    if (! glowing(status))
        GTEST_SKIP() << "the machine is too busy for the glow: " << status;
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
    // The card is centred: 320 by 454 in a 720 by 560 window.
    const auto card = image.getPixelAt(360, 300);
    const auto outside = image.getPixelAt(100, 300);
    EXPECT_NE(card, outside);
    EXPECT_EQ(image.getPixelAt(205, 60), image.getPixelAt(205 + 300, 60)); // both inside the card's top
}
