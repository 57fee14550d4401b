/*
 * Shows a colour card over its parent. The constructor builds five transparent sliders, a glow
 * switch and three text buttons; each control writes into the shared values record and then
 * reports it through onValuesChanged. resized lays the card's rows out from top to bottom and
 * keeps them in rows, and paint draws every visible part of the controls itself from values and
 * the style. setValues loads values without reporting them, reset restores the record's defaults
 * and reports them, OK hands the values to onApply, and Cancel or a click outside the card calls
 * onCancel.
 */
#include "widgets/ThemeOverlayPanel.h"

namespace ui_core
{
namespace
{
void drawLabel(juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, const juce::Font& font,
               juce::Colour colour)
{
    g.setFont(font);
    g.setColour(colour);
    g.drawText(text, area, juce::Justification::centredLeft, true);
}
} // namespace

ThemeOverlayPanel::ThemeOverlayPanel()
{
    // The panel takes clicks on its backdrop so that mouseDown can treat a click outside the card
    // as cancel.
    setInterceptsMouseClicks(true, true);
    setAlwaysOnTop(true);

    // Every slider is horizontal without a text box; setupSlider then gives each one its range,
    // its starting value and the values field it writes.
    for (auto& s : sliders)
        s = std::make_unique<juce::Slider>(juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    setupSlider(*sliders[primaryHueSlider], 0.0, 1.0, 0.011, &Values::primaryHue);
    setupSlider(*sliders[secondaryHueSlider], 0.0, 1.0, 0.086, &Values::secondaryHue);
    setupSlider(*sliders[primarySatSlider], 0.25, 2.0, 1.0, &Values::primarySaturationScale);
    setupSlider(*sliders[secondarySatSlider], 0.25, 2.0, 1.0, &Values::secondarySaturationScale);
    setupSlider(*sliders[glowAmountSlider], 0.0, 1.0, 0.716, &Values::glowIntensity);

    // The switch draws nothing itself, having no text and a transparent tick, because paint draws
    // its box and thumb in the same cell.
    glowSwitch.setToggleState(true, juce::dontSendNotification);
    glowSwitch.setButtonText({});
    glowSwitch.setColour(juce::ToggleButton::tickColourId, juce::Colours::transparentBlack);
    glowSwitch.setColour(juce::ToggleButton::tickDisabledColourId, juce::Colours::transparentBlack);
    // Toggling also enables or disables the glow amount slider, so the amount can be dragged only
    // while glow is on.
    glowSwitch.onClick = [this] {
        values.glowEnabled = glowSwitch.getToggleState();
        sliders[glowAmountSlider]->setEnabled(values.glowEnabled);
        notifyValuesChanged();
    };

    okButton.setText("OK");
    cancelButton.setText("Cancel");
    resetButton.setText("Reset");
    okButton.onClick = [this] {
        if (onApply)
            onApply(values.primaryHue, values.secondaryHue, values.primarySaturationScale,
                    values.secondarySaturationScale, values.glowEnabled, values.glowIntensity);
    };
    cancelButton.onClick = [this] {
        if (onCancel)
            onCancel();
    };
    resetButton.onClick = [this] { reset(); };

    for (int i = 0; i < 4; ++i)
        addAndMakeVisible(*sliders[static_cast<size_t>(i)]);
    addAndMakeVisible(glowSwitch);
    addAndMakeVisible(*sliders[glowAmountSlider]);
    addAndMakeVisible(okButton);
    addAndMakeVisible(cancelButton);
    addAndMakeVisible(resetButton);
}

ThemeOverlayPanel::~ThemeOverlayPanel() = default;

void ThemeOverlayPanel::setupSlider(juce::Slider& slider, double minimum, double maximum, double defaultValue,
                                    float Values::*field)
{
    slider.setRange(minimum, maximum, 0.001);
    slider.setValue(defaultValue, juce::dontSendNotification);
    slider.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    slider.setColour(juce::Slider::backgroundColourId, juce::Colours::transparentBlack);
    slider.setColour(juce::Slider::trackColourId, juce::Colours::transparentBlack);
    slider.setColour(juce::Slider::thumbColourId, juce::Colours::transparentBlack);
    // The slider lives in sliders for as long as the panel does, so the captured reference stays
    // valid; field picks which member of values it writes.
    slider.onValueChange = [this, &slider, field] {
        values.*field = static_cast<float>(slider.getValue());
        notifyValuesChanged();
    };
}

// Always pushes the button style and repaints, even for an equal style; sizes in the style reach
// the layout only at the next resized.
void ThemeOverlayPanel::setStyle(const Style& newStyle)
{
    style = newStyle;
    okButton.setStyle(style.buttonStyle);
    cancelButton.setStyle(style.buttonStyle);
    resetButton.setStyle(style.buttonStyle);
    repaint();
}

// Loads values from the owner without calling onValuesChanged. The controls are set with
// notifications off, so their own callbacks stay silent too.
void ThemeOverlayPanel::setValues(float primaryHue, float secondaryHue, float primarySaturationScale,
                                  float secondarySaturationScale, bool glowEnabled, float glowIntensity)
{
    values = { primaryHue, secondaryHue, primarySaturationScale, secondarySaturationScale, glowEnabled, glowIntensity };
    applyValuesToControls();
    repaint();
}

void ThemeOverlayPanel::applyValuesToControls()
{
    sliders[primaryHueSlider]->setValue(values.primaryHue, juce::dontSendNotification);
    sliders[secondaryHueSlider]->setValue(values.secondaryHue, juce::dontSendNotification);
    sliders[primarySatSlider]->setValue(values.primarySaturationScale, juce::dontSendNotification);
    sliders[secondarySatSlider]->setValue(values.secondarySaturationScale, juce::dontSendNotification);
    sliders[glowAmountSlider]->setValue(values.glowIntensity, juce::dontSendNotification);
    glowSwitch.setToggleState(values.glowEnabled, juce::dontSendNotification);
    sliders[glowAmountSlider]->setEnabled(values.glowEnabled);
}

// Unlike setValues, this reports the default values through onValuesChanged.
void ThemeOverlayPanel::reset()
{
    values = Values {};
    applyValuesToControls();
    notifyValuesChanged();
}

// Repaints first, since the slider tracks, the printed values and the switch are drawn by the
// panel, not by the controls.
void ThemeOverlayPanel::notifyValuesChanged()
{
    repaint();
    if (onValuesChanged)
        onValuesChanged(values.primaryHue, values.secondaryHue, values.primarySaturationScale,
                        values.secondarySaturationScale, values.glowEnabled, values.glowIntensity);
}

void ThemeOverlayPanel::mouseDown(const juce::MouseEvent& e)
{
    // Only clicks on the panel itself arrive here; those on its controls go to them.
    if (! card.contains(e.getPosition()) && onCancel)
        onCancel();
}

void ThemeOverlayPanel::resized()
{
    // Matches what the takes below use: 11 rows, 8 gaps and 30 fixed units (the 20-high title plus
    // five 2-unit spacers). E.g. rowHeight 20, gap 6, padding 16 and buttonHeight 28 give 28 + 220
    // + 48 + 32 + 30 = 358.
    const int cardHeight = style.buttonHeight + 11 * style.rowHeight + 8 * style.gap + 2 * style.padding + 30;
    card = { (getWidth() - style.cardWidth) / 2, (getHeight() - cardHeight) / 2, style.cardWidth, cardHeight };

    auto content = juce::Rectangle<int>(card.getX() + style.padding, card.getY() + style.padding,
                                        std::max(0, card.getWidth() - 2 * style.padding),
                                        std::max(0, card.getHeight() - 2 * style.padding));
    // Each take cuts from the top of what is left and never more than that, so on a short card the
    // lower rows shrink to zero height instead of overlapping.
    const auto take = [&content](int h) { return content.removeFromTop(std::min(h, content.getHeight())); };

    rows.title = take(20);
    take(style.gap);
    for (int i = 0; i < 4; ++i)
    {
        rows.labels[i] = take(style.rowHeight);
        take(2);
        sliders[static_cast<size_t>(i)]->setBounds(take(style.rowHeight));
        take(style.gap);
    }
    rows.glowRow = take(style.rowHeight);
    // The switch sits in a cell at most swatchSize wide at the right end of the glow row, the same
    // cell in which paint draws its box.
    glowSwitch.setBounds(rows.glowRow.withTrimmedLeft(rows.glowRow.getWidth()
                                                     - std::min(rows.glowRow.getWidth(), style.swatchSize)));
    take(style.gap);
    rows.labels[4] = take(style.rowHeight);
    take(2);
    sliders[glowAmountSlider]->setBounds(take(style.rowHeight));
    sliders[glowAmountSlider]->setEnabled(values.glowEnabled);
    take(style.gap);
    take(style.gap);
    rows.buttons = take(style.buttonHeight);

    auto buttons = rows.buttons;
    // Reset and Cancel each get a third of the width left after the two gaps, rounded down, and OK
    // takes the rest; e.g. 300 wide with a gap of 10 gives 93, 93 and 94.
    const int b = (buttons.getWidth() - 2 * style.buttonGap) / 3;
    resetButton.setBounds(buttons.removeFromLeft(b));
    buttons.removeFromLeft(style.buttonGap);
    cancelButton.setBounds(buttons.removeFromLeft(b));
    buttons.removeFromLeft(style.buttonGap);
    okButton.setBounds(buttons);
}

void ThemeOverlayPanel::paint(juce::Graphics& g)
{
    g.setColour(style.backdropColour.withMultipliedAlpha(juce::jlimit(0.0f, 1.0f, style.backdropAlpha)));
    g.fillRect(getLocalBounds());
    const auto cardF = card.toFloat();
    g.setColour(style.cardColour);
    g.fillRoundedRectangle(cardF, style.cornerRadius);
    g.setColour(style.borderColour);
    g.drawRoundedRectangle(cardF.reduced(style.borderWidth / 2.0f), style.cornerRadius, style.borderWidth);

    g.setFont(style.titleFont);
    g.setColour(style.titleColour);
    g.drawText("Customize Colors", rows.title, juce::Justification::centredLeft, true);

    // Hue groups: a swatch at the right end of the label row.
    const std::pair<const char*, float> hues[] = { { "Primary Hue", values.primaryHue },
                                                   { "Secondary Hue", values.secondaryHue } };
    for (int i = 0; i < 2; ++i)
    {
        auto row = rows.labels[i];
        // The swatch cell is at most swatchSize wide, inset by one, and shows the hue at a fixed
        // saturation of 0.6 and brightness of 0.9. The label gets the width left of it minus 4,
        // capped at 100.
        const int cell = std::min(row.getWidth(), style.swatchSize);
        const auto swatch = row.withTrimmedLeft(row.getWidth() - cell).reduced(1);
        g.setColour(juce::Colour::fromHSV(hues[i].second, 0.6f, 0.9f, 1.0f));
        g.fillRoundedRectangle(swatch.toFloat(), style.smallRadius);
        const int w = row.getWidth() - cell - 4;
        drawLabel(g, hues[i].first, row.withWidth(std::max(0, std::min(w, 100))), style.labelFont, style.labelColour);
    }

    const auto labelWithValue = [&](juce::Rectangle<int> row, const char* label, float value, float alpha) {
        // Any alpha below 1 selects a fixed alpha of 76 out of 255 for both colours; the value
        // passed is not itself applied.
        const auto labelColour = alpha < 1.0f ? style.labelColour.withAlpha(static_cast<std::uint8_t>(76)) : style.labelColour;
        const auto valueColour = alpha < 1.0f ? style.valueColour.withAlpha(static_cast<std::uint8_t>(76)) : style.valueColour;
        drawLabel(g, label, row.withWidth(std::min(row.getWidth(), 100)), style.labelFont, labelColour);
        const int valueWidth = std::min(row.getWidth(), style.swatchSize + 10);
        g.setFont(style.valueFont);
        g.setColour(valueColour);
        // Two decimals, right-aligned in a cell 10 wider than a swatch, and never cut with an
        // ellipsis.
        g.drawText(juce::String(value, 2), row.withTrimmedLeft(row.getWidth() - valueWidth),
                   juce::Justification::centredRight, false);
    };
    labelWithValue(rows.labels[2], "Primary Sat", values.primarySaturationScale, 1.0f);
    labelWithValue(rows.labels[3], "Secondary Sat", values.secondarySaturationScale, 1.0f);

    drawLabel(g, "Glow", rows.glowRow.withWidth(std::min(rows.glowRow.getWidth(), 100)), style.labelFont,
              style.labelColour);
    const auto switchCell = rows.glowRow.withTrimmedLeft(rows.glowRow.getWidth()
                                                         - std::min(rows.glowRow.getWidth(), style.swatchSize));
    const auto box = switchCell.reduced(2);
    g.setColour(style.trackColour);
    g.fillRoundedRectangle(box.toFloat(), style.smallRadius);
    if (values.glowEnabled)
    {
        g.setColour(style.thumbColour);
        g.fillRoundedRectangle(box.reduced(3).toFloat(), 2.0f);
    }

    labelWithValue(rows.labels[4], "Glow Amount", values.glowIntensity, values.glowEnabled ? 1.0f : 0.3f);

    // Slider visuals: the sliders themselves are transparent.
    for (int i = 0; i < 5; ++i)
    {
        auto& slider = *sliders[static_cast<size_t>(i)];
        const auto b = slider.getBounds();
        const float x = static_cast<float>(b.getX()), w = static_cast<float>(b.getWidth());
        const float cy = static_cast<float>(b.getY()) + static_cast<float>(b.getHeight()) / 2.0f;
        const double range = slider.getMaximum() - slider.getMinimum();
        // Maps the value's place in its range onto the track, which is inset by 4 at each end;
        // e.g. 1.0 on 0.25..2 in a 208-wide slider lands about 4 + 0.43 × 200 ≈ 90 from its left
        // edge.
        const float tx = x + 4.0f + static_cast<float>((slider.getValue() - slider.getMinimum()) / range) * (w - 8.0f);

        if (i == primaryHueSlider || i == secondaryHueSlider)
        {
            // Hue sliders get a 36-step rainbow strip instead of a track. Each step is drawn one
            // unit wider than its spacing, so neighbouring steps overlap.
            const float s = (w - 8.0f) / 36.0f;
            for (int k = 0; k < 36; ++k)
            {
                g.setColour(juce::Colour::fromHSV(static_cast<float>(k) / 36.0f, 0.7f, 0.85f, 1.0f));
                g.fillRect(x + 4.0f + static_cast<float>(k) * s, cy - 3.0f, s + 1.0f, 6.0f);
            }
        }
        else if (i != glowAmountSlider || values.glowEnabled)
        {
            g.setColour(style.trackColour);
            g.fillRoundedRectangle(x + 4.0f, cy - 2.0f, w - 8.0f, 4.0f, 2.0f);
        }
        else
        {
            // A disabled glow amount slider shows neither a track nor a thumb.
            continue;
        }

        const juce::Rectangle<float> thumb(tx - 5.0f, cy - 5.0f, 10.0f, 10.0f);
        g.setColour(style.thumbColour);
        g.fillEllipse(thumb);
        g.setColour(style.borderColour);
        g.drawEllipse(thumb, 1.0f);
    }
}
} // namespace ui_core
