/*
 * Keeps the local library's browser rows in memory and answers the browser's searches, tag facets
 * and folder trees over them. A whole scan lists both managers' folders and replaces every row. A
 * single file change, which comes through the managers' listener or updateFile, patches one row
 * and keeps the rows in "A-Z" order where they already were. Derived indexes (path lookup, sort
 * orders, tag numbering, folder shape, the name-order flag) are stamped with `generation` and the
 * row count, and rebuilt lazily on the next read after either changes. Each Matches object holds
 * one list's text matches and tallies, which step narrower or wider as the search text grows or
 * shrinks.
 */
#include "browser/LocalBrowserSource.h"

#include "browser/ReleaseOffThread.h"
#include "browser/TextCase.h"
#include "platform/Files.h"
#include "presets/FactoryOverrideStore.h"
#include "presets/PresetManager.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <unordered_map>
#include <utility>

namespace Service
{
namespace
{
template <typename Value>
using StringMap = StringKeyMap<Value>;

// A node of the nested tree being shaped before it is flattened.
struct ShapeNode
{
    // `name` is one piece of a folder label; `path` is the label from the root down to this node,
    // joined with "/". Roots carry the kind's label as name and an empty path.
    juce::String name, path;
    std::vector<ShapeNode> children;
};

// Children are matched without regard to case, so "Bass" and "bass" share one node, which keeps
// the first spelling. The reference returned points into `children` and stays valid only until
// that vector grows again.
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
    // Only truly empty pieces are dropped, so "a//b/" places under the same node as "a/b"; pieces
    // made only of whitespace stay.
    pieces.removeEmptyStrings(false);
    auto* node = &root;
    juce::String path;
    for (const auto& piece : pieces)
    {
        path = path.isEmpty() ? piece : path + "/" + piece;
        node = &childNamed(*node, piece, path);
    }
    // The path returned has the spelling of whichever label first made each node. For example,
    // placing "Bass/Sub" after "bass" returns "bass/Sub". An empty label returns the root's empty
    // path.
    return node->path;
}

// Sorts each node's children by name, ignoring case, and then writes the nodes in depth-first
// preorder. A node's subtree therefore fills the run of entries right after it, and the node comes
// before every entry in that run; buildFolderTree and hasFolder depend on this layout. indexOfPath
// maps each path to its index, and emplace keeps the first index if a path repeats. Each root maps
// "" to index 0.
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
    // Either manager may be null; every method here checks for null before it uses one.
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
    // A window closing over a huge library frees its rows and indexes elsewhere.
    if (items.size() >= bulkRows)
    {
        struct Indexes
        {
            BrowserRows items;
            std::shared_ptr<const ReadCache> reads;
            PathIndex paths;
            FolderShape shape;
            SortOrders orders;
            TextMatches text;
            TagNumbers tags;
            LastChange change;
        };
        // Everything is bundled into one value, so a single release moves all of it off this
        // thread.
        releaseOffThread(Indexes { std::move(items), std::move(readCache), std::move(pathIndex), std::move(shape),
                                   std::move(orders), std::move(ownMatches.text), std::move(tagNumbering),
                                   std::move(lastChange) });
    }
}

void LocalBrowserSource::ManagerWatch::presetFileWritten(const juce::File& file)
{
    // Every other library hears of it from the managers.
    source.takeFileChange(file);
}

void LocalBrowserSource::ManagerWatch::presetFileChanged(const juce::File& file)
{
    // Unlike a write, an outside change is taken only when the file has a row or lies under a
    // folder the matching manager scans.
    if (source.tracksFile(file))
        source.takeFileChange(file);
}

bool LocalBrowserSource::ManagerWatch::presetFoldersChanged()
{
    // A library never indexed lists nothing yet: its first scan reads the folders as they are now.
    if (!source.indexed && source.job == nullptr)
        return false;
    source.reindex(false);
    return true;
}

bool LocalBrowserSource::ManagerWatch::takeOverFirstScan()
{
    // With background scanning off, returns false and leaves the first scan to the caller.
    // Otherwise it starts a scan unless one is already running, and reports the scan as handled.
    if (!source.backgroundScanning)
        return false;
    if (source.job == nullptr)
        source.reindex();
    return true;
}

IndexContext LocalBrowserSource::makeContext(bool forWholeScan)
{
    IndexContext context;
    // Index 0 holds the full-patch manager and index 1 the transfer-function manager, the same
    // order that int(item.type) gives further down.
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
        // The earlier reads are shared without a copy, so files whose times are unchanged need not
        // be read again. readAgain is copied, so changes taken during a scan go into the library's
        // set and not into the scan's.
        context.previous = readCache;
        context.readAgain = readAgain;
    }
    // A single-file context leaves `previous` null and `readAgain` empty.
    return context;
}

void LocalBrowserSource::rebuild()
{
    rebuild(true);
}

