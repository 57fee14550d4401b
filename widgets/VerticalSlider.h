/*
 * Declares VerticalSlider, a juce::Slider drawn as a fill bar whose look comes whole from a Style
 * value, and DepthThumb, a plain component whose geometry and colours are public fields its owner
 * fills in. Both report user actions through std::function callbacks and draw from their own hover
 * and drag flags.
 */
#pragma once

#include "widgets/ColourHelpers.h"
#include "widgets/SliderTextEntry.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

namespace ui_core
{
// The lane slider: a vertical fill bar dragged by the vertical distance from
// the press (Ctrl ten times finer); a press never jumps the value.
class VerticalSlider : public juce::Slider
{
public:
    // Holds everything paint reads; setStyle compares it whole, so a change to any field
    // recomputes the inner area and repaints.
    struct Style
    {
        juce::Colour borderColour { colours::grey };
        juce::Colour borderHoverColour { colours::lightGrey };
        juce::Colour borderDragColour { colours::white };
        juce::Colour borderDisabledColour { colours::darkGrey };
        juce::Colour fillColour { colours::lightGrey };
        juce::Colour fillHoverColour { colours::white };
        juce::Colour fillDragColour { colours::white };
        juce::Colour fillDisabledColour { colours::grey };
        juce::Colour wellColour { colours::transparent };
        juce::Colour focusColour { colours::transparent };
        float borderWidth = 1.0f;
        // Pixels trimmed from every side of the bounds to give the inner rectangle.
        int inset = 2;
        float cornerRadius = 0.0f;
        // Space between the border and the fill bar; it is added to borderWidth to inset the fill
        // area.
        float fillGap = 3.0f;
        // Height of the band drawn at the fill's top; 0 or less draws none.
        float thumbHeight = 0.0f;
        float thumbMix = 0.3f;
        float thumbAlphaScale = 1.2f;
        // How far the bar's top is lightened; 0 or less gives a flat fill.
        float gradientStrength = 0.1f;
        bool showFocusOutline = false;
        // Drawn at the top when not empty.
        juce::String label;
        juce::Colour labelColour { juce::Colour(colours::lightGrey).withAlpha(static_cast<juce::uint8>(0x40)) };
        juce::Colour labelHoverColour { juce::Colour(colours::lightGrey).withAlpha(static_cast<juce::uint8>(0xb2)) };
        juce::Colour labelDragColour { juce::Colour(colours::lightGrey).withAlpha(static_cast<juce::uint8>(0xe6)) };
        int labelOffsetY = 3;

        bool operator==(const Style&) const = default;
    };

    VerticalSlider();
    explicit VerticalSlider(const Style& initialStyle);
    ~VerticalSlider() override;

    void mouseMove(const juce::MouseEvent& e) override;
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

    void setStyle(const Style& newStyle);
    // The wheel, key and drag gesture; the slider already uses its onClose.
    ValueGesture& getGesture() noexcept { return gesture; }
    const Style& getStyle() const noexcept { return style; }
    juce::Rectangle<int> getInnerRectangle() const noexcept { return inner; }
    bool isDragging() const noexcept { return dragging; }
    bool isHovered() const noexcept { return hovered; }

    // When set, a double-click runs it instead of opening text entry.
    std::function<void()> onDoubleClick;
    SliderTextEntry textEntry;
    // When set, paint draws this value instead of the slider's own, without changing it.
    std::optional<double> displayValue;

private:
    void updateInner();

    Style style;
    ValueGesture gesture { *this };
    juce::Rectangle<int> inner;
    bool hovered = false;
    bool dragging = false;
    // Value at the press; every drag step is measured from it.
    double dragStartValue = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VerticalSlider)
};

// The small handle beside a lane slider that shows and edits the lane's blend
// or modulation depth.
class DepthThumb : public juce::Component
{
public:
    DepthThumb();
    ~DepthThumb() override;

    void mouseMove(const juce::MouseEvent& e) override;
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void enablementChanged() override;
    void paint(juce::Graphics& g) override;

    // Ends a drag before its release (the thumb disabled, re-bound or about to go,
    // an undo or a lane operation): the drag's end is reported now, and the rest of
    // the press changes nothing.
    void endDrag();

    void setDepth(double newDepth);
    void setRevealed(bool shouldBeRevealed);

    double getDepth() const noexcept { return depth; }
    bool isRevealed() const noexcept { return revealed; }
    bool isHandleHovered() const noexcept { return hovered; }
    bool isDragging() const noexcept { return dragging; }

    // y of a value on the track, and the handle square.
    float valueToY(double value) const;
    juce::Rectangle<float> getHandleBounds() const;
    bool hitsHandle(juce::Point<float> p) const;

    // Called with each new depth during a drag; setDepth does not call it.
    std::function<void(double)> onDepthChange;
    std::function<void()> onDragStart;
    std::function<void()> onDragEnd;
    std::function<void(bool)> onHoverChange;
    std::function<void(double)> onDoubleClickDepth;
    // Takes precedence over onDoubleClickDepth.
    std::function<void()> onDoubleClick;

    juce::Colour baseColour;
    juce::Colour depthColour;
    float handleSize = 9.0f;
    float lineWidth = 2.0f;
    float margin = 2.5f;

    // Read by paint, hit tests and drags; setting them repaints nothing.
    double baseValue = 0.0;
    double rangeMin = 0.0;
    double rangeMax = 1.0;
    // Shows the handle even at zero depth.
    bool sliderHovered = false;
    // The track the depth is mapped onto; an empty track draws nothing and ignores drags.
    juce::Rectangle<float> trackBounds;

private:
    void updateHover(const juce::MouseEvent& e, bool repaintAlways);

    // Offset from baseValue; setDepth keeps it in -1..1, and a drag keeps baseValue + depth inside
    // the range.
    double depth = 0.0;
    bool revealed = false;
    bool hovered = false;
    bool dragging = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DepthThumb)
};
} // namespace ui_core
