#pragma once

#include "panels/ControlPanelStyle.h"
#include "widgets/Rotary3DKnob.h"
#include "widgets/TextLabel.h"

namespace ui_panels
{
// The dial pop-up of one tone filter side: cutoff with resonance or gain, or a
// single width or mix dial, by the filter type shown.
class ToneControlsPanel : public juce::Component
{
public:
    ToneControlsPanel();
    ~ToneControlsPanel() override;

    // Tone filter type index 0..10 (7 hysteresis width, 10 impulse response).
    void setDialMode(int toneType);
    int getDialMode() const noexcept { return dialMode; }

    void setActive(bool shouldBeActive);
    bool isActive() const noexcept { return active; }

    void setStyle(const ControlPanelStyle& newStyle);
    const ControlPanelStyle& getStyle() const noexcept { return style; }

    void setKnobSize(int size);
    int getKnobSize() const noexcept { return knobSize; }

    // True while a mouse button is held on a dial or on its depth ring.
    bool isMouseOverOrDraggingDial() const;

    ui_core::Rotary3DKnob& getMainDial() noexcept { return mainDial; }
    ui_core::Rotary3DKnob& getSecondDial() noexcept { return secondDial; }
    ui_core::TextLabel& getMainCaption() noexcept { return mainCaption; }
    ui_core::TextLabel& getSecondCaption() noexcept { return secondCaption; }

    void updateTooltips();

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    void applyKnobStyles();

    ControlPanelStyle style;
    bool active = false;
    int dialMode = -1;
    int knobSize = 56;
    ui_core::Rotary3DKnob mainDial;
    ui_core::TextLabel mainCaption { "Cutoff" };
    ui_core::Rotary3DKnob secondDial;
    ui_core::TextLabel secondCaption { "Res" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ToneControlsPanel)
};

// The cutoff range of the tone dials: 20 Hz to 20 kHz on a logarithmic scale.
juce::NormalisableRange<double> makeCutoffRange();

// True while a mouse button is held on the knob or on its depth ring.
bool isKnobBusy(const ui_core::Rotary3DKnob& knob);
} // namespace ui_panels
