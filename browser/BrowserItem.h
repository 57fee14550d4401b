#pragma once

#include "presets/PresetTypes.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace Service
{
struct BrowserQuery;

// One row of the preset browser: a preset file on this machine or a preset of
// the online catalogue.
struct BrowserItem
{
    juce::File file;                      // empty for an online row
    PresetType type = PresetType::any;
    juce::String name;
    juce::String artist;
    juce::String description;
    juce::StringArray tags;               // the preset's own tags
    juce::StringArray derivedTags;        // from its kind and lanes; never written to files
    juce::int64 createdAt = 0;            // ms since 1970-01-01 UTC, 0 when unknown
    bool isFactory = false;
    juce::String factoryKey;              // key in the factory-overrides store
    juce::String searchText;              // lower case, see makeSearchText
    juce::String folder;                  // folder label of a local row
    bool isOnline = false;
    juce::String remoteSlug;
    juce::int64 fileSize = 0;             // online rows only
    int downloadCount = 0;                // online rows only
    juce::String updatedAt;               // online rows only, ISO 8601
    juce::String unreadable;              // why a local file cannot be used; empty when it can

    // Every condition of the query, in order; `words` come from makeQueryWords.
    bool matches(const BrowserQuery& query, const juce::StringArray& words) const;
    // Every condition but the text: kinds, folder and tags.
    bool matchesFilters(const BrowserQuery& query) const;
    // Whether the search text holds every word.
    bool matchesWords(const juce::StringArray& words) const;
};

enum BrowserSortMode
{
    sortAtoZ = 0,
    sortLogical = 1,
    sortNewest = 2,
    sortOldest = 3,
    sortMostDownloaded = 4
};

struct BrowserQuery
{
    juce::String text;
    juce::StringArray tags;   // a row must carry all of them
    int typeFilter = 0;       // 0 all, 1 full patches, 2 transfer functions
    int sortMode = sortAtoZ;
    juce::String folder;      // folder label; empty for no folder filter
    int folderType = 2;       // PresetType of the folder filter, 2 for any

    bool operator==(const BrowserQuery&) const = default;
};

// The search text of a row: name, artist, description, tags and derived tags
// (each list joined with single spaces), one space between the five parts,
// all lower case.
juce::String makeSearchText(const BrowserItem& item);

// The query text as lower-case words split at spaces, tabs and line breaks.
juce::StringArray makeQueryWords(const juce::String& text);

// Whether every row holding the words `after` holds the words `before`:
// each earlier word lies inside one of the later ones (typing on, adding a word).
bool wordsNarrow(const juce::StringArray& before, const juce::StringArray& after);

// Whether a row's folder label lies in the folder filter: equal to it, or
// below it ("<filter>/..."), ignoring case.
bool folderMatches(const juce::String& rowFolder, const juce::String& filter);

// The order of one of the five sort modes: whether a comes before b. A mode
// that is none of them orders nothing (`sorts` is false).
struct BrowserOrder
{
    int sortMode = sortAtoZ;
    bool sorts() const noexcept { return sortMode >= sortAtoZ && sortMode <= sortMostDownloaded; }
    bool operator()(const BrowserItem& a, const BrowserItem& b) const;
};

// Sorts in place in one of the five orders; other values leave the order.
void sortBrowserItems(std::vector<BrowserItem>& items, int sortMode);

// Copies of the rows that match the query, in the query's order.
std::vector<BrowserItem> searchBrowserItems(const std::vector<BrowserItem>& items, const BrowserQuery& query);
} // namespace Service
