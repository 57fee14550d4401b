#include "processor/PluginPreferences.h"

#include "platform/Folders.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace PluginPreferences
{
namespace
{
constexpr int saveDelayMs = 3000;

int clampIndex(int index)
{
    return juce::jlimit(0, 4, index);
}

// Deeper folders than this are not scanned: no installed set of responses nests so deep.
constexpr int maxFolderDepth = 32;

std::string realPathOf(const juce::File& file)
{
    std::error_code error;
    const auto real = std::filesystem::canonical(file.getFullPathName().toStdString(), error);
    return error ? file.getFullPathName().toStdString() : real.string();
}

void scanFactoryFolder(const juce::File& folder, int depth, std::set<std::string>& scannedFolders,
                       std::vector<std::pair<juce::File, std::string>>& found)
{
    if (depth > maxFolderDepth || ! scannedFolders.insert(realPathOf(folder)).second)
        return;
    juce::Array<juce::File> folders, links;
    for (const auto& entry : juce::RangedDirectoryIterator(folder, false, "*", juce::File::findFilesAndDirectories))
    {
        const auto file = entry.getFile();
        if (entry.isDirectory())
            (file.isSymbolicLink() ? links : folders).add(file);
        else if (file.getFileExtension().equalsIgnoreCase(".wav"))
            found.emplace_back(file, realPathOf(file));
    }
    // Real folders before linked ones, each in name order, so that a folder reached
    // both ways is listed under its own path, the same way on every scan.
    const auto byName = [](const juce::File& a, const juce::File& b)
    { return a.getFileName().compareNatural(b.getFileName(), false) < 0; };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(links.begin(), links.end(), byName);
    for (const auto& sub : folders)
        scanFactoryFolder(sub, depth + 1, scannedFolders, found);
    for (const auto& sub : links)
        scanFactoryFolder(sub, depth + 1, scannedFolders, found);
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

    // Linked folders are followed, but each real folder is scanned once: a link back
    // to a parent would otherwise list its files again and again, or never end.
    std::set<std::string> scannedFolders;
    std::vector<std::pair<juce::File, std::string>> found; // file, real path
    scanFactoryFolder(folder, 0, scannedFolders, found);

    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b)
              { return a.first.getFullPathName().compareNatural(b.first.getFullPathName(), false) < 0; });
    // A file reached through several links is listed once, under its first path.
    std::set<std::string> listed;
    for (const auto& [file, real] : found)
        if (listed.insert(real).second)
            files.add(file);
    return files;
}
} // namespace PluginPreferences
