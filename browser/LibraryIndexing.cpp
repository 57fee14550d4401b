/*
 * Turns preset files into browser rows for the library scan. scanLibrary loads the factory
 * overrides once, lists each present kind's folders through PresetManager::scanFolders, and builds
 * a row per file with makeBrowserItem. That function reads metadata through a per-path cache
 * checked by size and modification time, applies factory overrides, and reuses one folder label
 * per parent directory. Along the way a digest mixes paths, sizes, times, folders and overrides,
 * and context.settled turns false when a file is too new or cannot be stat'ed. Rows hidden by an
 * override are left out, and a cancelled scan returns early without setting `complete`.
 */
#include "browser/LibraryIndexing.h"

#include "platform/Files.h"
#include "presets/FactoryOverrideStore.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

namespace Service
{
bool isBelow(const juce::File& file, const juce::File& folder)
{
    // An empty folder path never counts as holding the file.
    return folder.getFullPathName().isNotEmpty() && file.isAChildOf(folder);
}

namespace
{

// The folders between the root and the file, joined with "/"; empty when the
// file lies directly in the root.
juce::String relativeFolder(const juce::File& file, const juce::File& root)
{
    juce::StringArray parts;
    // Climbs from the file's folder up to `root`, putting each name in front: root/Bass/Soft/x
    // gives "Bass/Soft".
    for (auto dir = file.getParentDirectory(); dir != root; dir = dir.getParentDirectory())
    {
        const auto parent = dir.getParentDirectory();
        // A directory that is its own parent is the file system's root.
        if (parent == dir)
            return {};  // reached the file system's root without meeting `root`
        parts.insert(0, dir.getFileName());
    }
    return parts.joinIntoString("/");
}

juce::String joinLabel(const juce::String& top, const juce::String& relative)
{
    // E.g. "User" and "Bass" give "User/Bass"; an empty relative part gives just "User".
    return relative.isEmpty() ? top : top + "/" + relative;
}

// Trims each piece and drops empties and case-insensitive repeats, keeping the first spelling: "
// Bass, bass ,,Pad" gives {"Bass", "Pad"}.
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

// Full patches get "QVX", then "Single" for one lane or a mixer tag for two or more; 0 lanes or
// another mixer mode add nothing further. Transfer functions always get just "Single"; other kinds
// get none.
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

void mix(std::uint64_t& digest, std::uint64_t value)
{
    // FNV-1a over the value's bytes.
    for (int i = 0; i < 8; ++i)
    {
        // Low byte first; the digest depends on the order values are mixed in.
        digest ^= (value >> (8 * i)) & 0xffu;
        digest *= 1099511628211ull;
    }
}

const PresetManager::Folders* foldersOf(const IndexContext& context, PresetType type)
{
    const int kind = int(type);
    // Only kinds 0 and 1 have folders; null leaves a row without folder label or factory override.
    if (kind < 0 || kind > 1 || !context.present[kind])
        return nullptr;
    return &context.folders[kind];
}

BrowserMetadata readMetadata(IndexContext& context, const juce::File& file)
{
    // Without a reader nothing is read, cached or mixed into the digest.
    if (!context.reader)
        return {};
    // Nanoseconds where the file system keeps them: a rewrite within the same
    // millisecond is still seen.
    const std::filesystem::path path(file.getFullPathName().toStdString());
    std::error_code error;
    const auto size = juce::int64(std::filesystem::file_size(path, error));
    // When file_size fails, the time is 0 and last_write_time is skipped, leaving `error` set.
    const auto modified = error ? juce::int64(0)
                                : juce::int64(std::filesystem::last_write_time(path, error).time_since_epoch().count());
    // The path is mixed in before the error check, so a file that cannot be stat'ed still moves
    // the digest.
    mix(context.digest, std::uint64_t(file.getFullPathName().hashCode64()));
    if (error)
    {
        // Nothing stat'ed means nothing to check a cache entry against: the file is read directly,
        // left uncached, and the scan counts as unsettled.
        context.settled = false;
        return context.reader(file);
    }
    mix(context.digest, std::uint64_t(size));
    mix(context.digest, std::uint64_t(modified));
    // File times tick coarsely: a file changed in the last moments may change
    // again without its time moving, so it is read again (as git does).
    const auto age = std::filesystem::file_time_type::clock::now().time_since_epoch().count() - modified;
    const bool settled = age > juce::int64(std::chrono::duration_cast<std::filesystem::file_time_type::duration>(
                                              std::chrono::seconds(2)).count());
    context.settled = context.settled && settled;
    const auto key = file.getFullPathName();
    // A new path gets a fresh entry here that the read below fills.
    auto& cached = context.cache[key];
    if (cached.size == size && cached.modified == modified && settled)
        return cached.metadata;
    // `previous` is an earlier scan's cache; paths in `readAgain` are always read anew.
    if (context.previous != nullptr && settled && context.readAgain.count(key) == 0)
    {
        if (const auto found = context.previous->find(key);
            found != context.previous->end() && found->second.size == size && found->second.modified == modified)
        {
            // Copies the earlier entry into this cache, so the next scan finds it here.
            cached = found->second;
            return cached.metadata;
        }
    }
    cached = { size, modified, context.reader(file) };
    return cached.metadata;
}

juce::String makeFolderLabel(const juce::File& file, bool isFactory, const PresetManager::Folders* folders)
{
    if (folders == nullptr)
        return {};
    // A factory row's label is only its path below the factory folder, with no prefix; outside
    // that folder it is empty.
    if (isFactory)
        return isBelow(file, folders->factoryFolder) ? relativeFolder(file, folders->factoryFolder) : juce::String();
    if (isBelow(file, folders->userFolder))
        return joinLabel("User", relativeFolder(file, folders->userFolder));
    // The first extra folder holding the file wins; its label starts with that folder's own name.
    for (const auto& folder : folders->extraScanFolders)
        if (isBelow(file, folder))
            return joinLabel(folder.getFileName(), relativeFolder(file, folder));
    return {};
}

void applyFactoryOverride(const IndexContext& context,
                          BrowserItem& item,
                          BrowserMetadata& metadata,
                          const PresetManager::Folders* folders)
{
    if (folders == nullptr)
        return;
    item.factoryKey = FactoryOverrideStore::makeKey(item.file, folders->factoryFolder,
                                                    folders->factoryFolder.getFileName());
    // Uses the overrides held by the context when valid, otherwise the store's own lookup.
    const auto entry = context.overrides.isValid() ? FactoryOverrideStore::get(context.overrides, item.factoryKey)
                                                   : FactoryOverrideStore::get(item.factoryKey);
    // Only non-empty override fields replace the file's values.
    if (entry.name.isNotEmpty())
        metadata.name = entry.name;
    if (entry.description.isNotEmpty())
        metadata.description = entry.description;
    if (entry.tags.isNotEmpty())
        metadata.tags = entry.tags;
}
} // namespace

BrowserItem makeBrowserItem(IndexContext& context, const juce::File& file, PresetType type, bool isFactory)
{
    BrowserItem item;
    item.file = file;
    item.type = type;
    item.isFactory = isFactory;

    auto metadata = readMetadata(context, file);
    const auto* folders = foldersOf(context, type);

    if (isFactory)
        applyFactoryOverride(context, item, metadata, folders);

    item.name = metadata.name.isNotEmpty() ? metadata.name : file.getFileNameWithoutExtension();
    item.artist = metadata.artist;
    item.description = metadata.description;
    item.remoteSlug = metadata.remoteSlug;
    item.tags = splitTags(metadata.tags);
    item.derivedTags = deriveTags(type, metadata.numLanes, metadata.mixerMode);
    // The metadata time wins; otherwise the file's creation time, with negative times clamped to 0
    // (unknown).
    item.createdAt = metadata.createdAt != 0
                       ? metadata.createdAt
                       : std::max<juce::int64>(0, platform::getFileCreationTime(file).toMilliseconds());
    item.unreadable = metadata.readError;

    // The label depends only on the kind, the factory flag and the parent folder, so the files of
    // one folder compute it once.
    const auto key = juce::String(int(type)) + (isFactory ? "f" : "u") + file.getParentDirectory().getFullPathName();
    auto found = context.labels.find(key);
    if (found == context.labels.end())
        found = context.labels.emplace(key, makeFolderLabel(file, isFactory, folders)).first;
    item.folder = found->second;
    item.searchText = makeSearchText(item);
    return item;
}

bool isHiddenFactoryRow(const IndexContext& context, const BrowserItem& item)
{
    // Rows that are not factory rows, or that have no key, are never hidden.
    if (!item.isFactory || item.factoryKey.isEmpty())
        return false;
    return context.overrides.isValid() ? FactoryOverrideStore::isHidden(context.overrides, item.factoryKey)
                                       : FactoryOverrideStore::isHidden(item.factoryKey);
}

LibraryScanResult scanLibrary(IndexContext& context, const std::atomic<bool>& cancelled)
{
    LibraryScanResult result;
    // Loaded once per context and reused for every row and for isHiddenFactoryRow.
    if (!context.overrides.isValid())
        context.overrides = FactoryOverrideStore::load();
    // Mixing the overrides in makes any change to them change the digest.
    mix(context.digest, std::uint64_t(context.overrides.toXmlString().hashCode64()));

    for (int kind = 0; kind < 2; ++kind)
    {
        if (!context.present[kind])
            continue;
        const auto& folders = context.folders[kind];
        // Folder paths are mixed in too, so moving a folder changes the digest even with the same
        // files.
        for (const auto& folder : { folders.factoryFolder, folders.userFolder })
            mix(context.digest, std::uint64_t(folder.getFullPathName().hashCode64()));
        for (const auto& folder : folders.extraScanFolders)
            mix(context.digest, std::uint64_t(folder.getFullPathName().hashCode64()));

        result.lists[kind] = PresetManager::scanFolders(folders, context.overrides, &cancelled);
        result.items.reserve(result.items.size() + size_t(result.lists[kind].size()));
        for (const auto& entry : result.lists[kind])
        {
            // Cancelled midway: the rows built so far are returned and `complete` stays unset.
            if (cancelled.load(std::memory_order_relaxed))
                return result;
            auto item = makeBrowserItem(context, entry.file, PresetType(kind), entry.isFactory);
            if (!isHiddenFactoryRow(context, item))
                result.items.push_back(std::move(item));
        }
    }
    if (cancelled.load(std::memory_order_relaxed))
        return result;

    // Sorted A-Z, so later A-Z sorts of rows kept in this order pass the is_sorted check and skip
    // sorting.
    result.items.sort(sortAtoZ);
    result.items.reserve(capacityForRows(result.items.size()));
    result.complete = true;
    return result;
}
} // namespace Service
