#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

namespace test_support
{
// The window content of a PNG written by saveWindowScreenshot: the window's
// borders and title bar cut away, so that the content's own coordinates hold.
inline juce::Image contentOfScreenshot(const juce::File& png, const juce::Component& content)
{
    const auto image = juce::ImageFileFormat::loadFrom(png);
    if (!image.isValid())
        return {};
    const int border = (image.getWidth() - content.getWidth()) / 2;
    const int top = image.getHeight() - content.getHeight() - border;
    return image.getClippedImage({ border, top, content.getWidth(), content.getHeight() });
}

// The area of a descendant in the content's coordinates.
inline juce::Rectangle<int> areaIn(const juce::Component& content, const juce::Component& part)
{
    return content.getLocalArea(&part, part.getLocalBounds());
}

// The commonest colour of the area.
inline juce::Colour backgroundOf(const juce::Image& image, juce::Rectangle<int> area)
{
    std::map<juce::uint32, int> counts;
    area = area.getIntersection(image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            ++counts[image.getPixelAt(x, y).getARGB()];
    juce::uint32 best = 0;
    int bestCount = -1;
    for (const auto& [argb, count] : counts)
        if (count > bestCount)
            best = argb, bestCount = count;
    return juce::Colour(best);
}

// Pixels of the area clearly unlike its background: text, icons, frames.
inline int inkIn(const juce::Image& image, juce::Rectangle<int> area)
{
    area = area.getIntersection(image.getBounds());
    const auto background = backgroundOf(image, area);
    int ink = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt(x, y);
            const int difference = std::abs(int(c.getRed()) - int(background.getRed()))
                                 + std::abs(int(c.getGreen()) - int(background.getGreen()))
                                 + std::abs(int(c.getBlue()) - int(background.getBlue()));
            ink += difference > 60 ? 1 : 0;
        }
    return ink;
}

// How far apart two colours are (sum of the channel differences).
inline int colourDistance(juce::Colour a, juce::Colour b)
{
    return std::abs(int(a.getRed()) - int(b.getRed())) + std::abs(int(a.getGreen()) - int(b.getGreen()))
         + std::abs(int(a.getBlue()) - int(b.getBlue()));
}
} // namespace test_support
