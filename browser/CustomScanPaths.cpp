#include "browser/CustomScanPaths.h"

#include "platform/Folders.h"

namespace CustomScanPaths
{
namespace
{
const char* keyFor(bool transferFunctions)
{
    return transferFunctions ? "tfuncPaths" : "qvxPaths";
}

void store(bool transferFunctions, const juce::StringArray& paths)
{
    auto file = open();
    file->setValue(keyFor(transferFunctions), paths.joinIntoString(";"));
    if (file->needsToBeSaved())
        file->save();
}
} // namespace

std::unique_ptr<juce::PropertiesFile> open()
{
    return platform::openPropertiesFile("custom-scan-paths", 3000);
}

juce::StringArray get(bool transferFunctions)
{
    const auto file = open();
    juce::StringArray paths;
    paths.addTokens(file->getValue(keyFor(transferFunctions)), ";", "");
    paths.removeEmptyStrings(false);
    return paths;
}

void add(bool transferFunctions, const juce::String& folderPath)
{
    auto paths = get(transferFunctions);
    if (paths.contains(folderPath, false))
        return;
    paths.add(folderPath);
    store(transferFunctions, paths);
}

void remove(bool transferFunctions, const juce::String& folderPath)
{
    auto paths = get(transferFunctions);
    paths.removeString(folderPath, false);
    store(transferFunctions, paths);
}
} // namespace CustomScanPaths
