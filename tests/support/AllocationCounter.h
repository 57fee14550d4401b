#pragma once

#include <cstddef>

namespace test_support
{
// Counts heap allocations made by the current thread while alive. The test
// runner replaces the global operator new to feed it.
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    std::size_t count() const;

private:
    std::size_t start;
    bool wasCounting;
};
} // namespace test_support
