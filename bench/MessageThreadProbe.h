#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace bench
{
// Measures how long the message thread keeps a message waiting: a thread of
// its own posts one message at a time and times how long it takes to be
// handled. The longest wait is the longest stretch the message thread was
// busy with something else. Construct and read on the message thread.
class MessageThreadProbe
{
public:
    MessageThreadProbe()
    {
        thread = std::thread([state = state]
        {
            while (!state->stop.load())
            {
                const auto posted = Clock::now();
                state->handled = false;
                juce::MessageManager::callAsync([state, posted]
                {
                    const auto waited = std::chrono::duration<double, std::milli>(Clock::now() - posted).count();
                    if (waited > state->longestMs.load())
                        state->longestMs = waited;
                    state->handled = true;
                });
                while (!state->handled.load() && !state->stop.load())
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        });
    }

    ~MessageThreadProbe()
    {
        state->stop = true;
        thread.join();
    }

    // Runs the message loop until the condition holds.
    template <typename Condition>
    void pumpUntil(Condition&& condition)
    {
        while (!condition())
            juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
        // The last probe posted is answered too.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }

    double longestWaitMs() const { return state->longestMs.load(); }

private:
    using Clock = std::chrono::steady_clock;
    struct State
    {
        std::atomic<bool> stop { false }, handled { false };
        std::atomic<double> longestMs { 0.0 };
    };
    std::shared_ptr<State> state = std::make_shared<State>();
    std::thread thread;
};

// The longest block of the message thread while `start` runs on it and the
// message loop then runs until `done` holds: the start call's own time or
// the longest wait of a probe message, whichever is longer.
template <typename Start, typename Done>
double longestMessageThreadBlockMs(Start&& start, Done&& done)
{
    MessageThreadProbe probe;
    const auto begin = std::chrono::steady_clock::now();
    start();
    const auto startMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    probe.pumpUntil(done);
    return std::max(startMs, probe.longestWaitMs());
}
} // namespace bench
