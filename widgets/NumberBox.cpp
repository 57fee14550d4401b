#include "widgets/NumberBox.h"

#include "widgets/SliderTextEntry.h"

#include <cmath>

namespace ui_core
{
namespace
{
constexpr double wholeStep = 0.999999999;
constexpr int dragThreshold = 3;
} // namespace

NumberBox::NumberBox(const juce::String& name) : juce::Slider(name), label(name)
{
    setSliderStyle(juce::Slider::LinearVertical);
    setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
    setRange(0.0, 1024.0, 1.0);
    setValue(0.0, juce::dontSendNotification);
    setSize(80, 40);
}

NumberBox::~NumberBox()
{
    closeEditor();
}

void NumberBox::setStyle(const Style& newStyle)
{
    if (newStyle == style)
        return;
    style = newStyle;
    suffix = style.suffix;
    repaint();
}

juce::Rectangle<int> NumberBox::contentArea() const
{
    return { style.paddingX, style.paddingY, std::max(0, getWidth() - 2 * style.paddingX),
             std::max(0, getHeight() - 2 * style.paddingY) };
}

juce::String NumberBox::formatShownValue(double value) const
{
    if (formatValue)
        return formatValue(value);
    if (getInterval() >= wholeStep)
        return juce::String(juce::roundToInt(value)) + suffix;
    int decimals = 1;
    const double magnitude = std::abs(value);
    if (magnitude > 0.0 && magnitude < 1.0)
        decimals = std::clamp(1 - static_cast<int>(std::floor(std::log10(magnitude))), 1, 9);
    return juce::String(value, decimals) + suffix;
}

void NumberBox::mouseEnter(const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void NumberBox::mouseExit(const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void NumberBox::mouseDown(const juce::MouseEvent& e)
{
    if (!isEnabled() || editing)
        return;
    pressY = e.getPosition().y;
    pressValue = getValue();
    fine = e.mods.isShiftDown();
    dragging = false;
    repaint();
}

void NumberBox::mouseDrag(const juce::MouseEvent& e)
{
    if (!isEnabled() || editing)
        return;
    const int y = e.getPosition().y;
    const bool shift = e.mods.isShiftDown();
    if (dragging && shift != fine)
    {
        // Re-anchor so that the value never jumps when Shift changes mid-drag.
        pressY = y;
        pressValue = getValue();
        fine = shift;
    }

    const int dy = pressY - y;
    if (!dragging)
    {
        if (std::abs(dy) < dragThreshold)
            return;
        dragging = true;
        if (onDragStarted)
            onDragStarted();
        repaint();
    }

    const double sensitivity = static_cast<double>(style.dragSensitivity) * (fine ? 10.0 : 1.0);
    const auto range = getRange();
    double value = pressValue;
    if (range.getEnd() > range.getStart() && sensitivity > 0.0)
    {
        const double position = std::clamp(valueToProportionOfLength(pressValue) + dy / (100.0 * sensitivity), 0.0, 1.0);
        value = proportionOfLengthToValue(position);
    }
    value = std::clamp(value, range.getStart(), range.getEnd());
    const double step = getInterval();
    if (step > 0.0)
        value = std::round(value / step) * step;
    setValue(value, juce::sendNotificationSync);
}

void NumberBox::mouseUp(const juce::MouseEvent& e)
{
    if (!isEnabled() || editing)
        return;
    if (!dragging && !e.mouseWasDraggedSinceMouseDown())
        startTextEditing();
    else if (dragging && onDragEnded)
        onDragEnded();
    dragging = false;
    repaint();
}

void NumberBox::mouseDoubleClick(const juce::MouseEvent&)
{
    if (!editing)
        startTextEditing();
}

void NumberBox::startTextEditing()
{
    if (editing)
        return;
    editing = true;
    closeEditor();
    editor = std::make_unique<juce::TextEditor>(juce::String());
    editor->setFont(style.valueFont);
    editor->setColour(juce::TextEditor::textColourId, style.editTextColour);
    editor->setColour(juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    editor->setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    editor->setColour(juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    editor->setJustification(juce::Justification::centred);

    const bool negative = getMinimum() < 0.0;
    const bool whole = getInterval() >= wholeStep;
    const int maxLength = 5 + (negative ? 1 : 0) + (whole ? 0 : 2);
    editor->setInputRestrictions(maxLength, negative ? "0123456789.-" : "0123456789.");
    editor->setText(whole ? juce::String(juce::roundToInt(getValue())) : juce::String(getValue(), 2), false);
    editor->selectAll();

    editor->setBounds(contentArea());
    addAndMakeVisible(*editor);
    editor->onReturnKey = [this] { commitEdit(); };
    editor->onFocusLost = [this] { commitEdit(); };
    editor->onEscapeKey = [this] { cancelEdit(); };
    if (editor->isShowing())
        editor->grabKeyboardFocus();
    repaint();
}

void NumberBox::commitEdit()
{
    if (!editing || editor == nullptr)
        return;
    double value = parseTypedNumber(editor->getText());
    const double step = getInterval();
    if (step > 0.0)
        value = std::round(value / step) * step;
    const auto range = getRange();
    value = std::clamp(value, range.getStart(), range.getEnd());
    closeEditor();
    editing = false;
    setValue(value, juce::sendNotificationSync);
    repaint();
}

void NumberBox::cancelEdit()
{
    if (!editing || editor == nullptr)
        return;
    closeEditor();
    editing = false;
    repaint();
}

void NumberBox::closeEditor()
{
    // Cleared before destruction so that a focus-loss call during tear-down does nothing.
    auto old = std::move(editor);
    if (old != nullptr)
        removeChildComponent(old.get());
    old.reset();
}

void NumberBox::resized()
{
    if (editing && editor != nullptr)
        editor->setBounds(contentArea());
}

void NumberBox::valueChanged()
{
    if (onValueChanged)
        onValueChanged(getValue());
    repaint();
}

void NumberBox::paint(juce::Graphics& g)
{
    const bool enabled = isEnabled();
    const float textFactor = enabled ? 1.0f : 0.4f;

    juce::Colour background = style.backgroundColour, outline = style.outlineColour;
    float backgroundAlpha = style.backgroundAlpha, outlineAlpha = style.outlineAlpha;
    if (enabled)
    {
        if (editing)
        {
            background = style.editBackgroundColour, backgroundAlpha = style.editBackgroundAlpha;
            outline = style.editOutlineColour, outlineAlpha = style.editOutlineAlpha;
        }
        else if (dragging)
        {
            background = style.dragBackgroundColour, backgroundAlpha = style.dragBackgroundAlpha;
            outline = style.activeOutlineColour, outlineAlpha = style.activeOutlineAlpha;
        }
        else if (hovered)
        {
            background = style.hoverBackgroundColour, backgroundAlpha = style.hoverBackgroundAlpha;
            outline = style.activeOutlineColour, outlineAlpha = style.activeOutlineAlpha;
        }
    }

    const auto bounds = getLocalBounds().toFloat();
    if (backgroundAlpha > 0.0f)
    {
        g.setColour(withAlpha(background, backgroundAlpha));
        g.fillRoundedRectangle(bounds, style.cornerRadius);
    }
    if (outlineAlpha > 0.0f)
    {
        g.setColour(withAlpha(outline, outlineAlpha));
        g.drawRoundedRectangle(bounds, style.cornerRadius, style.outlineWidth);
    }
    if (editing)
        return;

    const auto content = contentArea().toFloat();
    const float captionHeight = std::min(content.getHeight(), (content.getHeight() - static_cast<float>(style.rowGap)) / 2.0f);
    const float gap = std::min(content.getHeight() - captionHeight, static_cast<float>(style.rowGap));
    const juce::Rectangle<float> captionRow(content.getX(), content.getY(), content.getWidth(), captionHeight);
    const juce::Rectangle<float> valueRow(content.getX(), content.getY() + captionHeight + gap, content.getWidth(),
                                          content.getHeight() - captionHeight - gap);
    const juce::Justification justification(style.justification);

    if (label.isNotEmpty())
    {
        g.setColour(withAlphaMultiplied(style.labelColour, textFactor));
        g.setFont(style.labelFont);
        g.drawText(label, captionRow, justification, true);
    }
    g.setColour(withAlphaMultiplied(style.valueColour, textFactor));
    g.setFont(style.valueFont);
    g.drawText(formatShownValue(getValue()), valueRow, justification, true);
}
} // namespace ui_core
