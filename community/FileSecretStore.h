#pragma once

#include "community/SecretStore.h"

#include <juce_core/juce_core.h>

namespace Service
{
// One file per key in a private folder (mode 0700, files 0600). The secrets
// are protected by the file permissions only, not encrypted.
class FileSecretStore : public SecretStore
{
public:
    // The per-user maker folder's "secrets".
    FileSecretStore();
    explicit FileSecretStore(const juce::File& folder);

    bool put(const std::string& key, const std::string& value) override;
    std::optional<std::string> get(const std::string& key) override;
    bool remove(const std::string& key) override;

    // The sanitised key with ".bin": letters, digits, '-', '.' and '_' kept, every other code point one '_'.
    juce::File fileForKey(const std::string& key) const;
    const juce::File& getFolder() const { return folder; }

private:
    bool ensureFolder() const;

    juce::File folder;
};
} // namespace Service