void LocalBrowserSource::rebuild(bool announce)
{
    // What a scan cancelled here was to announce, this rebuild does.
    announce = announce || (job != nullptr && job->announce);
    // The flag for a cancelled scan's announcement was read just above, before the cancel.
    cancelScan();
    // Changes gathered for a cancelled scan are dropped, because this scan starts after them and
    // reads those files as they are now.
    updatedDuringScan.clear();
    auto context = makeContext(true);
    // A scan on the caller's thread is never cancelled, so its flag never turns true.
    const std::atomic<bool> never { false };
    auto result = scanLibrary(context, never);
    // Read before install sets indexed, so announceFoldersChanged can tell the first index from a
    // later one.
    const bool wasIndexed = indexed;
    // Compared before install replaces the stored digest; searchesHold is true, so only the
    // digests and their validity decide.
    const bool changed = scanChanged(context, true);
    install(std::move(result), std::move(context));
    // Every row was replaced: every list searches again.
    for (auto* listener : juce::Array<Listener*>(listeners))
        if (listeners.contains(listener))
            listener->libraryScanFinished(true);
    announceFoldersChanged(wasIndexed, changed, announce);
    runIndexedActions();
}

bool LocalBrowserSource::scanChanged(const IndexContext& scanned, bool searchesHold) const
{
    // Counts as unchanged only when there was an earlier index, its digest was valid, this scan
    // settled, and the digests match. Any doubt counts as a change.
    return !(indexed && digestValid && scanned.settled && scanned.digest == digest && searchesHold);
}

void LocalBrowserSource::announceFoldersChanged(bool wasIndexed, bool changed, bool announce)
{
    // The first index never announces, and neither does an unchanged scan or one asked not to
    // announce.
    if (wasIndexed && changed && announce)
        PresetManager::announceFoldersChanged(&managerWatch);
}

void LocalBrowserSource::runWhenIndexed(std::function<void()> action)
{
    // An empty function is ignored. Otherwise it runs at once once indexed, and before that it
    // waits in the queue in call order.
    if (!action)
        return;
    if (indexed)
    {
        action();
        return;
    }
    waitingForIndex.push_back(std::move(action));
}

void LocalBrowserSource::runIndexedActions()
{
    // An action may queue more or rebuild: the queue is taken first.
    while (indexed && !waitingForIndex.empty())
    {
        // exchange empties the queue before the actions run, so actions queued by these run on the
        // next pass; the loop checks indexed again on each pass.
        auto actions = std::exchange(waitingForIndex, {});
        for (auto& action : actions)
            action();
    }
}

void LocalBrowserSource::install(LibraryScanResult&& result, IndexContext&& context)
{
    PresetManager* managers[2] = { fullPatchManager, transferFunctionManager };
    for (int kind = 0; kind < 2; ++kind)
        if (managers[kind] != nullptr)
            managers[kind]->setPresetList(std::move(result.lists[kind]));

    // The rows and reads replaced are freed elsewhere when there are many.
    if (items.size() >= bulkRows)
    {
        struct Replaced
        {
            BrowserRows items;
            std::shared_ptr<const ReadCache> reads;
            PathIndex paths;
        };
        releaseOffThread(Replaced { std::move(items), std::move(readCache), std::move(pathIndex) });
        // Reset so nothing is read from the moved-from index.
        pathIndex = {};
    }
    items = std::move(result.items);
    // Only what this scan met stays remembered.
    readCache = std::make_shared<const ReadCache>(std::move(context.cache));
    readAgain.clear();
    markChanged();
    // digestValid follows settled: a scan that met a file too fresh to trust cannot show a later
    // scan to be unchanged.
    digest = context.digest;
    digestValid = context.settled;
    keepNameOrder(true);  // a scan's rows come sorted
    indexed = true;
    // Cleared so no single-file change recorded before the scan is followed against the new rows.
    lastChange = {};

    // Every live Matches is reset to all rows matched by the empty text.
    matchEveryRow();
}

void LocalBrowserSource::matchEveryRow() noexcept
{
    // Every row matches an empty text: the lists' first search after a scan
    // tests no row.
    for (auto* state : liveMatches)
    {
        auto& matches = state->text;
        // reserve comes before resize, so the capacity is chosen by capacityForRows and not by the
        // vector's own growth.
        matches.rows.reserve(capacityForRows(items.size()));
        matches.matched.reserve(capacityForRows(items.size()));
        matches.rows.resize(items.size());
        for (std::uint32_t row = 0; row < std::uint32_t(items.size()); ++row)
            matches.rows[row] = row;
        matches.matched.assign(items.size(), 1);
        matches.changed.clear();
        matches.text.clear();
        matches.words.clear();
        // Step anew, together with a bumped version, makes countTags and buildFolderTree recount
        // from scratch and not apply a one-step delta.
        matches.step = TextMatches::Step::anew;
        // Stamped current, so a following rowsMatchingText call with empty text returns these rows
        // without testing any.
        matches.generation = generation;
        matches.rowCount = items.size();
        matches.valid = true;
        ++matches.version;
    }
}

LocalBrowserSource::Matches::Matches(const LocalBrowserSource& owner) : library(owner)
{
    // Registers itself so matchEveryRow resets it. The library must outlive every Matches, because
    // the destructor erases it from liveMatches.
    library.liveMatches.push_back(this);
}

