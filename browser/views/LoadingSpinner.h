#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Gui
{
// The busy indicator of the browser: a rotating open arc with an optional
// caption under it. It shows only when the work lasts longer than a quarter
// of a second, so quick answers never flash it. Clicks pass through it.
class LoadingSpinner : public juce::Component, private juce::Timer
{
public:
    static constexpr int showDelayMs = 250;
    static constexpr int tickMs = 40;
    static constexpr float angleStep = 0.22f;
    static constexpr float fullTurn = 6.2831855f;
    static constexpr float arcLength = 4.712389f;
    static constexpr float strokeWidth = 2.5f;
    static constexpr float maxRadius = 18.0f;
    static constexpr float minRadius = 2.0f;
    static constexpr int captionHeight = 18;
    static constexpr int captionGap = 10;
    static constexpr int captionBlockExtra = 28;

    LoadingSpinner();
    ~LoadingSpinner() override;

    void setActive(bool shouldBeActive);
    void setText(const juce::String& newCaption);

    bool isActive() const noexcept { return active; }
    bool isShowPending() const noexcept { return pendingShow; }
    float getAngle() const noexcept { return angle; }
    const juce::String& getText() const noexcept { return caption; }
    bool isAnimating() const { return isTimerRunning(); }

    // The arc's centre and radius at the current size; radius 0 when nothing is drawn.
    struct ArcGeometry
    {
        juce::Point<float> centre;
        float radius = 0.0f;
    };
    ArcGeometry getArcGeometry() const;

    void paint(juce::Graphics& g) override;
    void timerCallback() override;

private:
    void schedulePendingShow();
    void showNow();

    juce::String caption;
    float angle = 0.0f;
    bool active = false;
    bool pendingShow = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LoadingSpinner)
};
} // namespace Gui
