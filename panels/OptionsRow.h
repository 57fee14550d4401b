#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace ui_panels
{
// Shows one of several option pages and animates its own height towards the
// shown page's height. It owns none of its pages.
class OptionsRow : public juce::Component, private juce::Timer
{
public:
    static constexpr int tickMs = 16;
    static constexpr int animationTicks = 12;

    OptionsRow();
    ~OptionsRow() override;

    // A null page adds nothing. Pages start hidden.
    void addPage(juce::Component* page, std::function<int()> heightProvider);

    // -1 closes the row; an index out of range or the current page is ignored.
    void setActivePage(int index);
    int getActivePage() const noexcept { return activePage; }
    int getNumPages() const noexcept { return static_cast<int>(pages.size()); }

    int getCurrentHeight() const noexcept { return currentHeight; }
    int getTargetHeight() const noexcept { return targetHeight; }
    bool isAnimating() const noexcept { return isTimerRunning(); }

    // Advances the animation by one tick (the timer calls this).
    void advanceAnimation();

    void resized() override;

    std::function<void()> onHeightChanged;

private:
    struct Page
    {
        juce::Component* component = nullptr;
        std::function<int()> height;
    };

    void timerCallback() override { advanceAnimation(); }

    std::vector<Page> pages;
    int activePage = -1;
    int currentHeight = 0;
    int startHeight = 0;
    int targetHeight = 0;
    double progress = 1.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OptionsRow)
};
} // namespace ui_panels
