#include "platform/DetachedWork.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace platform
{
namespace
{
struct Running
{
    std::mutex lock;
    std::condition_variable ended;
    int count = 0;
    bool shutdownWaiterMade = false;
};

Running& running()
{
    // Never destroyed: a thread may still leave it while static objects go.
    static auto* state = new Running();
    return *state;
}

// Deleted by JUCE's shut-down, before the message loop: the work still running
// finishes first (its owners asked it to end already).
struct ShutdownWaiter : private juce::DeletedAtShutdown
{
    ~ShutdownWaiter() override
    {
        waitForDetachedWork(-1);
        // JUCE may start again in the same process (a host opens a new instance).
        auto& state = running();
        const std::scoped_lock guard(state.lock);
        state.shutdownWaiterMade = false;
    }
};
} // namespace

void runDetached(std::function<void()> work)
{
    auto& state = running();
    bool makeWaiter = false;
    {
        const std::scoped_lock guard(state.lock);
        ++state.count;
        makeWaiter = !state.shutdownWaiterMade;
        state.shutdownWaiterMade = true;
    }
    if (makeWaiter)
        new ShutdownWaiter();

    std::thread([job = std::move(work)]() mutable
    {
        job();
        job = nullptr; // what the work holds goes before it counts as ended
        auto& ending = running();
        const std::scoped_lock guard(ending.lock);
        --ending.count;
        ending.ended.notify_all();
    }).detach();
}

int countDetachedWork()
{
    auto& state = running();
    const std::scoped_lock guard(state.lock);
    return state.count;
}

bool waitForDetachedWork(int timeoutMs)
{
    auto& state = running();
    std::unique_lock guard(state.lock);
    const auto idle = [&state] { return state.count == 0; };
    if (timeoutMs < 0)
    {
        state.ended.wait(guard, idle);
        return true;
    }
    return state.ended.wait_for(guard, std::chrono::milliseconds(timeoutMs), idle);
}
} // namespace platform
