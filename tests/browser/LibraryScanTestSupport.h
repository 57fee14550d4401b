#pragma once

#include "browser/LibraryMetadata.h"
#include "browser/LocalBrowserSource.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace browser_test
{
// Runs the message loop until the condition holds or a generous deadline passes.
template <typename Condition>
bool pumpUntil(Condition&& condition, int seconds = 60)
{
    const auto deadline = juce::Time::getMillisecondCounter() + juce::uint32(seconds * 1000);
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }
    return true;
}

// Holds the scan worker inside a metadata read while closed. Reads on the
// message thread pass (a file update reads its file there). A held read gives
// up after a long time, so that a library that waits on it shows as a
// failure rather than a hang.
struct ReadGate
{
    std::mutex lock;
    std::condition_variable changed;
    bool closed = false;
    int inside = 0;
    std::atomic<bool> gaveUp { false };

    void hold()
    {
        const std::scoped_lock guard(lock);
        closed = true;
    }

    void release()
    {
        {
            const std::scoped_lock guard(lock);
            closed = false;
        }
        changed.notify_all();
    }

    void pass()
    {
        if (juce::MessageManager::getInstance()->isThisTheMessageThread())
            return;
        std::unique_lock guard(lock);
        if (!closed)
            return;
        ++inside;
        changed.notify_all();
        if (!changed.wait_for(guard, std::chrono::seconds(30), [this] { return !closed; }))
            gaveUp = true;
        --inside;
        changed.notify_all();
    }

    bool waitUntilHeld()
    {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(60), [this] { return inside > 0; });
    }

    int readsInside()
    {
        const std::scoped_lock guard(lock);
        return inside;
    }
};

inline Service::LocalBrowserSource::MetadataReader gatedReader(const std::shared_ptr<ReadGate>& gate)
{
    return [gate](const juce::File& file)
    {
        gate->pass();
        return Service::readLibraryMetadata(file);
    };
}

} // namespace browser_test
