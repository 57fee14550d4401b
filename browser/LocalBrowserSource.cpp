#include "browser/LocalBrowserSource.h"

#include "browser/TextCase.h"
#include "platform/Files.h"
#include "presets/FactoryOverrideStore.h"
#include "presets/PresetManager.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <unordered_map>

namespace Service
{
namespace
{
template <typename Value>
using StringMap = StringKeyMap<Value>;

bool isBelow(const juce::File& file, const juce::File& folder)
{
    return folder.getFullPathName().isNotEmpty() && file.isAChildOf(folder);
}

bool samePath(const juce::File& a, const juce::File& b)
{
    // juce::File compares as the file system does (exactly on Linux).
    return a == b;
}

// A node of the nested tree being shaped before it is flattened.
struct ShapeNode
{
    juce::String name, path;
    std::vector<ShapeNode> children;
};

ShapeNode& childNamed(ShapeNode& node, const juce::String& name, const juce::String& path)
{
    for (auto& child : node.children)
        if (TextCase::equalsIgnoreCase(child.name, name))
            return child;
    node.children.push_back({ name, path, {} });
    return node.children.back();
}

// Walks the label's pieces down from the root, adding what is missing; the
// label of the node reached.
juce::String placeFolder(ShapeNode& root, const juce::String& folder)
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
        node = &childNamed(*node, piece, path);
    }
    return node->path;
}

template <typename PathIndex>
void flatten(ShapeNode& node, int parent, int depth, std::vector<FolderShapeNode>& out, PathIndex& indexOfPath)
{
    std::sort(node.children.begin(), node.children.end(),
              [](const ShapeNode& a, const ShapeNode& b) { return TextCase::compareIgnoreCase(a.name, b.name) < 0; });
    const int self = int(out.size());
    out.push_back({ node.name, node.path, parent, depth });
    indexOfPath.emplace(node.path, self);
    for (auto& child : node.children)
        flatten(child, self, depth + 1, out, indexOfPath);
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
    for (auto* manager : { fullPatchManager, transferFunctionManager })
        if (manager != nullptr)
            manager->addListener(&managerWatch);
}

LocalBrowserSource::~LocalBrowserSource()
{
    cancelScan();
    for (auto* manager : { fullPatchManager, transferFunctionManager })
        if (manager != nullptr)
            manager->removeListener(&managerWatch);
}

void LocalBrowserSource::ManagerWatch::presetFileWritten(const juce::File& file)
{
    source.updateFile(file);
    for (auto* listener : juce::Array<LocalBrowserSource::Listener*>(source.listeners))
        if (source.listeners.contains(listener))
            listener->libraryFileSaved(file);
}

bool LocalBrowserSource::ManagerWatch::takeOverFirstScan()
{
    if (!source.backgroundScanning)
        return false;
    if (source.job == nullptr)
        source.reindex();
    return true;
}

IndexContext LocalBrowserSource::makeContext(bool forWholeScan)
{
    IndexContext context;
    PresetManager* managers[2] = { fullPatchManager, transferFunctionManager };
    for (int kind = 0; kind < 2; ++kind)
    {
        context.present[kind] = managers[kind] != nullptr;
        if (managers[kind] != nullptr)
            context.folders[kind] = managers[kind]->getFolders();
    }
    context.reader = metadataReader;
    // Read here, on the caller's thread, once for the whole scan; a single
    // update reads the store afresh.
    if (forWholeScan)
    {
        context.overrides = FactoryOverrideStore::load();
        context.previous = readCache;
        context.readAgain = readAgain;
    }
    return context;
}

void LocalBrowserSource::rebuild()
{
    cancelScan();
    updatedDuringScan.clear();
    auto context = makeContext(true);
    const std::atomic<bool> never { false };
    auto result = scanLibrary(context, never);
    install(std::move(result), std::move(context));
}

