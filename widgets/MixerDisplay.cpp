/*
 * Shows three parameter values in a labelled three-column readout and decides when the display
 * counts as hovered. Listeners store values into atomics and raise a flag, and the timer callback
 * clears the flag and repaints. Once hover checks have started, each tick runs the hover rule,
 * which joins the pointer position with the owner's panel, indicator and drag callbacks. Paint
 * lays out columns through getCells and aligns each value with drawValue.
 */
#include "widgets/MixerDisplay.h"

#include <cmath>

namespace ui_core
{
namespace
{
// The constructor and destructor walk this same list, so each listener added is also removed.
const char* const parameterIds[] = { "inputGain", "outputGain", "dry_wet_mix" };

float rawValue(juce::AudioProcessorValueTreeState& state, const char* id, float fallback)
{
    if (auto* value = state.getRawParameterValue(id))
        return value->load();
    return fallback;
}
} // namespace

MixerDisplay::MixerDisplay(juce::AudioProcessorValueTreeState& state)
    : parameters(state)
{
    // Current values are read before listening so the first paint shows them; a missing parameter
    // leaves the gains at 0 and the mix at 100.
    inputGain = rawValue(parameters, "inputGain", 0.0f);
    outputGain = rawValue(parameters, "outputGain", 0.0f);
    mix = rawValue(parameters, "dry_wet_mix", 100.0f);
    for (auto* id : parameterIds)
        parameters.addParameterListener(id, this);
    setSize(152, 40);
    startTimer(refreshTimerMs);
}

MixerDisplay::~MixerDisplay()
{
    // Leave the parameters first, so no notification can reach a half-destroyed display.
    for (auto* id : parameterIds)
        parameters.removeParameterListener(id, this);
    stopTimer();
}

void MixerDisplay::setStyle(const Style& newStyle)
{
    if (newStyle == style)
        return;
    style = newStyle;
    repaint();
}

void MixerDisplay::parameterChanged(const juce::String& parameterID, float newValue)
{
    // May run on any thread, so it only stores into atomics; unknown ids return without marking a
    // repaint.
    if (parameterID == "inputGain")
        inputGain = newValue;
    else if (parameterID == "outputGain")
        outputGain = newValue;
    else if (parameterID == "dry_wet_mix")
        mix = newValue;
    else
        return;
    valuesChanged = true;
}

void MixerDisplay::timerCallback()
{
    // Exchange reads and clears the flag in one step, so a change arriving after it raises the
    // flag again for the next tick.
    if (valuesChanged.exchange(false))
        repaint();

    // Once the mouse has been over the display (or the shell forced the hover), every
    // tick runs the hover rule, so the hover ends soon after nothing holds it.
    if (hoverChecks)
        updateHoverState();
}

void MixerDisplay::updateHoverState()
{
    // A position source may return no position, which counts as not over the display.
    const auto screen = positionSource ? positionSource()
                                       : std::optional(juce::Desktop::getInstance().getMainMouseSource().getScreenPosition());
    bool over = false;
    if (screen.has_value())
    {
        const auto p = getLocalPoint(nullptr, *screen);
        over = p.x >= 0.0f && p.y >= 0.0f && p.x < static_cast<float>(getWidth()) && p.y < static_cast<float>(getHeight());
    }
    // All three are asked, in this order.
    const bool panel = isPanelHovered && isPanelHovered();
    const bool indicator = isIndicatorHovered && isIndicatorHovered();
    const bool dragging = isPanelDragging && isPanelDragging();
    const bool nowHovered = over || panel || indicator || dragging;

    // Callbacks fire only when the state flips, so repeated ticks with the same outcome do
    // nothing.
    if (nowHovered && ! hovered)
    {
        hovered = true;
        if (onHoverStart)
            onHoverStart();
        repaint();
    }
    else if (! nowHovered && hovered)
    {
        hovered = false;
        if (onHoverEnd)
            onHoverEnd();
        repaint();
    }
}

void MixerDisplay::setHovered(bool on)
{
    if (on)
    {
        // Forcing the hover on fires no start callback; the check just after it ends the hover,
        // calling onHoverEnd, if neither the pointer nor any callback holds it.
        if (! hovered)
        {
            hovered = true;
            repaint();
        }
        hoverChecks = true;
        updateHoverState();
        return;
    }
    // Dropping the hover fires no end callback and leaves the checks running, so a later tick that
    // still finds it held starts it again with onHoverStart.
    hovered = false;
    repaint();
}

void MixerDisplay::mouseEnter(const juce::MouseEvent&)
{
    mouseOver = true;
    repaint();
    hoverChecks = true;
    updateHoverState();
}

void MixerDisplay::mouseExit(const juce::MouseEvent&)
{
    // The hover is not ended here; the next hover check finds the pointer outside and ends it.
    mouseOver = false;
    repaint();
}

void MixerDisplay::mouseDown(const juce::MouseEvent&)
{
    pressed = true;
    repaint();
}

void MixerDisplay::mouseUp(const juce::MouseEvent&)
{
    pressed = false;
    repaint();
}

juce::String MixerDisplay::formatGain(float dB)
{
    // Rounds to tenths: -12.34 shows as -12.3, and -0.04 becomes -0.0, which compares equal to
    // zero and is replaced below.
    double rounded = std::round(static_cast<double>(dB) * 10.0) / 10.0;
    if (! std::isfinite(rounded))
        return "-";
    if (rounded == 0.0)
        rounded = 0.0; // no "-0.0"
    return juce::String(rounded, 1);
}

juce::String MixerDisplay::formatMix(float percent)
{
    // Under the default rounding mode a half goes to the even neighbour, so 50.5 shows as 50.
    const double rounded = std::nearbyint(static_cast<double>(percent));
    if (! std::isfinite(rounded))
        return "-";
    return juce::String(static_cast<long long>(rounded == 0.0 ? 0.0 : rounded));
}

MixerDisplay::Cells MixerDisplay::getCells() const
{
    auto content = getLocalBounds();
    content = { content.getX() + style.paddingX, content.getY() + style.paddingY,
                std::max(0, content.getWidth() - 2 * style.paddingX),
                std::max(0, content.getHeight() - 2 * style.paddingY) };
    // The label row is the top half, rounded down; up to 2 pixels then separate it from the value
    // row, which takes the rest.
    const int labelHeight = content.getHeight() / 2;
    auto labelRow = content.removeFromTop(labelHeight);
    content.removeFromTop(std::min(2, content.getHeight()));
    auto valueRow = content;

    Cells cells;
    // At 152 by 40 with padding 5, the 142 pixel rows lose two 4 pixel gaps and split into 44, 44
    // and a last column of 46.
    const int c = std::max(0, (labelRow.getWidth() - 8) / 3);
    const auto split = [c](juce::Rectangle<int> row, juce::Rectangle<int>* out) {
        out[0] = row.removeFromLeft(c);
        row.removeFromLeft(4);
        out[1] = row.removeFromLeft(c);
        row.removeFromLeft(4);
        out[2] = row;
    };
    split(labelRow, cells.labels);
    split(valueRow, cells.values);
    return cells;
}

void MixerDisplay::drawValue(juce::Graphics& g, juce::Rectangle<int> cell, const juce::String& number,
                             const juce::String& unit, const juce::String& reference, bool gain) const
{
    const float vw = style.valueFont.getStringWidthFloat(number);
    const float rw = style.valueFont.getStringWidthFloat(reference.isEmpty() ? number : reference);
    // The wider of number and reference sets the width, so the number's right edge stays put as
    // the digits change.
    const float m = std::max(vw, rw);
    const float uw = style.unitFont.getStringWidthFloat(unit);
    const float gap = 0.15f * style.unitFont.getHeight();
    const float cx = cell.toFloat().getCentreX();
    const float cy = cell.toFloat().getCentreY();

    float right;
    if (gain)
    {
        right = cx - (gap + m + uw) / 2.0f + m;
    }
    else
    {
        const int n = reference.length() < 2 ? 1 : reference.length();
        right = cx + m / static_cast<float>(n);
    }
    // Puts the baseline where the font's ascent-to-descent box is centred on the cell.
    const float baseline = cy + (style.valueFont.getAscent() - style.valueFont.getDescent()) / 2.0f;

    g.setFont(style.valueFont);
    g.setColour(style.valueColour);
    g.drawSingleLineText(number, juce::roundToInt(right - vw), juce::roundToInt(baseline));
    g.setFont(style.unitFont);
    g.setColour(style.unitColour);
    g.drawSingleLineText(unit, juce::roundToInt(right + gap), juce::roundToInt(baseline));
}

void MixerDisplay::paint(juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    // The radius is capped at half the smaller side, and only the two bottom corners are rounded.
    const float r = std::min({ style.cornerRadius, bounds.getWidth() / 2.0f, bounds.getHeight() / 2.0f });
    juce::Path shape;
    shape.addRoundedRectangle(bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(), r, r, false, false,
                              true, true);

    if (pressed)
        g.setColour(style.pressedBackground.withAlpha(style.pressedBackgroundAlpha));
    else if (hovered || mouseOver)
        g.setColour(style.hoverBackground.withAlpha(style.hoverBackgroundAlpha));
    else
        g.setColour(style.background.withAlpha(style.backgroundAlpha));
    g.fillPath(shape);

    if (hovered || mouseOver)
    {
        g.setColour(style.outlineColour.withAlpha(style.outlineAlpha));
        g.strokePath(shape, juce::PathStrokeType(style.outlineWidth));
    }

    const auto cells = getCells();
    const char* const labels[] = { "IN", "OUT", "MIX" };
    g.setFont(style.labelFont);
    g.setColour(style.labelColour);
    for (int i = 0; i < 3; ++i)
        g.drawText(labels[i], cells.labels[i], juce::Justification::centred, false);

    drawValue(g, cells.values[0], formatGain(inputGain.load()), "dB", "-36.0", true);
    drawValue(g, cells.values[1], formatGain(outputGain.load()), "dB", "-36.0", true);
    drawValue(g, cells.values[2], formatMix(mix.load()), "%", "188", false);
}
} // namespace ui_core
