/*
 * Scans an image in 32-pixel square tiles and records which tiles hold any non-zero byte. It keeps
 * each horizontal run of such tiles in a band as one rectangle. drawImageAt then clips the
 * graphics context to those rectangles, so only they are drawn. Until rebuild has been called, the
 * image is always drawn whole.
 */
#include "widgets/ImageTiles.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace ui_core
{
namespace
{
// Whether any of these bytes is set, read a word at a time where the row allows.
bool anySet(const std::uint8_t* bytes, int count) noexcept
{
    // ORs 8 bytes at a time through memcpy, which needs no alignment, and then the tail singly.
    // For example, 20 bytes are read as two words plus 4 single bytes.
    int b = 0;
    std::uint64_t bits = 0;
    for (; b + 8 <= count; b += 8)
    {
        std::uint64_t word;
        std::memcpy(&word, bytes + b, sizeof word);
        bits |= word;
    }
    for (; b < count; ++b)
        bits |= bytes[b];
    return bits != 0;
}
} // namespace

void ImageTiles::rebuild(const juce::Image& image)
{
    tiles.clear();
    built = true;
    if (! image.isValid())
        return;
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
    const int w = data.width, h = data.height;
    // The column count rounds up: a width of 70 gives 3 columns, the last one 6 pixels wide.
    const int columns = (w + tileSize - 1) / tileSize;
    std::vector<std::uint8_t> used(static_cast<size_t>(columns));
    for (int top = 0; top < h; top += tileSize)
    {
        std::fill(used.begin(), used.end(), std::uint8_t { 0 });
        const int bottom = std::min(h, top + tileSize);
        for (int column = 0; column < columns; ++column)
        {
            const int left = column * tileSize, right = std::min(w, left + tileSize);
            bool any = false;
            // Stops reading the tile's rows at the first set byte.
            for (int y = top; y < bottom && ! any; ++y)
                any = anySet(data.getLinePointer(y) + left * data.pixelStride, (right - left) * data.pixelStride);
            used[static_cast<size_t>(column)] = any ? 1 : 0;
        }
        // Runs of used tiles in this band become one rectangle each.
        for (int column = 0; column < columns;)
        {
            if (! used[static_cast<size_t>(column)])
            {
                ++column;
                continue;
            }
            const int first = column;
            while (column < columns && used[static_cast<size_t>(column)])
                ++column;
            const int left = first * tileSize;
            // The last run is clipped to the image width. Rectangles are added without merging, so
            // each band keeps its own runs.
            tiles.addWithoutMerging({ left, top, std::min(w, column * tileSize) - left, bottom - top });
        }
    }
}

void ImageTiles::drawImageAt(juce::Graphics& g, const juce::Image& image, int x, int y) const
{
    if (! image.isValid())
        return;
    g.setOpacity(1.0f);
    // Under any physical scale other than 1, the whole image is drawn, because tile edges would
    // not land on device pixels.
    if (! built || g.getInternalContext().getPhysicalPixelScaleFactor() != 1.0f)
    {
        g.drawImageAt(image, x, y);
        return;
    }
    // A built list with no tiles means the image is fully transparent, so nothing is drawn.
    if (tiles.isEmpty())
        return;
    juce::Graphics::ScopedSaveState saved(g);
    auto region = tiles;
    region.offsetAll(x, y);
    // reduceClipRegion returns false when the clip ends up empty, and the draw is then skipped.
    // The saved state restores the clip afterwards.
    if (g.reduceClipRegion(region))
        g.drawImageAt(image, x, y);
}
} // namespace ui_core