void LocalBrowserSource::install(LibraryScanResult&& result, IndexContext&& context)
{
    PresetManager* managers[2] = { fullPatchManager, transferFunctionManager };
    for (int kind = 0; kind < 2; ++kind)
        if (managers[kind] != nullptr)
            managers[kind]->setPresetList(std::move(result.lists[kind]));

    items = std::move(result.items);
    // Only what this scan met stays remembered.
    readCache = std::make_shared<const ReadCache>(std::move(context.cache));
    readAgain.clear();
    markChanged();
    digest = context.digest;
    digestValid = context.settled;
    indexed = true;
}

void LocalBrowserSource::updateFile(const juce::File& file)
{
    // Called after a write: the next scan reads the file afresh whatever its times say.
    readAgain.insert(file.getFullPathName());
    if (job != nullptr)
    {
        // The scan may have listed or read the file before it changed: its
        // result is brought up to date with this file again.
        updatedDuringScan.addIfNotAlreadyThere(file);
    }
    applyFileChange(file);
}

void LocalBrowserSource::applyFileChange(const juce::File& file)
{
    markChanged();
    for (auto* manager : { fullPatchManager, transferFunctionManager })
        if (manager != nullptr)
            manager->refreshEntry(file);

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

    auto context = makeContext(false);
    auto item = makeBrowserItem(context, file, type, isFactory);
    if (isHiddenFactoryRow(context, item))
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

const std::vector<std::uint32_t>& LocalBrowserSource::rowsMatchingText(const juce::String& text) const
{
    auto& cache = textMatches;
    const bool current = cache.valid && cache.generation == generation && cache.rowCount == items.size();
    if (current && cache.text == text)
        return cache.rows;

    auto words = makeQueryWords(text);
    const bool narrows = current && wordsNarrow(cache.words, words);
    std::vector<std::uint32_t> rows;
    cache.dropped.clear();
    if (narrows)
    {
        rows.reserve(cache.rows.size());
        for (const auto row : cache.rows)
            (items[row].matchesWords(words) ? rows : cache.dropped).push_back(row);
    }
    else
    {
        rows.reserve(items.size());
        for (std::uint32_t row = 0; row < std::uint32_t(items.size()); ++row)
            if (items[row].matchesWords(words))
                rows.push_back(row);
    }
    cache.rows = std::move(rows);
    cache.narrowed = narrows;
    cache.text = text;
    cache.words = std::move(words);
    cache.generation = generation;
    cache.rowCount = items.size();
    cache.valid = true;
    ++cache.version;
    return cache.rows;
}

std::vector<BrowserItem> LocalBrowserSource::search(const BrowserQuery& query) const
{
    std::vector<BrowserItem> result;
    for (const auto row : rowsMatchingText(query.text))
        if (items[row].matchesFilters(query))
            result.push_back(items[row]);
    sortBrowserItems(result, query.sortMode);
    return result;
}

std::vector<TagCount> LocalBrowserSource::countTags(const BrowserQuery& query) const
{
    // The facets ignore the kinds and the selected tags: only the text and
    // the folder choose the rows counted.
    const auto& rows = rowsMatchingText(query.text);
    auto& tally = tagTally;
    const auto add = [&](const BrowserItem& item, int delta)
    {
        for (const auto* list : { &item.tags, &item.derivedTags })
            for (const auto& tag : *list)
                if (auto& count = tally.counts[tag]; (count += delta) == 0)
                    tally.counts.erase(tag);
    };
    const bool sameFolder = tally.valid && tally.folder == query.folder;
    if (sameFolder && tally.textVersion == textMatches.version)
    {
        // Counted for this very text already.
    }
    else if (sameFolder && textMatches.narrowed && tally.textVersion + 1 == textMatches.version)
    {
        for (const auto row : textMatches.dropped)
            if (folderMatches(items[row].folder, query.folder))
                add(items[row], -1);
    }
    else
    {
        tally.counts.clear();
        for (const auto row : rows)
            if (folderMatches(items[row].folder, query.folder))
                add(items[row], 1);
    }
    tally.valid = true;
    tally.folder = query.folder;
    tally.textVersion = textMatches.version;

    std::vector<TagCount> result;
    result.reserve(tally.counts.size() + size_t(query.tags.size()));
    for (const auto& [tag, count] : tally.counts)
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

const LocalBrowserSource::FolderShape& LocalBrowserSource::folderShape() const
{
    if (shape.built && shape.generation == generation && shape.rowCount == items.size())
        return shape;
    shape = makeFolderShape(items, fullPatchLabel, transferFunctionLabel);
    shape.generation = generation;
    return shape;
}

LocalBrowserSource::FolderShape LocalBrowserSource::makeFolderShape(const std::vector<BrowserItem>& items,
                                                                    const juce::String& fullPatchLabel,
                                                                    const juce::String& transferFunctionLabel)
{
    ShapeNode roots[2];
    roots[0].name = fullPatchLabel;
    roots[1].name = transferFunctionLabel;
    // Each distinct label is placed once, in library order, so a node keeps
    // the spelling of the first row placed.
    StringMap<juce::String> placed[2];
    std::vector<const juce::String*> rowLabel(items.size(), nullptr);
    for (size_t i = 0; i < items.size(); ++i)
    {
        const auto& item = items[i];
        if (item.type != PresetType::plugin && item.type != PresetType::transferFunction)
            continue;
        const int kind = int(item.type);
        auto found = placed[kind].find(item.folder);
        if (found == placed[kind].end())
            found = placed[kind].emplace(item.folder, placeFolder(roots[kind], item.folder)).first;
        rowLabel[i] = &found->second;
    }

    FolderShape shape;
    for (int kind = 0; kind < 2; ++kind)
        flatten(roots[kind], -1, 0, shape.nodes[kind], shape.indexOfPath[kind]);
    shape.rowNode.assign(items.size(), -1);
    for (size_t i = 0; i < items.size(); ++i)
        if (rowLabel[i] != nullptr)
            shape.rowNode[i] = shape.indexOfPath[int(items[i].type)].at(*rowLabel[i]);
    shape.rowCount = items.size();
    shape.built = true;
    return shape;
}

FolderTree LocalBrowserSource::buildFolderTree(const BrowserQuery& query) const
{
    const auto& folders = folderShape();
    auto countQuery = query;
    countQuery.folder.clear();

    std::vector<int> counts[2] = { std::vector<int>(folders.nodes[0].size(), 0),
                                   std::vector<int>(folders.nodes[1].size(), 0) };
    int totalCount = 0;
    for (const auto i : rowsMatchingText(countQuery.text))
    {
        if (!items[i].matchesFilters(countQuery))
            continue;
        ++totalCount;
        if (const int node = folders.rowNode[i]; node >= 0)
            ++counts[int(items[i].type)][size_t(node)];
    }

    FolderTree tree;
    tree.totalCount = totalCount;
    const bool inPlay[2] = { query.typeFilter != 2, query.typeFilter != 1 };
    for (int kind = 0; kind < 2; ++kind)
    {
        const auto& nodes = folders.nodes[kind];
        auto& count = counts[kind];
        // Children come after their parent: one backward pass sums subtrees.
        for (size_t j = nodes.size(); j-- > 1;)
            count[size_t(nodes[j].parent)] += count[j];
        if (!inPlay[kind] || count[0] == 0)
            continue;

        FolderNode root;
        root.name = nodes[0].name;
        root.type = PresetType(kind);
        root.count = count[0];
        // Depth-first order: a node's parent is the last node built at the
        // depth above, and earlier siblings are no longer needed.
        std::vector<FolderNode*> open { &root };
        for (size_t j = 1; j < nodes.size(); ++j)
        {
            if (count[j] == 0)
                continue;
            const auto& node = nodes[j];
            open.resize(size_t(node.depth));
            auto& children = open.back()->children;
            children.push_back({ node.name, node.path, PresetType(kind), count[j], {} });
            open.push_back(&children.back());
        }
        tree.roots.push_back(std::move(root));
    }
    return tree;
}

bool LocalBrowserSource::hasFolder(int folderType, const juce::String& folder) const
{
    const auto& folders = folderShape();
    for (int kind = 0; kind < 2; ++kind)
        if ((folderType == 2 || folderType == kind) && folders.indexOfPath[kind].count(folder) > 0)
            return true;
    return false;
}
} // namespace Service
