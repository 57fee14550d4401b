#pragma once

#include "widgets/WaveformVisualizer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

// What the window shows in its curve area: the curve view fed with the live table,
// the selected lane's preview, the bias dot and the hysteresis loop. It offers the
// editor the same few operations the full curve editor panel does, so the window
// talks to either through this one seam.
class PlainCurvePanel : public juce::Component
{
public:
    static constexpr int margin = 2;

    struct Style
    {
        juce::Colour fillColour { 0xff000000 };
        juce::Colour borderColour { 0xffffffff };
        float borderAlpha = 0.3f;
        float cornerRadius = 6.0f;

        bool operator==(const Style&) const = default;
    };

    PlainCurvePanel();
    ~PlainCurvePanel() override;

    ui_core::WaveformVisualizer* getVisualizer() noexcept { return &visualizer; }
    const ui_core::WaveformVisualizer* getVisualizer() const noexcept { return &visualizer; }

    void setLaneOverlayCurve(const std::vector<juce::Point<double>>& points);
    juce::String getStatusText() const { return {}; }
    void applyLayoutImmediately() { resized(); }
    void setStyle(const Style& newStyle);
    const Style& getStyle() const noexcept { return style; }

    // Whether the editor's timer feeds the input level to the view.
    bool inputLevelFeed = false;

    void paint(juce::Graphics&) override;
    void resized() override;

private:
    ui_core::WaveformVisualizer visualizer;
    Style style;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PlainCurvePanel)
};

using CurveAreaPanel = PlainCurvePanel;
