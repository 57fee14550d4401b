#pragma once

#include <juce_core/juce_core.h>

// Case mapping for the browser's search, filters and sort orders. JUCE maps
// case through the C library's current locale, which outside a UTF-8 locale
// leaves every letter beyond ASCII as it is ("Ärger" would never match
// "ärger"); these use the Unicode mappings whatever the process locale is.
namespace Service::TextCase
{
juce::juce_wchar toUpper(juce::juce_wchar c) noexcept;
juce::juce_wchar toLower(juce::juce_wchar c) noexcept;

juce::String toLowerCase(const juce::String& text);
juce::String toUpperCase(const juce::String& text);

// Code point by code point on the upper-case mappings; a prefix comes first.
// Allocates nothing.
int compareIgnoreCase(const juce::String& a, const juce::String& b) noexcept;
bool equalsIgnoreCase(const juce::String& a, const juce::String& b) noexcept;
} // namespace Service::TextCase
