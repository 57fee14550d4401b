/*
 * Replaces the pthread mutex and rwlock lock calls and wraps juce::SpinLock::enter, so that each
 * lock the current thread takes adds to thread-local totals while its counting flag is set.
 * ScopedLockCounter snapshots those totals and sets the flag, and ScopedUncountedLocks clears it
 * for a span. A spin lock is identified by its caller's return address. While a thread is
 * learning, those addresses go into a fixed, process-wide table, and any thread skips later
 * entries from them. The pthread replacements find the C library's own functions on first use
 * through dlsym(RTLD_NEXT).
 */
#include "support/LockCounter.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <cstdlib>

#include <dlfcn.h>
#include <pthread.h>
#include <time.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(__SANITIZE_MEMORY__)
    // Sanitizer runtimes intercept the pthread calls themselves, so nothing is counted there.
    #define QVX_COUNT_LOCKS 0
#elif defined(__has_feature)
    #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
        #define QVX_COUNT_LOCKS 0
    #endif
#endif
#if !defined(QVX_COUNT_LOCKS) && defined(__GLIBC__)
    #define QVX_COUNT_LOCKS 1
#endif
#ifndef QVX_COUNT_LOCKS
    #define QVX_COUNT_LOCKS 0
#endif

namespace
{
// Trivial thread-locals and fixed storage: safe inside the lock functions.
thread_local bool counting = false;
thread_local bool learning = false;
thread_local bool trapping = false;
thread_local std::size_t locks = 0;
thread_local std::size_t spins = 0;

// Once 64 sites are recorded, further sites are not recorded and stay counted.
constexpr std::size_t maxIgnoredSites = 64;
std::array<const void*, maxIgnoredSites> ignoredSites {};
// The release store of the count after writing an entry, paired with the acquire load in
// isIgnoredSite, makes a counted entry visible to other threads.
std::atomic<std::size_t> numIgnoredSites { 0 };

bool isIgnoredSite(const void* site) noexcept
{
    const auto n = numIgnoredSites.load(std::memory_order_acquire);
    return std::find(ignoredSites.begin(), ignoredSites.begin() + (std::ptrdiff_t) n, site)
        != ignoredSites.begin() + (std::ptrdiff_t) n;
}

[[maybe_unused]] inline void tally() noexcept
{
    ++locks;
    // QVX_LOCK_TRAP=1 stops a debugger at the lock that a test counts.
    if (trapping)
        std::raise(SIGTRAP);
}

[[maybe_unused]] inline void note() noexcept
{
    if (counting)
        tally();
}

// A thread that is learning records the site and counts nothing, even while a counter is running.
[[maybe_unused]] inline void noteSpin(const void* site) noexcept
{
    if (learning)
    {
        const auto n = numIgnoredSites.load(std::memory_order_relaxed);
        if (n < maxIgnoredSites && ! isIgnoredSite(site))
        {
            ignoredSites[n] = site;
            numIgnoredSites.store(n + 1, std::memory_order_release);
        }
        return;
    }
    // A spin lock adds to both totals, so one mutex and two spin entries give count() 3 and
    // spinLocks() 2.
    if (counting && ! isIgnoredSite(site))
    {
        ++spins;
        tally();
    }
}
} // namespace

namespace test_support
{
ScopedLockCounter::ScopedLockCounter() : start(locks), spinStart(spins), wasCounting(counting)
{
    trapping = std::getenv("QVX_LOCK_TRAP") != nullptr;
    counting = true;
}

ScopedLockCounter::~ScopedLockCounter()
{
    counting = wasCounting;
}

std::size_t ScopedLockCounter::count() const
{
    return locks - start;
}

std::size_t ScopedLockCounter::spinLocks() const
{
    return spins - spinStart;
}

void ScopedLockCounter::beginLearning()
{
    learning = true;
}

void ScopedLockCounter::endLearning()
{
    learning = false;
}

// Only the count is reset; old entries are overwritten by later learning.
void ScopedLockCounter::clearIgnoredSites()
{
    numIgnoredSites.store(0, std::memory_order_release);
}

bool ScopedLockCounter::countsLocks() noexcept
{
    return QVX_COUNT_LOCKS != 0;
}

ScopedUncountedLocks::ScopedUncountedLocks() : wasCounting(counting)
{
    counting = false;
}

ScopedUncountedLocks::~ScopedUncountedLocks()
{
    counting = wasCounting;
}
} // namespace test_support

