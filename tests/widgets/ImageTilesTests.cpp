// Drawing an image through its non-empty tiles gives the pixels of drawing it whole.
#include "widgets/ImageTiles.h"

#include <gtest/gtest.h>

using ui_core::ImageTiles;

namespace
{
juce::Image busyBackground(int w, int h)
{
    juce::Image image(juce::Image::ARGB, w, h, false, juce::SoftwareImageType());
    juce::Random random(11);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelAt(x, y, juce::Colour(static_cast<juce::uint32>(random.nextInt()) | 0xff000000u));
    return image;
}

// Mostly transparent: a soft disc, faint lone pixels on a tile's last column, on a
// tile's last row and on the image's last row, and a half-transparent stroke across
// two tiles.
juce::Image sparseLayer()
{
    juce::Image image(juce::Image::ARGB, 150, 110, true, juce::SoftwareImageType());
    juce::Graphics g(image);
    g.setGradientFill(juce::ColourGradient(juce::Colours::orange, 40.0f, 40.0f, juce::Colours::transparentBlack, 60.0f, 40.0f, true));
    g.fillEllipse(20.0f, 20.0f, 40.0f, 40.0f);
    image.setPixelAt(95, 70, juce::Colour(0x01000001));
    image.setPixelAt(5, 95, juce::Colour(0x01000001));
    image.setPixelAt(40, 109, juce::Colour(0x01000001));
    g.setColour(juce::Colours::cyan.withAlpha(0.5f));
    g.drawLine(100.0f, 100.0f, 149.0f, 101.0f, 1.5f);
    return image;
}

juce::Image drawOver(const juce::Image& background, const juce::Image& layer, juce::Point<int> at, bool tiled,
                     juce::Rectangle<int> clip = {}, float scale = 1.0f)
{
    auto canvas = background.createCopy();
    juce::Graphics g(canvas);
    g.addTransform(juce::AffineTransform::scale(scale));
    if (! clip.isEmpty())
        g.reduceClipRegion(clip);
    ImageTiles tiles;
    if (tiled)
        tiles.rebuild(layer);
    tiles.drawImageAt(g, layer, at.x, at.y);
    return canvas;
}

bool samePixels(const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y).getARGB() != b.getPixelAt(x, y).getARGB())
                return ADD_FAILURE() << "first difference at " << x << "," << y, false;
    return true;
}
} // namespace

TEST(ImageTiles, KeepsTheTilesThatHoldAnythingAsRuns)
{
    ImageTiles tiles;
    juce::Image empty(juce::Image::ARGB, 100, 70, true, juce::SoftwareImageType());
    tiles.rebuild(empty);
    EXPECT_TRUE(tiles.isBuilt());
    EXPECT_TRUE(tiles.getTiles().isEmpty());

    tiles.rebuild(sparseLayer());
    juce::RectangleList<int> expected;
    expected.addWithoutMerging({ 0, 0, 64, 32 });  // the disc, two tiles wide
    expected.addWithoutMerging({ 0, 32, 64, 32 });
    expected.addWithoutMerging({ 0, 64, 32, 32 });  // the pixel on a tile's last row
    expected.addWithoutMerging({ 64, 64, 32, 32 }); // the pixel on a tile's last column
    expected.addWithoutMerging({ 32, 96, 32, 14 }); // the pixel on the image's last row
    expected.addWithoutMerging({ 96, 96, 54, 14 }); // the stroke: the last, partial tiles
    EXPECT_EQ(tiles.getTiles().getNumRectangles(), expected.getNumRectangles());
    for (int i = 0; i < expected.getNumRectangles(); ++i)
        EXPECT_EQ(tiles.getTiles().getRectangle(i), expected.getRectangle(i)) << i;
}

TEST(ImageTiles, TiledDrawGivesThePixelsOfTheWholeDraw)
{
    const auto background = busyBackground(180, 140);
    const auto layer = sparseLayer();
    struct Case
    {
        const char* name;
        juce::Point<int> at;
        juce::Rectangle<int> clip;
        float scale;
    };
    const Case cases[] = {
        { "in place", { 0, 0 }, {}, 1.0f },
        { "moved", { 17, 9 }, {}, 1.0f },
        { "partly outside", { -35, 60 }, {}, 1.0f },
        { "under a clip", { 5, 5 }, { 30, 20, 90, 70 }, 1.0f },
        { "at another scale (drawn whole)", { 3, 2 }, {}, 1.5f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto whole = drawOver(background, layer, c.at, false, c.clip, c.scale);
        const auto tiled = drawOver(background, layer, c.at, true, c.clip, c.scale);
        EXPECT_TRUE(samePixels(tiled, whole));
    }

    // An empty image through its tiles leaves every pixel as it was.
    juce::Image empty(juce::Image::ARGB, 60, 60, true, juce::SoftwareImageType());
    EXPECT_TRUE(samePixels(drawOver(background, empty, { 4, 4 }, true), background));
}
