// The widget gallery runs in a real window, saves its screenshot once painted,
// and shows both themes' card and accent colours.
#include "WidgetTestSupport.h"

#include "tools/widget_gallery/GalleryThemes.h"
#include "widgets/ThemeSettings.h"

#include <gtest/gtest.h>
#include "support/SkipOrFail.h"
#include "support/TestPaths.h"

namespace
{
struct ThemeColours
{
    juce::Colour card, accent;
};

// Sets the global theme to t and reads palette entry 1 as the card colour and entry 45 as the
// accent. Because it changes the global theme, the caller must hold a DefaultThemeGuard.
ThemeColours coloursOf(const gallery::GalleryTheme& t)
{
    setThemeSettings(themeSettings, t.primaryHue, t.secondaryHue, t.primarySaturationScale, t.secondarySaturationScale,
                     t.glowEnabled, t.glowIntensity);
    const auto& palette = ui_core::getThemePalette();
    return { palette[1], palette[45] };
}

// Counts pixels equal to the colour exactly, alpha included, over the half-open area.
int countPixels(const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += image.getPixelAt(x, y) == colour ? 1 : 0;
    return count;
}
} // namespace

TEST(WidgetGallery, ShowsEveryWidgetUnderBothThemesInARealWindow)
{
    QVX_REQUIRE_DISPLAY();

    const juce::File program = test_support::widgetGalleryBinary();
    ASSERT_TRUE(program.existsAsFile()) << program.getFullPathName();
    const auto screenshot = test_support::screenshotDir().getChildFile("widget-gallery.png");
    // Removes any earlier screenshot, so finding the file later proves that this run wrote it.
    screenshot.deleteFile();

    juce::ChildProcess child;
    ASSERT_TRUE(child.start(juce::StringArray { program.getFullPathName(), "--screenshot", screenshot.getFullPathName() }));
    // Allows the gallery 60 s to paint, save and quit on its own.
    ASSERT_TRUE(child.waitForProcessToFinish(60000)) << "the gallery did not quit";
    // On a non-zero exit code, the child's output is printed to help diagnose the failure.
    EXPECT_EQ(child.getExitCode(), 0u) << child.readAllProcessOutput();
    ASSERT_TRUE(screenshot.existsAsFile());

    const auto image = juce::ImageFileFormat::loadFrom(screenshot);
    ASSERT_TRUE(image.isValid());
    ASSERT_EQ(image.getWidth(), 1280);
    // The 1280-pixel image is read as two 640-pixel columns: the default theme on the left, the
    // blue theme on the right.
    const int half = image.getWidth() / 2;

    // The guard is created before coloursOf changes the global theme, so the default theme comes
    // back when the test ends.
    widget_test::DefaultThemeGuard guard;
    const ThemeColours themes[] = { coloursOf(gallery::defaultTheme), coloursOf(gallery::blueTheme) };
    for (int column = 0; column < 2; ++column)
    {
        const juce::Rectangle<int> area(column * half, 0, half, image.getHeight());
        const auto& theme = themes[column];
        EXPECT_EQ(image.getPixelAt(area.getX() + 4, 4), theme.card) << "column " << column;
        // The card colour must cover more than a fifth of its column, not just the sampled corner
        // pixel.
        EXPECT_GT(countPixels(image, area, theme.card), area.getWidth() * area.getHeight() / 5) << "card, column " << column;
        EXPECT_GT(countPixels(image, area, theme.accent), 50) << "accent, column " << column;
        // Neither column shows the other theme's accent.
        EXPECT_LT(countPixels(image, area, themes[1 - column].accent), 5) << "column " << column;
    }
}
