#pragma once

#include <juce_graphics/juce_graphics.h>

namespace ui_core
{
// An embedded typeface that draws every character it has itself, exactly as
// before, and each character it lacks (CJK, emoji, other scripts) with a
// system typeface that has it, chosen through fontconfig and kept for the
// run. Glyph numbers are character codes, as with JUCE's own typefaces.
// A character no typeface on the machine has stays empty.
juce::Typeface::Ptr makeFallbackTypeface(const void* fontData, size_t fontDataSize);

// The family of the system typeface that draws the character, or empty when
// none does.
juce::String findSystemFamilyFor(juce::juce_wchar character);
} // namespace ui_core
