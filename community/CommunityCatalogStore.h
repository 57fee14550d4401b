#pragma once

#include "browser/BrowserItem.h"
#include "community/CommunityRecords.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace Service
{
class HalvikCommunityClient;

// The local mirror of the online preset catalogue: every online preset this
// machine has learned about, as browser rows, kept in two files in the maker's
// per-user folder so that the online browser has rows as soon as it opens.
// It merges the client's list results and decides when to ask the service
// again (cold, delta and daily popular syncs, a throttled server search).
// Message thread only. Answers that arrive after the store is gone do nothing.
class CommunityCatalogStore
{
public:
    enum class SyncState : std::uint8_t
    {
        Idle = 0,    // nothing running; the last sync (if any) worked
        Syncing = 1,
        Failed = 2,  // the last sync failed with a service or format error
        Offline = 3  // the last sync could not connect
    };

    // Why a sync is asked for; each reason has its own minimum interval since
    // the last completed sync.
    enum class SyncTrigger : std::uint8_t
    {
        OnlineModeEntered = 0, // always
        QueryChanged = 1,      // 300000 ms
        EmptyResult = 2,       // 30000 ms
        Manual = 3             // always
    };

    static constexpr const char* catalogFileName = "community-catalog.xml";
    static constexpr const char* metaFileName = "community-catalog.meta.xml";
    static constexpr int schemaVersion = 4;
    static constexpr juce::int64 queryChangedIntervalMs = 300000;
    static constexpr juce::int64 emptyResultIntervalMs = 30000;
    static constexpr juce::int64 popularIntervalMs = 86400000;
    static constexpr juce::int64 searchFallbackIntervalMs = 5000;
    static constexpr int coldPopularLimit = 500;
    static constexpr int syncPageSize = 1000;
    static constexpr int searchLimit = 100;

    // The client must outlive the store. The mirror lives in the maker's
    // per-user folder; when that cannot be determined it lives in memory only
    // and nothing is read or written.
    explicit CommunityCatalogStore(HalvikCommunityClient& client);
    // The mirror in `folder` (an empty path: memory only).
    CommunityCatalogStore(HalvikCommunityClient& client, const juce::File& folder);
    ~CommunityCatalogStore();

    // After every merge that changed or saved the mirror.
    std::function<void()> onCatalogUpdated;
    // When the sync state changes.
    std::function<void(SyncState)> onSyncStateChanged;

    // Replaces the mirror with the files' contents.
    void load();
    // Writes both files, each replaced in one step.
    void save();

    // A sync result as a delta: active records are added or updated, any other
    // status removes the slug. Then stamps the sync, saves and reports, even
    // for an empty result.
    void applyDeltaRecords(const CommunityListResult& result);
    // Active records are added or updated; nothing is removed. Saves and
    // reports only when a record was taken.
    void upsertRecords(const CommunityListResult& result);

    // Starts a sync unless one runs or the trigger's interval has not passed
    // since the last completed sync; true when started.
    bool requestSync(SyncTrigger trigger);
    // Asks the service for a query that found nothing in the mirror, at most
    // once per 5 s for the same text and tags; true when sent. Needs text or tags.
    bool requestSearchFallback(const juce::String& text, const juce::StringArray& tags);

    // The mirror, in merge order.
    const std::vector<BrowserItem>& getItems() const { return items; }
    const juce::String& getLastSyncIso() const { return lastSyncIso; }
    juce::int64 getLastSyncTime() const { return lastSyncTime; }
    juce::int64 getLastPopularSyncTime() const { return lastPopularSyncTime; }
    const juce::String& getLastError() const { return lastError; }
    bool isSyncing() const { return syncing.load(); }
    SyncState getSyncState() const { return syncState; }
    const juce::File& getFolder() const { return folder; }
    juce::File getCatalogFile() const;
    juce::File getMetaFile() const;

    // A browser row of a catalogue record; none for a type other than
    // "preset" or "curve", or a record without a slug.
    static std::optional<BrowserItem> itemFromRecord(const CommunityPreset& record);

private:
    void setSyncState(SyncState state);
    void dispatchSync();
    void dispatchColdSync();
    void dispatchDeltaSync();
    void maybeRefreshPopular();
    void handleColdSyncPages(const CommunityListResult& result);
    void handleDeltaSyncResult(const CommunityListResult& result);
    void failSync(const CommunityListResult& result);
    // Adds or replaces active records; `removeInactive` drops the others' slugs.
    bool mergeRecords(const CommunityListResult& result, bool removeInactive);
    void fireCatalogUpdated();

    HalvikCommunityClient& client;
    std::vector<BrowserItem> items;
    juce::String lastSyncIso;
    juce::int64 lastSyncTime = 0;
    juce::int64 lastPopularSyncTime = 0;
    juce::String lastError;
    std::atomic<bool> syncing { false };
    SyncState syncState = SyncState::Idle;
    juce::File folder;
    std::unordered_map<std::string, juce::int64> searchFallbackTimes;

    JUCE_DECLARE_WEAK_REFERENCEABLE(CommunityCatalogStore)
    JUCE_DECLARE_NON_COPYABLE(CommunityCatalogStore)
};
} // namespace Service
