/*
 * A Slider drawn as a caption over a value. A drag past a small threshold moves the value through
 * a ValueGesture. A click without a drag, or a double-click, opens a TypedEntryEditor whose text
 * is parsed and committed through the same gesture, or refused with a RefusalNote. Shown text
 * comes from the value format if one is set, else from formatValue, else from a built-in rule plus
 * the suffix.
 */
#pragma once

#include "widgets/ColourHelpers.h"
#include "widgets/RefusalNote.h"
#include "widgets/TypedEntryEditor.h"
#include "widgets/ValueFormat.h"
#include "widgets/ValueGesture.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

namespace ui_core
{
// A compact numeric field: a caption above the value, changed by dragging up
// and down (Shift ten times finer) and edited by typing after a click.
class NumberBox : public juce::Slider
{
public:
    struct Style
    {
        juce::Font valueFont { 14.0f };
        juce::Font labelFont { 14.0f };
        // Stored as an int and turned into a juce::Justification for both rows.
        int justification = juce::Justification::centred;
        juce::Colour labelColour { colours::grey };
        juce::Colour valueColour { colours::white };
        juce::Colour editTextColour { colours::white };
        // The caption row takes half of the content height left after this gap, and the value row
        // takes the rest.
        int rowGap = 2;
        // An alpha of 0 skips that fill or outline. Edit colours apply while editing or while a
        // refusal shows; drag and hover colours apply otherwise.
        juce::Colour backgroundColour { colours::transparent };
        float backgroundAlpha = 0.0f;
        juce::Colour hoverBackgroundColour { colours::transparent };
        float hoverBackgroundAlpha = 0.05f;
        juce::Colour dragBackgroundColour { colours::transparent };
        float dragBackgroundAlpha = 0.1f;
        juce::Colour editBackgroundColour { colours::black };
        float editBackgroundAlpha = 0.3f;
        juce::Colour outlineColour { colours::transparent };
        float outlineAlpha = 0.0f;
        juce::Colour activeOutlineColour { colours::lightGrey };
        float activeOutlineAlpha = 0.8f;
        juce::Colour editOutlineColour { colours::white };
        float editOutlineAlpha = 0.5f;
        float outlineWidth = 1.0f;
        float cornerRadius = 4.0f;
        int paddingX = 10;
        int paddingY = 6;
        // A drag moves the value by dy / (100 * sensitivity) of the range. At 4, 400 pixels span
        // the whole range, or 4000 with Shift.
        float dragSensitivity = 4.0f;
        // setStyle copies this into suffix. The built-in format appends it, and typed text may end
        // in it.
        juce::String suffix { " samples" };

        bool operator==(const Style&) const = default;
    };

    explicit NumberBox(const juce::String& name = {});
    ~NumberBox() override;

    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void valueChanged() override;
    void enablementChanged() override;

    void setStyle(const Style& newStyle);
    const Style& getStyle() const noexcept { return style; }

    void startTextEditing();
    bool isEditing() const noexcept { return editing; }
    bool isDragging() const noexcept { return dragging; }
    juce::TextEditor* getEditor() const noexcept { return editor.get(); }
    // Says for a moment, where the value shows, why typed text was refused.
    const RefusalNote& getRefusalNote() const noexcept { return refusal; }

    // The text shown for a value (the value format, the formatter, or the
    // built-in rule and suffix), and how typed text is read back.
    juce::String formatShownValue(double value) const;
    std::optional<double> parseTypedValue(const juce::String& text) const;

    // One format for the shown value, the typed entry and the owners' tooltips.
    void setValueFormat(const ValueFormat& format);
    const std::optional<ValueFormat>& getValueFormat() const noexcept { return valueFormat; }
    ValueGesture& getGesture() noexcept { return gesture; }

    const juce::String& getLabel() const noexcept { return label; }
    const juce::String& getSuffix() const noexcept { return suffix; }

    std::function<void(double)> onValueChanged;
    // Used only when there is no value format. When set, typed text is accepted whatever unit
    // follows the number.
    std::function<juce::String(double)> formatValue;
    std::function<void()> onDragStarted;
    std::function<void()> onDragEnded;

private:
    juce::Rectangle<int> contentArea() const;
    void commitEdit();
    void cancelEdit();
    void closeEditor();

    Style style;
    juce::String label;
    juce::String suffix;
    bool hovered = false;
    bool dragging = false;
    bool editing = false;
    // The drag's anchor, reset when Shift changes mid-drag so the value does not jump.
    int pressY = 0;
    double pressValue = 0.0;
    bool fine = false;
    std::unique_ptr<TypedEntryEditor> editor;
    // Kept so that resized can size the entry for the same longest text.
    juce::String openedText;
    RefusalNote refusal;
    std::optional<ValueFormat> valueFormat;
    ValueGesture gesture { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(NumberBox)
};
} // namespace ui_core
