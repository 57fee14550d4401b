#pragma once

#include "widgets/ThemeSettings.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace widget_test
{
// Puts the default theme back when a test ends, whatever it changed.
struct DefaultThemeGuard
{
    DefaultThemeGuard() { reset(); }
    ~DefaultThemeGuard() { reset(); }
    static void reset() { setThemeSettings(themeSettings, 0.011f, 0.086f, 1.0f, 1.0f, true, 0.716f); }
};

inline juce::Colour hsb(float h, float s, float b)
{
    return juce::Colour(h, s, b, 1.0f);
}

// A synthetic mouse event on a component, in its own coordinates.
inline juce::MouseEvent mouseEvent(juce::Component& c,
                                   juce::Point<float> position,
                                   juce::Point<float> downPosition,
                                   juce::ModifierKeys mods = {},
                                   bool wasDragged = false,
                                   int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                            juce::MouseInputSource::defaultTiltY, &c, &c, now, downPosition, now, clicks, wasDragged);
}

inline juce::MouseEvent mouseAt(juce::Component& c, float x, float y, juce::ModifierKeys mods = {})
{
    return mouseEvent(c, { x, y }, { x, y }, mods);
}

inline const juce::ModifierKeys leftButton { juce::ModifierKeys::leftButtonModifier };
inline const juce::ModifierKeys rightButton { juce::ModifierKeys::rightButtonModifier };

// Paints a component into an image at a pixel scale, through a transform.
inline juce::Image paintToImage(juce::Component& c, float scale = 1.0f)
{
    juce::Image image(juce::Image::ARGB, juce::roundToInt(c.getWidth() * scale), juce::roundToInt(c.getHeight() * scale), true);
    juce::Graphics g(image);
    if (scale != 1.0f)
        g.addTransform(juce::AffineTransform::scale(scale));
    c.paintEntireComponent(g, true);
    return image;
}

// Delivers posted messages for a moment.
inline void pumpMessages(int ms = 20)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(ms);
}

} // namespace widget_test
