#include "processor/PluginPreferences.h"

#include "platform/Folders.h"

#include <algorithm>

namespace PluginPreferences
{
namespace
{
constexpr int saveDelayMs = 3000;

int clampIndex(int index)
{
    return juce::jlimit(0, 4, index);
}
} // namespace

std::unique_ptr<juce::PropertiesFile> openPluginPreferences()
{
    return platform::openPropertiesFile("plugin-preferences", saveDelayMs);
}

bool isOversamplingLocked()
{
    return openPluginPreferences()->getBoolValue(oversamplingLockedKey, false);
}

int getLockedOversamplingIndex()
{
    return clampIndex(openPluginPreferences()->getIntValue(oversamplingLockedIndexKey, 0));
}

void setOversamplingLock(bool locked, int index)
{
    auto prefs = openPluginPreferences();
    prefs->setValue(oversamplingLockedKey, locked);
    prefs->setValue(oversamplingLockedIndexKey, clampIndex(index));
    prefs->saveIfNeeded();
}

int getGridStrength()
{
    return juce::jlimit(0, 2, openPluginPreferences()->getIntValue(gridStrengthKey, 0));
}

void setGridStrength(int strength)
{
    auto prefs = openPluginPreferences();
    prefs->setValue(gridStrengthKey, juce::jlimit(0, 2, strength));
    prefs->saveIfNeeded();
}

juce::File getFactoryImpulseResponseFolder()
{
    const auto maker = platform::getMakerFolder(platform::Scope::machine);
    return maker == juce::File() ? juce::File() : maker.getChildFile("Impulse Responses");
}

juce::Array<juce::File> getFactoryImpulseResponseFiles()
{
    juce::Array<juce::File> files;
    const auto folder = getFactoryImpulseResponseFolder();
    if (! folder.isDirectory())
        return files;

    for (const auto& entry : juce::RangedDirectoryIterator(folder, true, "*", juce::File::findFiles))
        if (entry.getFile().getFileExtension().equalsIgnoreCase(".wav"))
            files.add(entry.getFile());

    std::sort(files.begin(), files.end(), [](const juce::File& a, const juce::File& b)
              { return a.getFullPathName().compareNatural(b.getFullPathName(), false) < 0; });
    return files;
}
} // namespace PluginPreferences
