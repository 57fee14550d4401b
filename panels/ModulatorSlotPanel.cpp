/*
 * Stacks the envelope and LFO pages over the same bounds and shows one at a time by visibility.
 * Highlight, style and style refresh calls go to both pages, so the hidden page is current when it
 * is switched in.
 */
#include "panels/ModulatorSlotPanel.h"

namespace ui_panels
{
ModulatorSlotPanel::ModulatorSlotPanel()
{
    addAndMakeVisible(envelopePanel);
    // The LFO page starts hidden to match showsLfo's false start.
    addChildComponent(lfoPanel);
}

ModulatorSlotPanel::~ModulatorSlotPanel() = default;

void ModulatorSlotPanel::setShowsLfo(bool lfo)
{
    showsLfo = lfo;
    envelopePanel.setVisible(!lfo);
    lfoPanel.setVisible(lfo);
}

void ModulatorSlotPanel::setHighlighted(bool highlighted)
{
    envelopePanel.setHighlighted(highlighted);
    lfoPanel.setHighlighted(highlighted);
}

void ModulatorSlotPanel::refreshStyles()
{
    envelopePanel.makeWidgetStyles();
    envelopePanel.applyStyles();
    lfoPanel.makeWidgetStyles();
    lfoPanel.applyStyles();
}

void ModulatorSlotPanel::setStyle(const ControlPanelStyle& newStyle)
{
    envelopePanel.setStyle(newStyle);
    lfoPanel.setStyle(newStyle);
}

juce::String ModulatorSlotPanel::getHoveredTooltip() const
{
    // Returns the tooltip of the first listed box with a button held, or an empty string when none
    // is. getTooltip is called through a non-const pointer.
    auto firstHeld = [](std::initializer_list<const ui_core::NumberBox*> boxes) -> juce::String {
        for (const auto* box : boxes)
            if (box->isMouseButtonDown())
                return const_cast<ui_core::NumberBox*>(box)->getTooltip();
        return {};
    };
    if (showsLfo)
        return firstHeld({ &lfoPanel.rateBox, &lfoPanel.phaseBox });
    return firstHeld({ &envelopePanel.gainBox, &envelopePanel.riseBox, &envelopePanel.fallBox, &envelopePanel.hpfBox });
}

void ModulatorSlotPanel::resized()
{
    envelopePanel.setBounds(getLocalBounds());
    lfoPanel.setBounds(getLocalBounds());
}
} // namespace ui_panels
