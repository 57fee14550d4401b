#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace test_support
{
// Watches a named pipe while the code under test runs: when that code has not come
// back within a generous bound (a read waiting on the pipe for a writer), it opens
// the writing end, which ends the waiting open with an empty read. The test then
// fails instead of hanging the runner.
class PipeWatchdog
{
public:
    PipeWatchdog(juce::File pipeFile, int boundSeconds)
        : pipe(std::move(pipeFile)), watcher([this, boundSeconds] { watch(boundSeconds); })
    {
    }

    ~PipeWatchdog() { disarm(); }

    // The code under test came back; true when the watchdog had to free it.
    bool disarm()
    {
        {
            const std::scoped_lock guard(lock);
            done = true;
        }
        changed.notify_all();
        if (watcher.joinable())
            watcher.join();
        return released;
    }

private:
    void watch(int boundSeconds)
    {
        std::unique_lock guard(lock);
        if (changed.wait_for(guard, std::chrono::seconds(boundSeconds), [this] { return done; }))
            return;
        // Only a reader waiting on the pipe lets a non-blocking writer open it.
        while (!done)
        {
            const int fd = ::open(pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
            {
                ::close(fd);
                released = true;
            }
            changed.wait_for(guard, std::chrono::milliseconds(20), [this] { return done; });
        }
    }

    juce::File pipe;
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
    bool released = false;
    std::thread watcher;
};
} // namespace test_support
