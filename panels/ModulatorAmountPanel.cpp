/*
 * Shows one amount knob over 0..1 with a caption above it, bottom-aligned inside the panel's
 * padding. Each value change rewrites the knob's tooltip with the formatted value.
 */
#include "panels/ModulatorAmountPanel.h"

#include "panels/KnobStyles.h"
#include "panels/QuantityFormats.h"
#include "widgets/StyleMakers.h"

#include <cmath>

namespace ui_panels
{
ModulatorAmountPanel::ModulatorAmountPanel()
{
    amountKnob.setRange(0.0, 1.0);
    amountKnob.setValueFormat(formats::fraction());
    amountKnob.setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
    amountKnob.setStyle(makeAccentKnobStyle());
    amountKnob.onValueChange = [this] { updateTooltip(); };
    amountCaption.setStyle(ui_core::makeTextLabelStyle());
    addAndMakeVisible(amountKnob);
    addAndMakeVisible(amountCaption);
    // Called once here so the tooltip exists before any value change.
    updateTooltip();
}

ModulatorAmountPanel::~ModulatorAmountPanel() = default;

void ModulatorAmountPanel::updateTooltip()
{
    amountKnob.setTooltip("Modulation Amount: " + amountKnob.getValueText(amountKnob.getValue()));
}

void ModulatorAmountPanel::setStyle(const ControlPanelStyle& newStyle)
{
    style = newStyle;
    // Knob and caption styles are rebuilt from their makers, not from newStyle. newStyle itself
    // feeds the padding, the label gap and the frame painting.
    amountKnob.setStyle(makeAccentKnobStyle());
    amountCaption.setStyle(ui_core::makeTextLabelStyle());
    resized();
    repaint();
}

void ModulatorAmountPanel::setKnobSize(int size)
{
    if (size == knobSize)
        return;
    knobSize = size;
    resized();
}

void ModulatorAmountPanel::paint(juce::Graphics& g) { paintControlPanelFrame(g, getWidth(), getHeight(), style); }

void ModulatorAmountPanel::resized()
{
    const int pad = style.padding;
    const int K = knobSize;
    const int ch = amountCaption.getPreferredHeight();
    const int CW = std::max(0, getWidth() - 2 * pad);
    // Bottom-aligns the knob: with height 100, padding 6 and K 56, knobY is 6 + 88 - 56 = 38. A
    // panel shorter than K plus the padding pushes the knob above the padding.
    const int knobY = pad + std::max(0, getHeight() - 2 * pad) - K;
    amountCaption.setBounds(pad, knobY - style.labelGap - ch, CW, ch);
    amountKnob.setBounds(pad + (CW - K) / 2, knobY, K, K);
}
} // namespace ui_panels
