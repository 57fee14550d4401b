#pragma once

#include <atomic>

namespace dsp_core
{
// A double that one thread may write while others read it. Copyable, relaxed ordering:
// readers that need the newest value rely on the version counter that follows each write.
class AtomicDouble
{
public:
    AtomicDouble(double initial = 0.0) noexcept : value(initial) {}
    AtomicDouble(const AtomicDouble& other) noexcept : value(other.load()) {}

    AtomicDouble& operator=(const AtomicDouble& other) noexcept
    {
        store(other.load());
        return *this;
    }

    AtomicDouble& operator=(double newValue) noexcept
    {
        store(newValue);
        return *this;
    }

    operator double() const noexcept { return load(); }

    double load() const noexcept { return value.load(std::memory_order_relaxed); }
    void store(double newValue) noexcept { value.store(newValue, std::memory_order_relaxed); }

private:
    std::atomic<double> value;
};
} // namespace dsp_core
