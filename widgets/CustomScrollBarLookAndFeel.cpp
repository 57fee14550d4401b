/*
 * Paints scroll bars from the stored Style: an optional flat track over the whole bar, then a
 * rounded thumb placed along the bar's axis. The style's width is reported as the default bar
 * width.
 */
#include "widgets/CustomScrollBarLookAndFeel.h"

namespace ui_core
{
CustomScrollBarLookAndFeel::CustomScrollBarLookAndFeel() = default;

CustomScrollBarLookAndFeel::CustomScrollBarLookAndFeel(const Style& s) : style(s)
{
}

CustomScrollBarLookAndFeel::~CustomScrollBarLookAndFeel() = default;

void CustomScrollBarLookAndFeel::drawScrollbar(juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                               bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                                               bool isMouseOver, bool isMouseDown)
{
    const auto track = isMouseOver ? style.trackOverColour : style.trackColour;
    // A track colour with an alpha byte of 0, like the default transparent trackColour, is not
    // filled at all.
    if (isColourVisible(track))
    {
        g.setColour(track);
        g.fillRect(x, y, width, height);
    }

    // Down wins over hover, so a pressed thumb under the pointer uses thumbDownColour.
    const auto thumb = isMouseDown ? style.thumbDownColour : (isMouseOver ? style.thumbOverColour : style.thumbColour);
    // The thumb start offsets only along the bar. For example, a vertical bar at 0,0 of width 8,
    // with start 40 and size 20, gives a thumb at 0,40 of size 8 by 20.
    const auto thumbBounds = isScrollbarVertical ? juce::Rectangle<int>(x, y + thumbStartPosition, width, thumbSize)
                                                 : juce::Rectangle<int>(x + thumbStartPosition, y, thumbSize, height);
    g.setColour(thumb);
    g.fillRoundedRectangle(thumbBounds.toFloat(), style.cornerRadius);
}

int CustomScrollBarLookAndFeel::getDefaultScrollbarWidth()
{
    // The cast truncates toward zero, so a width of 8.9 gives 8.
    return static_cast<int>(style.width);
}
} // namespace ui_core
