#include "engine/RestingPoller.h"

namespace dsp_core
{
RestingPoller::RestingPoller(int period, std::function<bool()> p) : periodMs(juce::jmax(1, period)), poll(std::move(p))
{
    startTimer(periodMs);
}

RestingPoller::~RestingPoller()
{
    stopTimer();
}

void RestingPoller::wake()
{
    idleMs = 0;
    if (resting || ! isTimerRunning())
    {
        resting = false;
        startTimer(periodMs);
    }
}

int RestingPoller::msUntilNextRestPoint()
{
    const auto now = juce::Time::getMillisecondCounter();
    return restPeriodMs - (int) (now % (juce::uint32) restPeriodMs);
}

void RestingPoller::timerCallback()
{
    const bool worked = poll ? poll() : false;
    if (worked)
    {
        wake();
        return;
    }
    if (! resting)
    {
        idleMs += periodMs;
        if (idleMs < restAfterMs)
            return;
        resting = true;
    }
    startTimer(msUntilNextRestPoint());
}
} // namespace dsp_core
