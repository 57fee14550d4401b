#pragma once

#include <cstddef>

namespace test_support
{
// Counts the mutex and reader-writer lock acquisitions (and attempts) made by
// the current thread while alive. The test runner replaces pthread_mutex_lock,
// pthread_mutex_trylock, pthread_mutex_timedlock, pthread_mutex_clocklock and
// every pthread_rwlock_*lock entry point to feed it; std::mutex, JUCE's
// CriticalSection and the C library's own locks all end there.
//
// Sanitizer runtimes intercept those entry points themselves, so sanitizer
// builds leave them alone and count nothing (see countsLocks).
class ScopedLockCounter
{
public:
    ScopedLockCounter();
    ~ScopedLockCounter();

    std::size_t count() const;

    // Locks taken on these objects are not counted by any thread: the host's own
    // locks around what a test drives (JUCE's parameter listener locks, which a
    // host's parameter delivery takes before the plug-in sees a change). Learned
    // by running `lockingCall` on the calling thread: every lock it takes is added.
    // Not thread safe against counters running at the same time.
    template <typename Fn>
    static void ignoreLocksTakenBy(Fn&& lockingCall)
    {
        beginLearning();
        lockingCall();
        endLearning();
    }
    static void clearIgnored();

    static bool countsLocks() noexcept;

private:
    static void beginLearning();
    static void endLearning();

    std::size_t start;
    bool wasCounting;
};
} // namespace test_support
