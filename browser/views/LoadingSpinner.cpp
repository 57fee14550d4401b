/*
 * Draws a busy indicator that appears only after a delay. setActive(true) only schedules a
 * one-shot callback. The spinner becomes visible and starts its animation timer only when that
 * callback finds it still active and still pending. setActive(false) clears the pending flag,
 * stops the timer and hides the spinner at once.
 */
#include "browser/views/LoadingSpinner.h"

#include "widgets/ThemeSettings.h"
#include "widgets/Typography.h"

namespace Gui
{
LoadingSpinner::LoadingSpinner()
{
    setVisible(false);
    setInterceptsMouseClicks(false, false);
}

LoadingSpinner::~LoadingSpinner()
{
    stopTimer();
}

void LoadingSpinner::setActive(bool shouldBeActive)
{
    if (shouldBeActive == active)
        return;
    active = shouldBeActive;

    if (! active)
    {
        pendingShow = false;
        stopTimer();
        setVisible(false);
        return;
    }

    // A spinner already shown or already waiting needs no second callback.
    if (isVisible() || pendingShow)
        return;
    pendingShow = true;
    schedulePendingShow();
}

void LoadingSpinner::setText(const juce::String& newCaption)
{
    caption = newCaption;
    repaint();
}

void LoadingSpinner::schedulePendingShow()
{
    juce::Component::SafePointer<LoadingSpinner> weak(this);
    // The SafePointer makes a callback that arrives after the spinner is deleted do nothing.
    juce::Timer::callAfterDelay(showDelayMs, [weak] {
        if (auto* spinner = weak.getComponent())
            spinner->showNow();
    });
}

void LoadingSpinner::showNow()
{
    if (! pendingShow)
        return;
    pendingShow = false;
    if (! active)
        return;
    setVisible(true);
    // Brought to the front without taking focus, so it draws over siblings added after it.
    toFront(false);
    if (! isTimerRunning())
        startTimer(tickMs);
}

void LoadingSpinner::timerCallback()
{
    angle += angleStep;
    // Keeps the angle within one turn: 6.2 + 0.22 = 6.42 wraps to about 0.137.
    if (angle > fullTurn)
        angle -= fullTurn;
    repaint();
}

LoadingSpinner::ArcGeometry LoadingSpinner::getArcGeometry() const
{
    const auto w = static_cast<float>(getWidth());
    const auto h = static_cast<float>(getHeight());
    if (w <= 0.0f || h <= 0.0f)
        return {};
    // Takes a quarter of the smaller side, at most 18. On a 200 by 100 component with a caption, r
    // is 18, the block is 36 + 28 = 64 and the centre lies at y 50 - 32 + 18 = 36, so arc and
    // caption are centred together.
    const float r = juce::jmin(juce::jmin(w, h) * 0.25f, maxRadius);
    if (r < minRadius)
        return {};
    const float block = 2.0f * r + (caption.isNotEmpty() ? static_cast<float>(captionBlockExtra) : 0.0f);
    return { { w / 2.0f, h / 2.0f - block / 2.0f + r }, r };
}

void LoadingSpinner::paint(juce::Graphics& g)
{
    const auto arc = getArcGeometry();
    if (arc.radius <= 0.0f)
        return;

    const auto& palette = ui_core::getThemePalette();
    juce::Path path;
    path.addCentredArc(arc.centre.x, arc.centre.y, arc.radius, arc.radius, 0.0f, angle, angle + arcLength, true);
    g.setColour(palette[54]);
    g.strokePath(path, juce::PathStrokeType(strokeWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    if (caption.isEmpty())
        return;
    g.setColour(palette[11]);
    g.setFont(ui_core::makeTextStyle(ui_core::typeBody).font);
    // The caption starts captionGap below the arc: 36 + 18 + 10 = 64 in the example above.
    const juce::Rectangle<int> area(0, juce::roundToInt(arc.centre.y + arc.radius + static_cast<float>(captionGap)),
                                    getWidth(), captionHeight);
    g.drawText(caption, area, juce::Justification::centred, true);
}
} // namespace Gui
