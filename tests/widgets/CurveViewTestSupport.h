#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace curve_view_tests
{
// A synthetic mouse event on a component, at a position in its own coordinates.
inline juce::MouseEvent mouseAt(juce::Component& c, juce::Point<float> position, bool dragged = false,
                                int clicks = 1)
{
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys(),
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                            juce::MouseInputSource::defaultTiltY, &c, &c, juce::Time::getCurrentTime(), position,
                            juce::Time::getCurrentTime(), clicks, dragged);
}

// Paints a component into a new ARGB image of its size (optionally scaled).
inline juce::Image paintToImage(juce::Component& c, float scale = 1.0f)
{
    juce::Image image(juce::Image::ARGB, juce::roundToInt(c.getWidth() * scale),
                      juce::roundToInt(c.getHeight() * scale), true, juce::SoftwareImageType());
    juce::Graphics g(image);
    g.addTransform(juce::AffineTransform::scale(scale));
    c.paint(g);
    return image;
}

// The points of a path in order, with a flag for each that starts a sub-path.
struct PathPoint
{
    juce::Point<float> p;
    bool start;
};

inline std::vector<PathPoint> pathPoints(const juce::Path& path)
{
    std::vector<PathPoint> out;
    juce::Path::Iterator it(path);
    while (it.next())
    {
        if (it.elementType == juce::Path::Iterator::startNewSubPath)
            out.push_back({ { it.x1, it.y1 }, true });
        else if (it.elementType == juce::Path::Iterator::lineTo)
            out.push_back({ { it.x1, it.y1 }, false });
    }
    return out;
}
} // namespace curve_view_tests
