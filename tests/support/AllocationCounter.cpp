/*
 * Replaces the global operator new and delete and, in glibc builds without a sanitizer, the C
 * allocator entry points, so that heap traffic on the current thread feeds thread-local totals.
 * Every replacement passes through note() or release(), which count only while the thread's
 * counting flag is set. ScopedAllocationCounter sets that flag, snapshots the totals and reports
 * differences, and ScopedUncountedAllocations clears the flag for a span. The real memory comes
 * from glibc's __libc_* functions when the C entry points are replaced, so an operator new is not
 * counted a second time by the replaced malloc.
 */
#include "support/AllocationCounter.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(__SANITIZE_MEMORY__)
    // Sanitizer runtimes own the C allocator, so only operator new and delete are replaced there.
    #define QVX_COUNT_C_ALLOCATIONS 0
#elif defined(__has_feature)
    #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
        #define QVX_COUNT_C_ALLOCATIONS 0
    #endif
#endif
#if !defined(QVX_COUNT_C_ALLOCATIONS) && defined(__GLIBC__)
    // The __libc_* names below exist only in glibc.
    #define QVX_COUNT_C_ALLOCATIONS 1
#endif
#ifndef QVX_COUNT_C_ALLOCATIONS
    #define QVX_COUNT_C_ALLOCATIONS 0
#endif

#if QVX_COUNT_C_ALLOCATIONS
// glibc's own entry points, under the replaced public names.
extern "C"
{
// These reach glibc's allocator without passing through the replacements at the end of this file.
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void* __libc_valloc(std::size_t);
void* __libc_pvalloc(std::size_t);
void __libc_free(void*);
}
#endif

namespace
{
// Trivial thread-locals: safe to touch from inside the allocator.
thread_local bool counting = false;
thread_local bool trapping = false;
// Totals only grow; each scope reads its own count as a difference from a snapshot.
thread_local std::size_t allocations = 0;
thread_local std::size_t releases = 0;

inline void note() noexcept
{
    if (counting)
    {
        ++allocations;
        // QVX_ALLOCATION_TRAP=1 stops a debugger at the allocation that a test counts.
        if (trapping)
            std::raise(SIGTRAP);
    }
}

// Freeing null is not counted, so free(nullptr) and delete on a null pointer leave the total
// unchanged.
inline void noteFree(const void* p) noexcept
{
    if (counting && p != nullptr)
        ++releases;
}

void rawFree(void* p) noexcept
{
#if QVX_COUNT_C_ALLOCATIONS
    __libc_free(p);
#else
    std::free(p);
#endif
}

// Used by free and every form of delete, so both sides of the heap meet in one count.
void release(void* p) noexcept
{
    noteFree(p);
    rawFree(p);
}

// Alignment 0, the default for the plain forms, or any value up to alignof(max_align_t) takes
// plain malloc. Where that limit is 16, std::align_val_t(64) goes to memalign instead.
void* rawAllocate(std::size_t size, std::size_t alignment) noexcept
{
#if QVX_COUNT_C_ALLOCATIONS
    return alignment > alignof(std::max_align_t) ? __libc_memalign(alignment, size) : __libc_malloc(size);
#else
    void* p = nullptr;
    if (alignment > alignof(std::max_align_t))
        return posix_memalign(&p, alignment, size) == 0 ? p : nullptr;
    return std::malloc(size);
#endif
}

// The allocation is counted before the memory is asked for, so a request that then fails still
// counts.
void* allocate(std::size_t size, std::size_t alignment = 0)
{
    note();
    // A zero-byte new must still return a distinct non-null pointer, so it asks for one byte.
    if (size == 0)
        size = 1;
    void* p = rawAllocate(size, alignment);
    // The throwing forms of new need bad_alloc here; the nothrow forms catch it and return null.
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}
} // namespace

namespace test_support
{
ScopedAllocationCounter::ScopedAllocationCounter() : start(allocations), freeStart(releases), wasCounting(counting)
{
    // Only the variable's presence is checked, so QVX_ALLOCATION_TRAP=0 traps too.
    trapping = std::getenv("QVX_ALLOCATION_TRAP") != nullptr;
    counting = true;
}

ScopedAllocationCounter::~ScopedAllocationCounter()
{
    // Restoring the earlier state, rather than clearing it, lets counters and uncounted spans
    // nest.
    counting = wasCounting;
}

// Includes allocations made inside nested counters, but none made during an uncounted span.
std::size_t ScopedAllocationCounter::count() const
{
    return allocations - start;
}

std::size_t ScopedAllocationCounter::frees() const
{
    return releases - freeStart;
}

ScopedUncountedAllocations::ScopedUncountedAllocations() : wasCounting(counting)
{
    counting = false;
}

ScopedUncountedAllocations::~ScopedUncountedAllocations()
{
    counting = wasCounting;
}

bool ScopedAllocationCounter::countsCAllocations() noexcept
{
    return QVX_COUNT_C_ALLOCATIONS != 0;
}
} // namespace test_support

#if QVX_COUNT_C_ALLOCATIONS
extern "C"
{
void* malloc(std::size_t size) noexcept
{
    note();
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) noexcept
{
    note();
    return __libc_calloc(count, size);
}

// Each call counts as one allocation and no free, even when it only shrinks a block or p is null.
void* realloc(void* p, std::size_t size) noexcept
{
    note();
    return __libc_realloc(p, size);
}

int posix_memalign(void** result, std::size_t alignment, std::size_t size) noexcept
{
    note();
    // The alignment must be a power of two and a multiple of sizeof(void*). With 8-byte pointers,
    // 24 fails the power test (24 & 23 is 16) and 4 fails the multiple test, and *result is left
    // untouched.
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* p = __libc_memalign(alignment, size);
    if (p == nullptr)
        return ENOMEM;
    *result = p;
    return 0;
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept
{
    note();
    return __libc_memalign(alignment, size);
}

void* memalign(std::size_t alignment, std::size_t size) noexcept
{
    note();
    return __libc_memalign(alignment, size);
}

void* valloc(std::size_t size) noexcept
{
    note();
    return __libc_valloc(size);
}

void* pvalloc(std::size_t size) noexcept
{
    note();
    return __libc_pvalloc(size);
}

void free(void* p) noexcept
{
    release(p);
}
}
#endif

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t a) { return allocate(size, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocate(size, static_cast<std::size_t>(a)); }
// The nothrow forms turn a failed allocation into nullptr instead of an exception.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate(size); } catch (...) { return nullptr; }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate(size); } catch (...) { return nullptr; }
}
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    try { return allocate(size, static_cast<std::size_t>(a)); } catch (...) { return nullptr; }
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    try { return allocate(size, static_cast<std::size_t>(a)); } catch (...) { return nullptr; }
}
// Size and alignment are ignored: blocks from memalign and from malloc are given back the same
// way.
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { release(p); }
