#include "community/CatalogFiles.h"

namespace Service::CatalogFiles
{
namespace
{
// Names shared by both files, made once when the module loads.
const juce::Identifier catalogType("CommunityCatalog");
const juce::Identifier presetType("preset");
const juce::Identifier metaType("CommunityCatalogMeta");
const juce::Identifier slugId("slug");
const juce::Identifier titleId("title");
const juce::Identifier authorId("author");
const juce::Identifier descriptionId("description");
const juce::Identifier tagsId("tags");
const juce::Identifier typeId("type");
const juce::Identifier fileSizeId("fileSize");
const juce::Identifier downloadCountId("downloadCount");
const juce::Identifier createdAtId("createdAt");
const juce::Identifier updatedAtId("updatedAt");
const juce::Identifier schemaVersionId("schemaVersion");
const juce::Identifier lastSyncIsoId("lastSyncIso");
const juce::Identifier lastPopularSyncIsoId("lastPopularSyncIso");

juce::MemoryBlock toBytes(const juce::XmlElement& root)
{
    juce::MemoryOutputStream out;
    root.writeTo(out); // UTF-8 declaration, CR LF, attribute lists wrapped at 60 columns
    return out.getMemoryBlock();
}

std::unique_ptr<juce::XmlElement> parse(const juce::String& xmlText, const juce::Identifier& rootType)
{
    // A document cut short (a full disk, a crash of another writer) is no document.
    juce::XmlDocument document(xmlText);
    auto root = document.getDocumentElement();
    if (root == nullptr || document.getLastParseError().isNotEmpty() || ! root->hasTagName(rootType.toString()))
        return nullptr;
    return root;
}
} // namespace

BrowserItem makeOnlineItem(juce::String slug, juce::String title, juce::String author, juce::String description,
                           juce::StringArray tags, PresetType type, juce::int64 fileSize, int downloadCount,
                           juce::int64 createdAt, juce::String updatedAt)
{
    BrowserItem item;
    item.isOnline = true;
    item.remoteSlug = std::move(slug);
    item.name = std::move(title);
    item.artist = std::move(author);
    item.description = std::move(description);
    item.tags = std::move(tags);
    item.type = type;
    item.derivedTags.add(type == PresetType::plugin ? "QVX" : "Transfer Function");
    item.fileSize = fileSize;
    item.downloadCount = downloadCount;
    item.createdAt = createdAt;
    item.updatedAt = std::move(updatedAt);
    item.searchText = makeSearchText(item);
    return item;
}

juce::String timeToIso(juce::int64 millis)
{
    return juce::Time(millis).toISO8601(true);
}

juce::int64 isoToTime(const juce::String& text)
{
    return text.isEmpty() ? 0 : juce::Time::fromISO8601(text).toMilliseconds();
}

juce::MemoryBlock writeCatalog(const std::vector<BrowserItem>& items)
{
    juce::XmlElement root(catalogType);
    for (const auto& item : items)
    {
        auto* row = root.createNewChildElement(presetType);
        row->setAttribute(slugId, item.remoteSlug);
        row->setAttribute(titleId, item.name);
        row->setAttribute(authorId, item.artist);
        row->setAttribute(descriptionId, item.description);
        row->setAttribute(tagsId, item.tags.joinIntoString("\n"));
        row->setAttribute(typeId, item.type == PresetType::plugin ? "preset" : "curve");
        row->setAttribute(fileSizeId, juce::String(item.fileSize));
        row->setAttribute(downloadCountId, item.downloadCount);
        row->setAttribute(createdAtId, timeToIso(item.createdAt));
        row->setAttribute(updatedAtId, item.updatedAt);
    }
    return toBytes(root);
}

std::optional<BrowserItem> readRow(const juce::XmlElement& element)
{
    // Exact words: a missing or empty type is a curve, any other word no row.
    const auto typeText = element.getStringAttribute(typeId);
    PresetType type;
    if (typeText == "preset")
        type = PresetType::plugin;
    else if (typeText.isEmpty() || typeText == "curve")
        type = PresetType::transferFunction;
    else
        return std::nullopt;

    juce::StringArray tags;
    if (const auto tagText = element.getStringAttribute(tagsId); tagText.isNotEmpty())
        tags = juce::StringArray::fromTokens(tagText, "\n", "");

    return makeOnlineItem(element.getStringAttribute(slugId), element.getStringAttribute(titleId),
                          element.getStringAttribute(authorId), element.getStringAttribute(descriptionId),
                          std::move(tags), type, element.getStringAttribute(fileSizeId).getLargeIntValue(),
                          element.getIntAttribute(downloadCountId), isoToTime(element.getStringAttribute(createdAtId)),
                          element.getStringAttribute(updatedAtId));
}

std::vector<BrowserItem> readCatalog(const juce::String& xmlText)
{
    std::vector<BrowserItem> items;
    const auto root = parse(xmlText, catalogType);
    if (root == nullptr)
        return items;
    items.reserve((size_t) root->getNumChildElements());
    for (const auto* child : root->getChildIterator())
        if (auto item = readRow(*child))
            items.push_back(std::move(*item));
    return items;
}

juce::MemoryBlock writeMeta(const Meta& meta)
{
    juce::XmlElement root(metaType);
    root.setAttribute(schemaVersionId, meta.schemaVersion);
    root.setAttribute(lastSyncIsoId, meta.lastSyncIso);
    if (meta.lastPopularSyncTime > 0)
        root.setAttribute(lastPopularSyncIsoId, timeToIso(meta.lastPopularSyncTime));
    return toBytes(root);
}

std::optional<Meta> readMeta(const juce::String& xmlText)
{
    const auto root = parse(xmlText, metaType);
    if (root == nullptr)
        return std::nullopt;
    Meta meta;
    meta.schemaVersion = root->getIntAttribute(schemaVersionId);
    meta.lastSyncIso = root->getStringAttribute(lastSyncIsoId);
    meta.lastPopularSyncTime = isoToTime(root->getStringAttribute(lastPopularSyncIsoId));
    return meta;
}
} // namespace Service::CatalogFiles
