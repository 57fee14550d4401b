#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ui_core
{
// The component a full-window overlay covers: the top-level ancestor, or
// that window's content when the top level is a framework window (so that
// the overlay never hides the title bar).
inline juce::Component* findOverlayHost(juce::Component& component)
{
    auto* top = component.getTopLevelComponent();
    if (auto* window = dynamic_cast<juce::ResizableWindow*>(top))
        if (auto* content = window->getContentComponent())
            return content;
    return top;
}
} // namespace ui_core
