/*
 * Builds the pop-up's two rotary knobs, Bias and coercivity, each under a caption, and keeps their
 * tooltips and looks in step with the panel's state. The constructor wires every knob change to
 * updateTooltips, so a tooltip always reads the knob's current formatted value. refreshKnobStyles
 * sets the looks and dims the coercivity knob while coercivityActive is false. setStyle and
 * setKnobSize re-run resized, which bottom-aligns both columns inside the padding.
 */
#include "panels/CharacterControlsPanel.h"

#include "panels/KnobStyles.h"
#include "panels/QuantityFormats.h"
#include "widgets/StyleMakers.h"

namespace ui_panels
{
CharacterControlsPanel::CharacterControlsPanel()
{
    for (auto* knob : { &biasKnob, &coercivityKnob })
    {
        knob->setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
        knob->onValueChange = [this] { updateTooltips(); };
        addAndMakeVisible(*knob);
    }
    biasKnob.setRange(-1.0, 1.0);
    // Set without notification, since updateTooltips runs once at the end of the constructor
    // anyway.
    biasKnob.setValue(0.0, juce::dontSendNotification);
    // Alt-double-click returns Bias to its centre, 0.
    biasKnob.setDoubleClickReturnValue(true, 0.0, juce::ModifierKeys::altModifier);
    coercivityKnob.setRange(0.0, 1.0);
    biasKnob.setValueFormat(formats::signedFraction());
    coercivityKnob.setValueFormat(formats::fraction());
    // Reads coercivityActive, which is still false here, so the coercivity knob starts dimmed.
    refreshKnobStyles();
    for (auto* caption : { &biasCaption, &coercivityCaption })
    {
        caption->setStyle(ui_core::makeTextLabelStyle());
        addAndMakeVisible(*caption);
    }
    updateTooltips();
    setSize(172, 100);
}

CharacterControlsPanel::~CharacterControlsPanel() = default;

void CharacterControlsPanel::refreshKnobStyles()
{
    biasKnob.setStyle(makeBaseKnobStyle());
    coercivityKnob.setStyle(coercivityActive ? makeBaseKnobStyle() : makeDimmedKnobStyle());
}

void CharacterControlsPanel::setCoercivityActive(bool shouldBeActive)
{
    // An unchanged state returns early, so repeated calls restyle nothing.
    if (shouldBeActive == coercivityActive)
        return;
    coercivityActive = shouldBeActive;
    coercivityKnob.setStyle(coercivityActive ? makeBaseKnobStyle() : makeDimmedKnobStyle());
}

void CharacterControlsPanel::setStyle(const ControlPanelStyle& newStyle)
{
    style = newStyle;
    refreshKnobStyles();
    biasCaption.setStyle(ui_core::makeTextLabelStyle());
    coercivityCaption.setStyle(ui_core::makeTextLabelStyle());
    // The style's padding and labelGap feed the layout, so the bounds are recomputed before the
    // repaint.
    resized();
    repaint();
}

void CharacterControlsPanel::setKnobSize(int size)
{
    if (size == knobSize)
        return;
    knobSize = size;
    resized();
}

void CharacterControlsPanel::updateTooltips()
{
    biasKnob.setTooltip("Bias: " + biasKnob.getValueText(biasKnob.getValue()));
    coercivityKnob.setTooltip("Hysteresis Loop Width: " + coercivityKnob.getValueText(coercivityKnob.getValue()));
}

void CharacterControlsPanel::paint(juce::Graphics& g) { paintControlPanelFrame(g, getWidth(), getHeight(), style); }

void CharacterControlsPanel::resized()
{
    const int pad = style.padding;
    const int K = knobSize;
    const int ch = biasCaption.getPreferredHeight();
    // Both columns share one width, C: the knob size or the wider caption plus 8, whichever is
    // larger.
    const int C = std::max(K, std::max(biasCaption.getPreferredWidth(), coercivityCaption.getPreferredWidth()) + 8);
    // Knobs sit on the bottom padding. A panel no taller than twice the padding puts the bottom at
    // pad instead.
    const int bottom = getHeight() > 2 * pad ? getHeight() - pad : pad;
    const int knobY = bottom - K;
    const int captionY = knobY - style.labelGap - ch;
    // The leftover width is split to both sides, which centres the pair. With the constructor's
    // 172 x 100 size, padding 12, knob 56 and captions no wider than 48: C = 56 and spare = (148 -
    // 124) / 2 = 12, so the columns start at x = 24 and 92, and the knobs at y = 88 - 56 = 32.
    const int spare = (std::max(0, getWidth() - 2 * pad) - (2 * C + 12)) / 2;

    ui_core::TextLabel* captions[] = { &biasCaption, &coercivityCaption };
    ui_core::Rotary3DKnob* knobs[] = { &biasKnob, &coercivityKnob };
    for (int i = 0; i < 2; ++i)
    {
        const int x = pad + i * (C + 12) + spare;
        captions[i]->setBounds(x, captionY, C, ch);
        // A knob narrower than its column is centred in it.
        knobs[i]->setBounds(x + (C - K) / 2, knobY, K, K);
    }
}
} // namespace ui_panels
