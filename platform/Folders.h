#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace platform
{
// The per-user and machine-wide application-data roots, the maker's folder
// beneath them, and the property files kept there. The machine-wide maker folder
// holds the factory library. Tests point both roots at temporary folders with
// ScopedFolderRoots.
enum class Scope
{
    user,
    machine
};

inline constexpr const char* makerFolderName = "Halvik";

// Environment variables that move the roots when they hold an absolute path.
inline constexpr const char* userRootVariable = "XDG_CONFIG_HOME";
inline constexpr const char* machineRootVariable = "QVX_FACTORY_ROOT";

juce::File getApplicationDataRoot(Scope scope);
juce::File getMakerFolder(Scope scope);

// The property file `name` + `suffix` in the per-user maker folder.
juce::File getPropertyFile(const juce::String& name, const juce::String& suffix = ".xml");

// Opens that property file in XML format; the folder is created when it is saved.
std::unique_ptr<juce::PropertiesFile> openPropertiesFile(const juce::String& name,
                                                          int millisecondsBeforeSaving,
                                                          const juce::String& suffix = ".xml");

// Replaces both roots for its lifetime (restores the previous ones afterwards).
class ScopedFolderRoots
{
public:
    ScopedFolderRoots(const juce::File& userRoot, const juce::File& machineRoot);
    ~ScopedFolderRoots();

private:
    juce::File previousUser, previousMachine;
    bool hadOverride = false;
    JUCE_DECLARE_NON_COPYABLE(ScopedFolderRoots)
};
} // namespace platform
