/*
 * Fills the options row: an overflow combo with five modes, a hysteresis switch, and number boxes
 * for coercivity, Bias and surge time. makeWidgetStyles builds the combo and box style sets, and
 * applyVariant picks from them by the highlighted flag. So setHighlighted only re-applies them,
 * while refreshStyles rebuilds everything and lays the row out again. setOverflowMode and
 * setHysteresisEnabled enable the box that only acts under that setting. resized hands each
 * widget's width, measured against a sample text, to layoutPackedRow.
 */
#include "panels/CharacterOptionsPanel.h"

#include "panels/ControlPanelStyle.h"
#include "panels/PackedRow.h"
#include "panels/QuantityFormats.h"
#include "widgets/StyleMakers.h"

namespace ui_panels
{
CharacterOptionsPanel::CharacterOptionsPanel()
{
    // Ids run 1 to 5 in menu order.
    overflowCombo.addItem("Hard", 1);
    overflowCombo.addItem("Soft", 2);
    overflowCombo.addItem("Linear", 3, "Lin");
    overflowCombo.addItem("Mirror", 4, "Mir");
    overflowCombo.addItem("Surge", 5, "Sur");
    overflowCombo.setTooltip(juce::StringArray { "Clipping / out-of-range behaviour.",
                                                 "Hard: hard clamp at the curve edges.",
                                                 "Soft: soft-clip the input before waveshaping.",
                                                 "Linear: extrapolate beyond the edges using the edge slope.",
                                                 "Mirror: reflect the curve back at the edges.",
                                                 "Surge: linear extrapolation that decays to clamp (set the time in "
                                                 "Surge)." }
                                 .joinIntoString("\n"));

    hysteresisToggle.setButtonText("Hysteresis");
    hysteresisToggle.setToggleState(false, juce::dontSendNotification);
    hysteresisToggle.setTooltip(
        "Enable magnetic hysteresis simulation to emulate the sound of tape machines and transformers.");

    setUpNumberBox(coercivityBox, 0.0, 1.0, 0.0, 0.5, "Hysteresis loop width.",
                   formats::fraction());
    setUpNumberBox(biasBox, -1.0, 1.0, 0.0, 0.0, "DC bias before clipping. Creates assymetric distortion with even harmonics",
                   formats::signedFraction());
    setUpNumberBox(surgeBox, 0.0, 2.0, 0.0, 1.0, "Surge time. Active only when Overflow = Surge.",
                   formats::surgeTime());

    // The styles must exist before applyVariant indexes them and before the toggle takes its
    // style.
    makeWidgetStyles();
    applyVariant();
    hysteresisToggle.setStyle(toggleStyle);

    for (juce::Component* c : std::initializer_list<juce::Component*> { &overflowCombo, &surgeBox, &biasBox,
                                                                         &hysteresisToggle, &coercivityBox })
        addAndMakeVisible(c);
}

CharacterOptionsPanel::~CharacterOptionsPanel() = default;

void CharacterOptionsPanel::makeWidgetStyles()
{
    comboStyles = makeOptionsComboStyles();
    boxStyles = makeOptionsNumberBoxStyles();
    toggleStyle = ui_core::makeInlineToggleButtonStyle();
}

void CharacterOptionsPanel::applyVariant()
{
    // The style sets are indexed by the highlighted flag itself.
    overflowCombo.setStyle(comboStyles[highlighted]);
    for (auto* box : { &coercivityBox, &biasBox, &surgeBox })
        box->setStyle(boxStyles[highlighted]);
}

void CharacterOptionsPanel::refreshStyles()
{
    makeWidgetStyles();
    applyVariant();
    hysteresisToggle.setStyle(toggleStyle);
    resized();
}

void CharacterOptionsPanel::setHighlighted(bool shouldBeHighlighted)
{
    // An unchanged flag returns early, so no restyling happens.
    if (shouldBeHighlighted == highlighted)
        return;
    highlighted = shouldBeHighlighted;
    applyVariant();
}

void CharacterOptionsPanel::setOverflowMode(int mode)
{
    overflowMode = mode;
    // The surge box is enabled only for mode 4; its tooltip ties it to Overflow = Surge, the fifth
    // item. Every other mode greys it out.
    surgeBox.setEnabled(mode == 4);
}

void CharacterOptionsPanel::setHysteresisEnabled(bool on)
{
    // Set silently so no click handler fires; the coercivity box is enabled with the switch.
    hysteresisToggle.setToggleState(on, juce::dontSendNotification);
    coercivityBox.setEnabled(on);
}

void CharacterOptionsPanel::resized()
{
    // Each width fits the widest text the widget is expected to show, such as "-100 %" for Bias,
    // so the row keeps its layout as values change.
    layoutPackedRow({ { &overflowCombo, packedWidth(overflowCombo, "Soft") },
                      { &surgeBox, packedWidth(surgeBox, "2.00 ms") },
                      { &biasBox, packedWidth(biasBox, "-100 %") },
                      { &hysteresisToggle, packedWidth(hysteresisToggle) },
                      { &coercivityBox, packedWidth(coercivityBox, "100 %") } },
                    getWidth(), getHeight());
}
} // namespace ui_panels