LocalBrowserSource::Matches::~Matches()
{
    auto& live = library.liveMatches;
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    // A huge library's match lists are freed elsewhere.
    if (text.matched.size() >= bulkRows)
        releaseOffThread(std::move(text));
}

void LocalBrowserSource::updateFile(const juce::File& file)
{
    // Taken here first, and then announced through PresetManager with this library's watch passed
    // along.
    takeFileChange(file);
    PresetManager::announceFileChange(file, nullptr, &managerWatch);
}

bool LocalBrowserSource::tracksFile(const juce::File& file) const
{
    // A library never indexed and not scanning lists nothing yet; its first scan finds the file.
    if (!indexed && job == nullptr)
        return false;
    // A file with a row is tracked even when it now lies outside every scanned folder.
    if (rowIndexOf(file) < items.size())
        return true;
    // The extension alone picks the manager; a file with any other extension is tracked only if it
    // already has a row.
    const auto* manager = file.hasFileExtension("qvxpreset") ? fullPatchManager
                        : file.hasFileExtension("tfunc")     ? transferFunctionManager
                                                             : nullptr;
    if (manager == nullptr)
        return false;
    // isBelow never matches an unset folder, so an unset factory or user folder tracks nothing.
    if (isBelow(file, manager->factoryFolder) || isBelow(file, manager->userFolder))
        return true;
    for (const auto& folder : manager->extraScanFolders)
        if (isBelow(file, folder))
            return true;
    return false;
}

void LocalBrowserSource::takeFileChange(const juce::File& file)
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
    // The one place every single-file change passes: every open list hears of it here.
    for (auto* listener : juce::Array<Listener*>(listeners))
        if (listeners.contains(listener))
            listener->libraryFileChanged(file);
    // lastChange has meaning only while the listeners run; clearing it afterwards stops a later
    // followFileChange from applying it again.
    lastChange = {};
}

// Brings one row up to date. The row is dropped when the file is gone or is a hidden factory row,
// replaced in place when its order still fits, moved when a new name breaks "A-Z" order, and
// inserted at its sorted place when new. Each path patches the caches and fills lastChange, so
// listeners can follow by one row and not search again.
void LocalBrowserSource::applyFileChange(const juce::File& file)
{
    // A row put in its place keeps the rows in "A-Z" order, as they were.
    const bool wasInNameOrder = rowsInNameOrder();
    // The old generation and count are taken before markChanged, so patchCaches can relate the
    // caches built under them to this change.
    const auto oldGeneration = generation;
    const auto oldCount = items.size();
    const auto existing = rowIndexOf(file);
    const bool listed = existing < items.size();
    markChanged();
    // What the listeners may bring their lists along by.
    lastChange = { listed ? items.shared(existing) : nullptr, nullptr, oldGeneration, generation, true };
    const auto putIn = [&](size_t at) { lastChange.after = items.shared(at); };
    for (auto* manager : { fullPatchManager, transferFunctionManager })
        if (manager != nullptr)
            manager->refreshEntry(file);

    const auto path = file.getFullPathName();
    // pathIndex holds pointers into items, so its entry goes with the row. Removing a row cannot
    // break the order, so the earlier order state is kept.
    const auto drop = [&]
    {
        if (listed)
        {
            const auto old = items.shared(existing);
            items.erase(existing);
            pathIndex.rows.erase(path);
            patchCaches(RowChange::erased, existing, old.get(), oldGeneration, oldCount);
        }
        keepNameOrder(wasInNameOrder);
    };

    // A path that is empty, names a file that no longer exists, or names a folder drops the row.
    if (path.isEmpty() || !file.existsAsFile())
    {
        drop();
        return;
    }

    // Any other extension keeps type any and isFactory false; such a row is still built and
    // listed, though makeFolderShape gives it no folder node.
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
        drop();
        return;
    }

    const BrowserOrder nameOrder { sortAtoZ };
    // Points the path entry at the row's new address, patches the caches for this one change and
    // records the row as `after`.
    const auto placed = [&](size_t at, RowChange change, const BrowserItem* old)
    {
        pathIndex.rows[path] = &items[at];
        patchCaches(change, at, old, oldGeneration, oldCount);
        putIn(at);
    };
    if (listed)
    {
        // The row still fits if it does not sort before its left neighbour and its right neighbour
        // does not sort before it. For example, renaming "Bass" to "Lead" between "Arp" and "Pad"
        // fits, so the row is replaced in place.
        const bool fits = (existing == 0 || !nameOrder(item, items[existing - 1]))
                       && (existing + 1 == items.size() || !nameOrder(items[existing + 1], item));
        const auto old = items.shared(existing);
        // Without an order to keep, the row is replaced where it stands.
        if (fits || !wasInNameOrder)
        {
            items.replace(existing, std::move(item));
            placed(existing, RowChange::replaced, old.get());
            // The order holds afterwards only if it held before and the row fits.
            keepNameOrder(wasInNameOrder && fits);
            return;
        }
        // A new name moves the row to its place, as a fresh index lists it:
        // the rows stay in "A-Z" order, so the next change finds its place
        // without sorting the whole library.
        items.erase(existing);
        patchCaches(RowChange::erased, existing, old.get(), oldGeneration, oldCount);
        // upper_bound places the row after every row it ties with.
        const auto at = size_t(std::upper_bound(items.begin(), items.end(), item, nameOrder) - items.begin());
        items.insert(at, std::move(item));
        pathIndex.rows[path] = &items[at];
        // The insert is patched against the state after the erase: the current generation and one
        // row fewer.
        patchCaches(RowChange::inserted, at, nullptr, generation, oldCount - 1);
        putIn(at);
        keepNameOrder(true);
        return;
    }
    // Only reached for a file without a row.
    if (wasInNameOrder)
    {
        // Sorting the whole library again would cost far more than finding the place.
        const auto at = size_t(std::upper_bound(items.begin(), items.end(), item, nameOrder) - items.begin());
        items.insert(at, std::move(item));
        placed(at, RowChange::inserted, nullptr);
        keepNameOrder(true);
        return;
    }
    // Rows not in order are sorted whole here. The caches are not patched, and known false tells
    // listeners there is no single change to follow.
    items.push_back(std::move(item));
    items.sort(sortAtoZ);
    keepNameOrder(true);
    lastChange.known = false;
}

