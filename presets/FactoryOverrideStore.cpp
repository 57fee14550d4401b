/*
 * Per-user factory-preset overrides are held as an XML tree of Entry children, each with a key and
 * only the properties it overrides. Readers go through load(), which falls back to an empty root.
 * Writers go through loadExisting(), which returns an invalid tree for an unreadable file, so they
 * stop instead of overwriting it. Each change rewrites the whole file through save().
 */
#include "presets/FactoryOverrideStore.h"

#include "platform/Folders.h"
#include "presets/PresetFileIO.h"

namespace Service::FactoryOverrideStore
{
namespace
{
const juce::Identifier rootType("FactoryOverrides");
const juce::Identifier entryType("Entry");
const juce::Identifier keyId("key");
const juce::Identifier hiddenId("hidden");
const juce::Identifier nameId("name");
const juce::Identifier descriptionId("description");
const juce::Identifier tagsId("tags");

// The stored tree, or an invalid tree when a file exists but is not a readable
// store (so that callers do not replace it with an empty one).
juce::ValueTree loadExisting()
{
    const auto file = getFile();
    // With no maker folder or no file yet, the result is an empty store that writers may fill and
    // save.
    if (file.getFullPathName().isEmpty() || !file.existsAsFile())
        return juce::ValueTree(rootType);

    juce::MemoryBlock bytes;
    // From here on, every failure returns an invalid tree, which set() and restoreAll() treat as
    // "leave the file alone".
    if (!PresetFileIO::readWholeFile(file, bytes))
        return {};
    auto xml = juce::parseXML(bytes.toString());
    if (xml == nullptr)
        return {};
    auto tree = juce::ValueTree::fromXml(*xml);
    if (!tree.hasType(rootType))
        return {};
    return tree;
}

void setOrRemove(juce::ValueTree& node, const juce::Identifier& id, const juce::String& text)
{
    // Empty text removes the property, so an entry holds only the overrides actually set.
    if (text.isNotEmpty())
        node.setProperty(id, text, nullptr);
    else
        node.removeProperty(id, nullptr);
}
} // namespace

juce::String makeKey(const juce::File& file, const juce::File& factoryFolder, const juce::String& factoryFolderName)
{
    // A key is made only for files inside the factory folder; a top-level Deep.qvxpreset under a
    // folder named Factory gives "Factory/Deep.qvxpreset".
    if (factoryFolder.getFullPathName().isEmpty() || !file.isAChildOf(factoryFolder))
        return {};
    const auto relative = file.getRelativePathFrom(factoryFolder);
    if (relative.isEmpty() || relative.startsWith(".."))
        return {};
    return factoryFolderName + "/" + relative;
}

juce::File getFile()
{
    const auto folder = platform::getMakerFolder(platform::Scope::user);
    // An empty File when there is no maker folder; every caller tests for the empty path.
    return folder == juce::File() ? juce::File() : folder.getChildFile("factory-overrides.xml");
}

juce::ValueTree load()
{
    auto tree = loadExisting();
    return tree.isValid() ? tree : juce::ValueTree(rootType);
}

juce::ValueTree findEntry(const juce::ValueTree& tree, const juce::String& key)
{
    // A linear scan in which the first matching key wins; an invalid tree means there is no entry.
    for (const auto& child : tree)
        if (child[keyId].toString() == key)
            return child;
    return {};
}

Entry get(const juce::String& key)
{
    if (key.isEmpty())
        return {};
    // Reads and parses the file on every call; bulk callers use the overload that takes the store.
    return get(load(), key);
}

bool isHidden(const juce::String& key)
{
    return get(key).hidden;
}

bool isHidden(const juce::ValueTree& store, const juce::String& key)
{
    return get(store, key).hidden;
}

Entry get(const juce::ValueTree& store, const juce::String& key)
{
    Entry entry;
    if (key.isEmpty())
        return entry;
    const auto node = findEntry(store, key);
    if (!node.isValid())
        return entry;
    // A missing hidden property reads as false.
    entry.hidden = node[hiddenId];
    entry.name = node[nameId].toString();
    entry.description = node[descriptionId].toString();
    entry.tags = node[tagsId].toString();
    return entry;
}

bool set(const juce::String& key, const Entry& entry)
{
    if (key.isEmpty())
        return false;
    auto tree = loadExisting();
    if (!tree.isValid())
        return false;

    auto node = findEntry(tree, key);
    // An entry that overrides nothing (not hidden, all texts empty) is removed instead of stored.
    if (entry.hidden || entry.name.isNotEmpty() || entry.description.isNotEmpty() || entry.tags.isNotEmpty())
    {
        if (!node.isValid())
        {
            node = juce::ValueTree(entryType);
            node.setProperty(keyId, key, nullptr);
            tree.appendChild(node, nullptr);
        }
        if (entry.hidden)
            node.setProperty(hiddenId, true, nullptr);
        else
            node.removeProperty(hiddenId, nullptr);
        setOrRemove(node, nameId, entry.name);
        setOrRemove(node, descriptionId, entry.description);
        setOrRemove(node, tagsId, entry.tags);
    }
    else if (node.isValid())
    {
        tree.removeChild(node, nullptr);
    }
    return save(tree);
}

bool restoreAll(const juce::String& factoryFolderName)
{
    if (factoryFolderName.isEmpty())
        return false;
    auto tree = loadExisting();
    if (!tree.isValid())
        return false;

    const auto prefix = factoryFolderName + "/";
    bool removed = false;
    // Walks backwards so that a removal does not shift the indices still to be checked.
    for (int i = tree.getNumChildren(); --i >= 0;)
    {
        if (tree.getChild(i)[keyId].toString().startsWith(prefix))
        {
            tree.removeChild(i, nullptr);
            removed = true;
        }
    }
    // When nothing matched, this reports success without rewriting the file.
    return !removed || save(tree);
}

bool save(const juce::ValueTree& tree)
{
    const auto file = getFile();
    if (file.getFullPathName().isEmpty())
        return false;
    const auto xml = tree.createXml();
    if (xml == nullptr)
        return false;
    const auto text = xml->toString();
    // The XML text is written as UTF-8 through PresetFileIO::replaceFile.
    return PresetFileIO::replaceFile(file, text.toRawUTF8(), text.getNumBytesAsUTF8());
}
} // namespace Service::FactoryOverrideStore
