/*
 * Runs poll on a juce::Timer: finding work resets the idle count and the working period, and after
 * restAfterMs without work the poller rests, re-arming each time for the next point of the shared
 * grid.
 */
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
    // A resting timer runs at the grid interval, so it is restarted even though it is still
    // running.
    if (resting || ! isTimerRunning())
    {
        resting = false;
        startTimer(periodMs);
    }
}

void RestingPoller::setMayRest(bool shouldRest)
{
    mayRest = shouldRest;
    if (! mayRest)
        wake();
}

int RestingPoller::msUntilNextRestPoint()
{
    const auto now = juce::Time::getMillisecondCounter();
    // E.g. counter 1240: 250 - 240 = 10, under 62, so 260 is returned.
    const int ms = restPeriodMs - (int) (now % (juce::uint32) restPeriodMs);
    // A timer that fired a little before its point would otherwise poll again at once.
    return ms < restPeriodMs / 4 ? ms + restPeriodMs : ms;
}

void RestingPoller::timerCallback()
{
    const bool worked = poll ? poll() : false;
    if (worked)
    {
        wake();
        return;
    }
    if (! mayRest)
        return;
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
