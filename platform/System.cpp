/*
 * Each of three platform queries (computer name, high-resolution counter, wall clock) first loads
 * a process-wide atomic override pointer and falls back to JUCE's real value when it is null. The
 * matching Scoped* objects install a heap-allocated replacement on construction and clear it on
 * destruction, deleting whatever pointer they swap out. There is one slot per query, so a nested
 * scope replaces the outer one, and the inner destructor leaves the slot empty rather than
 * restoring the outer value.
 */
#include "platform/System.h"

#include <atomic>
#include <cstdlib>

namespace platform
{
namespace
{
// Read from any thread (the audio thread included), so the override is a plain
// atomic pointer that is set before and cleared after the threads that read it.
std::atomic<std::function<double()>*> clockOverride { nullptr };
std::atomic<std::function<juce::int64()>*> wallClockOverride { nullptr };
// Owned by whichever ScopedComputerName last installed it; null means the real name is returned.
std::atomic<juce::String*> computerNameOverride { nullptr };
} // namespace

juce::String getEnvironmentVariable(const juce::String& name)
{
    const char* value = std::getenv(name.toRawUTF8());
    // An unset variable and one set to an empty value both come back as an empty String.
    return value != nullptr ? juce::String::fromUTF8(value) : juce::String();
}

juce::String getComputerName()
{
    // The acquire load pairs with the acq_rel exchange in the constructor, so the string's
    // contents are visible to the reading thread.
    if (auto* name = computerNameOverride.load(std::memory_order_acquire))
        return *name;
    return juce::SystemStats::getComputerName();
}

ScopedComputerName::ScopedComputerName(juce::String name)
{
    // The exchange hands back any earlier override, which is deleted here; that earlier scope's
    // destructor later finds this scope's pointer instead.
    delete computerNameOverride.exchange(new juce::String(std::move(name)), std::memory_order_acq_rel);
}

ScopedComputerName::~ScopedComputerName()
{
    delete computerNameOverride.exchange(nullptr, std::memory_order_acq_rel);
}

double getMillisecondCounterHiRes()
{
    if (auto* source = clockOverride.load(std::memory_order_acquire))
        return (*source)();
    return juce::Time::getMillisecondCounterHiRes();
}

ScopedClock::ScopedClock(std::function<double()> source)
{
    delete clockOverride.exchange(new std::function<double()>(std::move(source)), std::memory_order_acq_rel);
}

ScopedClock::~ScopedClock()
{
    delete clockOverride.exchange(nullptr, std::memory_order_acq_rel);
}

juce::int64 currentTimeMillis()
{
    if (auto* source = wallClockOverride.load(std::memory_order_acquire))
        return (*source)();
    return juce::Time::currentTimeMillis();
}

ScopedWallClock::ScopedWallClock(std::function<juce::int64()> source)
{
    delete wallClockOverride.exchange(new std::function<juce::int64()>(std::move(source)), std::memory_order_acq_rel);
}

ScopedWallClock::~ScopedWallClock()
{
    delete wallClockOverride.exchange(nullptr, std::memory_order_acq_rel);
}
} // namespace platform
