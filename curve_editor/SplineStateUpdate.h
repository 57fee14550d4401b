#pragma once

#include <juce_graphics/juce_graphics.h>

#include <set>

namespace transfer_function_editor
{
// What the spline tool reports about its visual state; flags say which fields carry news.
struct SplineStateUpdate
{
    enum Flags
    {
        primaryChanged = 1,
        selectionChanged = 2,
        hoverChanged = 4,
        dragHighlightChanged = 8,
        selectionRectChanged = 16
    };

    int flags = 0;
    std::set<int> selectedAnchorIds;
    int primaryAnchorId = -1;
    int hoveredAnchorId = -1;
    int highlightedAnchorId = -1;
    juce::Rectangle<float> selectionRect;
};
} // namespace transfer_function_editor