const BrowserItem* LocalBrowserSource::rowOf(const juce::File& file) const
{
    // The index is rebuilt lazily when it is unbuilt, stamped with another generation, or sized
    // for another row count. Lookups use exact full path names and return a pointer into items, or
    // null.
    if (!pathIndex.built || pathIndex.generation != generation || pathIndex.rowCount != items.size())
    {
        pathIndex = makePathIndex(items);
        pathIndex.generation = generation;
    }
    const auto found = pathIndex.rows.find(file.getFullPathName());
    return found != pathIndex.rows.end() ? found->second : nullptr;
}

size_t LocalBrowserSource::rowIndexOf(const juce::File& file) const
{
    const auto* row = rowOf(file);
    if (row == nullptr)
        return items.size();
    // items.size() is the marker for "not found".
    if (rowsInNameOrder())
    {
        // Rows of the same name lie together in "A-Z" order.
        const BrowserOrder nameOrder { sortAtoZ };
        // lower_bound finds the run of rows with the same sort key as this row, and the run is
        // scanned for the exact address. A row missed there falls through to the linear scan.
        for (auto at = std::lower_bound(items.begin(), items.end(), *row, nameOrder);
             at != items.end() && !nameOrder(*row, *at); ++at)
            if (&*at == row)
                return size_t(at - items.begin());
    }
    for (size_t i = 0; i < items.size(); ++i)
        if (&items[i] == row)
            return i;
    return items.size();
}

LocalBrowserSource::PathIndex LocalBrowserSource::makePathIndex(const BrowserRows& rows)
{
    PathIndex index;
    // emplace keeps the first row when two rows share a path.
    index.rows.reserve(capacityForRows(rows.size()));
    for (const auto& item : rows)
        index.rows.emplace(item.file.getFullPathName(), &item);
    index.rowCount = rows.size();
    index.built = true;
    return index;
}

// Returns the indices of the rows that match the text, in ascending order, worked out step by step
// in the Matches. Narrowed retests only the rows that matched; widened tests only the rows that
// did not and merges them in; anew tests every row. `changed` lists the rows whose match flipped
// in this step, which the tallies use.
const std::vector<std::uint32_t>& LocalBrowserSource::rowsMatchingText(const juce::String& text, Matches& matches) const
{
    using Step = TextMatches::Step;
    auto& cache = matches.text;
    const auto rowCount = std::uint32_t(items.size());
    // Row indices from another generation or row count mean nothing, so each incremental path
    // needs `current`.
    const bool current = cache.valid && cache.generation == generation && cache.rowCount == items.size();
    // An unchanged text tests nothing and leaves version alone, so the tallies see no step.
    if (current && cache.text == text)
        return cache.rows;

    auto words = makeQueryWords(text);
    cache.changed.clear();
    if (current && wordsNarrow(cache.words, words))
    {
        // Typing on: only the rows that matched can still match.
        cache.step = Step::narrowed;
        size_t kept = 0;
        for (const auto row : cache.rows)
        {
            if (items[row].matchesWords(words))
            {
                // Compacting in place keeps the rows ascending.
                cache.rows[kept++] = row;
                continue;
            }
            cache.matched[row] = 0;
            cache.changed.push_back(row);
        }
        cache.rows.resize(kept);
    }
    else if (current && wordsNarrow(words, cache.words))
    {
        // Deleting: every row that matched still does; only the others are tested.
        cache.step = Step::widened;
        for (std::uint32_t row = 0; row < rowCount; ++row)
            if (cache.matched[row] == 0 && items[row].matchesWords(words))
            {
                cache.matched[row] = 1;
                cache.changed.push_back(row);
            }
        if (!cache.changed.empty())
        {
            std::vector<std::uint32_t> merged;
            merged.reserve(capacityForRows(cache.rows.size() + cache.changed.size()));
            merged.resize(cache.rows.size() + cache.changed.size());
            // Both inputs are ascending, so the merged rows are too. For example, rows {1,4} and
            // changed {2,7} become {1,2,4,7}.
            std::merge(cache.rows.begin(), cache.rows.end(), cache.changed.begin(), cache.changed.end(),
                       merged.begin());
            cache.rows = std::move(merged);
        }
    }
    else
    {
        cache.step = Step::anew;
        cache.rows.clear();
        cache.rows.reserve(capacityForRows(items.size()));
        cache.matched.reserve(capacityForRows(items.size()));
        // assign resets every flag to 0 before the rows are tested again.
        cache.matched.assign(items.size(), 0);
        for (std::uint32_t row = 0; row < rowCount; ++row)
            if (items[row].matchesWords(words))
            {
                cache.matched[row] = 1;
                cache.rows.push_back(row);
            }
    }
    cache.text = text;
    cache.words = std::move(words);
    cache.generation = generation;
    cache.rowCount = items.size();
    cache.valid = true;
    // version grows on every recompute, anew included, so a tally can tell one step from several.
    ++cache.version;
    return cache.rows;
}

