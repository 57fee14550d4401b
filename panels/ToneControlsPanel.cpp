/*
 * Drives the two-dial tone pop-up. setDialMode sets the range, format, caption and visibility of
 * the dials for a filter type, then relays out and refreshes the tooltips; setActive swaps the
 * knobs between accent and dimmed styles. The layout bottom-aligns the dials inside the padding:
 * side by side when the second dial shows, centred alone otherwise. Every value change rewrites
 * the tooltips from the current mode's names and the formatted values.
 */
#include "panels/ToneControlsPanel.h"

#include "panels/KnobStyles.h"
#include "panels/QuantityFormats.h"
#include "widgets/StyleMakers.h"

#include <cmath>

namespace ui_panels
{
juce::NormalisableRange<double> makeCutoffRange()
{
    return juce::NormalisableRange<double>(
        20.0, 20000.0,
        [](double start, double end, double p) { return start * std::pow(end / start, p); },
        [](double start, double end, double value) {
            // The 1e-12 floor keeps the logarithm defined for zero or negative values.
            return std::log(std::max(value, 1.0e-12) / start) / std::log(end / start);
        },
        [](double start, double end, double value) { return juce::jlimit(start, end, value); });
}

bool isKnobBusy(const ui_core::Rotary3DKnob& knob)
{
    if (knob.isMouseButtonDown())
        return true;
    const auto* ring = knob.getDepthRing();
    // The depth ring may be absent; then only the knob's own button state counts.
    return ring != nullptr && ring->isMouseButtonDown();
}

ToneControlsPanel::ToneControlsPanel()
{
    for (auto* dial : { &mainDial, &secondDial })
    {
        dial->setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
        // Both dials start dimmed because active starts false.
        dial->setStyle(makeDimmedKnobStyle());
        dial->onValueChange = [this] { updateTooltips(); };
        addAndMakeVisible(*dial);
    }
    mainDial.setNormalisableRange(makeCutoffRange());
    mainDial.setValueFormat(formats::cutoff());
    secondDial.setRange(0.0, 1.0);
    secondDial.setValueFormat(formats::fraction());
    for (auto* caption : { &mainCaption, &secondCaption })
    {
        caption->setStyle(ui_core::makeTextLabelStyle());
        addAndMakeVisible(*caption);
    }
    updateTooltips();
}

ToneControlsPanel::~ToneControlsPanel() = default;

void ToneControlsPanel::applyKnobStyles()
{
    const auto knobStyle = active ? makeAccentKnobStyle() : makeDimmedKnobStyle();
    mainDial.setStyle(knobStyle);
    secondDial.setStyle(knobStyle);
}

void ToneControlsPanel::setActive(bool shouldBeActive)
{
    if (shouldBeActive == active)
        return;
    active = shouldBeActive;
    applyKnobStyles();
}

void ToneControlsPanel::setStyle(const ControlPanelStyle& newStyle)
{
    style = newStyle;
    applyKnobStyles();
    mainCaption.setStyle(ui_core::makeTextLabelStyle());
    secondCaption.setStyle(ui_core::makeTextLabelStyle());
    resized();
    repaint();
}

void ToneControlsPanel::setKnobSize(int size)
{
    if (size == knobSize)
        return;
    knobSize = size;
    resized();
}

void ToneControlsPanel::setDialMode(int toneType)
{
    // Stored first so that updateTooltips below picks the names for this mode.
    dialMode = toneType;
    // Types 7 and 10 use a single 0..1 dial and hide the second dial and its caption.
    if (toneType == 7 || toneType == 10)
    {
        mainDial.setNormalisableRange(juce::NormalisableRange<double>(0.0, 1.0));
        mainDial.setValueFormat(formats::fraction());
        mainCaption.setText(toneType == 7 ? "Width" : "Mix");
        secondDial.setVisible(false);
        secondCaption.setVisible(false);
    }
    else
    {
        mainDial.setNormalisableRange(makeCutoffRange());
        mainDial.setValueFormat(formats::cutoff());
        mainCaption.setText("Cutoff");
        secondDial.setVisible(true);
        secondCaption.setVisible(true);
        // Types 3 to 6 turn the second dial into a ±24 dB gain; all other types keep it as a 0..1
        // resonance.
        if (toneType >= 3 && toneType <= 6)
        {
            secondDial.setRange(-24.0, 24.0);
            secondDial.setValueFormat(formats::toneGain());
            secondCaption.setText("Gain");
        }
        else
        {
            secondDial.setRange(0.0, 1.0);
            secondDial.setValueFormat(formats::fraction());
            secondCaption.setText("Res");
        }
    }
    // The layout depends on the second dial's visibility, so it runs after the visibility change.
    resized();
    updateTooltips();
    repaint();
}

void ToneControlsPanel::updateTooltips()
{
    // The tooltips show the value exactly as the typed entry and the value card do.
    const juce::String mainName = dialMode == 10 ? "IR Mix" : (dialMode == 7 ? "Hysteresis Width" : "Cutoff Frequency");
    mainDial.setTooltip(mainName + ": " + mainDial.getValueText(mainDial.getValue()));
    const juce::String secondName = dialMode >= 3 && dialMode <= 6 ? "Gain" : "Resonance";
    secondDial.setTooltip(secondName + ": " + secondDial.getValueText(secondDial.getValue()));
}

bool ToneControlsPanel::isMouseOverOrDraggingDial() const { return isKnobBusy(mainDial) || isKnobBusy(secondDial); }

void ToneControlsPanel::paint(juce::Graphics& g) { paintControlPanelFrame(g, getWidth(), getHeight(), style); }

void ToneControlsPanel::resized()
{
    const int pad = style.padding;
    const int K = knobSize;
    const int ch = mainCaption.getPreferredHeight();
    const int CW = std::max(0, getWidth() - 2 * pad);
    const int CH = std::max(0, getHeight() - 2 * pad);
    const int knobY = pad + CH - K;
    const int captionY = knobY - style.labelGap - ch;

    if (secondDial.isVisible())
    {
        // Centres two knobs with a 12 px gap: content width 200 and K 56 give x = pad + (200 - 112
        // - 12) / 2 = pad + 38.
        int x = pad + (CW - 2 * K - 12) / 2;
        mainCaption.setBounds(x, captionY, K, ch);
        mainDial.setBounds(x, knobY, K, K);
        x += K + 12;
        secondCaption.setBounds(x, captionY, K, ch);
        secondDial.setBounds(x, knobY, K, K);
    }
    else
    {
        const int x = pad + (CW - K) / 2;
        mainCaption.setBounds(x, captionY, K, ch);
        mainDial.setBounds(x, knobY, K, K);
    }
}
} // namespace ui_panels
