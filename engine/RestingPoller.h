#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

namespace dsp_core
{
// Picks up on the message thread what other threads only leave in atomics (the audio
// thread posts nothing). It polls at its own pace while it finds work; once it has found
// none for restAfterMs it rests, polling on a grid of restPeriodMs that every resting
// poller shares, so that however many rest they wake the message thread together, a few
// times a second, instead of each on its own dozens of times a second. The first change
// after a rest is picked up within a rest period; from there on at the working pace.
class RestingPoller : private juce::Timer
{
public:
    static constexpr int restPeriodMs = 250;
    static constexpr int restAfterMs = 1000;

    // poll returns whether it found work. Starts polling at once, at the working pace.
    RestingPoller(int periodMs, std::function<bool()> poll);
    ~RestingPoller() override;

    // Back to the working pace at once (a change the message thread knows of).
    void wake();
    // A poller that may not rest keeps the working pace however long it finds nothing
    // (for work nobody else looks for). On by default.
    void setMayRest(bool shouldRest);
    bool isResting() const noexcept { return resting; }

    // Time until the next point of the rest grid at least a quarter period ahead: for
    // pollers of other kinds that rest on the same grid.
    static int msUntilNextRestPoint();

private:
    void timerCallback() override;

    const int periodMs;
    std::function<bool()> poll;
    // Atomics: an instance a host makes on its own thread sets its pollers up there
    // while their timers already run on the message thread.
    std::atomic<int> idleMs { 0 };
    std::atomic<bool> resting { false };
    std::atomic<bool> mayRest { true };

    JUCE_DECLARE_NON_COPYABLE(RestingPoller)
};
} // namespace dsp_core
