/*
 * ChipButton passes left presses to juce::Button and handles right presses itself, so a right
 * press never clicks and fires onRightClick as soon as it is pressed. ToneChip and ModSourceChip
 * build on it. Each picks one of two Style sets, paints a rounded frame with optional hover
 * shapes, and lays out two rows: the caption on top, and the value text or a level bar below.
 * Their setters repaint only on a real change.
 */
#include "widgets/Chips.h"

#include "widgets/LevelBar.h"

#include <cmath>

namespace ui_core
{
void ChipButton::mouseDown(const juce::MouseEvent& e)
{
    // This records which button started the press, so the drag and release of the same gesture
    // take the same path.
    rightPress = e.mods.isRightButtonDown();
    if (!rightPress)
    {
        juce::Button::mouseDown(e);
        return;
    }
    // The framework button never sees the right press: it would count it as
    // held down on a drag or a focus change and click on the release.
    setState(isMouseOver() ? buttonOver : buttonNormal);
    if (onRightClick)
        onRightClick(e);
}

void ChipButton::mouseDrag(const juce::MouseEvent& e)
{
    if (!rightPress)
        juce::Button::mouseDrag(e);
}

void ChipButton::mouseUp(const juce::MouseEvent& e)
{
    // std::exchange reads the flag and clears it in one step, so the next press starts clean.
    if (!std::exchange(rightPress, false))
    {
        juce::Button::mouseUp(e);
        return;
    }
    // After a right release, the button goes back to over or normal instead of any down state.
    setState(isMouseOver() ? buttonOver : buttonNormal);
}

void ChipButton::focusGained(FocusChangeType cause)
{
    // Both the stored flag and the live modifier state are checked; if either shows the right
    // button, the base class focus handling is skipped.
    if (rightPress || juce::ModifierKeys::currentModifiers.isRightButtonDown())
    {
        repaint();
        return;
    }
    juce::Button::focusGained(cause);
}

namespace
{
// This works with any style type that has these fields; the hover shapes are drawn over the filled
// background only when the caller asks.
template <typename StyleType>
void paintChipFrame(juce::Graphics& g, const juce::Component& c, const StyleType& s, bool hoverShapes)
{
    const auto bounds = c.getLocalBounds().toFloat();
    g.setColour(s.backgroundColour);
    g.fillRoundedRectangle(bounds, s.cornerRadius);
    if (hoverShapes)
        drawHoverShapes(g, bounds, s.cornerRadius, s.hoverFillColour, s.hoverFillAlpha, s.hoverOutlineColour,
                        s.hoverOutlineAlpha, s.hoverOutlineWidth);
}
} // namespace

// The button name is fixed to "Tone"; the caption is kept in label and drawn by paintButton, not
// used as button text.
ToneChip::ToneChip(const juce::String& caption) : ChipButton("Tone"), label(caption)
{
}

ToneChip::~ToneChip() = default;

void ToneChip::setStyle(const Style& newStyle)
{
    if (newStyle == style)
        return;
    style = newStyle;
    repaint();
}

void ToneChip::setHighlightStyle(const Style& newStyle)
{
    if (newStyle == highlightStyle)
        return;
    highlightStyle = newStyle;
    // A change to the highlight style is repainted only while that style is the one being drawn.
    if (usesHighlight())
        repaint();
}

void ToneChip::setValueText(const juce::String& text)
{
    if (text == valueText)
        return;
    valueText = text;
    repaint();
}

void ToneChip::setActive(bool shouldBeActive)
{
    if (shouldBeActive == active)
        return;
    active = shouldBeActive;
    repaint();
}

void ToneChip::mouseEnter(const juce::MouseEvent& e)
{
    hovered = true;
    repaint();
    juce::Button::mouseEnter(e);
}

void ToneChip::mouseExit(const juce::MouseEvent& e)
{
    hovered = false;
    repaint();
    juce::Button::mouseExit(e);
}

// The framework's over and down flags are ignored; the look comes from usesHighlight and active.
void ToneChip::paintButton(juce::Graphics& g, bool, bool)
{
    const auto& s = usesHighlight() ? highlightStyle : style;
    paintChipFrame(g, *this, s, usesHighlight());
    const auto rows = layoutTwoRows(getWidth(), getHeight(), s.paddingX, s.paddingY, s.rowGap);
    g.setColour(s.textColour);
    g.setFont(s.labelFont);
    g.drawText(label, rows.caption, juce::Justification::centred, true);
    // Being active changes only the value text colour, not the frame.
    g.setColour(active ? s.activeValueColour : s.valueColour);
    g.setFont(s.valueFont);
    g.drawText(valueText, rows.second, juce::Justification::centred, true);
}

ModSourceChip::ModSourceChip(const juce::String& name) : ChipButton(name)
{
    // The name doubles as the caption, because paintButton draws getButtonText.
    setButtonText(name);
}

ModSourceChip::~ModSourceChip() = default;

void ModSourceChip::setStyle(const Style& newStyle)
{
    if (newStyle == style)
        return;
    style = newStyle;
    repaint();
}

void ModSourceChip::setActiveStyle(const Style& newStyle)
{
    if (newStyle == activeStyle)
        return;
    activeStyle = newStyle;
    // Only the active chip shows activeStyle, so an inactive chip does not need a repaint.
    if (active)
        repaint();
}

void ModSourceChip::setSelected(bool shouldBeSelected)
{
    if (shouldBeSelected == selected)
        return;
    selected = shouldBeSelected;
    repaint();
}

void ModSourceChip::setActive(bool shouldBeActive)
{
    if (shouldBeActive == active)
        return;
    active = shouldBeActive;
    repaint();
}

void ModSourceChip::setLevel(double newLevel)
{
    // NaN and infinite levels become 0 and the rest are clamped to 0..1. Changes under 0.0001 are
    // ignored; 0.50004 after 0.5 causes no repaint.
    const float clamped = static_cast<float>(std::isfinite(newLevel) ? std::clamp(newLevel, 0.0, 1.0) : 0.0);
    if (std::abs(clamped - level) < 0.0001f)
        return;
    level = clamped;
    repaint();
}

void ModSourceChip::setValueText(const juce::String& text)
{
    if (text == valueText)
        return;
    valueText = text;
    repaint();
}

void ModSourceChip::mouseEnter(const juce::MouseEvent& e)
{
    hovered = true;
    repaint();
    juce::Button::mouseEnter(e);
}

void ModSourceChip::mouseExit(const juce::MouseEvent& e)
{
    hovered = false;
    repaint();
    juce::Button::mouseExit(e);
}

void ModSourceChip::paintButton(juce::Graphics& g, bool, bool)
{
    const auto& s = active ? activeStyle : style;
    // Selection has no style of its own; it only adds the hover shapes, the same as hovering.
    paintChipFrame(g, *this, s, hovered || selected);
    const auto rows = layoutTwoRows(getWidth(), getHeight(), s.paddingX, s.paddingY, s.rowGap);
    g.setColour(s.textColour);
    g.setFont(s.labelFont);
    g.drawText(getButtonText(), rows.caption, juce::Justification::centred, true);
    if (s.showBar)
    {
        // barColour and barOutlineColour are each passed twice, so both colour slots of
        // LevelBarLook get the same colours.
        LevelBarLook look { s.barHeight, s.barOutlineWidth, s.barInset, s.barCornerRadius, s.barColour, s.barColour,
                            s.barOutlineColour, s.barOutlineColour, s.barTrackColour };
        drawLevelBar(g, rows.second, level, false, look);
    }
    else
    {
        // Without a bar, the lower row shows the value text instead.
        g.setColour(s.valueColour);
        g.setFont(s.valueFont);
        g.drawText(valueText, rows.second, juce::Justification::centred, true);
    }
}
} // namespace ui_core
