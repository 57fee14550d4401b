/*
 * Holds borrowed option pages and shows at most one. It eases its own reported height towards that
 * page's height over timer ticks, calling onHeightChanged each step so the owner can resize around
 * it.
 */
#include "panels/OptionsRow.h"

#include <cmath>

namespace ui_panels
{
// Clicks on the row itself pass through; its pages still receive them.
OptionsRow::OptionsRow() { setInterceptsMouseClicks(false, true); }

OptionsRow::~OptionsRow() { stopTimer(); }

void OptionsRow::addPage(juce::Component* page, std::function<int()> heightProvider)
{
    if (page == nullptr)
        return;
    pages.push_back({ page, std::move(heightProvider) });
    page->setVisible(false);
    addChildComponent(page);
}

void OptionsRow::setActivePage(int index)
{
    if (index != -1 && (index < 0 || index >= getNumPages()))
        return;
    if (index == activePage)
        return;

    if (activePage >= 0 && pages[static_cast<std::size_t>(activePage)].component != nullptr)
        pages[static_cast<std::size_t>(activePage)].component->setVisible(false);
    activePage = index;
    if (activePage >= 0)
        pages[static_cast<std::size_t>(activePage)].component->setVisible(true);
    resized();

    // Closing the row, or choosing a page without a height provider, targets height 0.
    int target = 0;
    if (activePage >= 0)
    {
        const auto& page = pages[static_cast<std::size_t>(activePage)];
        if (page.component != nullptr && page.height)
            target = page.height();
    }
    targetHeight = target;
    // Starting from the current height lets a new choice made mid-animation continue from where
    // the old one stopped.
    startHeight = currentHeight;

    if (targetHeight == startHeight)
    {
        stopTimer();
        progress = 1.0;
        // Even with nothing to animate, the owner is told once so it can lay out the new page.
        if (onHeightChanged)
            onHeightChanged();
        return;
    }
    progress = 0.0;
    startTimer(tickMs);
}

void OptionsRow::advanceAnimation()
{
    progress = std::min(1.0, progress + 1.0 / animationTicks);
    if (progress > 1.0 - 1.0e-9) // twelve steps of 1/12 land just short of 1 in doubles
        progress = 1.0;
    const double p = progress;
    // Smoothstep easing: p = 0.5 gives 0.5, so a 0 to 120 px move sits at 60 px halfway. The first
    // tick (p = 1/12) gives about 0.02, which rounds to 2 px.
    const double eased = (3.0 - 2.0 * p) * p * p;
    currentHeight = startHeight + static_cast<int>(std::round(eased * (targetHeight - startHeight)));
    if (progress >= 1.0)
    {
        currentHeight = targetHeight;
        stopTimer();
    }
    if (onHeightChanged)
        onHeightChanged();
}

void OptionsRow::resized()
{
    if (activePage >= 0)
        if (auto* page = pages[static_cast<std::size_t>(activePage)].component)
            page->setBounds(getLocalBounds());
}
} // namespace ui_panels
