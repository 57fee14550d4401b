#pragma once

#include <cstddef>

namespace test_support
{
// Counts heap allocations and frees made by the current thread while alive.
// The test runner replaces the global operator new and delete (every form)
// and, outside sanitizer builds, the C allocator entry points (malloc, calloc,
// realloc, posix_memalign, aligned_alloc, memalign, valloc, pvalloc, free) to
// feed it.
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    std::size_t count() const;
    // Memory given back (null pointers not counted).
    std::size_t frees() const;

    // False in sanitizer builds, whose runtimes own the C allocator: only
    // operator new is counted there.
    static bool countsCAllocations() noexcept;

private:
    std::size_t start, freeStart;
    bool wasCounting;
};

// Allocations and frees the current thread makes while this lives are not counted
// by the counters running on it, except inside a counter made meanwhile: a host's
// own work around the plug-in code it calls.
class ScopedUncountedAllocations
{
public:
    ScopedUncountedAllocations();
    ~ScopedUncountedAllocations();

private:
    bool wasCounting;
};
} // namespace test_support
