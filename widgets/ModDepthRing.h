#pragma once

#include "widgets/ColourHelpers.h"

#include "widgets/ValueGesture.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace ui_core
{
// The thin ring around a knob that shows and edits a modulation depth from -1
// to 1 relative to the knob's own position. Angles are measured clockwise from
// 12 o'clock.
class ModDepthRing : public juce::Slider
{
public:
    struct Style
    {
        juce::Colour trackColour { colours::white };
        float trackAlpha = 0.18f;
        float trackWidth = 2.0f;
        juce::Colour depthColour { colours::white };
        float depthAlpha = 0.85f;
        float depthWidth = 2.5f;
        juce::Colour dotColour { colours::white };
        float dotAlpha = 1.0f;
        float dotRadius = 4.5f;
        float minRadius = 22.0f;
        float hitTolerance = 8.0f;
        float halfSweep = juce::MathConstants<float>::pi * 0.75f;

        bool operator==(const Style&) const = default;
    };

    ModDepthRing();
    ~ModDepthRing() override;

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void enablementChanged() override;
    bool hitTest(int x, int y) override;
    void paint(juce::Graphics& g) override;

    // The ring radius in use: radius when positive, else derived from the size.
    float getRingRadius() const;
    // The depth a pointer at this position asks for, or the current value when
    // it lies exactly at the centre.
    double angleToDepth(juce::Point<float> position) const;

    Style style;
    float radius = -1.0f;
    float basePosition = 0.5f;

    ValueGesture& getGesture() noexcept { return gesture; }

private:
    void setFromPointer(const juce::MouseEvent& e);

    ValueGesture gesture { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ModDepthRing)
};
} // namespace ui_core
