/*
 * Builds a tone filter's options row: a type combo plus number boxes for cutoff, resonance, bass
 * restoration, shelf gain, smile position, bell Q, impulse mix and choke. setToneType shows only
 * the boxes the chosen type uses and then relays out. resized packs them with layoutPackedRow,
 * except for type 10, where it places the combo, an optional borrowed impulse response control and
 * the mix box by hand. Styles come as plain and highlighted variants, swapped by setHighlighted
 * and rebuilt by refreshStyles.
 */
#include "panels/ToneOptionsPanel.h"

#include "panels/ControlPanelStyle.h"
#include "panels/PackedRow.h"
#include "panels/QuantityFormats.h"

namespace ui_panels
{
namespace
{
// Types 3 to 6 take a gain box instead of resonance.
bool isShelfLike(int t) { return t >= 3 && t <= 6; }
// Types that get the choke box.
bool isLadder(int t) { return t == 1 || t == 2 || t == 8 || t == 9; }
} // namespace

ToneOptionsPanel::ToneOptionsPanel()
{
    // Item IDs run one above the type numbers setToneType tests, and the list order differs from
    // ID order. Smile (ID 6) is type 5, which shows lowBox; Bell (ID 7) is type 6, which shows
    // qBox.
    typeCombo.addItem("Off", 1);
    typeCombo.addItem("Lowpass 12 dB", 2, "LP 12");
    typeCombo.addItem("Lowpass 24 dB", 3, "LP 24");
    typeCombo.addItem("Highpass 12 dB", 9, "HP 12");
    typeCombo.addItem("Highpass 24 dB", 10, "HP 24");
    typeCombo.addItem("Low Shelf", 4, "LS");
    typeCombo.addItem("High Shelf", 5, "HS");
    typeCombo.addItem("Bell", 7, "BELL");
    typeCombo.addItem("Smile", 6, "SMILE");
    typeCombo.addItem("Impulse Response", 11, "IR");
    // Type 7 is reached only by automation, presets or undo; the box still names it.
    typeCombo.addShownOnlyItem("Hysteresis Width", 8, "WIDTH");
    typeCombo.setTooltip(
        "Tone filter type: Off bypasses the stage; LP 12 / LP 24 select 12 dB / 24 dB-per-octave Moog-style ladder "
        "lowpass; HP 12 / HP 24 are the highpass counterparts; Low Shelf / High Shelf are fixed-Q RBJ shelves with "
        "tunable corner and gain; Bell is a parametric peaking filter with tunable centre frequency, gain, and Q "
        "(bandwidth); Smile is a linked low + high shelf for boosting (or cutting) both bass and treble at once; "
        "Impulse Response convolves with a cabinet .wav.");

    // Interval 0 leaves these boxes without a step, unlike the whole-number boxes of the envelope
    // page.
    setUpNumberBox(resBox, 0.0, 1.0, 0.0, 0.0, "Filter resonance.", formats::fraction());
    setUpNumberBox(fatBox, 0.0, 100.0, 0.0, 0.0,
                   "Low-shelf bass restoration before the lowpass filter. 0% = strict bypass (no CPU); 100% = +6 dB "
                   "shelf at 200 Hz.",
                   formats::wholePercent());
    setUpNumberBox(freqBox, 20.0, 20000.0, 0.0, 8000.0,
                   "Filter cutoff / shelf corner frequency. Shares the same automation lane as the hover-popup cutoff "
                   "dial.",
                   formats::cutoff());
    setUpNumberBox(gainBox, -24.0, 24.0, 0.0, 0.0,
                   "Shelf gain. 0 dB = transparent; positive boosts the shelf band (bass for Low Shelf, treble for "
                   "High Shelf), negative cuts it.",
                   formats::toneGain());
    setUpNumberBox(lowBox, 0.015, 0.5, 0.0, 0.0625,
                   "Low-shelf position relative to the high shelf. 0% = LS sits deep in the bass (widest smile); 100% "
                   "= LS sits right next to the high shelf (narrowest smile). Smile mode only.",
                   formats::smileLow());
    setUpNumberBox(qBox, 0.1, 10.0, 0.0, 1.0,
                   "Bell bandwidth. Low Q = broad / gentle bell, high Q = narrow / surgical notch. Bell mode only.",
                   formats::twoDecimals());
    setUpNumberBox(mixBox, 0.0, 1.0, 0.0, 1.0,
                   "Dry/wet blend of the impulse response. 100% = fully convolved (the cabinet's full character); 0% "
                   "= dry passthrough. Impulse Response mode only.",
                   formats::fraction());
    setUpNumberBox(chokeBox, 0.1, 10.0, 0.0, 1.0,
                   "Chokes the filter resonance: drives the signal into the ladder's saturating feedback, then "
                   "level-compensates. Below 1.0 = open / screaming resonance; above 1.0 = choked / tamed + warmth. "
                   "Level stays put. Lowpass / Highpass only.",
                   formats::twoDecimals());

    makeWidgetStyles();
    applyVariant();

    addAndMakeVisible(typeCombo);
    // Only the three boxes that type 0 uses start visible; setToneType(0) below then settles every
    // box's visibility.
    for (auto* box : { &resBox, &fatBox, &freqBox })
        addAndMakeVisible(*box);
    for (auto* box : { &gainBox, &lowBox, &qBox, &mixBox, &chokeBox })
        addChildComponent(*box);
    setToneType(0);
}

ToneOptionsPanel::~ToneOptionsPanel() = default;

std::vector<ui_core::NumberBox*> ToneOptionsPanel::numberBoxes()
{
    return { &resBox, &fatBox, &freqBox, &gainBox, &lowBox, &qBox, &mixBox, &chokeBox };
}

void ToneOptionsPanel::makeWidgetStyles()
{
    comboStyles = makeOptionsComboStyles();
    boxStyles = makeOptionsNumberBoxStyles();
}

void ToneOptionsPanel::applyVariant()
{
    typeCombo.setStyle(comboStyles[highlighted]);
    // Every box gets a style, hidden ones included, so a box shown later already matches.
    for (auto* box : numberBoxes())
        box->setStyle(boxStyles[highlighted]);
}

void ToneOptionsPanel::refreshStyles()
{
    makeWidgetStyles();
    // Rebuilt styles may change fonts or padding, so the row is laid out again. A plain highlight
    // swap changes only colours and needs no new layout.
    applyVariant();
    resized();
}

void ToneOptionsPanel::setHighlighted(bool shouldBeHighlighted)
{
    if (shouldBeHighlighted == highlighted)
        return;
    highlighted = shouldBeHighlighted;
    applyVariant();
}

void ToneOptionsPanel::setToneType(int t)
{
    toneType = t;
    // Every type except 3 to 6 and 10 shows resonance and bass restoration. Bass restoration is
    // enabled only for types 1 and 2 and keeps its place, greyed, for the rest.
    const bool resonant = !(isShelfLike(t) || t == 10);
    resBox.setVisible(resonant);
    fatBox.setVisible(resonant);
    fatBox.setEnabled(t == 1 || t == 2);
    freqBox.setVisible(t != 10);
    gainBox.setVisible(isShelfLike(t));
    lowBox.setVisible(t == 5);
    qBox.setVisible(t == 6);
    chokeBox.setVisible(isLadder(t));
    mixBox.setVisible(t == 10);
    // The borrowed control follows type 10 like the mix box, when one is set.
    if (impulseResponseControl != nullptr)
        impulseResponseControl->setVisible(t == 10);
    resized();
}

void ToneOptionsPanel::setImpulseResponseControl(juce::Component* control)
{
    if (control == impulseResponseControl)
        return;
    // The previous control is removed from the children without being deleted.
    if (impulseResponseControl != nullptr)
        removeChildComponent(impulseResponseControl);
    impulseResponseControl = control;
    if (impulseResponseControl != nullptr)
    {
        addChildComponent(impulseResponseControl);
        // A new control starts visible only when type 10 is already showing.
        impulseResponseControl->setVisible(toneType == 10);
    }
    resized();
}

void ToneOptionsPanel::resized()
{
    const int W = getWidth();
    const int H = getHeight();
    const int t = toneType;
    const int typeWidth = packedWidth(typeCombo, "SMILE");

    if (t == 10)
    {
        // Uses the same row height rule as layoutPackedRow: 2 px in from the edges, at most 40 px
        // high.
        const int h = std::min(std::max(0, H - 4), 40);
        const int mixWidth = packedWidth(mixBox, "100 %");
        typeCombo.setBounds(2, 2, typeWidth, h);
        mixBox.setBounds(W - 12 - mixWidth, 2, mixWidth, h);
        if (impulseResponseControl != nullptr)
        {
            const int x = 2 + typeWidth;
            // The control fills the gap between the combo and the mix box. With width 400, combo
            // 60 and mix 50, the mix box sits at 338 and the control spans x 62 to 338, 276 px
            // wide.
            impulseResponseControl->setBounds(x, 2, std::max(0, (W - 12 - mixWidth) - x), h);
        }
        return;
    }

    // Each type's row lists only the boxes setToneType shows; for type 0 or 7 that is the type
    // combo, cutoff, resonance and bass restoration.
    std::vector<PackedEntry> row { { &typeCombo, typeWidth } };
    if (isShelfLike(t))
    {
        row.push_back({ &freqBox, packedWidth(freqBox, "20.0 kHz") });
        row.push_back({ &gainBox, packedWidth(gainBox, "-24.0 dB") });
        if (t == 5)
            row.push_back({ &lowBox, packedWidth(lowBox, "100 %") });
        if (t == 6)
            row.push_back({ &qBox, packedWidth(qBox, "10.00") });
    }
    else
    {
        row.push_back({ &freqBox, packedWidth(freqBox, "20.0 kHz") });
        row.push_back({ &resBox, packedWidth(resBox, "100 %") });
        row.push_back({ &fatBox, packedWidth(fatBox, "100 %") });
        if (isLadder(t))
            row.push_back({ &chokeBox, packedWidth(chokeBox, "10.00") });
    }
    layoutPackedRow(row, W, H);
}
} // namespace ui_panels
