/*
 * Builds the plain curve panel. The constructor styles the embedded waveform visualizer, wires its
 * bias-dot callbacks and shows it. paint draws a rounded fill and a one-pixel border whose alpha
 * is scaled by the style, and resized insets the visualizer by margin.
 */
#include "editor/CurveAreaPanel.h"

#include "widgets/StyleMakers.h"

PlainCurvePanel::PlainCurvePanel()
{
    visualizer.setStyle(ui_core::makeWaveformVisualizerStyle());
    visualizer.setupBiasDotCallbacks();
    addAndMakeVisible(visualizer);
}

PlainCurvePanel::~PlainCurvePanel() = default;

void PlainCurvePanel::setLaneOverlayCurve(const std::vector<juce::Point<double>>& points)
{
    visualizer.setLaneOverlayCurve(points);
}

void PlainCurvePanel::setStyle(const Style& newStyle)
{
    // An identical style returns early and skips the repaint.
    if (newStyle == style)
        return;
    style = newStyle;
    repaint();
}

void PlainCurvePanel::paint(juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat().reduced(0.5f);
    g.setColour(style.fillColour);
    g.fillRoundedRectangle(bounds, style.cornerRadius);
    g.setColour(style.borderColour.withMultipliedAlpha(style.borderAlpha));
    g.drawRoundedRectangle(bounds, style.cornerRadius, 1.0f);
}

void PlainCurvePanel::resized()
{
    visualizer.setBounds(getLocalBounds().reduced(margin));
}
