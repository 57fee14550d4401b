/*
 * Declares the modulation amount pop-up: a public knob and caption, a frame style, and a knob size
 * that sets the knob's square bounds.
 */
#pragma once

#include "panels/ControlPanelStyle.h"
#include "widgets/Rotary3DKnob.h"
#include "widgets/TextLabel.h"

namespace ui_panels
{
// The pop-up above a modulator chip: one knob for the slot's amount, "Size".
class ModulatorAmountPanel : public juce::Component
{
public:
    ModulatorAmountPanel();
    ~ModulatorAmountPanel() override;

    void setStyle(const ControlPanelStyle& newStyle);
    const ControlPanelStyle& getStyle() const noexcept { return style; }

    void setKnobSize(int size);
    int getKnobSize() const noexcept { return knobSize; }

    void updateTooltip();

    ui_core::Rotary3DKnob amountKnob;
    ui_core::TextLabel amountCaption { "Size" };

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    ControlPanelStyle style;
    // Side of the square knob in pixels; setKnobSize relays out only when this changes.
    int knobSize = 56;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ModulatorAmountPanel)
};
} // namespace ui_panels
