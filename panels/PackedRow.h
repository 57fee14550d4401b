#pragma once

#include "widgets/InlineComboBox.h"
#include "widgets/InlineToggleButton.h"
#include "widgets/NumberBox.h"

#include <vector>

namespace ui_panels
{
// One widget of a packed row and the width it needs.
struct PackedEntry
{
    juce::Component* component = nullptr;
    int width = 0;
};

// Width of a text on one line in a font, rounded up.
int textWidth(const juce::String& text, const juce::Font& font);

// What a combo, number box or toggle needs to show its caption and a sample
// value without clipping.
int packedWidth(const ui_core::InlineComboBox& combo, const juce::String& sampleText);
int packedWidth(const ui_core::NumberBox& box, const juce::String& sampleText);
int packedWidth(const ui_core::InlineToggleButton& toggle);

// The options pages' row: widgets side by side without gaps, centred, 2 px in
// from the edges, at most 40 px high. Every listed widget keeps its place,
// hidden or disabled. Returns the sum of the widths.
int layoutPackedRow(const std::vector<PackedEntry>& entries, int width, int height);
} // namespace ui_panels
