#pragma once

#include <cstddef>

namespace test_support
{
// Counts the locks (and lock attempts) the current thread takes while alive,
// whatever object they are on. The test runner replaces pthread_mutex_lock,
// pthread_mutex_trylock, pthread_mutex_timedlock, pthread_mutex_clocklock and
// every pthread_rwlock_*lock entry point to feed it, so std::mutex, JUCE's
// CriticalSection and the C library's own locks all end there; the runner is
// also linked with juce::SpinLock::enter wrapped (a spin lock that waits never
// reaches the C library). A spin lock's tryEnter is inline and never waits: it
// is not seen.
//
// Sanitizer runtimes intercept the pthread entry points themselves, so sanitizer
// builds count nothing (see countsLocks).
class ScopedLockCounter
{
public:
    ScopedLockCounter();
    ~ScopedLockCounter();

    std::size_t count() const;
    // How many of them were spin locks.
    std::size_t spinLocks() const;

    // Spin locks entered from the code locations that `lockingCall` enters them
    // from, on the calling thread, are not counted afterwards by any thread: for
    // a lock inside the framework that only ever guards an object of one thread.
    // Learned by location, not by object. Not thread safe against counters
    // running at the same time.
    template <typename Fn>
    static void ignoreSpinLockSitesOf(Fn&& lockingCall)
    {
        beginLearning();
        lockingCall();
        endLearning();
    }
    static void clearIgnoredSites();

    static bool countsLocks() noexcept;

private:
    static void beginLearning();
    static void endLearning();

    std::size_t start, spinStart;
    bool wasCounting;
};

// Locks the current thread takes while this lives are not counted by the
// counters running on it, except inside a counter made meanwhile: a host's own
// work around the plug-in code it calls (its parameter delivery, say), with the
// plug-in's callbacks counted again inside.
class ScopedUncountedLocks
{
public:
    ScopedUncountedLocks();
    ~ScopedUncountedLocks();

private:
    bool wasCounting;
};
} // namespace test_support
