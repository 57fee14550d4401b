#pragma once

#include "../widgets/WidgetTestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace panel_test
{
// Runs the action of the menu entry with the given id, searching submenus.
inline bool pickMenuItem(const juce::PopupMenu& menu, int itemId)
{
    juce::PopupMenu::MenuItemIterator it(menu, true);
    while (it.next())
    {
        const auto& item = it.getItem();
        if (item.itemID == itemId && item.subMenu == nullptr)
        {
            if (item.action)
                item.action();
            return true;
        }
    }
    return false;
}

inline juce::String tooltipOf(juce::SettableTooltipClient& c) { return c.getTooltip(); }

// True when no pixel of the image has any alpha.
inline bool isBlank(const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y).getAlpha() != 0)
                return false;
    return true;
}
} // namespace panel_test
