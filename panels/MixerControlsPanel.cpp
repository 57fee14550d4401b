/*
 * Lays out three knobs along the bottom with their captions just above them, and stacks the
 * optional link and normalise controls above the gap between In and Out. The knob diameter is the
 * smaller of what the height leaves after captions and slot controls and a third of the width, and
 * never less than minimumKnobDiameter. paint draws the frame and, when a link control is set, the
 * two connector paths coloured by gainLinked. The slot controls are moved but never resized.
 */
#include "panels/MixerControlsPanel.h"

#include "panels/KnobStyles.h"
#include "panels/QuantityFormats.h"
#include "widgets/ColourHelpers.h"
#include "widgets/StyleMakers.h"

namespace ui_panels
{
MixerControlsPanel::MixerControlsPanel()
{
    inKnob.setRange(-24.0, 24.0, 0.01);
    outKnob.setRange(-24.0, 24.0, 0.01);
    mixKnob.setRange(0.0, 100.0, 1.0);
    inKnob.setValueFormat(formats::toneGain());
    outKnob.setValueFormat(formats::toneGain());
    mixKnob.setValueFormat(formats::wholePercent());
    inKnob.setTooltip("Input gain applied before the transfer function.\nUse to drive the distortion harder or softer.");
    outKnob.setTooltip(
        "Output gain applied after the transfer function.\nUse to compensate for volume changes from distortion.");
    mixKnob.setTooltip("Dry/wet mix balance.\n0% = fully dry (original signal)\n100% = fully wet (processed signal)");
    for (auto* knob : { &inKnob, &outKnob, &mixKnob })
    {
        knob->setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
        knob->setStyle(makeBaseKnobStyle());
        knob->textEntry.style = ui_core::makeSliderTextEntryStyle();
        addAndMakeVisible(*knob);
    }
    for (auto* caption : { &inCaption, &outCaption, &mixCaption })
    {
        caption->setStyle(ui_core::makeTextLabelStyle());
        addAndMakeVisible(*caption);
    }
    setSize(282, 100);
}

MixerControlsPanel::~MixerControlsPanel() = default;

void MixerControlsPanel::setStyle(const ControlPanelStyle& newStyle)
{
    style = newStyle;
    // The knob styles are made again so that a changed theme palette reaches them.
    for (auto* knob : { &inKnob, &outKnob, &mixKnob })
        knob->setStyle(makeBaseKnobStyle());
    for (auto* caption : { &inCaption, &outCaption, &mixCaption })
        caption->setStyle(ui_core::makeTextLabelStyle());
    resized();
    repaint();
}

void MixerControlsPanel::setSlot(juce::Component*& slot, juce::Component* control)
{
    if (control == slot)
        return;
    // The old control is only detached, never deleted; passing nullptr empties the slot.
    if (slot != nullptr)
        removeChildComponent(slot);
    slot = control;
    if (slot != nullptr)
        addAndMakeVisible(slot);
    resized();
}

void MixerControlsPanel::setLinkControl(juce::Component* control) { setSlot(linkControl, control); }
void MixerControlsPanel::setNormalizeControl(juce::Component* control) { setSlot(normalizeControl, control); }

void MixerControlsPanel::setGainLinked(bool linked)
{
    if (linked == gainLinked)
        return;
    gainLinked = linked;
    repaint();
}

int MixerControlsPanel::getKnobDiameter() const
{
    const int pad = style.padding;
    const int ch = inCaption.getPreferredHeight();
    const int lh = linkControl != nullptr ? linkControl->getHeight() : 0;
    const int nh = normalizeControl != nullptr ? normalizeControl->getHeight() : 0;
    const int g = (linkControl != nullptr && normalizeControl != nullptr) ? 2 : 0;
    // This is the height left after padding, captions, the label gap, the slot controls with their
    // 2 px gap, and half a caption above the link. For example, with padding 6, label gap 2,
    // caption 14, no slots and height 100, it is 88 - 2 - 14 = 72.
    const int byHeight = std::max(0, getHeight() - 2 * pad) - (lh > 0 ? ch / 2 : 0) - style.labelGap - g - lh - nh - ch;
    const int byWidth = (std::max(0, getWidth() - 2 * pad) - 2 * style.itemGap) / 3;
    // Because of this floor, a small panel can get knobs larger than the space it has.
    return std::max(std::min(byHeight, byWidth), minimumKnobDiameter);
}

juce::String MixerControlsPanel::getHoveredTooltip() const
{
    // Checked in In, Out, Mix order, and the first non-empty tooltip wins.
    for (const auto* knob : { &inKnob, &outKnob, &mixKnob })
    {
        const auto text = knob->getHoverTooltip();
        if (text.isNotEmpty())
            return text;
    }
    return {};
}

void MixerControlsPanel::resized()
{
    const int pad = style.padding;
    const int D = getKnobDiameter();
    const int ch = inCaption.getPreferredHeight();
    const int lh = linkControl != nullptr ? linkControl->getHeight() : 0;
    const int nh = normalizeControl != nullptr ? normalizeControl->getHeight() : 0;
    const int g = (linkControl != nullptr && normalizeControl != nullptr) ? 2 : 0;

    // Puts each knob's bottom edge at the bottom padding.
    const int knobY = pad + std::max(0, getHeight() - 2 * pad) - D;
    const int captionY = knobY - style.labelGap - ch;
    // Three equal columns separated by 4 px gaps. For width 282, padding 6 and D = 72: c = 87, In
    // spans 13-85 and Out spans 104-176, so m = 94.
    const int c = (std::max(0, getWidth() - 2 * pad) - 8) / 3;

    inCaption.setBounds(pad, captionY, c, ch);
    outCaption.setBounds(pad + c + 4, captionY, c, ch);
    mixCaption.setBounds(pad + 2 * c + 8, captionY, c, ch);

    const int x0 = pad + c / 2 - D / 2;
    inKnob.setBounds(x0, knobY, D, D);
    outKnob.setBounds(x0 + c + 4, knobY, D, D);
    mixKnob.setBounds(x0 + 2 * c + 8, knobY, D, D);

    // Half a caption height separates the captions from the link control, and the normalise
    // control sits above the link with the 2 px gap.
    const int linkY = captionY - (lh > 0 ? ch / 2 : 0) - lh;
    const int m = (inKnob.getRight() + outKnob.getX()) / 2;
    if (linkControl != nullptr)
        linkControl->setTopLeftPosition(m - linkControl->getWidth() / 2, linkY);
    if (normalizeControl != nullptr)
        normalizeControl->setTopLeftPosition(m - normalizeControl->getWidth() / 2, linkY - g - nh);
}

std::pair<juce::Path, juce::Path> MixerControlsPanel::makeConnectorPaths() const
{
    juce::Path leftPath, rightPath;
    if (linkControl == nullptr)
        return { leftPath, rightPath };

    const auto L = linkControl->getBounds().toFloat();
    const float y0 = L.getCentreY();
    const float r = style.linkLineCornerRadius;
    const float gap = style.linkLineGap;
    const auto caption = inCaption.getBounds().toFloat();
    // Each connector ends 2 px short of the In caption: below it if the caption sits above the
    // link centre, above it otherwise. s makes the corner turn toward that end.
    const float yE = caption.getY() <= y0 ? caption.getBottom() + 2.0f : caption.getY() - 2.0f;
    const float s = yE <= y0 ? -1.0f : 1.0f;

    const float inCentre = inKnob.getBounds().toFloat().getCentreX();
    leftPath.startNewSubPath(L.getX() - gap, y0);
    leftPath.lineTo(inCentre + r, y0);
    // The horizontal run stops r short of the knob centre, and the quadratic turns it into the
    // vertical with corner radius r.
    leftPath.quadraticTo(inCentre, y0, inCentre, y0 + s * r);
    leftPath.lineTo(inCentre, yE);

    const float outCentre = outKnob.getBounds().toFloat().getCentreX();
    // The right path mirrors the left and ends at the same height, because all captions share one
    // y.
    rightPath.startNewSubPath(L.getRight() + gap, y0);
    rightPath.lineTo(outCentre - r, y0);
    rightPath.quadraticTo(outCentre, y0, outCentre, y0 + s * r);
    rightPath.lineTo(outCentre, yE);
    return { leftPath, rightPath };
}

void MixerControlsPanel::paint(juce::Graphics& g)
{
    paintControlPanelFrame(g, getWidth(), getHeight(), style);
    if (linkControl == nullptr)
        return;
    const auto [leftPath, rightPath] = makeConnectorPaths();
    g.setColour(gainLinked ? ui_core::withAlpha(style.linkActiveColour, style.linkActiveAlpha)
                           : ui_core::withAlpha(style.linkIdleColour, style.linkIdleAlpha));
    const juce::PathStrokeType stroke(style.linkLineWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    g.strokePath(leftPath, stroke);
    g.strokePath(rightPath, stroke);
}
} // namespace ui_panels
