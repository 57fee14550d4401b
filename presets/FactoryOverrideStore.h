#pragma once

#include <juce_data_structures/juce_data_structures.h>

// Per-user overrides of factory presets (hidden, renamed, re-described,
// re-tagged), kept in "factory-overrides.xml" in the user's maker folder and
// keyed by "<factory folder name>/<path inside it>".
namespace Service::FactoryOverrideStore
{
struct Entry
{
    bool hidden = false;
    juce::String name, description, tags;
};

juce::String makeKey(const juce::File& file, const juce::File& factoryFolder, const juce::String& factoryFolderName);

Entry get(const juce::String& key);
bool isHidden(const juce::String& key);

// The same lookups in a store tree read once with load(), for callers that
// look up many keys in a row (a rescan, a library rebuild).
Entry get(const juce::ValueTree& store, const juce::String& key);
bool isHidden(const juce::ValueTree& store, const juce::String& key);

// Stores the entry, or removes it when it overrides nothing, and saves. An
// existing file that cannot be read as a store is left alone (returns false).
bool set(const juce::String& key, const Entry& entry);

// Removes every entry of one factory root; false when the file could not be
// read as a store or written.
bool restoreAll(const juce::String& factoryFolderName);

juce::File getFile();

// The store's tree; empty when the file is missing or unreadable.
juce::ValueTree load();

// Writes the tree through a temporary file moved into place.
bool save(const juce::ValueTree& tree);

juce::ValueTree findEntry(const juce::ValueTree& tree, const juce::String& key);
} // namespace Service::FactoryOverrideStore
