#pragma once

#include "widgets/ModDepthRing.h"
#include "widgets/SliderTextEntry.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

namespace ui_core
{
// The round knob: a shaded body drawn from two cached images (normal and hot),
// a value arc, a pointer and, optionally, a modulation-depth ring around it.
// Angles are in radians, clockwise from 3 o'clock in screen coordinates.
class Rotary3DKnob : public juce::Slider
{
public:
    struct Style
    {
        // Carried in the record for the makers; the knob's drawing does not read them.
        juce::Colour rimColour { colours::transparent };
        juce::Colour shadowColour { colours::transparent };
        juce::Colour highlightColour { colours::transparent };
        juce::Colour backdropColour { colours::transparent };
        float highlightAlpha = 0.1f;
        juce::Colour glowColour { colours::transparent };
        float glowAlpha = 0.2f;
        float bodyScale = 0.9f;

        juce::Colour trackColour { colours::transparent };    // grey darkened by 0.3 when transparent
        juce::Colour valueArcColour { colours::transparent }; // accentColour when transparent
        float arcWidth = 3.0f;
        float startAngle = juce::MathConstants<float>::pi * 0.75f;
        float endAngle = juce::MathConstants<float>::pi * 2.25f;
        juce::Colour pointerColour { colours::transparent }; // not read by the knob
        float pointerLength = 8.0f;                          // not read by the knob
        float pointerWidth = 2.0f;
        juce::Colour outlineColour { colours::transparent }; // not read by the knob
        float outlineWidth = 1.0f;                           // not read by the knob
        bool showFocusRing = false;
        juce::Colour focusColour { colours::transparent };   // not read by the knob
        juce::Colour focusBackColour { colours::transparent }; // not read by the knob
        juce::Colour bodyColour { colours::transparent };
        juce::Colour accentColour { colours::transparent };
        juce::Colour labelColour { colours::transparent };   // not read by the knob
        bool showLabel = false;                              // not read by the knob
        int labelGap = 4;                                    // not read by the knob
        float labelHeight = 16.0f;                           // not read by the knob
        float hoverScale = 1.08f;                            // not read by the knob
        juce::Colour dropShadowColour { juce::Colour(colours::black).withAlpha(static_cast<juce::uint8>(0x80)) }; // not read

        bool operator==(const Style&) const = default;
    };

    Rotary3DKnob();
    ~Rotary3DKnob() override;

    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void enablementChanged() override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void valueChanged() override;

    void setStyle(const Style& newStyle);
    const Style& getStyle() const noexcept { return style; }

    // One format for the typed entry, the value card and the owners' tooltips.
    void setValueFormat(const ValueFormat& format) { textEntry.format = format; }
    const std::optional<ValueFormat>& getValueFormat() const noexcept { return textEntry.format; }
    juce::String getValueText(double value) const { return textEntry.textFor(value); }
    ValueGesture& getGesture() noexcept { return gesture; }

    void ensureDepthRing();
    void setDepthRingVisible(bool shouldBeVisible);
    void setDepthRingStyle(const ModDepthRing::Style& ringStyle);
    ModDepthRing* getDepthRing() const noexcept { return depthRing.get(); }
    bool isDepthRingShown() const noexcept { return depthRingShown; }

    juce::String getHoverTooltip() const;
    double getDisplayValue() const { return getValue(); }

    // Geometry of the drawing.
    struct Geometry
    {
        juce::Rectangle<float> area;
        juce::Point<float> centre;
        float bodyRadius = 0.0f;
        float arcRadius = 0.0f;
        bool small = false;
        float position = 0.0f;
        float valueAngle = 0.0f;
    };
    Geometry computeGeometry() const;

    // The image cache: rebuilt when invalid, resized or drawn at another scale.
    int getImageBuildCount() const noexcept { return imageBuilds; }
    void invalidateImageCache() noexcept { imagesValid = false; }
    float getCachedScale() const noexcept { return cachedScale; }

    SliderTextEntry textEntry;
    bool highlighted = false;
    // While set, the knob draws this value (a modulated value, say) instead of its own;
    // owners set or clear it and repaint.
    std::optional<double> displayValue;
    std::function<void()> onDoubleClick;

private:
    void ensureKnobImages(float scale);
    void drawKnobBase(juce::Graphics& g, const Geometry& geo) const;
    void drawKnobBody(juce::Graphics& g, const Geometry& geo, float sheen) const;
    void layoutDepthRing();
    float proportion() const;

    Style style;
    ValueGesture gesture { *this };
    bool hovered = false;
    bool dragging = false;
    std::unique_ptr<ModDepthRing> depthRing;
    bool depthRingShown = false;
    juce::Image normalImage;
    juce::Image hotImage;
    float cachedScale = 1.0f;
    bool imagesValid = false;
    int imageBuilds = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Rotary3DKnob)
};
} // namespace ui_core
