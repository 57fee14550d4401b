#pragma once

#include "widgets/InlineComboBox.h"
#include "widgets/NumberBox.h"
#include "widgets/ValueFormat.h"

namespace ui_panels
{
// The two looks of an options page's widgets: plain (0) and highlighted (1),
// the latter with values in the primary text accent.
struct ComboStyles
{
    ui_core::InlineComboBox::Style variants[2];
    const ui_core::InlineComboBox::Style& operator[](bool highlighted) const noexcept { return variants[highlighted ? 1 : 0]; }
};

struct NumberBoxStyles
{
    ui_core::NumberBox::Style variants[2];
    const ui_core::NumberBox::Style& operator[](bool highlighted) const noexcept { return variants[highlighted ? 1 : 0]; }
};

ComboStyles makeOptionsComboStyles();
NumberBoxStyles makeOptionsNumberBoxStyles(const juce::String& suffix = {});

// A number box set up for an options page: range without step unless given,
// initial value, tooltip and value format.
void setUpNumberBox(ui_core::NumberBox& box, double min, double max, double interval, double initial,
                    const juce::String& tooltip, const ui_core::ValueFormat& format);
} // namespace ui_panels
