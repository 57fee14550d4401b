/*
 * A timer-driven status line. Each tick, findCandidate takes the owner's text or the tooltip under
 * the pointer. step either adopts a new text or advances the scroll state: pause, move one pixel
 * per tick to the end, pause, then jump back to the start. The timer runs at the idle period and
 * switches to the faster period while scrolling. paint shows the text centred, or clipped and
 * shifted by scrollOffset.
 */
#include "widgets/TooltipDisplayPanel.h"

#include <cmath>

namespace ui_core
{
namespace
{
constexpr int idlePeriodMs = 100;
constexpr int scrollPeriodMs = 33;
// At 33 ms per tick, 60 ticks is about two seconds of pause.
constexpr int pauseTicks = 60;
} // namespace

TooltipDisplayPanel::TooltipDisplayPanel()
{
    // Clicks fall through to the components underneath.
    setInterceptsMouseClicks(false, false);
    startTimer(idlePeriodMs);
}

TooltipDisplayPanel::~TooltipDisplayPanel()
{
    stopTimer();
}

void TooltipDisplayPanel::setStyle(const Style& newStyle)
{
    style = newStyle;
    repaint();
}

float TooltipDisplayPanel::textWidth() const
{
    return style.font.getStringWidthFloat(currentText);
}

juce::String TooltipDisplayPanel::findCandidate() const
{
    // A non-empty provided text takes priority over the pointer lookup.
    if (textProvider)
    {
        auto provided = textProvider();
        if (provided.isNotEmpty())
            return provided;
    }
    auto* root = searchRoot.getComponent();
    if (root == nullptr)
        return {};
    const auto screen = positionSource ? positionSource()
                                       : std::optional(juce::Desktop::getInstance().getMainMouseSource().getScreenPosition());
    // An empty optional means the pointer is away, which clears the text.
    if (! screen.has_value())
        return {};
    const auto local = root->getLocalPoint(nullptr, *screen);
    if (!root->getLocalBounds().toFloat().contains(local))
        return {};
    // Walks upward from the deepest component under the pointer. The first TooltipClient wins,
    // even if its tooltip is empty, and the walk stops at the root.
    for (auto* c = root->getComponentAt(local.roundToInt()); c != nullptr; c = c->getParentComponent())
    {
        if (auto* client = dynamic_cast<juce::TooltipClient*>(c))
            return client->getTooltip();
        if (c == root)
            break;
    }
    return {};
}

void TooltipDisplayPanel::setPointerAway(bool away)
{
    if (away == pointerAway)
        return;
    pointerAway = away;
    if (! away && ! isTimerRunning())
        startTimer(scrolling ? scrollPeriodMs : idlePeriodMs);
    // Takes one look immediately, so a text that belonged to the pointer goes at once.
    tick();
}

void TooltipDisplayPanel::tick()
{
    step();
    if (pointerAway && ! scrolling)
        stopTimer();
}

void TooltipDisplayPanel::step()
{
    const auto candidate = findCandidate();
    // A new text restarts unscrolled, at the idle period.
    if (candidate != currentText)
    {
        currentText = candidate;
        scrollOffset = 0.0f;
        pauseCounter = 0;
        scrolling = false;
        startTimer(idlePeriodMs);
        repaint();
        return;
    }
    if (currentText.isEmpty())
        return;

    // For example, a 300-pixel text in a 232-wide panel with padding 16 overflows by 300 - 200 =
    // 100.
    const float overflow = textWidth() - static_cast<float>(getWidth() - 2 * style.padding);
    if (overflow <= 0.0f)
    {
        if (scrolling)
        {
            scrolling = false;
            scrollOffset = 0.0f;
            startTimer(idlePeriodMs);
        }
    }
    else if (!scrolling)
    {
        scrolling = true;
        scrollOffset = 0.0f;
        // The scroll begins with a pause at offset 0.
        pauseCounter = pauseTicks;
        startTimer(scrollPeriodMs);
    }

    if (!scrolling)
        return;
    // With overflow 100, the offset reaches the end after 100 one-pixel ticks.
    if (pauseCounter < 1)
    {
        scrollOffset += 1.0f;
        if (scrollOffset < overflow)
            repaint();
        else
        {
            scrollOffset = overflow;
            pauseCounter = pauseTicks;
            repaint();
        }
    }
    else
    {
        const int was = pauseCounter--;
        // At the end of a pause, a scroll that has reached the end jumps back to 0 and pauses
        // again. The opening pause only counts down to 0, and scrolling then begins.
        if (was == 1 && scrollOffset >= overflow)
        {
            scrollOffset = 0.0f;
            pauseCounter = pauseTicks;
            repaint();
        }
    }
}

void TooltipDisplayPanel::paint(juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour(withAlphaMultiplied(style.backgroundColour, style.backgroundAlpha));
    if (style.cornerRadius > 0.0f)
    {
        g.fillRoundedRectangle(bounds, style.cornerRadius);
        if (style.borderWidth > 0.0f)
        {
            g.setColour(style.borderColour);
            g.drawRoundedRectangle(bounds.reduced(style.borderWidth / 2.0f), style.cornerRadius, style.borderWidth);
        }
    }
    else
    {
        g.fillRect(bounds);
    }

    if (currentText.isEmpty())
        return;
    g.setColour(style.textColour);
    g.setFont(style.font);
    const juce::Rectangle<int> area(style.padding, 0, std::max(getWidth() - 2 * style.padding, 0), std::max(getHeight(), 0));
    const float width = textWidth();
    // This uses the same width measure as step, so text that fits here never scrolls.
    if (width <= static_cast<float>(area.getWidth()))
    {
        g.drawText(currentText, area, juce::Justification::centredTop, false);
        return;
    }
    // Restores the clip after drawing.
    juce::Graphics::ScopedSaveState state(g);
    g.reduceClipRegion(area);
    // An offset of 100 with padding 16 places the text at x = -84.
    const int x = juce::roundToInt(static_cast<float>(style.padding) - scrollOffset);
    g.drawText(currentText, juce::Rectangle<int>(x, 0, juce::roundToInt(width), getHeight()),
               juce::Justification::centredLeft, false);
}
} // namespace ui_core
