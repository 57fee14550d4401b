#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace Gui
{
// A drawable from the text of a small SVG drawing, with every opaque #607d8b
// and #000000 replaced by the given colour; null when the text is not a
// valid SVG document.
std::unique_ptr<juce::Drawable> makeTintedIcon(const char* svgText, juce::Colour colour);
} // namespace Gui
