#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace test_support
{
// Sets (or, with a null value, removes) an environment variable for its lifetime and
// puts the former value back afterwards.
class ScopedEnvironmentVariable
{
public:
    ScopedEnvironmentVariable(const char* n, const char* value) : name(n)
    {
        if (const char* old = std::getenv(name))
            previous = old;
        if (value != nullptr)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnvironmentVariable()
    {
        if (previous)
            ::setenv(name, previous->c_str(), 1);
        else
            ::unsetenv(name);
    }

    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

private:
    const char* name;
    std::optional<std::string> previous;
};
} // namespace test_support
