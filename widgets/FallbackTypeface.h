#pragma once

#include <juce_graphics/juce_graphics.h>

namespace ui_core
{
// An embedded typeface that draws every character it has itself, exactly as
// before, and each character it lacks (CJK, emoji, other scripts) with a
// system typeface that has it, chosen through fontconfig and kept for the
// run. Glyph numbers are character codes, as with JUCE's own typefaces.
// A character no typeface on the machine has stays empty. Making the first
// one starts looking up the common scripts' typefaces ahead of time, off the
// painting thread.
juce::Typeface::Ptr makeFallbackTypeface(const void* fontData, size_t fontDataSize);

// The family of the system typeface that draws the character, or empty when
// none does.
juce::String findSystemFamilyFor(juce::juce_wchar character);

// Waits until the lookups ahead of time are done; false after the timeout.
bool waitForFallbackWarmUp(int timeoutMs);

// How many fontconfig lookups drawing has had to make itself, for characters
// no typeface found so far covers.
int countFallbackLookupsWhilePainting();
} // namespace ui_core
