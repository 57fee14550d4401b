#pragma once

#include "widgets/ColourHelpers.h"
#include "widgets/RefusalNote.h"
#include "widgets/TypedEntryEditor.h"
#include "widgets/ValueFormat.h"
#include "widgets/ValueGesture.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

namespace ui_core
{
// A control whose step is at least this shows and takes whole numbers.
inline bool stepsInWholeNumbers(double interval)
{
    return interval >= 0.999999999;
}

// The typed-value editor a double-click opens over a knob or a lane slider.
// Return and focus loss commit (snapped to the step, clamped into the range),
// Escape cancels.
class SliderTextEntry
{
public:
    struct Style
    {
        juce::Font font { 14.0f };
        juce::Colour textColour { colours::white };
        juce::Colour caretColour { colours::white };
        juce::Colour backdropColour { juce::Colour(colours::black).withAlpha(static_cast<juce::uint8>(0xb2)) };
        float cornerRadius = 4.0f;

        bool operator==(const Style&) const = default;
    };

    // Paints the entry's rounded backdrop when the editor lives in a host
    // other than the owner.
    class Backdrop : public juce::Component
    {
    public:
        explicit Backdrop(const Style& s) : style(s) {}
        void paint(juce::Graphics& g) override;
        Style style;
    };

    explicit SliderTextEntry(juce::Slider& owner);
    ~SliderTextEntry();

    // Opens the editor; false when already open.
    bool tryStart();
    void finish(bool commit);
    void layout();
    void paintBackdrop(juce::Graphics& g) const;

    bool isActive() const noexcept { return active; }
    juce::TextEditor* getEditor() const noexcept { return editor.get(); }
    // Says for a moment, where the entry was, why typed text was refused.
    const RefusalNote& getRefusalNote() const noexcept { return refusal; }

    // The text the entry opens with for a value, and how it reads typed text.
    juce::String textFor(double value) const;
    std::optional<double> parse(const juce::String& text) const;

    Style style;
    // Where the editor is placed; null (or the owner) places it inside the owner.
    juce::Component* host = nullptr;
    // The owner's value format; without one the entry shows the plain number.
    std::optional<ValueFormat> format;
    // The owner's gesture; a changing commit is one gesture on it.
    ValueGesture* gesture = nullptr;

private:
    juce::Rectangle<int> editorBoundsInOwner() const;
    bool usesHost() const noexcept { return host != nullptr && host != &owner; }

    juce::Slider& owner;
    std::unique_ptr<TypedEntryEditor> editor;
    std::unique_ptr<Backdrop> backdrop;
    juce::String openedText;
    RefusalNote refusal;
    bool active = false;
};

// Rounds to the nearest multiple of a positive step, then clamps into the range.
double snapAndClamp(double value, double start, double end, double step);
} // namespace ui_core
