#pragma once

#include "browser/BrowserItem.h"
#include "presets/PresetTypes.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <vector>

namespace Service
{
class PresetManager;

struct TagCount
{
    juce::String tag;
    int count = 0;
};

struct FolderNode
{
    juce::String name;
    juce::String path;  // the folder label this node stands for; empty for a root
    PresetType type = PresetType::any;
    int count = 0;      // rows of the query here and below
    std::vector<FolderNode> children;
};

struct FolderTree
{
    std::vector<FolderNode> roots;
    int totalCount = 0;
};

// The browser's index of the preset files of both preset managers: one row per
// listed file with its metadata, factory overrides, derived tags, folder label
// and search text. Message thread only.
class LocalBrowserSource
{
public:
    using MetadataReader = std::function<BrowserMetadata(const juce::File&)>;

    LocalBrowserSource(PresetManager* fullPatchManager,
                       PresetManager* transferFunctionManager,
                       MetadataReader metadataReader,
                       const juce::String& fullPatchLabel,
                       const juce::String& transferFunctionLabel);

    // Rescans both managers and reads every file again.
    void rebuild();

    // Brings one file's row up to date after it was written, moved, deleted
    // or downloaded.
    void updateFile(const juce::File& file);

    // Copies of the rows that match, in the query's order.
    std::vector<BrowserItem> search(const BrowserQuery& query) const;

    // Tag facets of the query's text and folder (kinds and selected tags
    // ignored); the selected tags are always listed.
    std::vector<TagCount> countTags(const BrowserQuery& query) const;

    // The folders of the library under a root per kind, counted for the
    // query without its folder filter.
    FolderTree buildFolderTree(const BrowserQuery& query) const;

    PresetManager* fullPatchManager = nullptr;
    PresetManager* transferFunctionManager = nullptr;
    MetadataReader metadataReader;
    juce::String fullPatchLabel;
    juce::String transferFunctionLabel;
    std::vector<BrowserItem> items;  // "A-Z" after each rebuild

private:
    void addFromManager(PresetManager* manager, PresetType type);
    BrowserItem makeItem(const juce::File& file, PresetType type, bool isFactory) const;
    void applyFactoryOverride(BrowserItem& item, BrowserMetadata& metadata, const PresetManager* manager) const;
    juce::String makeFolderLabel(const juce::File& file, bool isFactory, const PresetManager* manager) const;
    static juce::String makeSearchText(const BrowserItem& item);

    // The factory-overrides store as read once at the start of a rebuild;
    // invalid outside a rebuild (single updates read the store afresh).
    juce::ValueTree overridesSnapshot;
};
} // namespace Service
