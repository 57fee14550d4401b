#pragma once

#include <optional>
#include <string>

namespace Service
{
// Keeps secret strings by key for the current user.
class SecretStore
{
public:
    virtual ~SecretStore() = default;

    // True when the value is stored.
    virtual bool put(const std::string& key, const std::string& value) = 0;
    // Empty when there is no readable secret under the key.
    virtual std::optional<std::string> get(const std::string& key) = 0;
    // True when no secret remains under the key.
    virtual bool remove(const std::string& key) = 0;
};
} // namespace Service
