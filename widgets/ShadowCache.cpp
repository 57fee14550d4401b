#include "widgets/ShadowCache.h"

#include <algorithm>
#include <vector>

namespace ui_core
{
namespace
{
struct Mask
{
    juce::Path path;
    int radius = 0;
    juce::Point<int> offset;
    juce::Rectangle<int> area;
    juce::Image image;
};

// A window shows a handful of panel shapes; resizing makes new ones, so the oldest go.
constexpr std::size_t masksKept = 16;
thread_local int masksMade = 0;

const Mask& maskFor(const juce::Path& path, const juce::DropShadow& shadow)
{
    thread_local std::vector<Mask> masks; // most recently used first
    for (auto it = masks.begin(); it != masks.end(); ++it)
        if (it->radius == shadow.radius && it->offset == shadow.offset && it->path == path)
        {
            std::rotate(masks.begin(), it, it + 1);
            return masks.front();
        }

    ++masksMade;
    Mask mask;
    mask.path = path;
    mask.radius = shadow.radius;
    mask.offset = shadow.offset;
    mask.area = (path.getBounds().getSmallestIntegerContainer() + shadow.offset).expanded(shadow.radius + 1);
    if (mask.area.getWidth() > 2 && mask.area.getHeight() > 2)
    {
        // The framework's own shadow, in opaque white, drawn over the whole area: its
        // alpha is the mask.
        mask.image = juce::Image(juce::Image::SingleChannel, mask.area.getWidth(), mask.area.getHeight(), true);
        juce::Graphics g(mask.image);
        auto shape = path;
        shape.applyTransform(juce::AffineTransform::translation((float) -mask.area.getX(), (float) -mask.area.getY()));
        juce::DropShadow(juce::Colours::white, shadow.radius, shadow.offset).drawForPath(g, shape);
    }
    if (masks.size() == masksKept)
        masks.pop_back();
    masks.insert(masks.begin(), std::move(mask));
    return masks.front();
}
} // namespace

int getShadowMasksMade() noexcept
{
    return masksMade;
}

void drawCachedShadow(juce::Graphics& g, const juce::Path& path, const juce::DropShadow& shadow)
{
    if (shadow.radius <= 0)
    {
        shadow.drawForPath(g, path);
        return;
    }
    const auto& mask = maskFor(path, shadow);
    if (! mask.image.isValid())
        return;
    g.setColour(shadow.colour);
    g.drawImageAt(mask.image, mask.area.getX(), mask.area.getY(), true);
}
} // namespace ui_core
