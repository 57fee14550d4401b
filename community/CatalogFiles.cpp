#include "community/CatalogFiles.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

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

// One attribute, escaped as the XML writer escapes it: markup characters as
// entities, control characters (the tags' line breaks) as character references.
void writeAttribute(juce::MemoryOutputStream& out, const juce::Identifier& name, const juce::String& value)
{
    out << " " << name.toString() << "=\"";
    const auto* text = value.toRawUTF8();
    const auto* run = text; // start of the bytes written as they are
    for (const auto* p = text;; ++p)
    {
        const auto c = (unsigned char) *p;
        const bool plain = c >= 0x20 && c != 0x7f && c != '&' && c != '"' && c != '<' && c != '>';
        if (plain)
            continue;
        out.write(run, (size_t) (p - run));
        run = p + 1;
        switch (c)
        {
            case 0: out << "\""; return;
            case '&': out << "&amp;"; break;
            case '"': out << "&quot;"; break;
            case '<': out << "&lt;"; break;
            case '>': out << "&gt;"; break;
            default: out << "&#" << juce::String((int) c) << ";"; break;
        }
    }
}

std::unique_ptr<juce::XmlElement> parseAnyRoot(const juce::String& xmlText)
{
    // A document cut short (a full disk, a crash of another writer) is no document.
    juce::XmlDocument document(xmlText);
    auto root = document.getDocumentElement();
    if (root == nullptr || document.getLastParseError().isNotEmpty())
        return nullptr;
    return root;
}

std::unique_ptr<juce::XmlElement> parse(const juce::String& xmlText, const juce::Identifier& rootType)
{
    auto root = parseAnyRoot(xmlText);
    if (root == nullptr || ! root->hasTagName(rootType.toString()))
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
    // The text juce::Time::toISO8601 makes, from one localtime_r call: that
    // reads the zone once per process, where mktime reads the zone file on
    // every call (10,000 rows per save).
    const auto seconds = (std::time_t) (millis >= 0 ? millis / 1000 : -((999 - millis) / 1000));
    const int milliseconds = (int) (millis - (juce::int64) seconds * 1000);
    std::tm local {};
    if (localtime_r(&seconds, &local) == nullptr)
        return juce::Time(millis).toISO8601(true);

    char text[48];
    int length = std::snprintf(text, sizeof(text), "%04d-%02d-%02dT%02d:%02d:%02d.%03d", local.tm_year + 1900,
                               local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, milliseconds);
    const auto offsetMinutes = (int) (local.tm_gmtoff / 60);
    if (offsetMinutes == 0)
        length += std::snprintf(text + length, sizeof(text) - (size_t) length, "Z");
    else
        length += std::snprintf(text + length, sizeof(text) - (size_t) length, "%+03d:%02d", offsetMinutes / 60,
                                std::abs(offsetMinutes) % 60);
    return juce::String(text, (size_t) length);
}

juce::int64 isoToTime(const juce::String& text)
{
    return text.isEmpty() ? 0 : juce::Time::fromISO8601(text).toMilliseconds();
}

juce::MemoryBlock writeCatalog(const std::vector<BrowserItem>& items)
{
    // Written directly rather than through a juce::XmlElement tree: a merge
    // saves 10,000 rows on the message thread, and the tree costs most of
    // that time. Same document, one row per line.
    juce::MemoryOutputStream out(items.size() * 320 + 128);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<" << catalogType.toString() << ">\r\n";
    for (const auto& item : items)
    {
        out << "  <" << presetType.toString();
        writeAttribute(out, slugId, item.remoteSlug);
        writeAttribute(out, titleId, item.name);
        writeAttribute(out, authorId, item.artist);
        writeAttribute(out, descriptionId, item.description);
        writeAttribute(out, tagsId, item.tags.joinIntoString("\n"));
        writeAttribute(out, typeId, item.type == PresetType::plugin ? "preset" : "curve");
        writeAttribute(out, fileSizeId, juce::String(item.fileSize));
        writeAttribute(out, downloadCountId, juce::String(item.downloadCount));
        writeAttribute(out, createdAtId, timeToIso(item.createdAt));
        writeAttribute(out, updatedAtId, item.updatedAt);
        out << "/>\r\n";
    }
    out << "</" << catalogType.toString() << ">\r\n";
    return out.getMemoryBlock();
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
    const auto root = parseAnyRoot(xmlText);
    if (root == nullptr)
        return std::nullopt;
    Meta meta;
    // A document of another kind is no meta file of ours: it reads as a
    // schema no version of the store writes, which discards the catalogue.
    if (! root->hasTagName(metaType.toString()))
        return meta;
    meta.schemaVersion = root->getIntAttribute(schemaVersionId);
    meta.lastSyncIso = root->getStringAttribute(lastSyncIsoId);
    meta.lastPopularSyncTime = isoToTime(root->getStringAttribute(lastPopularSyncIsoId));
    return meta;
}
} // namespace Service::CatalogFiles
