#include "platform/DetachedWork.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace platform
{
namespace
{
// A work counts as running until its thread has been joined: a thread goes on
// after its work returned (its thread-local objects are destroyed, its stack is
// freed), and all of that runs code of the module. A thread that ended hands
// its handle to `ended`; whoever comes next (a new work, a waiter) joins it.
struct Running
{
    std::mutex lock;
    std::condition_variable changed;
    int count = 0;
    bool shutdownWaiterMade = false;
    std::uint64_t nextId = 0;
    std::map<std::uint64_t, std::thread> started;
    std::vector<std::thread> ended;
};

Running& running()
{
    // Never destroyed: a thread may still leave it while static objects go.
    static auto* state = new Running();
    return *state;
}

// Joins the threads whose work has returned, outside the lock (each is only
// leaving by then), and counts them as gone. Called with `guard` locked; returns
// with it locked.
void joinEnded(Running& state, std::unique_lock<std::mutex>& guard)
{
    while (!state.ended.empty())
    {
        auto leaving = std::move(state.ended);
        state.ended.clear();
        guard.unlock();
        for (auto& thread : leaving)
            thread.join();
        guard.lock();
        state.count -= static_cast<int>(leaving.size());
        state.changed.notify_all();
    }
}

// Deleted by JUCE's shut-down, before the message loop: the work still running
// finishes first (its owners asked it to end already), and its threads are gone
// before the module may be.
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
        std::unique_lock guard(state.lock);
        joinEnded(state, guard);
        // Made under the lock, so that its handle is filed before the work can end.
        const auto id = state.nextId++;
        state.started.emplace(id, std::thread([job = std::move(work), id]() mutable
        {
            job();
            job = nullptr; // what the work holds goes before it counts as ended
            auto& ending = running();
            const std::scoped_lock endGuard(ending.lock);
            auto handle = ending.started.extract(id);
            ending.ended.push_back(std::move(handle.mapped()));
            ending.changed.notify_all();
        }));
        ++state.count;
        makeWaiter = !state.shutdownWaiterMade;
        state.shutdownWaiterMade = true;
    }
    if (makeWaiter)
        new ShutdownWaiter();
}

int countDetachedWork()
{
    auto& state = running();
    std::unique_lock guard(state.lock);
    joinEnded(state, guard);
    return state.count;
}

bool waitForDetachedWork(int timeoutMs)
{
    auto& state = running();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    std::unique_lock guard(state.lock);
    for (;;)
    {
        joinEnded(state, guard);
        if (state.count == 0)
            return true;
        const auto progress = [&state] { return !state.ended.empty() || state.count == 0; };
        if (timeoutMs < 0)
            state.changed.wait(guard, progress);
        else if (!state.changed.wait_until(guard, deadline, progress))
            return false;
    }
}
} // namespace platform
