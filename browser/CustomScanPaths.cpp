/*
 * Reads and writes the custom scan folders of each kind in a properties file opened anew on every
 * call. get prefers the XML list and falls back to the ";"-joined value only when the XML key is
 * absent. add and remove read the current list, change it, and store both forms again, so the two
 * stay in step. No state is kept between calls.
 */
#include "browser/CustomScanPaths.h"

#include "platform/Folders.h"

namespace CustomScanPaths
{
namespace
{
// The old ";"-joined list, still written for earlier versions (without the
// paths it cannot hold) and read when the list below is absent.
const char* keyFor(bool transferFunctions)
{
    return transferFunctions ? "tfuncPaths" : "qvxPaths";
}

// The list as XML, one element per folder: keeps any path, ";" included.
const char* listKeyFor(bool transferFunctions)
{
    return transferFunctions ? "tfuncFolders" : "qvxFolders";
}

void store(bool transferFunctions, const juce::StringArray& paths)
{
    auto file = open();
    juce::XmlElement list("Folders");
    // A path holding ";" is left out of the joined form, since splitting that form would break it
    // in two.
    juce::StringArray joinable;
    for (const auto& path : paths)
    {
        list.createNewChildElement("Folder")->setAttribute("path", path);
        if (!path.containsChar(';'))
            joinable.add(path);
    }
    file->setValue(listKeyFor(transferFunctions), &list);
    file->setValue(keyFor(transferFunctions), joinable.joinIntoString(";"));
    // Writes to disk only when the setValue calls left unsaved changes.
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
    // The key's presence decides, not its content: an XML list that is present but empty or
    // unparseable gives no paths, even if the joined value holds some.
    if (file->containsKey(listKeyFor(transferFunctions)))
    {
        if (const auto list = file->getXmlValue(listKeyFor(transferFunctions)))
            for (const auto* folder : list->getChildWithTagNameIterator("Folder"))
                paths.add(folder->getStringAttribute("path"));
    }
    else
    {
        paths.addTokens(file->getValue(keyFor(transferFunctions)), ";", "");
    }
    paths.removeEmptyStrings(false);
    return paths;
}

void add(bool transferFunctions, const juce::String& folderPath)
{
    auto paths = get(transferFunctions);
    // The compare is case-sensitive, so a path differing only in case is added as a new entry.
    if (paths.contains(folderPath, false))
        return;
    paths.add(folderPath);
    store(transferFunctions, paths);
}

void remove(bool transferFunctions, const juce::String& folderPath)
{
    auto paths = get(transferFunctions);
    const auto before = paths.size();
    paths.removeString(folderPath, false);
    // Stores only when something was removed; an absent path leaves the file untouched.
    if (paths.size() != before)
        store(transferFunctions, paths);
}
} // namespace CustomScanPaths