// Stamps a known order for the current generation and count. It must be called after the rows and
// the generation reach their new state, or the stamp is stale at once.
void LocalBrowserSource::keepNameOrder(bool ordered) noexcept
{
    nameOrderGeneration = generation;
    nameOrderRowCount = items.size();
    nameOrderKnown = true;
    nameOrdered = ordered;
}

bool LocalBrowserSource::rowsInNameOrder() const
{
    // With no stamp for this generation and count, order is checked by a pass over every row.
    if (!nameOrderKnown || nameOrderGeneration != generation || nameOrderRowCount != items.size())
    {
        nameOrdered = std::is_sorted(items.begin(), items.end(), BrowserOrder { sortAtoZ });
        nameOrderGeneration = generation;
        nameOrderRowCount = items.size();
        nameOrderKnown = true;
    }
    return nameOrdered;
}

BrowserRows LocalBrowserSource::search(const BrowserQuery& query) const
{
    return search(query, ownMatches);
}

BrowserRows LocalBrowserSource::search(const BrowserQuery& query, Matches& matches) const
{
    using Step = TextMatches::Step;
    const auto& rows = rowsMatchingText(query.text, matches);
    const auto& text = matches.text;
    auto& last = matches.listed;
    // The queries are compared with the text made equal, so the filters and the sort mode decide
    // whether `last` still applies.
    auto sameFilters = last.query;
    sameFilters.text = query.text;
    const bool lastCurrent = last.valid && last.generation == generation && sameFilters == query;

    std::vector<std::uint32_t> listed;
    // Matching versions mean the text matches did not change since the last listing.
    if (lastCurrent && last.textVersion == text.version)
    {
        // Listed for this very query already.
        listed = last.rows;
    }
    else if (lastCurrent && last.textVersion + 1 == text.version && text.step == Step::narrowed)
    {
        // Typing on: the rows listed last, in their order, less those the
        // longer text no longer matches. Nothing is sorted or walked again.
        listed.reserve(last.rows.size());
        for (const auto row : last.rows)
            if (text.matched[row] != 0)
                listed.push_back(row);
    }
    else if (!BrowserOrder { query.sortMode }.sorts())
    {
        listed.reserve(rows.size());
        for (const auto row : rows)
            if (items[row].matchesFilters(query))
                listed.push_back(row);
    }
    else
    {
        // Walking the kept order and keeping the matching rows sorts nothing.
        listed.reserve(rows.size());
        const auto& matched = text.matched;
        const auto& order = sortOrder(query.sortMode);
        // kindFilterOnly returns the shape only when the kind filter is the only filter and the
        // shape is current; then rowKind decides, and no row is read.
        if (const auto* folders = kindFilterOnly(query))
        {
            for (const auto row : order)
                if (matched[row] != 0 && kindPasses(query.typeFilter, folders->rowKind[row]))
                    listed.push_back(row);
        }
        else
        {
            for (const auto row : order)
                if (matched[row] != 0 && items[row].matchesFilters(query))
                    listed.push_back(row);
        }
    }

    BrowserRows result;
    result.reserve(capacityForRows(listed.size()));
    for (const auto row : listed)
        result.push_back(items.shared(row));
    last.query = query;
    last.generation = generation;
    last.textVersion = text.version;
    last.rows = std::move(listed);
    last.valid = true;
    return result;
}

