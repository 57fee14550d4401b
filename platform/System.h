#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace platform
{
// An environment variable's value, empty when unset.
juce::String getEnvironmentVariable(const juce::String& name);

// This machine's name as other devices see it. Tests replace it with ScopedComputerName.
juce::String getComputerName();

class ScopedComputerName
{
public:
    explicit ScopedComputerName(juce::String name);
    ~ScopedComputerName();

private:
    JUCE_DECLARE_NON_COPYABLE(ScopedComputerName)
};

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

// The wall clock, milliseconds since 1970-01-01 UTC. Tests replace it with
// ScopedWallClock.
juce::int64 currentTimeMillis();

class ScopedWallClock
{
public:
    explicit ScopedWallClock(std::function<juce::int64()> source);
    ~ScopedWallClock();

private:
    JUCE_DECLARE_NON_COPYABLE(ScopedWallClock)
};
} // namespace platform
