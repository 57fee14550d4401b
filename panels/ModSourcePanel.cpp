/*
 * Builds the envelope follower's options row: an input combo and four number boxes for high-pass
 * cutoff, gain, rise and fall, placed side by side by layoutPackedRow. Each width comes from
 * packedWidth, measured against a sample value in the current style, so every style swap is
 * followed by a new layout. The highlight flag picks the plain or highlighted style variant. The
 * input index enables or disables the four boxes.
 */
#include "panels/ModSourcePanel.h"

#include "panels/PackedRow.h"
#include "panels/QuantityFormats.h"

namespace ui_panels
{
ModSourcePanel::ModSourcePanel()
{
    inputCombo.addItem("Off", 1);
    inputCombo.addItem("Main", 2);
    inputCombo.addItem("Sidechain", 3, "SC");
    inputCombo.setTooltip("Detector input bus. Off disables the envelope follower; Main listens to the plugin's audio "
                          "input (post-input-gain); Sidechain listens to the host's sidechain bus.");
    // Interval 1 keeps every box on whole numbers. The sidechainFilter format shows 0, the initial
    // value here, as Off.
    setUpNumberBox(hpfBox, 0.0, 500.0, 1.0, 0.0,
                   "Sidechain HPF cutoff. 0 disables the filter; values around 80-150 Hz remove the kick/bass band so "
                   "it doesn't dominate the modulation.",
                   formats::sidechainFilter());
    setUpNumberBox(gainBox, -36.0, 36.0, 1.0, 0.0,
                   "Modulation source gain in dB. 0 dB = unity; positive boosts, negative attenuates.",
                   formats::wholeDecibels());
    setUpNumberBox(riseBox, 0.0, 10000.0, 1.0, 5.0,
                   "Envelope rise time. Sets how quickly the envelope climbs to peak input level. 0 ms = instant.",
                   formats::envelopeTime());
    setUpNumberBox(fallBox, 0.0, 10000.0, 1.0, 150.0,
                   "Envelope fall time. Sets how quickly the envelope decays after peaks. 0 ms = instant.",
                   formats::envelopeTime());

    makeWidgetStyles();
    applyStyles();
    for (juce::Component* c : std::initializer_list<juce::Component*> { &inputCombo, &hpfBox, &gainBox, &riseBox, &fallBox })
        addAndMakeVisible(c);
}

ModSourcePanel::~ModSourcePanel() = default;

void ModSourcePanel::makeWidgetStyles()
{
    comboStyles = makeOptionsComboStyles();
    gainStyles = makeOptionsNumberBoxStyles(" dB");
    timeStyles = makeOptionsNumberBoxStyles();
    hpfStyles = makeOptionsNumberBoxStyles();
}

void ModSourcePanel::applyStyles()
{
    inputCombo.setStyle(comboStyles[highlighted]);
    gainBox.setStyle(gainStyles[highlighted]);
    riseBox.setStyle(timeStyles[highlighted]);
    fallBox.setStyle(timeStyles[highlighted]);
    hpfBox.setStyle(hpfStyles[highlighted]);
    // rowEntries measures widths with each style's fonts and padding, so the row is laid out again
    // after any style swap.
    resized();
}

void ModSourcePanel::setHighlighted(bool shouldBeHighlighted)
{
    if (shouldBeHighlighted == highlighted)
        return;
    highlighted = shouldBeHighlighted;
    applyStyles();
}

void ModSourcePanel::setStyle(const ControlPanelStyle& newStyle)
{
    style = newStyle;
    repaint();
}

void ModSourcePanel::setInputIndex(int index)
{
    // inputIndex starts at -1, so the first call always applies, even for 0.
    if (index == inputIndex)
        return;
    inputIndex = index;
    // Only index 0 disables the four boxes; the combo itself stays enabled so the input can be
    // switched back.
    const bool on = index != 0;
    for (auto* box : { &gainBox, &riseBox, &fallBox, &hpfBox })
        box->setEnabled(on);
}

std::vector<PackedEntry> ModSourcePanel::rowEntries() const
{
    // PackedEntry holds a non-const component pointer, so this const method casts away const to
    // list its own children.
    auto* self = const_cast<ModSourcePanel*>(this);
    // Each sample text is a value the box must show without clipping, such as the range ends 500
    // Hz, -36 dB and 10000 ms.
    return { { &self->inputCombo, packedWidth(inputCombo, "Main") },
             { &self->hpfBox, packedWidth(hpfBox, "500 Hz") },
             { &self->gainBox, packedWidth(gainBox, "-36 dB") },
             { &self->riseBox, packedWidth(riseBox, "10000 ms") },
             { &self->fallBox, packedWidth(fallBox, "10000 ms") } };
}

int ModSourcePanel::getPreferredWidth() const
{
    int total = 0;
    for (const auto& entry : rowEntries())
        total += entry.width;
    // The 4 matches the 2 px inset that layoutPackedRow leaves on each side, so this width fits
    // the row exactly.
    return total + 4;
}

void ModSourcePanel::paint(juce::Graphics& g) { paintControlPanelFrame(g, getWidth(), getHeight(), style); }

void ModSourcePanel::resized() { layoutPackedRow(rowEntries(), getWidth(), getHeight()); }
} // namespace ui_panels