// Patches a sorted listing by the single change just applied, and returns true when rows is then
// current. It returns false when the change is unknown, does not start at the listing's
// generation, or the mode is unsorted. It also returns false when the text matches do not hold
// this query's text, or when the new row ties with another.
bool LocalBrowserSource::followFileChange(const BrowserQuery& query, Matches& matches, BrowserRows& rows,
                                          std::uint64_t listedGeneration) const
{
    const BrowserOrder order { query.sortMode };
    // `from` must equal the listing's generation, so a listing that missed an earlier change is
    // never patched.
    if (!lastChange.known || lastChange.to != generation || lastChange.from != listedGeneration || !order.sorts())
        return false;
    // The matches must hold this text through the change: then they say
    // whether the new row matches without testing the text again.
    const auto& text = matches.text;
    if (!text.valid || text.generation != generation || text.rowCount != items.size() || text.text != query.text)
        return false;

    if (const auto* before = lastChange.before.get())
    {
        // Rows of equal order lie together; the row is told apart by address.
        auto [first, last] = std::equal_range(rows.begin(), rows.end(), *before, order);
        auto found = std::find_if(first, last, [&](const BrowserItem& row) { return &row == before; });
        if (found == last)
        {
            // Not where its order puts it: looked for everywhere (an address
            // compare per row, no row read).
            found = rows.end();
            for (size_t i = 0; i < rows.size(); ++i)
                if (rows.shared(i).get() == before)
                    found = rows.begin() + std::ptrdiff_t(i);
        }
        if (found != rows.end())
            rows.erase(size_t(found - rows.begin()));
    }
    // The matches are current for query.text, so their words decide whether the new row matches.
    if (const auto& after = lastChange.after; after != nullptr && after->matchesFilters(query)
                                              && after->matchesWords(text.words))
    {
        // Among rows of equal order the kept orders decide: such a row is
        // searched for again.
        const auto [first, last] = std::equal_range(rows.begin(), rows.end(), *after, order);
        // The old row may already be erased from rows when this returns false.
        if (first != last)
            return false;
        rows.insert(size_t(first - rows.begin()), after);
    }
    return true;
}

const std::vector<std::uint32_t>& LocalBrowserSource::sortOrder(int sortMode) const
{
    // All the orders are dropped together when the generation or row count changes, and each mode
    // is built again on its first use. sortMode must lie in 0 to SortOrders::count - 1.
    if (orders.generation != generation || orders.rowCount != items.size())
    {
        for (int mode = 0; mode < SortOrders::count; ++mode)
        {
            orders.built[mode] = false;
            orders.rows[mode].clear();
        }
        orders.generation = generation;
        orders.rowCount = items.size();
    }
    auto& order = orders.rows[sortMode];
    if (!orders.built[sortMode])
    {
        // When the rows are already in "A-Z" order, that order is simply the row numbers.
        if (sortMode == sortAtoZ && rowsInNameOrder())
        {
            order.reserve(capacityForRows(items.size()));
            order.resize(items.size());
            for (std::uint32_t row = 0; row < std::uint32_t(items.size()); ++row)
                order[row] = row;
        }
        else
        {
            order = makeSortOrder(items, sortMode);
        }
        orders.built[sortMode] = true;
    }
    return order;
}

std::vector<std::uint32_t> LocalBrowserSource::makeSortOrder(const BrowserRows& rows, int sortMode)
{
    std::vector<std::uint32_t> order;
    order.reserve(capacityForRows(rows.size()));
    order.resize(rows.size());
    for (std::uint32_t row = 0; row < std::uint32_t(rows.size()); ++row)
        order[row] = row;
    const BrowserOrder before { sortMode };
    const auto byRow = [&](std::uint32_t a, std::uint32_t b) { return before(rows[a], rows[b]); };
    // stable_sort keeps the row order among ties, so equal rows list in library order; the sort is
    // skipped when the rows are already ordered.
    if (!std::is_sorted(order.begin(), order.end(), byRow))
        std::stable_sort(order.begin(), order.end(), byRow);
    return order;
}

// Row r's tag numbers are numbers[first[r]] up to, but not including, numbers[first[r + 1]]. Tags
// are numbered in order of first appearance. For example, rows tagged {x, y} and {y} give names
// [x, y], numbers [0, 1, 1] and first [0, 2, 3].
const LocalBrowserSource::TagNumbers& LocalBrowserSource::tagNumbers() const
{
    auto& numbering = tagNumbering;
    if (numbering.built && numbering.generation == generation && numbering.rowCount == items.size())
        return numbering;
    auto& numberOf = numbering.numberOf;
    numberOf.clear();
    numbering.names.clear();
    numbering.first.clear();
    numbering.numbers.clear();
    numbering.first.reserve(capacityForRows(items.size() + 1));
    for (const auto& item : items)
    {
        numbering.first.push_back(std::uint32_t(numbering.numbers.size()));
        for (const auto* list : { &item.tags, &item.derivedTags })
            for (const auto& tag : *list)
            {
                const auto [at, added] = numberOf.emplace(tag, std::uint32_t(numbering.names.size()));
                if (added)
                    numbering.names.push_back(tag);
                numbering.numbers.push_back(at->second);
            }
    }
    // A final entry closes the last row's run, so first holds one entry more than there are rows.
    numbering.first.push_back(std::uint32_t(numbering.numbers.size()));
    numbering.numbers.reserve(capacityForRows(numbering.numbers.size()));
    numbering.generation = generation;
    numbering.rowCount = items.size();
    numbering.built = true;
    return numbering;
}

std::vector<TagCount> LocalBrowserSource::countTags(const BrowserQuery& query) const
{
    return countTags(query, ownMatches);
}

