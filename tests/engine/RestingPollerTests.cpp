// The message thread's pollers of what other threads leave in atomics: at their pace
// while they find work, on the shared rest grid once they found none for a while.
#include "engine/RestingPoller.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <thread>

using dsp_core::RestingPoller;

namespace
{
void runLoopFor(int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }

bool runLoopUntil(const std::function<bool()>& condition, int maxMs = 10000)
{
    for (int waited = 0; waited < maxMs && ! condition(); waited += 10)
        runLoopFor(10);
    return condition();
}
} // namespace

TEST(RestingPoller, RestsAfterASecondWithoutWorkAndStillPicksUpAChange)
{
    std::atomic<int> pending { 0 };
    int polls = 0, pickedUp = 0;
    RestingPoller poller(10, [&] {
        ++polls;
        if (pending.exchange(0) == 0)
            return false;
        ++pickedUp;
        return true;
    });
    EXPECT_FALSE(poller.isResting());
    ASSERT_TRUE(runLoopUntil([&] { return poller.isResting(); })) << "never came to rest";
    EXPECT_GE(polls, RestingPoller::restAfterMs / 10) << "rests only after a second of finding nothing";

    // At rest it polls on the grid: a few times a second, never at its working pace.
    // (A loaded machine delays timers; it never makes them come more often.)
    polls = 0;
    const auto start = juce::Time::getMillisecondCounter();
    runLoopFor(1000);
    const auto elapsed = (int) (juce::Time::getMillisecondCounter() - start);
    EXPECT_LE(polls, elapsed / RestingPoller::restPeriodMs + 2) << "in " << elapsed << " ms";

    // A change left by another thread is still picked up, and brings back the pace.
    std::thread([&] { pending = 1; }).join();
    ASSERT_TRUE(runLoopUntil([&] { return pickedUp == 1; })) << "a change at rest was never picked up";
    EXPECT_FALSE(poller.isResting());
}

TEST(RestingPoller, WakeBringsBackThePaceAtOnce)
{
    RestingPoller poller(10, [] { return false; });
    ASSERT_TRUE(runLoopUntil([&] { return poller.isResting(); }));
    poller.wake();
    EXPECT_FALSE(poller.isResting());
    // Without work it comes to rest again.
    EXPECT_TRUE(runLoopUntil([&] { return poller.isResting(); }));
}

TEST(RestingPoller, TheNextRestPointIsAQuarterToOneAndAQuarterPeriodsAhead)
{
    for (int i = 0; i < 50; ++i)
    {
        const int ms = RestingPoller::msUntilNextRestPoint();
        EXPECT_GE(ms, RestingPoller::restPeriodMs / 4);
        EXPECT_LE(ms, RestingPoller::restPeriodMs + RestingPoller::restPeriodMs / 4);
        juce::Thread::sleep(7);
    }
}

TEST(RestingPoller, OneThatMayNotRestKeepsItsPaceUntilAllowed)
{
    int polls = 0;
    RestingPoller poller(10, [&] { ++polls; return false; });
    poller.setMayRest(false);
    runLoopFor(RestingPoller::restAfterMs * 2);
    EXPECT_FALSE(poller.isResting());
    poller.setMayRest(true);
    EXPECT_TRUE(runLoopUntil([&] { return poller.isResting(); }));
    poller.setMayRest(false);
    EXPECT_FALSE(poller.isResting()) << "forbidding rest wakes it at once";
}
