#pragma once

#include "widgets/ColourHelpers.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

namespace ui_core
{
// The editor's status line: shows the tooltip of whatever the pointer is over
// (or a text its owner supplies); a text too wide scrolls slowly back and forth.
class TooltipDisplayPanel : public juce::Component, private juce::Timer
{
public:
    struct Style
    {
        juce::Colour backgroundColour { 0xff1a1a1a };
        juce::Colour textColour { 0xff888888 };
        juce::Font font { 14.0f };
        int padding = 16;
        float cornerRadius = 0.0f;
        juce::Colour borderColour { colours::transparent };
        float borderWidth = 0.0f;
        float backgroundAlpha = 1.0f;
    };

    // Where the pointer is, in logical screen pixels, or nothing while it is known to be
    // away from the window; replaceable so the window (and tests) can place it.
    using PositionSource = std::function<std::optional<juce::Point<float>>()>;

    TooltipDisplayPanel();
    ~TooltipDisplayPanel() override;

    void paint(juce::Graphics& g) override;

    void setStyle(const Style& newStyle);
    const Style& getStyle() const noexcept { return style; }

    void setSearchRoot(juce::Component* root) noexcept { searchRoot = root; }
    juce::Component* getSearchRoot() const noexcept { return searchRoot.getComponent(); }
    void setPositionSource(PositionSource source) { positionSource = std::move(source); }

    const juce::String& getCurrentText() const noexcept { return currentText; }
    float getScrollOffset() const noexcept { return scrollOffset; }
    int getPauseCounter() const noexcept { return pauseCounter; }
    bool isScrolling() const noexcept { return scrolling; }
    int getTimerPeriod() const noexcept { return getTimerInterval(); }

    // One step of the status line; the timer calls it, tests may call it directly.
    void tick();

    // While the pointer is away from the window there is nothing new to look up: the
    // panel takes one last look (so a text that belonged to the pointer goes) and stops
    // its timer until the pointer is back. A text that scrolls keeps scrolling.
    void setPointerAway(bool away);
    bool isPointerAway() const noexcept { return pointerAway; }

    std::function<juce::String()> textProvider;

private:
    void timerCallback() override { tick(); }
    void step();
    juce::String findCandidate() const;
    float textWidth() const;

    Style style;
    juce::Component::SafePointer<juce::Component> searchRoot;
    juce::String currentText;
    float scrollOffset = 0.0f;
    int pauseCounter = 0;
    bool scrolling = false;
    bool pointerAway = false;
    PositionSource positionSource;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TooltipDisplayPanel)
};
} // namespace ui_core