std::vector<TagCount> LocalBrowserSource::countTags(const BrowserQuery& query, Matches& matches) const
{
    using Step = TextMatches::Step;
    // The facets ignore the kinds and the selected tags: only the text and
    // the folder choose the rows counted.
    const auto& rows = rowsMatchingText(query.text, matches);
    const auto& numbering = tagNumbers();
    const auto& textMatches = matches.text;
    auto& tally = matches.tags;
    const auto add = [&](std::uint32_t row, int delta)
    {
        // A row outside the chosen folder adds nothing; a row inside adds delta to each of its
        // tags.
        if (!folderMatches(items[row].folder, query.folder))
            return;
        for (auto i = numbering.first[row]; i < numbering.first[row + 1]; ++i)
            tally.counts[numbering.numbers[i]] += delta;
    };
    // The tally can step only when it was counted for this folder and generation and is still
    // sized to the numbering.
    const bool sameRows = tally.valid && tally.folder == query.folder && tally.generation == generation
                       && tally.counts.size() == numbering.names.size();
    const bool oneStep = sameRows && tally.textVersion + 1 == textMatches.version;
    if (sameRows && tally.textVersion == textMatches.version)
    {
        // Counted for this very text already.
    }
    else if (oneStep && textMatches.step != Step::anew && textMatches.changed.size() <= rows.size())
    {
        // Only the rows the step changed are counted, unless counting the
        // rows that match now is less work.
        const int delta = textMatches.step == Step::narrowed ? -1 : 1;
        for (const auto row : textMatches.changed)
            add(row, delta);
    }
    else
    {
        // Starts from zero and counts every row that now matches.
        tally.counts.assign(numbering.names.size(), 0);
        for (const auto row : rows)
            add(row, 1);
    }
    tally.valid = true;
    tally.folder = query.folder;
    tally.generation = generation;
    tally.textVersion = textMatches.version;

    std::vector<TagCount> result;
    result.reserve(tally.counts.size() + size_t(query.tags.size()));
    for (size_t number = 0; number < tally.counts.size(); ++number)
        if (tally.counts[number] > 0)
            result.push_back({ numbering.names[number], tally.counts[number] });
    // Selected tags stay listed (so they can be unticked) even when no row carries them.
    for (const auto& selected : query.tags)
    {
        // Tag names are compared without regard to case, so a selected "Rock" is not added again
        // when "rock" is already listed.
        const bool present = std::any_of(result.begin(), result.end(),
                                         [&](const TagCount& t) { return TextCase::equalsIgnoreCase(t.tag, selected); });
        if (!present)
            result.push_back({ selected, 0 });
    }

    // Sorted by count, highest first, then by name ignoring case, then by exact text, so the order
    // is deterministic. For example, (rock 5), (ambient 2) and (Ambient 2) sort as rock, Ambient,
    // ambient.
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
    // Built lazily and stamped with the generation; makeFolderShape stamps the row count itself.
    if (shape.built && shape.generation == generation && shape.rowCount == items.size())
        return shape;
    shape = makeFolderShape(items, fullPatchLabel, transferFunctionLabel);
    shape.generation = generation;
    return shape;
}

const LocalBrowserSource::FolderShape* LocalBrowserSource::kindFilterOnly(const BrowserQuery& query) const
{
    // folderType 2 takes both kinds. This method never builds the shape; a stale shape returns
    // null and leaves the caller to read rows.
    if (!query.tags.isEmpty() || query.folder.isNotEmpty() || query.folderType != 2)
        return nullptr;
    const bool current = shape.built && shape.generation == generation && shape.rowCount == items.size();
    return current ? &shape : nullptr;
}

LocalBrowserSource::FolderShape LocalBrowserSource::makeFolderShape(const BrowserRows& items,
                                                                    const juce::String& fullPatchLabel,
                                                                    const juce::String& transferFunctionLabel)
{
    ShapeNode roots[2];
    roots[0].name = fullPatchLabel;
    roots[1].name = transferFunctionLabel;
    // Each distinct label is placed once, in library order, so a node keeps
    // the spelling of the first row placed.
    StringMap<juce::String> placed[2];
    // Points into the `placed` maps. unordered_map keeps element addresses through later inserts,
    // so these pointers stay valid.
    std::vector<const juce::String*> rowLabel(items.size(), nullptr);
    for (size_t i = 0; i < items.size(); ++i)
    {
        const auto& item = items[i];
        // Rows of any other type keep rowNode and rowKind at -1.
        if (item.type != PresetType::plugin && item.type != PresetType::transferFunction)
            continue;
        // The kind is int(type), matching the roots labelled just above: index 0 for the
        // full-patch label, 1 for the curve label.
        const int kind = int(item.type);
        auto found = placed[kind].find(item.folder);
        if (found == placed[kind].end())
            found = placed[kind].emplace(item.folder, placeFolder(roots[kind], item.folder)).first;
        rowLabel[i] = &found->second;
    }

    FolderShape shape;
    for (int kind = 0; kind < 2; ++kind)
        flatten(roots[kind], -1, 0, shape.nodes[kind], shape.indexOfPath[kind]);
    shape.rowNode.reserve(capacityForRows(items.size()));
    shape.rowKind.reserve(capacityForRows(items.size()));
    shape.rowNode.assign(items.size(), -1);
    shape.rowKind.assign(items.size(), -1);
    for (int kind = 0; kind < 2; ++kind)
        shape.rowsInNode[kind].assign(shape.nodes[kind].size(), 0);
    for (size_t i = 0; i < items.size(); ++i)
        if (rowLabel[i] != nullptr)
        {
            const int kind = int(items[i].type);
            // Every placed label was added to indexOfPath by flatten, so at() finds it.
            const int node = shape.indexOfPath[kind].at(*rowLabel[i]);
            shape.rowNode[i] = node;
            shape.rowKind[i] = std::int8_t(kind);
            // Counts only the rows that lie directly in the node, not the rows below it.
            ++shape.rowsInNode[kind][size_t(node)];
            // A folder spelled two ways takes the spelling of the first row
            // placed, which a change of any row may alter.
            shape.spelledOtherwise = shape.spelledOtherwise || shape.nodes[kind][size_t(node)].path != items[i].folder;
        }
    shape.rowCount = items.size();
    shape.built = true;
    return shape;
}

