#pragma once

#include <juce_core/juce_core.h>

#include <utility>

// A field that one thread assigns while another (a host saving its project)
// copies it. Reads and writes take a short spin lock; the value is only ever
// handed out as a copy.
template <typename T>
class GuardedValue
{
public:
    GuardedValue() = default;
    GuardedValue(T initial) : value(std::move(initial)) {}
    GuardedValue(const GuardedValue& other) : value(other.get()) {}

    GuardedValue& operator=(const GuardedValue& other)
    {
        if (this != &other)
            set(other.get());
        return *this;
    }

    GuardedValue& operator=(T newValue)
    {
        set(std::move(newValue));
        return *this;
    }

    T get() const
    {
        const juce::SpinLock::ScopedLockType guard(lock);
        return value;
    }

    void set(T newValue)
    {
        // The old value is released after the lock, outside the reader's way.
        {
            const juce::SpinLock::ScopedLockType guard(lock);
            std::swap(value, newValue);
        }
    }

    operator T() const { return get(); }

private:
    mutable juce::SpinLock lock;
    T value {};
};
