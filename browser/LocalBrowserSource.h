#pragma once

#include "browser/BrowserItem.h"
#include "presets/PresetTypes.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <functional>
#include <unordered_map>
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

// One folder of the library's shape, as LocalBrowserSource keeps it between
// changes: its name, label, parent's index and depth below the root.
struct FolderShapeNode
{
    juce::String name, path;
    int parent = -1;
    int depth = 0;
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

    // Rescans both managers; a file whose size and modification time are as
    // at the last read keeps the metadata read then, every other file is read.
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
    // query without its folder filter. The shape is built once per change of
    // the rows; a query only counts.
    FolderTree buildFolderTree(const BrowserQuery& query) const;

    // Whether some row of the whole library (whatever the query) lies in a
    // folder with exactly this label; folderType 2 asks both kinds.
    bool hasFolder(int folderType, const juce::String& folder) const;

    // Call after changing `items` directly (rebuild and updateFile do).
    void markChanged() noexcept { ++generation; }

    PresetManager* fullPatchManager = nullptr;
    PresetManager* transferFunctionManager = nullptr;
    MetadataReader metadataReader;
    juce::String fullPatchLabel;
    juce::String transferFunctionLabel;
    std::vector<BrowserItem> items;  // "A-Z" after each rebuild

private:
    struct StringHashForShape
    {
        size_t operator()(const juce::String& s) const noexcept { return s.hash(); }
    };
    // The library's folder shape per kind: nodes in depth-first order (a
    // parent before its children, children sorted by name ignoring case),
    // node 0 the root, and the node each row lies in.
    struct FolderShape
    {
        std::vector<FolderShapeNode> nodes[2];
        std::unordered_map<juce::String, int, StringHashForShape> indexOfPath[2];
        std::vector<int> rowNode;  // per row; -1 for a row of neither kind
        std::uint64_t generation = 0;
        size_t rowCount = 0;
        bool built = false;
    };
    const FolderShape& folderShape() const;

    void addFromManager(PresetManager* manager, PresetType type);
    BrowserItem makeItem(const juce::File& file, PresetType type, bool isFactory) const;
    void applyFactoryOverride(BrowserItem& item, BrowserMetadata& metadata, const PresetManager* manager) const;
    juce::String makeFolderLabel(const juce::File& file, bool isFactory, const PresetManager* manager) const;
    static juce::String makeSearchText(const BrowserItem& item);

    // The factory-overrides store as read once at the start of a rebuild;
    // invalid outside a rebuild (single updates read the store afresh).
    juce::ValueTree overridesSnapshot;
    // Folder labels per containing folder, kind and factory flag while a
    // rebuild runs (files share folders); empty outside a rebuild.
    mutable std::unordered_map<juce::String, juce::String, StringHashForShape> labelsDuringRebuild;

    // What the reader gave for a file, and the size and modification time it
    // had then; kept across rebuilds so that reopening an unchanged library
    // reads nothing.
    struct CachedRead
    {
        juce::int64 size = -1;
        juce::int64 modified = 0;
        BrowserMetadata metadata;
    };
    BrowserMetadata readMetadata(const juce::File& file) const;
    mutable std::unordered_map<juce::String, CachedRead, StringHashForShape> readCache;

    std::uint64_t generation = 0;
    mutable FolderShape shape;
};
} // namespace Service
