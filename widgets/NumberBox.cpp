#include "widgets/NumberBox.h"

#include "widgets/SliderTextEntry.h"
#include "widgets/TypedEntryEditor.h"

#include <cmath>
#include <utility>

namespace ui_core
{
namespace
{
constexpr int dragThreshold = 3;
} // namespace

NumberBox::NumberBox(const juce::String& name) : juce::Slider(name), label(name)
{
    setSliderStyle(juce::Slider::LinearVertical);
    setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
    setRange(0.0, 1024.0, 1.0);
    setValue(0.0, juce::dontSendNotification);
    setSize(80, 40);
    // Something other than the release ended the drag: the box leaves its drag
    // state and tells its owner, as a release would.
    gesture.onClose = [this]
    {
        if (!std::exchange(dragging, false))
            return;
        if (onDragEnded)
            onDragEnded();
        repaint();
    };
    refusal.onHidden = [this] { repaint(); };
}

NumberBox::~NumberBox()
{
    closeEditor();
    gesture.close();
}

void NumberBox::enablementChanged()
{
    juce::Slider::enablementChanged();
    // A box disabled mid-edit ends the edit; the release will find nothing open.
    if (!isEnabled())
        gesture.close();
}

void NumberBox::setValueFormat(const ValueFormat& format)
{
    if (valueFormat == format)
        return;
    valueFormat = format;
    repaint();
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

namespace
{
// The entry's place: the content area, widened (up to the whole box) where its longest
// text needs more.
juce::Rectangle<int> entryArea(juce::Rectangle<int> content, int boxWidth, int textWidth)
{
    if (textWidth <= content.getWidth())
        return content;
    const int width = std::min(textWidth, boxWidth);
    return content.withX((boxWidth - width) / 2).withWidth(width);
}

// The width the entry's longest text needs: what it opened with, or either end of the range.
int entryTextWidth(const NumberBox& box, const juce::String& openedText)
{
    return TypedEntryEditor::widthFor(box.getStyle().valueFont, { openedText, box.formatShownValue(box.getMinimum()),
                                                                  box.formatShownValue(box.getMaximum()) });
}
} // namespace

juce::String NumberBox::formatShownValue(double value) const
{
    if (valueFormat.has_value())
        return valueFormat->format(value);
    if (formatValue)
        return formatValue(value);
    if (stepsInWholeNumbers(getInterval()))
        return juce::String(juce::roundToInt(value)) + suffix;
    int decimals = 1;
    const double magnitude = std::abs(value);
    if (magnitude > 0.0 && magnitude < 1.0)
        decimals = std::clamp(1 - static_cast<int>(std::floor(std::log10(magnitude))), 1, 9);
    return juce::String(value, decimals) + suffix;
}

std::optional<double> NumberBox::parseTypedValue(const juce::String& text) const
{
    if (valueFormat.has_value())
        return valueFormat->parse(text, getValue(), getMinimum(), getMaximum());
    const auto split = splitNumberAndUnit(text);
    if (!split.has_value())
        return std::nullopt;
    // Without a format the unit is the suffix (or whatever a custom formatter wrote).
    if (formatValue || split->unit.isEmpty() || split->unit.equalsIgnoreCase(suffix.trim()))
        return split->number;
    return std::nullopt;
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
    gesture.clearDragCut();
    pressY = e.getPosition().y;
    pressValue = getValue();
    fine = e.mods.isShiftDown();
    dragging = false;
    repaint();
}

void NumberBox::mouseDrag(const juce::MouseEvent& e)
{
    if (!isEnabled() || editing || gesture.isDragCut())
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
        gesture.begin();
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
    if (gesture.isDragCut())
    {
        // The drag was already closed (undo, re-binding, disabling): the release ends nothing.
        gesture.clearDragCut();
        dragging = false;
        repaint();
        return;
    }
    if (!isEnabled() || editing)
        return;
    if (!dragging && !e.mouseWasDraggedSinceMouseDown())
        startTextEditing();
    else if (dragging)
    {
        gesture.end();
        if (onDragEnded)
            onDragEnded();
    }
    dragging = false;
    repaint();
}

void NumberBox::mouseDoubleClick(const juce::MouseEvent&)
{
    if (!editing)
        startTextEditing();
}

void NumberBox::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (editing || !gesture.wheel(e, wheel))
        juce::Component::mouseWheelMove(e, wheel);
}

void NumberBox::startTextEditing()
{
    if (editing)
        return;
    gesture.endBurst();
    refusal.hide();
    editing = true;
    closeEditor();
    editor = std::make_unique<TypedEntryEditor>(style.valueFont, style.editTextColour, style.editTextColour);

    // The entry starts with exactly what the box shows, all of it selected.
    openedText = formatShownValue(getValue());
    editor->showText(openedText);

    editor->setBounds(entryArea(contentArea(), getWidth(), entryTextWidth(*this, openedText)));
    addAndMakeVisible(*editor);
    editor->onReturnKey = [this] { commitEdit(); };
    editor->onFocusLost = [this] { commitEdit(); };
    editor->onEscapeKey = [this] { cancelEdit(); };
    // Whatever ends every edit of the window (its closing) commits what is typed, as Return does.
    gesture.setOpenEntry([this] { commitEdit(); });
    if (editor->isShowing())
        editor->grabKeyboardFocus();
    repaint();
}

void NumberBox::commitEdit()
{
    if (!editing || editor == nullptr)
        return;
    const auto text = editor->getText();
    // An entry nobody typed into changes nothing, even where the display rounds; a
    // typed value is compared with the value now (automation may have moved it since
    // the entry opened), and an emptied one is left.
    const bool typedInto = editor->wasTypedInto() && text.trim().isNotEmpty();
    const auto typed = typedInto ? parseTypedValue(text) : std::nullopt;
    const auto area = editor->getBounds();
    closeEditor();
    editing = false;
    if (typed.has_value())
        gesture.commit(*typed);
    else if (typedInto)
        refusal.show(*this, area, refusalReason(text), { style.valueFont, style.editTextColour, {}, style.cornerRadius });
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
    gesture.setOpenEntry(nullptr);
    auto old = std::move(editor);
    if (old != nullptr)
        removeChildComponent(old.get());
    old.reset();
}

void NumberBox::resized()
{
    if (editing && editor != nullptr)
        editor->setBounds(entryArea(contentArea(), getWidth(), entryTextWidth(*this, openedText)));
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
        if (editing || refusal.isShown())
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
    // The editor, or the note saying why its text was refused, shows in place of the rows.
    if (editing || refusal.isShown())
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
