#include "browser/LocalBrowserSource.h"

#include "browser/TextCase.h"
#include "platform/Files.h"
#include "presets/FactoryOverrideStore.h"
#include "presets/PresetManager.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace Service
{
namespace
{
struct StringHash
{
    size_t operator()(const juce::String& s) const noexcept { return s.hash(); }
};

template <typename Value>
using StringMap = std::unordered_map<juce::String, Value, StringHash>;
using StringSet = std::unordered_set<juce::String, StringHash>;

bool isBelow(const juce::File& file, const juce::File& folder)
{
    return folder.getFullPathName().isNotEmpty() && file.isAChildOf(folder);
}

// The folders between the root and the file, joined with "/"; empty when the
// file lies directly in the root.
juce::String relativeFolder(const juce::File& file, const juce::File& root)
{
    juce::StringArray parts;
    for (auto dir = file.getParentDirectory(); dir != root; dir = dir.getParentDirectory())
    {
        const auto parent = dir.getParentDirectory();
        if (parent == dir)
            return {};  // reached the file system's root without meeting `root`
        parts.insert(0, dir.getFileName());
    }
    return parts.joinIntoString("/");
}

juce::String joinLabel(const juce::String& top, const juce::String& relative)
{
    return relative.isEmpty() ? top : top + "/" + relative;
}

juce::StringArray splitTags(const juce::String& text)
{
    juce::StringArray pieces;
    pieces.addTokens(text, ",", "");
    juce::StringArray tags;
    for (const auto& piece : pieces)
    {
        const auto tag = piece.trim();
        if (tag.isNotEmpty() && !tags.contains(tag, false))
            tags.add(tag);
    }
    return tags;
}

juce::StringArray deriveTags(PresetType type, int numLanes, int mixerMode)
{
    juce::StringArray tags;
    if (type == PresetType::plugin)
    {
        tags.add("QVX");
        if (numLanes == 1)
            tags.add("Single");
        else if (numLanes >= 2)
        {
            if (mixerMode == 0)
                tags.add("Blend");
            else if (mixerMode == 1)
                tags.add("Scan");
            else if (mixerMode == 2)
                tags.add("Series");
        }
    }
    else if (type == PresetType::transferFunction)
    {
        tags.add("Single");
    }
    return tags;
}

bool samePath(const juce::File& a, const juce::File& b)
{
    // juce::File compares as the file system does (exactly on Linux).
    return a == b;
}

FolderNode& childNamed(FolderNode& node, const juce::String& name, const juce::String& path, PresetType type)
{
    for (auto& child : node.children)
        if (TextCase::equalsIgnoreCase(child.name, name))
            return child;
    FolderNode child;
    child.name = name;
    child.path = path;
    child.type = type;
    node.children.push_back(std::move(child));
    return node.children.back();
}

void placeFolder(FolderNode& root, const juce::String& folder, PresetType type)
{
    // Labels are always joined with "/", whatever the file system uses.
    juce::StringArray pieces;
    pieces.addTokens(folder, "/", "");
    pieces.removeEmptyStrings(false);
    auto* node = &root;
    juce::String path;
    for (const auto& piece : pieces)
    {
        path = path.isEmpty() ? piece : path + "/" + piece;
        node = &childNamed(*node, piece, path, type);
    }
}

void sortChildren(FolderNode& node)
{
    std::sort(node.children.begin(), node.children.end(),
              [](const FolderNode& a, const FolderNode& b) { return TextCase::compareIgnoreCase(a.name, b.name) < 0; });
    for (auto& child : node.children)
        sortChildren(child);
}

// Counts a node and its subtree from rows counted per upper-cased folder label.
int countNode(FolderNode& node, const StringMap<int>& rowsPerFolder)
{
    int count = 0;
    if (const auto found = rowsPerFolder.find(TextCase::toUpperCase(node.path)); found != rowsPerFolder.end())
        count = found->second;
    for (auto& child : node.children)
        count += countNode(child, rowsPerFolder);
    node.count = count;
    return count;
}

void pruneEmpty(FolderNode& node)
{
    node.children.erase(std::remove_if(node.children.begin(), node.children.end(),
                                       [](const FolderNode& c) { return c.count == 0; }),
                        node.children.end());
    for (auto& child : node.children)
        pruneEmpty(child);
}
} // namespace

LocalBrowserSource::LocalBrowserSource(PresetManager* fullPatch,
                                       PresetManager* transferFunction,
                                       MetadataReader reader,
                                       const juce::String& fullLabel,
                                       const juce::String& curveLabel)
    : fullPatchManager(fullPatch),
      transferFunctionManager(transferFunction),
      metadataReader(std::move(reader)),
      fullPatchLabel(fullLabel),
      transferFunctionLabel(curveLabel)
{
}

void LocalBrowserSource::rebuild()
{
    items.clear();
    overridesSnapshot = FactoryOverrideStore::load();
    addFromManager(fullPatchManager, PresetType::plugin);
    addFromManager(transferFunctionManager, PresetType::transferFunction);

    items.erase(std::remove_if(items.begin(), items.end(),
                               [this](const BrowserItem& item)
                               {
                                   return item.isFactory && item.factoryKey.isNotEmpty()
                                       && FactoryOverrideStore::isHidden(overridesSnapshot, item.factoryKey);
                               }),
                items.end());
    overridesSnapshot = {};

    sortBrowserItems(items, sortAtoZ);
}

void LocalBrowserSource::addFromManager(PresetManager* manager, PresetType type)
{
    if (manager == nullptr)
        return;
    manager->rescan();
    const auto list = manager->getPresetList();
    items.reserve(items.size() + size_t(list.size()));
    for (const auto& entry : list)
        items.push_back(makeItem(entry.file, type, entry.isFactory));
}

BrowserItem LocalBrowserSource::makeItem(const juce::File& file, PresetType type, bool isFactory) const
{
    BrowserItem item;
    item.file = file;
    item.type = type;
    item.isFactory = isFactory;

    auto metadata = metadataReader ? metadataReader(file) : BrowserMetadata();
    const PresetManager* manager = type == PresetType::plugin ? fullPatchManager : transferFunctionManager;

    if (isFactory)
        applyFactoryOverride(item, metadata, manager);

    item.name = metadata.name.isNotEmpty() ? metadata.name : file.getFileNameWithoutExtension();
    item.artist = metadata.artist;
    item.description = metadata.description;
    item.remoteSlug = metadata.remoteSlug;
    item.tags = splitTags(metadata.tags);
    item.derivedTags = deriveTags(type, metadata.numLanes, metadata.mixerMode);
    item.createdAt = metadata.createdAt != 0
                       ? metadata.createdAt
                       : std::max<juce::int64>(0, platform::getFileCreationTime(file).toMilliseconds());
    item.folder = makeFolderLabel(file, isFactory, manager);
    item.searchText = makeSearchText(item);
    return item;
}

void LocalBrowserSource::applyFactoryOverride(BrowserItem& item,
                                              BrowserMetadata& metadata,
                                              const PresetManager* manager) const
{
    if (manager == nullptr)
        return;
    item.factoryKey = FactoryOverrideStore::makeKey(item.file, manager->factoryFolder,
                                                    manager->factoryFolder.getFileName());
    const auto entry = overridesSnapshot.isValid() ? FactoryOverrideStore::get(overridesSnapshot, item.factoryKey)
                                                   : FactoryOverrideStore::get(item.factoryKey);
    if (entry.name.isNotEmpty())
        metadata.name = entry.name;
    if (entry.description.isNotEmpty())
        metadata.description = entry.description;
    if (entry.tags.isNotEmpty())
        metadata.tags = entry.tags;
}

juce::String LocalBrowserSource::makeFolderLabel(const juce::File& file,
                                                 bool isFactory,
                                                 const PresetManager* manager) const
{
    if (manager == nullptr)
        return {};
    if (isFactory)
        return isBelow(file, manager->factoryFolder) ? relativeFolder(file, manager->factoryFolder) : juce::String();
    if (isBelow(file, manager->userFolder))
        return joinLabel("User", relativeFolder(file, manager->userFolder));
    for (const auto& folder : manager->extraScanFolders)
        if (isBelow(file, folder))
            return joinLabel(folder.getFileName(), relativeFolder(file, folder));
    return {};
}

juce::String LocalBrowserSource::makeSearchText(const BrowserItem& item)
{
    return Service::makeSearchText(item);
}

void LocalBrowserSource::updateFile(const juce::File& file)
{
    auto existing = std::find_if(items.begin(), items.end(),
                                 [&](const BrowserItem& item) { return samePath(item.file, file); });
    const bool listed = existing != items.end();

    if (file.getFullPathName().isEmpty() || !file.existsAsFile())
    {
        if (listed)
            items.erase(existing);
        return;
    }

    PresetType type = PresetType::any;
    bool isFactory = false;
    if (file.hasFileExtension("qvxpreset"))
    {
        type = PresetType::plugin;
        isFactory = fullPatchManager != nullptr && isBelow(file, fullPatchManager->factoryFolder);
    }
    else if (file.hasFileExtension("tfunc"))
    {
        type = PresetType::transferFunction;
        isFactory = transferFunctionManager != nullptr && isBelow(file, transferFunctionManager->factoryFolder);
    }

    auto item = makeItem(file, type, isFactory);
    if (item.isFactory && item.factoryKey.isNotEmpty() && FactoryOverrideStore::isHidden(item.factoryKey))
    {
        if (listed)
            items.erase(existing);
        return;
    }

    if (listed)
    {
        *existing = std::move(item);
        return;
    }
    items.push_back(std::move(item));
    sortBrowserItems(items, sortAtoZ);
}

std::vector<BrowserItem> LocalBrowserSource::search(const BrowserQuery& query) const
{
    return searchBrowserItems(items, query);
}

std::vector<TagCount> LocalBrowserSource::countTags(const BrowserQuery& query) const
{
    auto facetQuery = query;
    facetQuery.tags.clear();
    facetQuery.typeFilter = 0;
    facetQuery.folderType = 2;
    const auto words = makeQueryWords(facetQuery.text);

    StringMap<int> counts;
    for (const auto& item : items)
    {
        if (!item.matches(facetQuery, words))
            continue;
        for (const auto& tag : item.tags)
            ++counts[tag];
        for (const auto& tag : item.derivedTags)
            ++counts[tag];
    }

    std::vector<TagCount> result;
    result.reserve(counts.size() + size_t(query.tags.size()));
    for (const auto& [tag, count] : counts)
        result.push_back({ tag, count });

    // Selected tags stay listed (so they can be unticked) even when no row carries them.
    for (const auto& selected : query.tags)
    {
        const bool present = std::any_of(result.begin(), result.end(),
                                         [&](const TagCount& t) { return TextCase::equalsIgnoreCase(t.tag, selected); });
        if (!present)
            result.push_back({ selected, 0 });
    }

    std::sort(result.begin(), result.end(),
              [](const TagCount& a, const TagCount& b)
              {
                  if (a.count != b.count)
                      return a.count > b.count;
                  if (const int c = TextCase::compareIgnoreCase(a.tag, b.tag); c != 0)
                      return c < 0;
                  return a.tag.compare(b.tag) < 0;
              });
    return result;
}

FolderTree LocalBrowserSource::buildFolderTree(const BrowserQuery& query) const
{
    auto countQuery = query;
    countQuery.folder.clear();
    const auto words = makeQueryWords(countQuery.text);

    // Counted rows per exact label, then per label ignoring case, for each kind.
    StringMap<int> exact[2];
    int totalCount = 0;
    for (const auto& item : items)
    {
        if (!item.matches(countQuery, words))
            continue;
        ++totalCount;
        if (item.type == PresetType::plugin || item.type == PresetType::transferFunction)
            ++exact[int(item.type)][item.folder];
    }
    StringMap<int> rowsPerFolder[2];
    for (int kind = 0; kind < 2; ++kind)
        for (const auto& [folder, count] : exact[kind])
            rowsPerFolder[kind][TextCase::toUpperCase(folder)] += count;

    FolderNode roots[2];
    roots[0].name = fullPatchLabel;
    roots[0].type = PresetType::plugin;
    roots[1].name = transferFunctionLabel;
    roots[1].type = PresetType::transferFunction;
    const bool inPlay[2] = { query.typeFilter != 2, query.typeFilter != 1 };

    // The shape comes from every row; each distinct label is placed once, in
    // library order, so a node keeps the spelling of the first row placed.
    StringSet placed[2];
    for (const auto& item : items)
    {
        if (item.type != PresetType::plugin && item.type != PresetType::transferFunction)
            continue;
        const int kind = int(item.type);
        if (!inPlay[kind] || !placed[kind].insert(item.folder).second)
            continue;
        placeFolder(roots[kind], item.folder, item.type);
    }

    FolderTree tree;
    tree.totalCount = totalCount;
    for (int kind = 0; kind < 2; ++kind)
    {
        if (!inPlay[kind])
            continue;
        sortChildren(roots[kind]);
        countNode(roots[kind], rowsPerFolder[kind]);
        pruneEmpty(roots[kind]);
        if (roots[kind].count > 0)
            tree.roots.push_back(std::move(roots[kind]));
    }
    return tree;
}
} // namespace Service
