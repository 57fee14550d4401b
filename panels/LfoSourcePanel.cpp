/*
 * Builds the five LFO widgets and styles them from the combo and number-box style pairs, indexed
 * by the highlighted flag. It lays them out as one packed row whose widths come from sample widest
 * texts. Enablement follows the cached shape and units indexes, which start at -1 so that the
 * first set always runs updateControlVisibility; until then every widget stays enabled.
 */
#include "panels/LfoSourcePanel.h"

#include "panels/QuantityFormats.h"

namespace ui_panels
{
LfoSourcePanel::LfoSourcePanel()
{
    shapeCombo.addItem("Off", 1);
    shapeCombo.addItem("Sin", 2);
    shapeCombo.addItem("Tri", 3);
    shapeCombo.addItem("Saw", 4);
    shapeCombo.addItem("Sq", 5);
    shapeCombo.addItem("Random", 6, "Rnd");
    shapeCombo.setTooltip(
        "Waveform shape. Off disables the LFO. Random uses 1-D Perlin noise smoothed over the cycle.");
    setUpNumberBox(rateBox, 0.01, 20.0, 0.0, 1.0, "LFO rate in Hz (free-running).", formats::lfoRate());
    unitsCombo.addItem("Hz", 1);
    unitsCombo.addItem("BPM", 2);
    unitsCombo.setTooltip("Hz: free-running at Rate. BPM: locks LFO phase to host transport using Division + Flavor.");
    divisionCombo.setTooltip("Period of one LFO cycle in beats (BPM mode only). Use the Flavor submenu to switch "
                             "between Straight, Triplet, and Dotted.");
    setUpNumberBox(phaseBox, -180.0, 180.0, 1.0, 0.0,
                   "Cycle start offset in degrees (BPM mode only). Shifts where the LFO begins relative to the beat.",
                   formats::lfoPhase());

    makeWidgetStyles();
    applyStyles();
    for (juce::Component* c :
         std::initializer_list<juce::Component*> { &shapeCombo, &rateBox, &unitsCombo, &divisionCombo, &phaseBox })
        addAndMakeVisible(c);
}

LfoSourcePanel::~LfoSourcePanel() = default;

void LfoSourcePanel::makeWidgetStyles()
{
    comboStyles = makeOptionsComboStyles();
    boxStyles = makeOptionsNumberBoxStyles();
}

void LfoSourcePanel::applyStyles()
{
    // The bool indexes each style pair: 0 for normal, 1 for highlighted.
    shapeCombo.setStyle(comboStyles[highlighted]);
    unitsCombo.setStyle(comboStyles[highlighted]);
    divisionCombo.setStyle(comboStyles[highlighted]);
    rateBox.setStyle(boxStyles[highlighted]);
    phaseBox.setStyle(boxStyles[highlighted]);
    // The row is laid out again so it matches the new styles.
    resized();
}

void LfoSourcePanel::setHighlighted(bool shouldBeHighlighted)
{
    if (shouldBeHighlighted == highlighted)
        return;
    highlighted = shouldBeHighlighted;
    applyStyles();
}

void LfoSourcePanel::setStyle(const ControlPanelStyle& newStyle)
{
    // Only paint reads style, so no layout pass is needed.
    style = newStyle;
    repaint();
}

void LfoSourcePanel::setShapeIndex(int index)
{
    if (index == shapeIndex)
        return;
    shapeIndex = index;
    updateControlVisibility();
}

void LfoSourcePanel::setUnitsIndex(int index)
{
    if (index == unitsIndex)
        return;
    unitsIndex = index;
    updateControlVisibility();
}

void LfoSourcePanel::updateControlVisibility()
{
    // Shape index 0 is Off and units index 1 is BPM: Off disables everything but the shape box, Hz
    // enables Rate, and BPM enables Division and Phase.
    const bool on = shapeIndex != 0;
    const bool bpm = unitsIndex == 1;
    rateBox.setEnabled(on && !bpm);
    unitsCombo.setEnabled(on);
    divisionCombo.setEnabled(on && bpm);
    phaseBox.setEnabled(on && bpm);
}

std::vector<PackedEntry> LfoSourcePanel::rowEntries() const
{
    // PackedEntry holds non-const component pointers, so this const method casts away const. The
    // sample strings are the widest texts each widget is expected to show, such as 4 Bar. for a
    // division with the dotted suffix.
    auto* self = const_cast<LfoSourcePanel*>(this);
    return { { &self->shapeCombo, packedWidth(shapeCombo, "Random") },
             { &self->rateBox, packedWidth(rateBox, "20.00 Hz") },
             { &self->unitsCombo, packedWidth(unitsCombo, "BPM") },
             { &self->divisionCombo, packedWidth(divisionCombo, "4 Bar.") },
             { &self->phaseBox, packedWidth(phaseBox, "-180" + formats::lfoPhase().unit) } };
}

int LfoSourcePanel::getPreferredWidth() const
{
    int total = 0;
    for (const auto& entry : rowEntries())
        total += entry.width;
    return total + 4;
}

void LfoSourcePanel::paint(juce::Graphics& g) { paintControlPanelFrame(g, getWidth(), getHeight(), style); }

// Layout and preferred width both come from rowEntries, so they agree on each widget's width.
void LfoSourcePanel::resized() { layoutPackedRow(rowEntries(), getWidth(), getHeight()); }
} // namespace ui_panels
