#pragma once

#include "widgets/TooltipDisplayPanel.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>

namespace ui_core
{
// Compact readout of the input gain, output gain and dry/wet mix ("IN", "OUT",
// "MIX"), and the hover trigger of the editor's mixer controls panel.
//
// Parameter changes may arrive on any thread (automation on the audio thread): the
// listener only stores the new value in an atomic and raises a flag; a timer that
// runs from construction picks the flag up and repaints on the message thread.
class MixerDisplay : public juce::Component,
                     public juce::SettableTooltipClient,
                     private juce::AudioProcessorValueTreeState::Listener,
                     private juce::Timer
{
public:
    struct Style
    {
        juce::Font valueFont { 14.0f };
        juce::Font labelFont { 14.0f };
        juce::Font unitFont { 14.0f };
        juce::Colour labelColour { 0xff808080 };
        juce::Colour valueColour { 0xffffffff };
        juce::Colour unitColour { 0xff808080 };
        juce::Colour background { 0xff555555 };
        juce::Colour hoverBackground { 0xff555555 };
        juce::Colour pressedBackground { 0xff555555 };
        float backgroundAlpha = 1.0f;
        float hoverBackgroundAlpha = 1.0f;
        float pressedBackgroundAlpha = 1.0f;
        juce::Colour outlineColour { 0xffd3d3d3 };
        float outlineAlpha = 0.3f;
        float outlineWidth = 1.0f;
        float cornerRadius = 4.0f;
        int paddingX = 5;
        int paddingY = 5;

        bool operator==(const Style&) const = default;
    };

    // Picks up parameter changes and runs the hover rule; well inside the 100 ms
    // within which a hover must end.
    static constexpr int refreshTimerMs = 30;

    explicit MixerDisplay(juce::AudioProcessorValueTreeState& parameters);
    ~MixerDisplay() override;

    std::function<void()> onHoverStart;
    std::function<void()> onHoverEnd;
    std::function<bool()> isPanelHovered;
    std::function<bool()> isPanelDragging;
    std::function<bool()> isIndicatorHovered;

    // Where the pointer is, in logical screen pixels: the same source the editor's
    // status line reads (the desktop's mouse when none is set); tests place it.
    void setPositionSource(TooltipDisplayPanel::PositionSource source) { positionSource = std::move(source); }

    void setStyle(const Style& newStyle);
    const Style& getStyle() const noexcept { return style; }

    void updateHoverState();
    // The shell forces the hover on (starting the hover checks) or drops it silently.
    void setHovered(bool hovered);
    bool isHovered() const noexcept { return hovered; }

    float getInputGain() const noexcept { return inputGain.load(); }
    float getOutputGain() const noexcept { return outputGain.load(); }
    float getMix() const noexcept { return mix.load(); }
    // True between a parameter change and the repaint the timer makes for it.
    bool isRefreshPending() const noexcept { return valuesChanged.load(); }
    // Values as shown, without their units.
    static juce::String formatGain(float dB);
    static juce::String formatMix(float percent);

    // Column rectangles of the label and value rows (IN, OUT, MIX).
    struct Cells
    {
        juce::Rectangle<int> labels[3];
        juce::Rectangle<int> values[3];
    };
    Cells getCells() const;

    void paint(juce::Graphics&) override;
    void mouseEnter(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;

    // The timer's work, callable by tests in place of waiting.
    void timerCallback() override;
    // An owner with a tick of its own (at least as frequent as the refresh timer) runs
    // the timer's work from it: one timer fewer waking the message thread at rest.
    void takeTicksFromOwner() { stopTimer(); }

private:
    void parameterChanged(const juce::String& parameterID, float newValue) override;
    void drawValue(juce::Graphics&, juce::Rectangle<int> cell, const juce::String& number, const juce::String& unit,
                   const juce::String& reference, bool gain) const;

    juce::AudioProcessorValueTreeState& parameters;
    TooltipDisplayPanel::PositionSource positionSource;
    Style style;
    std::atomic<float> inputGain { 0.0f }, outputGain { 0.0f }, mix { 100.0f };
    std::atomic<bool> valuesChanged { false };
    bool hovered = false, mouseOver = false, pressed = false;
    bool hoverChecks = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MixerDisplay)
};
} // namespace ui_core
