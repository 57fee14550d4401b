#pragma once

#include "panels/ControlPanelStyle.h"
#include "widgets/Rotary3DKnob.h"
#include "widgets/TextLabel.h"

namespace ui_panels
{
// The mixer pop-up: input gain, output gain and dry/wet knobs, with slots for
// the gain-link button (joined to In and Out by drawn connectors) and the
// auto-normalise button above it. The slot controls are not owned.
class MixerControlsPanel : public juce::Component
{
public:
    static constexpr int minimumKnobDiameter = 52;

    MixerControlsPanel();
    ~MixerControlsPanel() override;

    void setStyle(const ControlPanelStyle& newStyle);
    const ControlPanelStyle& getStyle() const noexcept { return style; }

    void setLinkControl(juce::Component* control);
    void setNormalizeControl(juce::Component* control);
    juce::Component* getLinkControl() const noexcept { return linkControl; }
    juce::Component* getNormalizeControl() const noexcept { return normalizeControl; }

    void setGainLinked(bool linked);
    bool isGainLinked() const noexcept { return gainLinked; }

    int getKnobDiameter() const;

    // The tooltip of the knob (or its depth ring) a mouse button is held on.
    juce::String getHoveredTooltip() const;

    // The two connector paths from the link control to the In and Out knobs;
    // empty without a link control.
    std::pair<juce::Path, juce::Path> makeConnectorPaths() const;

    ui_core::Rotary3DKnob inKnob;
    ui_core::Rotary3DKnob outKnob;
    ui_core::Rotary3DKnob mixKnob;
    ui_core::TextLabel inCaption { "In" };
    ui_core::TextLabel outCaption { "Out" };
    ui_core::TextLabel mixCaption { "Mix" };

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    void setSlot(juce::Component*& slot, juce::Component* control);

    ControlPanelStyle style;
    juce::Component* linkControl = nullptr;
    juce::Component* normalizeControl = nullptr;
    bool gainLinked = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MixerControlsPanel)
};
} // namespace ui_panels
