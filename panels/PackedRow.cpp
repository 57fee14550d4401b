/*
 * Measures the width a widget needs for its caption and a sample value, and lays a list of widgets
 * out edge to edge as one centred row.
 */
#include "panels/PackedRow.h"

#include <cmath>

namespace ui_panels
{
int textWidth(const juce::String& text, const juce::Font& font)
{
    // Rounds up so the integer width is never below the text's measured width.
    return static_cast<int>(std::ceil(font.getStringWidthFloat(text)));
}

int packedWidth(const ui_core::InlineComboBox& combo, const juce::String& sampleText)
{
    const auto& style = combo.getStyle();
    // The box draws its caption in capitals, so that is what must fit.
    return std::max(textWidth(combo.getLabel().toUpperCase(), style.labelFont), textWidth(sampleText, style.textFont))
         + 2 * style.paddingX;
}

int packedWidth(const ui_core::NumberBox& box, const juce::String& sampleText)
{
    const auto& style = box.getStyle();
    return std::max(textWidth(box.getLabel(), style.labelFont), textWidth(sampleText, style.valueFont))
         + 2 * style.paddingX;
}

int packedWidth(const ui_core::InlineToggleButton& toggle)
{
    const auto& style = toggle.getStyle();
    return std::max(textWidth(toggle.getButtonText(), style.labelFont),
                    static_cast<int>(std::ceil(style.indicatorSize)))
         + 2 * style.paddingX;
}

int layoutPackedRow(const std::vector<PackedEntry>& entries, int width, int height)
{
    const int h = std::min(std::max(0, height - 4), 40);
    int total = 0;
    for (const auto& entry : entries)
        if (entry.component != nullptr)
            total += entry.width;
    // Centres the run: width 300 with widths totalling 200 starts at 2 + 48 = 50. A total wider
    // than width - 4 starts at 2 and runs past the right edge.
    int x = 2 + std::max(0, (width - 4 - total) / 2);
    for (const auto& entry : entries)
    {
        if (entry.component == nullptr)
            continue;
        entry.component->setBounds(x, 2, entry.width, h);
        x += entry.width;
    }
    return total;
}
} // namespace ui_panels
