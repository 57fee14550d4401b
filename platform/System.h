#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace platform
{
// An environment variable's value, empty when unset.
juce::String getEnvironmentVariable(const juce::String& name);

// This machine's name as other devices see it.
juce::String getComputerName();

// A high-resolution millisecond clock. Tests replace it with ScopedClock.
double getMillisecondCounterHiRes();

class ScopedClock
{
public:
    explicit ScopedClock(std::function<double()> source);
    ~ScopedClock();

private:
    JUCE_DECLARE_NON_COPYABLE(ScopedClock)
};
} // namespace platform
