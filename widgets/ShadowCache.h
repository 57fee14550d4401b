#pragma once

#include <juce_graphics/juce_graphics.h>

namespace ui_core
{
// Draws a drop shadow as juce::DropShadow::drawForPath does, from a blurred mask kept for
// the last few shapes and shadows drawn on the calling thread. A panel paints its frame
// and shadow at every repaint of anything inside it; blurring the same shadow again each
// time cost a tenth of a busy window's painting. The mask covers the whole shadow, so a
// partial repaint draws the very pixels a whole one does.
void drawCachedShadow(juce::Graphics& g, const juce::Path& path, const juce::DropShadow& shadow);

// How many masks the calling thread has blurred so far.
int getShadowMasksMade() noexcept;
} // namespace ui_core
