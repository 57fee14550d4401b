#pragma once

#include "widgets/TextButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace ui_core
{
// The "Customize Colors" overlay: a centred card with the two hues, the two
// saturation scales, the glow switch and the glow amount, and Reset, Cancel and
// OK. It reports every change through its callbacks and never writes the theme
// itself. Covers the whole editor; a click beside the card cancels.
class ThemeOverlayPanel : public juce::Component
{
public:
    struct Style
    {
        // Drawn over the whole panel, behind the card.
        juce::Colour backdropColour { 0xff000000 };
        float backdropAlpha = 0.6f;
        juce::Colour cardColour { 0xff1a1a1a };
        juce::Colour borderColour { 0xff333333 };
        float cornerRadius = 12.0f;
        float borderWidth = 1.0f;
        int padding = 24;
        int cardWidth = 320;
        juce::Colour titleColour { 0xffb3b3b3 };
        juce::Font titleFont { 16.0f };
        juce::Colour labelColour { 0xff888888 };
        juce::Font labelFont { 12.0f };
        juce::Colour valueColour { 0xffcccccc };
        juce::Font valueFont { 11.0f };
        juce::Colour trackColour { 0xff333333 };
        juce::Colour thumbColour { 0xffaaaaaa };
        int rowHeight = 20;
        int gap = 16;
        int swatchSize = 20;
        float smallRadius = 4.0f;
        TextButton::Style buttonStyle;
        int buttonHeight = 28;
        int buttonGap = 8;

        bool operator==(const Style&) const = default;
    };

    struct Values
    {
        float primaryHue = 0.011f;
        float secondaryHue = 0.086f;
        float primarySaturationScale = 1.0f;
        float secondarySaturationScale = 1.0f;
        bool glowEnabled = true;
        float glowIntensity = 0.716f;
    };

    ThemeOverlayPanel();
    ~ThemeOverlayPanel() override;

    std::function<void(float, float, float, float, bool, float)> onValuesChanged;
    std::function<void(float, float, float, float, bool, float)> onApply;
    std::function<void()> onCancel;

    void setStyle(const Style& newStyle);
    const Style& getStyle() const noexcept { return style; }
    void setValues(float primaryHue, float secondaryHue, float primarySaturationScale,
                   float secondarySaturationScale, bool glowEnabled, float glowIntensity);
    const Values& getValues() const noexcept { return values; }

    // Controls, for the owner's tests: sliders 0 to 4 are primary hue, secondary hue,
    // primary saturation, secondary saturation and glow amount.
    juce::Slider& getSlider(int index) { return *sliders[static_cast<size_t>(index)]; }
    juce::ToggleButton& getGlowSwitch() { return glowSwitch; }
    TextButton& getOkButton() { return okButton; }
    TextButton& getCancelButton() { return cancelButton; }
    TextButton& getResetButton() { return resetButton; }
    juce::Rectangle<int> getCardBounds() const noexcept { return card; }

    void paint(juce::Graphics&) override;
    void resized() override;
    void mouseDown(const juce::MouseEvent&) override;

private:
    enum SliderIndex { primaryHueSlider, secondaryHueSlider, primarySatSlider, secondarySatSlider, glowAmountSlider };

    void setupSlider(juce::Slider& slider, double minimum, double maximum, double defaultValue, float Values::*field);
    void notifyValuesChanged();
    void applyValuesToControls();
    void reset();

    // Rows of the layout, in card coordinates as laid out last.
    struct Rows
    {
        juce::Rectangle<int> title;
        juce::Rectangle<int> labels[5];
        juce::Rectangle<int> glowRow;
        juce::Rectangle<int> buttons;
    };

    Style style;
    Values values;
    std::array<std::unique_ptr<juce::Slider>, 5> sliders;
    juce::ToggleButton glowSwitch;
    TextButton okButton { "okBtn" }, cancelButton { "cancelBtn" }, resetButton { "resetBtn" };
    juce::Rectangle<int> card;
    Rows rows;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ThemeOverlayPanel)
};
} // namespace ui_core
