#pragma once

#include "browser/BrowserItem.h"
#include "browser/BrowserRows.h"
#include "presets/PresetManager.h"
#include "presets/PresetTypes.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Service
{
struct StringKeyHash
{
    size_t operator()(const juce::String& s) const noexcept { return s.hash(); }
};

template <typename Value>
using StringKeyMap = std::unordered_map<juce::String, Value, StringKeyHash>;

// What a metadata reader gave for a file, and the size and modification time
// the file had then.
struct CachedRead
{
    juce::int64 size = -1;
    juce::int64 modified = 0;
    BrowserMetadata metadata;
};
using ReadCache = StringKeyMap<CachedRead>;
using PathSet = std::unordered_set<juce::String, StringKeyHash>;

// Everything that turning preset files into browser rows reads, owned by the
// context so that a worker thread can index while the managers change.
struct IndexContext
{
    // Per kind (PresetType::plugin, then transferFunction); a kind without a
    // manager has present false.
    bool present[2] = { false, false };
    PresetManager::Folders folders[2];
    std::function<BrowserMetadata(const juce::File&)> reader;
    // The factory overrides store as read when the context was made; invalid
    // to read the store afresh for each row.
    juce::ValueTree overrides;
    // The reads of an earlier scan, shared and never changed, so a scan
    // abandoned on its worker leaves the library's copy intact; files in
    // `readAgain` are read afresh whatever their times say.
    std::shared_ptr<const ReadCache> previous;
    PathSet readAgain;
    // What this scan read (or kept from `previous`).
    ReadCache cache;
    // Folder labels per containing folder, kind and factory flag (files share folders).
    StringKeyMap<juce::String> labels;

    // Order-dependent digest of every file indexed (path, size, modification
    // time); `settled` turns false when a file was too fresh to trust it.
    std::uint64_t digest = 1469598103934665603ull;
    bool settled = true;
};

// Whether the file lies somewhere below the folder (never below an unset one).
bool isBelow(const juce::File& file, const juce::File& folder);

// One row for the file, its metadata read through the context's cache.
BrowserItem makeBrowserItem(IndexContext& context, const juce::File& file, PresetType type, bool isFactory);

// Whether the overrides hide this factory row.
bool isHiddenFactoryRow(const IndexContext& context, const BrowserItem& item);

// What a whole scan found: the managers' lists and the rows, "A-Z".
struct LibraryScanResult
{
    juce::Array<PresetManager::ListEntry> lists[2];
    BrowserRows items;
    bool complete = false;  // false when it was cancelled
};

// Lists both kinds' folders and indexes every file. Reads only the context,
// so any thread may run it; stops early when `cancelled` turns true.
LibraryScanResult scanLibrary(IndexContext& context, const std::atomic<bool>& cancelled);
} // namespace Service
