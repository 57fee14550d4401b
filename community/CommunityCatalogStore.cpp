/*
 * Keeps the catalogue mirror in memory and in two files. load reads the meta file first and drops
 * the catalogue when the schema differs; save writes the catalogue and then the meta file,
 * replacing each one. itemFromRecord turns service records into browser rows, and mergeRecords
 * folds a list result into those rows by slug. applyDeltaRecords also removes inactive slugs and
 * moves the sync stamp, while upsertRecords only adds or updates. Each saved change is reported
 * through onCatalogUpdated.
 */
#include "community/CommunityCatalogStore.h"

#include "community/CatalogFiles.h"
#include "platform/Folders.h"
#include "platform/System.h"
#include "presets/PresetFileIO.h"

#include <unordered_map>

namespace Service
{
namespace
{
juce::String readText(const juce::File& file)
{
    juce::MemoryBlock bytes;
    // An unreadable or missing file gives empty text, which parses as no document: no meta, and an
    // empty catalogue.
    if (! PresetFileIO::readWholeFile(file, bytes))
        return {};
    return juce::String::fromUTF8(static_cast<const char*>(bytes.getData()), (int) bytes.getSize());
}

void writeAtomically(const juce::File& target, const juce::MemoryBlock& bytes)
{
    // A uniquely named sibling renamed over the target: a crash leaves the
    // old catalogue or the new one, never none. Failures are silent; the
    // mirror in memory stays as merged.
    PresetFileIO::replaceFile(target, bytes.getData(), bytes.getSize());
}
} // namespace

CommunityCatalogStore::CommunityCatalogStore(HalvikCommunityClient& c)
    : CommunityCatalogStore(c, platform::getMakerFolder(platform::Scope::user))
{
}

CommunityCatalogStore::CommunityCatalogStore(HalvikCommunityClient& c, const juce::File& mirrorFolder)
    : client(c), folder(mirrorFolder)
{
    load();
}

CommunityCatalogStore::~CommunityCatalogStore() = default;

juce::File CommunityCatalogStore::getCatalogFile() const
{
    // An empty folder means memory only, and an empty File makes no path.
    return folder == juce::File() ? juce::File() : folder.getChildFile(catalogFileName);
}

juce::File CommunityCatalogStore::getMetaFile() const
{
    return folder == juce::File() ? juce::File() : folder.getChildFile(metaFileName);
}

void CommunityCatalogStore::load()
{
    items.clear();
    lastSyncIso.clear();
    lastSyncTime = 0;
    lastPopularSyncTime = 0;
    if (folder == juce::File())
        return;

    // Without a readable meta file the block is skipped: the catalogue is still read, but
    // lastSyncIso stays empty, so the next sync is cold.
    if (const auto meta = CatalogFiles::readMeta(readText(getMetaFile())))
    {
        // Another schema's catalogue is not ours to read: start empty, sync cold.
        if (meta->schemaVersion != schemaVersion)
            return;
        lastSyncIso = meta->lastSyncIso;
        // lastSyncTime is taken from the service's text here, but from the local clock after each
        // applied delta.
        lastSyncTime = parseServerTimestamp(lastSyncIso).toMilliseconds();
        lastPopularSyncTime = meta->lastPopularSyncTime;
    }
    items = CatalogFiles::readCatalog(readText(getCatalogFile()));
}

void CommunityCatalogStore::save()
{
    if (folder == juce::File())
        return;
    // The catalogue goes first. A crash between the two writes leaves the new rows with the older
    // meta file, so the next delta asks from an earlier point again.
    writeAtomically(getCatalogFile(), CatalogFiles::writeCatalog(items));

    CatalogFiles::Meta meta;
    meta.schemaVersion = schemaVersion;
    meta.lastSyncIso = lastSyncIso;
    meta.lastPopularSyncTime = lastPopularSyncTime;
    writeAtomically(getMetaFile(), CatalogFiles::writeMeta(meta));
}

std::optional<BrowserItem> CommunityCatalogStore::itemFromRecord(const CommunityPreset& record)
{
    PresetType type;
    if (record.type == "preset")
        type = PresetType::plugin;
    else if (record.type == "curve")
        type = PresetType::transferFunction;
    else
        return std::nullopt;
    // A row without a slug can be neither matched by later syncs nor downloaded.
    if (record.slug.isEmpty())
        return std::nullopt;
    return CatalogFiles::makeOnlineItem(record.slug, record.title, record.author, record.description, record.tags, type,
                                        record.fileSize, record.downloadCount,
                                        parseServerTimestamp(record.createdAt).toMilliseconds(), record.updatedAt);
}

bool CommunityCatalogStore::mergeRecords(const CommunityListResult& result, bool removeInactive)
{
    // Slug to position, first match wins; removals are marked and compacted
    // at the end so that positions stay valid during the loop.
    std::unordered_map<juce::String, size_t> positions;
    // Room for every old and new slug, so nothing rehashes during the loop.
    positions.reserve(items.size() + result.items.size());
    for (size_t i = 0; i < items.size(); ++i)
        positions.emplace(items[i].remoteSlug, i);

    std::vector<bool> removed;
    bool took = false;
    for (const auto& record : result.items)
    {
        // Looked up before the status is checked, because both branches use the position.
        const auto found = positions.find(record.slug);
        if (record.status == "active")
        {
            auto item = itemFromRecord(record);
            if (! item)
                continue;
            took = true;
            if (found != positions.end())
                items[found->second] = std::move(*item);
            else
            {
                // A new slug is entered here, so a second record for it in the same result
                // replaces this row instead of adding another.
                positions.emplace(record.slug, items.size());
                items.push_back(std::move(*item));
            }
        }
        else if (removeInactive && found != positions.end())
        {
            // The marks grow to the current size only when a removal happens; rows appended after
            // this point are covered by the resize before compaction.
            removed.resize(items.size(), false);
            removed[found->second] = true;
            // Erased, so a later active record with the same slug is appended as a new row while
            // the old one is still dropped.
            positions.erase(found);
            took = true;
        }
    }

    if (! removed.empty())
    {
        removed.resize(items.size(), false);
        size_t kept = 0;
        // Compaction keeps the survivors in their merge order.
        for (size_t i = 0; i < items.size(); ++i)
            if (! removed[i])
            {
                if (kept != i)
                    items[kept] = std::move(items[i]);
                ++kept;
            }
        items.resize(kept);
    }
    return took;
}

void CommunityCatalogStore::applyDeltaRecords(const CommunityListResult& result)
{
    // Compared as text against the old stamp, so an empty result keeps lastSyncIso as it was.
    auto newest = lastSyncIso;
    for (const auto& record : result.items)
        if (record.updatedAt.compare(newest) > 0)
            newest = record.updatedAt;

    mergeRecords(result, true);
    lastSyncIso = newest;
    lastSyncTime = platform::currentTimeMillis();
    // The mirror is saved and reported even when nothing changed, so the new stamp always reaches
    // the meta file.
    save();
    fireCatalogUpdated();
}

void CommunityCatalogStore::upsertRecords(const CommunityListResult& result)
{
    // An empty result neither saves nor reports.
    if (result.items.empty())
        return;
    if (mergeRecords(result, false))
    {
        save();
        fireCatalogUpdated();
    }
}

void CommunityCatalogStore::fireCatalogUpdated()
{
    if (onCatalogUpdated)
        onCatalogUpdated();
}
} // namespace Service
