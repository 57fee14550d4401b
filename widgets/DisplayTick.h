#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace ui_core
{
// A periodic display update that costs no wake-up of its own. On screen it rides the
// window's display refresh (the framework's refresh timer, which runs for every
// window whether anything listens or not) and calls back at most once a period; a
// timer of its own would wake the process once more every period, at rest too. Off
// screen (no window yet, or the window gone) a plain timer of the period stands in,
// so the updates go on for whoever drives the component without showing it.
class DisplayTick : private juce::ComponentListener
{
public:
    // Started: the first call back comes within a period.
    DisplayTick(juce::Component& owner, int periodMs, std::function<void()> onTick);
    ~DisplayTick() override;

    // No call back from here on, on screen or off, until start.
    void stop();
    void start();
    bool isRunning() const noexcept { return running; }

private:
    struct StandIn : juce::Timer
    {
        explicit StandIn(DisplayTick& t) : tick(t) {}
        void timerCallback() override { tick.fire(); }
        DisplayTick& tick;
    };

    void onDisplayRefresh();
    void fire();
    void updateStandIn();
    void componentParentHierarchyChanged(juce::Component&) override { updateStandIn(); }

    juce::Component& owner;
    const int periodMs;
    std::function<void()> onTick;
    bool running = true;
    double lastTickMs = 0.0;
    StandIn standIn { *this };
    juce::VBlankAttachment vblank;

    JUCE_DECLARE_NON_COPYABLE(DisplayTick)
};
} // namespace ui_core
