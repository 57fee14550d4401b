#include "platform/Folders.h"

#include "platform/System.h"

#include <mutex>

namespace platform
{
namespace
{
struct RootOverride
{
    std::mutex lock;
    bool active = false;
    juce::File user, machine;
};

RootOverride& rootOverride()
{
    static RootOverride instance;
    return instance;
}
} // namespace

juce::File getApplicationDataRoot(Scope scope)
{
    auto& o = rootOverride();
    {
        const std::lock_guard<std::mutex> guard(o.lock);
        if (o.active)
            return scope == Scope::user ? o.user : o.machine;
    }
    // Linux: $XDG_CONFIG_HOME or ~/.config per user (the framework's own folder
    // reads only ~/.config/user-dirs.dirs, not the variable); $QVX_FACTORY_ROOT or
    // /opt machine-wide, where scripts/install-factory puts the factory library,
    // reading the same variable, so that a user without root can install it into
    // a folder of their own. A relative value would name another folder in every
    // working directory: only an absolute one counts.
    if (const auto fromEnvironment = getEnvironmentVariable(scope == Scope::user ? userRootVariable : machineRootVariable);
        fromEnvironment.isNotEmpty() && juce::File::isAbsolutePath(fromEnvironment))
        return juce::File(fromEnvironment);
    return juce::File::getSpecialLocation(scope == Scope::user ? juce::File::userApplicationDataDirectory
                                                               : juce::File::commonApplicationDataDirectory);
}

juce::File getMakerFolder(Scope scope)
{
    const auto root = getApplicationDataRoot(scope);
    return root == juce::File() ? juce::File() : root.getChildFile(makerFolderName);
}

juce::File getPropertyFile(const juce::String& name, const juce::String& suffix)
{
    return getMakerFolder(Scope::user).getChildFile(name + suffix);
}

std::unique_ptr<juce::PropertiesFile> openPropertiesFile(const juce::String& name,
                                                          int millisecondsBeforeSaving,
                                                          const juce::String& suffix)
{
    juce::PropertiesFile::Options options;
    options.applicationName = name;
    options.folderName = makerFolderName;
    options.filenameSuffix = suffix;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = millisecondsBeforeSaving;
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    return std::make_unique<juce::PropertiesFile>(getPropertyFile(name, suffix), options);
}

ScopedFolderRoots::ScopedFolderRoots(const juce::File& userRoot, const juce::File& machineRoot)
{
    auto& o = rootOverride();
    const std::lock_guard<std::mutex> guard(o.lock);
    hadOverride = o.active;
    previousUser = o.user;
    previousMachine = o.machine;
    o.active = true;
    o.user = userRoot;
    o.machine = machineRoot;
}

ScopedFolderRoots::~ScopedFolderRoots()
{
    auto& o = rootOverride();
    const std::lock_guard<std::mutex> guard(o.lock);
    o.active = hadOverride;
    o.user = previousUser;
    o.machine = previousMachine;
}
} // namespace platform