FolderTree LocalBrowserSource::buildFolderTree(const BrowserQuery& query) const
{
    return buildFolderTree(query, ownMatches);
}

FolderTree LocalBrowserSource::buildFolderTree(const BrowserQuery& query, Matches& matches) const
{
    using Step = TextMatches::Step;
    const auto& folders = folderShape();
    // The counts ignore the chosen folder, so every folder shows its own count; the other filters
    // still apply.
    auto countQuery = query;
    countQuery.folder.clear();

    const auto& rows = rowsMatchingText(countQuery.text, matches);
    const auto& textMatches = matches.text;
    auto& tally = matches.tree;
    // Without tags to look for, a row's kind in the shape decides, and no row is read.
    const bool kindOnly = countQuery.tags.isEmpty() && countQuery.folderType == 2;
    const auto add = [&](std::uint32_t row, int delta)
    {
        const int kind = folders.rowKind[row];
        if (kindOnly ? !kindPasses(countQuery.typeFilter, kind) : !items[row].matchesFilters(countQuery))
            return;
        // total counts every row that passes, including rows without a folder node.
        tally.total += delta;
        if (const int node = folders.rowNode[row]; node >= 0)
            tally.counts[kind][size_t(node)] += delta;
    };
    // The whole query minus its folder must match, because every filter it keeps affects the
    // counts.
    const bool sameRows = tally.valid && tally.query == countQuery && tally.generation == generation
                       && tally.counts[0].size() == folders.nodes[0].size()
                       && tally.counts[1].size() == folders.nodes[1].size();
    if (sameRows && tally.textVersion == textMatches.version)
    {
        // Counted for this very text already.
    }
    else if (sameRows && tally.textVersion + 1 == textMatches.version && textMatches.step != Step::anew
             && textMatches.changed.size() <= rows.size())
    {
        const int delta = textMatches.step == Step::narrowed ? -1 : 1;
        for (const auto row : textMatches.changed)
            add(row, delta);
    }
    else
    {
        for (int kind = 0; kind < 2; ++kind)
            tally.counts[kind].assign(folders.nodes[kind].size(), 0);
        tally.total = 0;
        for (const auto row : rows)
            add(row, 1);
    }
    tally.valid = true;
    tally.query = countQuery;
    tally.generation = generation;
    tally.textVersion = textMatches.version;

    // The counts are copied because the subtree sums below change them, and the tally must keep
    // the direct counts for the next step.
    std::vector<int> counts[2] = { tally.counts[0], tally.counts[1] };
    const int totalCount = tally.total;

    FolderTree tree;
    tree.totalCount = totalCount;
    // typeFilter 1 leaves only kind 0 in play, 2 leaves only kind 1, and any other value leaves
    // both.
    const bool inPlay[2] = { query.typeFilter != 2, query.typeFilter != 1 };
    for (int kind = 0; kind < 2; ++kind)
    {
        const auto& nodes = folders.nodes[kind];
        auto& count = counts[kind];
        // Children come after their parent: one backward pass sums subtrees.
        for (size_t j = nodes.size(); j-- > 1;)
            count[size_t(nodes[j].parent)] += count[j];
        // Kinds left out of play or without any rows get no root.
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
            // A node with no rows in its subtree is skipped, and so is everything below it.
            if (count[j] == 0)
                continue;
            const auto& node = nodes[j];
            // Trimming to the node's depth leaves exactly its ancestors, with its parent last. A
            // kept node's parent is always kept, because the parent's subtree count includes the
            // child's.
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
    {
        // folderType 2 looks in both kinds; 0 or 1 looks in one.
        if (folderType != 2 && folderType != kind)
            continue;
        // The folder must match a node's path exactly, spelling included.
        const auto found = folders.indexOfPath[kind].find(folder);
        if (found == folders.indexOfPath[kind].end())
            continue;
        // A folder whose last row went keeps its node until the shape is
        // built again; it lies in the library only while a row lies in it or below.
        const auto& nodes = folders.nodes[kind];
        const auto node = size_t(found->second);
        // In preorder the subtree is the run after the node whose depth exceeds the node's own
        // depth. Any node there holding a row directly is enough.
        for (auto j = node; j < nodes.size() && (j == node || nodes[j].depth > nodes[node].depth); ++j)
            if (folders.rowsInNode[kind][j] > 0)
                return true;
    }
    return false;
}
} // namespace Service
