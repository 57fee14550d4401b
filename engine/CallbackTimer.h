#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace dsp_core
{
// A message-thread timer that runs a callback: how the message thread picks up
// what other threads only leave in atomics.
class CallbackTimer : public juce::Timer
{
public:
    explicit CallbackTimer(std::function<void()> fn) : callback(std::move(fn)) {}
    ~CallbackTimer() override { stopTimer(); }

    void timerCallback() override
    {
        if (callback)
            callback();
    }

private:
    std::function<void()> callback;

    JUCE_DECLARE_NON_COPYABLE(CallbackTimer)
};
} // namespace dsp_core
