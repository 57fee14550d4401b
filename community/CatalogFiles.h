#pragma once

#include "browser/BrowserItem.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

// The two files of the catalogue mirror: "community-catalog.xml" with one
// "preset" element per row, and "community-catalog.meta.xml" with the schema
// version and the sync times.
namespace Service::CatalogFiles
{
struct Meta
{
    int schemaVersion = 0;
    juce::String lastSyncIso;        // the service's latest "updatedAt" text, maybe empty
    juce::int64 lastPopularSyncTime = 0; // ms since 1970; 0 = never (not written)
};

// An online row with its derived tag and search text filled in.
BrowserItem makeOnlineItem(juce::String slug, juce::String title, juce::String author, juce::String description,
                           juce::StringArray tags, PresetType type, juce::int64 fileSize, int downloadCount,
                           juce::int64 createdAt, juce::String updatedAt);

juce::MemoryBlock writeCatalog(const std::vector<BrowserItem>& items);
// The rows of a catalogue document; rows of an unknown type are skipped.
// Empty when the text is no catalogue.
std::vector<BrowserItem> readCatalog(const juce::String& xmlText);
// One row of the catalogue file; none for an unknown type.
std::optional<BrowserItem> readRow(const juce::XmlElement& element);

juce::MemoryBlock writeMeta(const Meta& meta);
// None when the text is no XML document; a document whose root is of another
// type gives schema version 0 (no version of the store writes that).
std::optional<Meta> readMeta(const juce::String& xmlText);

// ISO 8601 in local time with milliseconds and the zone offset; and back,
// 0 for a text that is no time.
juce::String timeToIso(juce::int64 millis);
juce::int64 isoToTime(const juce::String& text);
} // namespace Service::CatalogFiles
