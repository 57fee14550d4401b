#pragma once

#include "community/SecretStore.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <mutex>
#include <optional>

namespace Service
{
// The account store: the refresh token in the secret store, the installation
// id and the user handle in the "halvik-auth" property file.
class HalvikAuthStore
{
public:
    // The secret store may be null; every secret operation is then skipped.
    explicit HalvikAuthStore(std::unique_ptr<SecretStore> secrets);
    ~HalvikAuthStore();

    // Stores a new token, or removes it when empty. Safe from any thread.
    void setRefreshToken(const juce::String& token);
    // Stores `next` only while `previous` is still the stored token, so a
    // refresh that finishes after a sign-out or a new sign-in stores nothing.
    // True when stored. Safe from any thread.
    bool replaceRefreshToken(const juce::String& previous, const juce::String& next);
    juce::String getRefreshToken() const;
    bool hasRefreshToken() const;

    // Signs out locally: the token and the user handle are removed.
    void clearSession();

    // Created and stored on first use.
    juce::String getInstallationId();

    juce::PropertiesFile& getProperties() { return *properties; }

private:
    void migrateLegacyValues();

    std::unique_ptr<SecretStore> secretStore;
    std::unique_ptr<juce::PropertiesFile> properties;
    mutable std::mutex tokenLock;
    juce::String refreshToken;
    std::optional<juce::String> installationId;

    JUCE_DECLARE_NON_COPYABLE(HalvikAuthStore)
};
} // namespace Service
