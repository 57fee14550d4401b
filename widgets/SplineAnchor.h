#pragma once

#include "widgets/SplineAnchorStyle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace ui_core
{
// One spline anchor handle on the curve view. It draws itself, takes the mouse
// within its hit radius and reports drags; it never moves itself.
class SplineAnchor : public juce::Component
{
public:
    using Style = SplineAnchorStyle;
    using Callback = std::function<void(SplineAnchor*, juce::Point<double>)>;

    SplineAnchor();

    Callback onDragStarted, onDragged, onDragEnded;

    void setStyle(const Style& newStyle);
    const Style& getStyle() const noexcept { return style; }

    // Axis fractions in [0, 1].
    juce::Point<double> position;
    bool interactive = true;
    bool endpoint = false;

    bool isHovered() const noexcept { return hovered; }
    bool isPressed() const noexcept { return pressed; }
    bool isSelected() const noexcept { return selected; }
    bool hasGesture() const noexcept { return gesture; }
    bool isMorphHighlighted() const noexcept { return morphHighlighted; }

    // Each repaints the anchor when the flag changes.
    void setHovered(bool);
    void setPressed(bool);
    void setSelected(bool);
    void setHasGesture(bool);
    void setMorphHighlighted(bool);

    // Width of the ring drawn round a hovered or held anchor.
    static constexpr float hoverRingWidth = 1.0f;

    // Where the last drag event was, in the parent's integer pixels.
    juce::Point<int> getLastDragPosition() const noexcept { return lastDragPosition; }

    bool hitTest(int x, int y) override;
    void paint(juce::Graphics&) override;
    void mouseEnter(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;

private:
    bool setFlag(bool& flag, bool value);

    Style style;
    bool hovered = false, pressed = false, selected = false, gesture = false, morphHighlighted = false;
    juce::Point<int> lastDragPosition;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SplineAnchor)
};
} // namespace ui_core
