/*
 * Declares the Bias and coercivity pop-up. It owns its two knobs and captions by value and hands
 * them out by reference, so an owner can wire them up. Its look comes from a ControlPanelStyle,
 * the knob size and the coercivity flag, and each setter re-derives styles or layout from them.
 */
#pragma once

#include "panels/ControlPanelStyle.h"
#include "widgets/Rotary3DKnob.h"
#include "widgets/TextLabel.h"

namespace ui_panels
{
// The dial pop-up of the character chip: Bias and the hysteresis loop width.
class CharacterControlsPanel : public juce::Component
{
public:
    CharacterControlsPanel();
    ~CharacterControlsPanel() override;

    // Dims or restores the coercivity knob. Does nothing when the state is unchanged.
    void setCoercivityActive(bool shouldBeActive);
    bool isCoercivityActive() const noexcept { return coercivityActive; }

    void setStyle(const ControlPanelStyle& newStyle);
    const ControlPanelStyle& getStyle() const noexcept { return style; }

    void setKnobSize(int size);
    int getKnobSize() const noexcept { return knobSize; }

    // Re-derives both knob styles from the current coercivity flag.
    void refreshKnobStyles();
    void updateTooltips();

    ui_core::Rotary3DKnob& getBiasKnob() noexcept { return biasKnob; }
    ui_core::Rotary3DKnob& getCoercivityKnob() noexcept { return coercivityKnob; }
    ui_core::TextLabel& getBiasCaption() noexcept { return biasCaption; }
    ui_core::TextLabel& getCoercivityCaption() noexcept { return coercivityCaption; }

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    ControlPanelStyle style;
    bool coercivityActive = false;
    // Knob side in pixels. resized bottom-aligns knobs of this size.
    int knobSize = 56;
    ui_core::Rotary3DKnob biasKnob;
    ui_core::Rotary3DKnob coercivityKnob;
    ui_core::TextLabel biasCaption { "Bias" };
    ui_core::TextLabel coercivityCaption { "Coercivity" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CharacterControlsPanel)
};
} // namespace ui_panels
