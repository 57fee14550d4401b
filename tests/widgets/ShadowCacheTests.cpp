/*
 * Checks ui_core::drawCachedShadow against juce::DropShadow::drawForPath by painting both onto
 * white 240x160 images and comparing them pixel by pixel. The shared counter from
 * getShadowMasksMade shows how often a blurred mask was built. Reading it before and after each
 * draw proves that a shape and radius are blurred once, and that the mask is reused for another
 * colour or a clipped repaint. A new size or radius builds a new mask.
 */
#include "widgets/ShadowCache.h"

#include <gtest/gtest.h>

namespace
{
// The rounded rectangle's corner sits at (20, 20), so the shadow has room on every side of the
// image. Changing w or h by a single pixel is enough to give a different shape.
juce::Path panelShape(float w, float h)
{
    juce::Path path;
    path.addRoundedRectangle(juce::Rectangle<float>(20.0f, 20.0f, w, h), 8.0f);
    return path;
}

// The image is cleared and then filled white before any clip is applied, so pixels outside a
// partial clip stay white. An empty clip, the default, means the whole image is painted.
juce::Image painted(const std::function<void(juce::Graphics&)>& paint, juce::Rectangle<int> clip = {})
{
    juce::Image image(juce::Image::ARGB, 240, 160, true);
    juce::Graphics g(image);
    g.fillAll(juce::Colours::white);
    if (! clip.isEmpty())
        g.reduceClipRegion(clip);
    paint(g);
    return image;
}

// Returns the largest absolute difference of any single channel, red, green, blue or alpha, over
// the area. The result is 0 for identical pixels and at most 255.
int largestDifference(const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int worst = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = a.getPixelAt(x, y), q = b.getPixelAt(x, y);
            worst = std::max({ worst, std::abs(p.getRed() - q.getRed()), std::abs(p.getGreen() - q.getGreen()),
                               std::abs(p.getBlue() - q.getBlue()), std::abs(p.getAlpha() - q.getAlpha()) });
        }
    return worst;
}
} // namespace

TEST(ShadowCache, DrawsTheFrameworksShadowBlurringEachShapeOnce)
{
    const juce::DropShadow shadow(juce::Colours::black.withAlpha(0.6f), 12, { 0, 4 });
    const auto shape = panelShape(180.0f, 100.0f);
    const auto whole = juce::Rectangle<int>(0, 0, 240, 160);
    const auto reference = painted([&](juce::Graphics& g) { shadow.drawForPath(g, shape); });

    const int before = ui_core::getShadowMasksMade();
    const auto cached = painted([&](juce::Graphics& g) { ui_core::drawCachedShadow(g, shape, shadow); });
    // A tolerance of one level per channel allows for rounding differences between the cached and
    // the framework paths.
    EXPECT_LE(largestDifference(reference, cached, whole), 1);
    // Compares the reference against a blank white image. This proves a visible shadow was drawn,
    // so the check above cannot pass on two empty images.
    EXPECT_GT(largestDifference(reference, painted([](juce::Graphics&) {}), whole), 40) << "no shadow drawn";

    // Drawn again, in another colour and through a partial repaint: the same mask, and
    // the pixels a whole repaint gives.
    const auto strip = juce::Rectangle<int>(0, 110, 240, 30);
    // Only the colour differs from the first shadow: the radius and offset are the same, so the
    // cached mask should be reused.
    const auto red = shadow.colour.withHue(0.0f).withSaturation(1.0f).withBrightness(1.0f);
    const juce::DropShadow tinted(red.withAlpha(0.6f), shadow.radius, shadow.offset);
    const auto partial = painted([&](juce::Graphics& g) { ui_core::drawCachedShadow(g, shape, tinted); }, strip);
    const auto full = painted([&](juce::Graphics& g) { ui_core::drawCachedShadow(g, shape, tinted); });
    // The strip covers rows 110 to 139, across the panel's bottom edge at y 120 and the shadow
    // below it, so the clipped draw is compared where there is shadow to compare.
    EXPECT_EQ(largestDifference(partial, full, strip), 0);
    // Only the first cached draw built a mask. Both tinted draws reused it.
    EXPECT_EQ(ui_core::getShadowMasksMade(), before + 1);

    // Another size or another radius blurs a new mask.
    ui_core::drawCachedShadow(*std::make_unique<juce::Graphics>(juce::Image(juce::Image::ARGB, 8, 8, true)),
                              panelShape(181.0f, 100.0f), shadow);
    painted([&](juce::Graphics& g) { ui_core::drawCachedShadow(g, shape, juce::DropShadow(shadow.colour, 6, shadow.offset)); });
    EXPECT_EQ(ui_core::getShadowMasksMade(), before + 3);
}
