#pragma once

#include "panels/LfoSourcePanel.h"
#include "panels/ModSourcePanel.h"

namespace ui_panels
{
// A modulator slot's options page: the envelope follower's page or the LFO's,
// one shown at a time over the whole bounds. It paints nothing itself.
class ModulatorSlotPanel : public juce::Component
{
public:
    ModulatorSlotPanel();
    ~ModulatorSlotPanel() override;

    void setShowsLfo(bool lfo);
    bool getShowsLfo() const noexcept { return showsLfo; }

    void setHighlighted(bool highlighted);
    void refreshStyles();
    void setStyle(const ControlPanelStyle& newStyle);

    // The tooltip of the number box a mouse button is held on, on the shown page.
    juce::String getHoveredTooltip() const;

    ModSourcePanel envelopePanel;
    LfoSourcePanel lfoPanel;

    void resized() override;

private:
    bool showsLfo = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ModulatorSlotPanel)
};
} // namespace ui_panels
