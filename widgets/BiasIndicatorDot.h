#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace ui_core
{
// Marks where the DC bias meets the curve: a dot on the curve, or in line mode a
// vertical bar across the hysteresis loop. Covers the whole curve view and takes
// the mouse only on its dot or bar, and only while interactive.
class BiasIndicatorDot : public juce::Component
{
public:
    BiasIndicatorDot();

    std::function<void()> onDragStarted;
    std::function<void(juce::Point<float>)> onDragged; // view coordinates
    std::function<void()> onDragEnded;
    std::function<void()> onDoubleClicked;

    void setDotColour(juce::Colour);
    void setDotRadii(float radius, float haloRadius);
    void setBarWidths(float width, float haloWidth);
    void setCentre(juce::Point<float>);
    void setBarSpan(float top, float bottom);
    void setLineMode(bool);
    void setOpacity(float);
    void setInteractive(bool);

    bool isInteractive() const noexcept { return interactive; }
    bool isHovered() const noexcept { return hovered; }
    bool isDragging() const noexcept { return dragging; }
    bool isLineMode() const noexcept { return lineMode; }
    float getOpacity() const noexcept { return opacity; }
    juce::Point<float> getCentre() const noexcept { return centre; }
    float getBarTop() const noexcept { return barTop; }
    float getBarBottom() const noexcept { return barBottom; }
    juce::Colour getDotColour() const noexcept { return colour; }

    bool hitTest(int x, int y) override;
    void paint(juce::Graphics&) override;
    void mouseEnter(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void mouseDoubleClick(const juce::MouseEvent&) override;

private:
    juce::Point<float> centre;
    juce::Colour colour { 0xFFD3D3D3 };
    float radius = 3.5f, haloRadius = 7.0f, barWidth = 2.5f, barHaloWidth = 10.0f;
    float barTop = 0.0f, barBottom = 0.0f;
    bool lineMode = false;
    float opacity = 0.0f;
    bool interactive = false, hovered = false, dragging = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BiasIndicatorDot)
};
} // namespace ui_core