// The runner is linked with --wrap for juce::SpinLock::enter (tests/CMakeLists.txt):
// every call to it from another object file than JUCE's core comes here first.
// The return address tells where the lock is taken.
extern "C"
{
// Supplied by the linker's --wrap: the real enter.
void __real__ZNK4juce8SpinLock5enterEv(const void* lock) noexcept;

// Return address 0 is the instruction after the call in the code entering the lock, which is what
// learning records.
void __wrap__ZNK4juce8SpinLock5enterEv(const void* lock) noexcept
{
#if QVX_COUNT_LOCKS
    noteSpin(__builtin_return_address(0));
#endif
    __real__ZNK4juce8SpinLock5enterEv(lock);
}
}

#if QVX_COUNT_LOCKS
// Each replacement notes the lock and forwards to the next definition (the C
// library's), found on first use: dlsym takes none of these locks on the way.
namespace
{
// Two threads that both find the slot empty each look the name up and store the same result.
template <typename Fn>
Fn resolve(std::atomic<Fn>& slot, const char* name) noexcept
{
    auto fn = slot.load(std::memory_order_acquire);
    if (fn == nullptr)
    {
        fn = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
        slot.store(fn, std::memory_order_release);
    }
    return fn;
}

// Each replacement gets its own function-local static slot, so every entry point caches its own
// real function.
#define QVX_FORWARD(name, Signature, ...)                    \
    static std::atomic<Signature> real { nullptr };          \
    return resolve(real, #name)(__VA_ARGS__);
} // namespace

extern "C"
{
// A try lock counts as an attempt, whether or not it gets the mutex.
int pthread_mutex_lock(pthread_mutex_t* m)
{
    note();
    QVX_FORWARD(pthread_mutex_lock, int (*)(pthread_mutex_t*), m)
}

int pthread_mutex_trylock(pthread_mutex_t* m)
{
    note();
    QVX_FORWARD(pthread_mutex_trylock, int (*)(pthread_mutex_t*), m)
}

int pthread_mutex_timedlock(pthread_mutex_t* m, const struct timespec* t)
{
    note();
    QVX_FORWARD(pthread_mutex_timedlock, int (*)(pthread_mutex_t*, const struct timespec*), m, t)
}

int pthread_mutex_clocklock(pthread_mutex_t* m, clockid_t c, const struct timespec* t)
{
    note();
    QVX_FORWARD(pthread_mutex_clocklock, int (*)(pthread_mutex_t*, clockid_t, const struct timespec*), m, c, t)
}

// Read and write locks count alike.
int pthread_rwlock_rdlock(pthread_rwlock_t* l)
{
    note();
    QVX_FORWARD(pthread_rwlock_rdlock, int (*)(pthread_rwlock_t*), l)
}

int pthread_rwlock_wrlock(pthread_rwlock_t* l)
{
    note();
    QVX_FORWARD(pthread_rwlock_wrlock, int (*)(pthread_rwlock_t*), l)
}

int pthread_rwlock_tryrdlock(pthread_rwlock_t* l)
{
    note();
    QVX_FORWARD(pthread_rwlock_tryrdlock, int (*)(pthread_rwlock_t*), l)
}

int pthread_rwlock_trywrlock(pthread_rwlock_t* l)
{
    note();
    QVX_FORWARD(pthread_rwlock_trywrlock, int (*)(pthread_rwlock_t*), l)
}

int pthread_rwlock_timedrdlock(pthread_rwlock_t* l, const struct timespec* t)
{
    note();
    QVX_FORWARD(pthread_rwlock_timedrdlock, int (*)(pthread_rwlock_t*, const struct timespec*), l, t)
}

int pthread_rwlock_timedwrlock(pthread_rwlock_t* l, const struct timespec* t)
{
    note();
    QVX_FORWARD(pthread_rwlock_timedwrlock, int (*)(pthread_rwlock_t*, const struct timespec*), l, t)
}

int pthread_rwlock_clockrdlock(pthread_rwlock_t* l, clockid_t c, const struct timespec* t)
{
    note();
    QVX_FORWARD(pthread_rwlock_clockrdlock, int (*)(pthread_rwlock_t*, clockid_t, const struct timespec*), l, c, t)
}

int pthread_rwlock_clockwrlock(pthread_rwlock_t* l, clockid_t c, const struct timespec* t)
{
    note();
    QVX_FORWARD(pthread_rwlock_clockwrlock, int (*)(pthread_rwlock_t*, clockid_t, const struct timespec*), l, c, t)
}
}
#endif
