#pragma once

#include <juce_graphics/juce_graphics.h>

namespace ui_core
{
// The tiles of an image that hold anything: those with at least one pixel that is not
// fully transparent. A transparent (premultiplied, all-zero) pixel drawn over anything
// leaves it as it was, so drawing only these tiles gives the very pixels a draw of the
// whole image gives, at a fraction of the cost for an image that is mostly empty (a glow
// around a curve, a shadow along the edges).
class ImageTiles
{
public:
    static constexpr int tileSize = 32;

    // Scans the image (ARGB) and keeps its non-empty tiles, merged into rows of runs.
    void rebuild(const juce::Image& image);
    void clear() noexcept { tiles.clear(); built = false; }
    bool isBuilt() const noexcept { return built; }
    const juce::RectangleList<int>& getTiles() const noexcept { return tiles; }

    // Draws the image at a whole-pixel position through its non-empty tiles only. Where the
    // context is not at one device pixel per unit the image is drawn whole, as then the tile
    // edges would not fall on pixel edges.
    void drawImageAt(juce::Graphics& g, const juce::Image& image, int x, int y) const;

private:
    juce::RectangleList<int> tiles;
    bool built = false;
};
} // namespace ui_core
