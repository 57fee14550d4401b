/*
 * Shows one centred label whose text and highlight follow the lane the owner reports as hovered.
 */
#include "panels/HarmonicBalanceDisplay.h"

#include "widgets/ThemeSettings.h"
#include "widgets/Typography.h"

namespace ui_components
{
HarmonicBalanceDisplay::HarmonicBalanceDisplay()
{
    const auto& p = ui_core::getThemePalette();
    label.colour = p[8];
    label.activeColour = p[7];
    label.font = ui_core::makeUiFont(ui_core::FontWeight::Medium, 14.0f);
    label.justification = juce::Justification::centred;
    label.text = "Harmonic Balance";
    addAndMakeVisible(label);
}

HarmonicBalanceDisplay::~HarmonicBalanceDisplay() = default;

void HarmonicBalanceDisplay::setHoveredLane(int lane)
{
    // Lane 0 counts as hovered. The label repaints here only when the highlight flips. Its text
    // then reads, for lane 3, "Harmonic 3 Mix", for lane 0 "Wavetable Mix", and for a negative
    // lane the resting title.
    const bool highlighted = lane >= 0;
    if (highlighted != label.active)
    {
        label.active = highlighted;
        label.repaint();
    }
    if (lane > 0)
        label.setText("Harmonic " + juce::String(lane) + " Mix");
    else if (lane == 0)
        label.setText("Wavetable Mix");
    else
        label.setText("Harmonic Balance");
}

void HarmonicBalanceDisplay::resized() { label.setBounds(getLocalBounds()); }
} // namespace ui_components
