// When and how the catalogue mirror asks the service again.
#include "community/CommunityCatalogStore.h"
#include "community/HalvikCommunityClient.h"
#include "community/WhileAlive.h"
#include "platform/System.h"

namespace Service
{
namespace
{
// Only sort and limit are set here; since, q and tags keep their defaults unless the caller fills
// them in afterwards.
HalvikCommunityClient::ListQuery makeQuery(const char* sort, int limit)
{
    HalvikCommunityClient::ListQuery query;
    query.sort = sort;
    query.limit = limit;
    return query;
}
} // namespace

void CommunityCatalogStore::setSyncState(SyncState state)
{
    // Only a real change reaches the callback, so a repeated Idle after Idle reports nothing.
    if (state == syncState)
        return;
    syncState = state;
    if (onSyncStateChanged)
        onSyncStateChanged(state);
}

bool CommunityCatalogStore::requestSync(SyncTrigger trigger)
{
    // A running sync refuses every trigger, even Manual.
    if (syncing.load())
        return false;

    // Example: lastSyncTime 0 (never synced) skips the switch, so any trigger starts a sync. A
    // sync 100000 ms ago refuses QueryChanged, which needs 300000, but lets EmptyResult through,
    // which needs 30000.
    const auto elapsed = platform::currentTimeMillis() - lastSyncTime;
    // A clock that went back lets every trigger through.
    if (lastSyncTime != 0 && elapsed >= 0)
    {
        switch (trigger)
        {
            case SyncTrigger::OnlineModeEntered:
            case SyncTrigger::Manual:
                break;
            case SyncTrigger::QueryChanged:
                if (elapsed < queryChangedIntervalMs)
                    return false;
                break;
            case SyncTrigger::EmptyResult:
                if (elapsed < emptyResultIntervalMs)
                    return false;
                break;
            // A trigger value outside the four named ones starts nothing once a sync has
            // completed, but passes before the first one because the switch is skipped.
            default:
                return false;
        }
    }
    dispatchSync();
    return true;
}

void CommunityCatalogStore::dispatchSync()
{
    // This is set before the request goes out, so requestSync refuses a second sync until a result
    // handler clears it.
    syncing.exchange(true);
    setSyncState(SyncState::Syncing);
    // lastSyncIso is empty when nothing was ever synced, or when load discarded another schema's
    // files; in both cases the whole list is fetched.
    if (lastSyncIso.isNotEmpty())
        dispatchDeltaSync();
    else
        dispatchColdSync();
}

void CommunityCatalogStore::dispatchColdSync()
{
    // Step 1, the popular list, is a head start; only step 2 decides the outcome.
    client.listPresets(makeQuery("popular", coldPopularLimit),
                       whileAlive<CommunityListResult>(this, [](CommunityCatalogStore& store, const CommunityListResult& popular) {
                           // A failed popular list is not reported: step 2 still runs. Its time is
                           // stamped only on success, so a stamp of 0 makes a later delta fetch
                           // the popular list again.
                           if (popular.error.isEmpty())
                           {
                               store.lastPopularSyncTime = platform::currentTimeMillis();
                               // These rows may be saved and announced before the full list
                               // arrives, so the browser has something to show early.
                               store.upsertRecords(popular);
                           }
                           store.client.paginatedListPresets(
                               makeQuery("newest", syncPageSize),
                               whileAlive<CommunityListResult>(&store, [](CommunityCatalogStore& s, const CommunityListResult& pages) {
                                   // The pages are applied as a delta with removals, which sets
                                   // lastSyncIso to the newest updatedAt they hold; from then on
                                   // syncs are deltas.
                                   s.handleColdSyncPages(pages);
                               }));
                       }));
}

void CommunityCatalogStore::dispatchDeltaSync()
{
    // Every page: a single page would move lastSyncIso past the changes it
    // did not hold, and they would never be fetched.
    auto query = makeQuery("newest", syncPageSize);
    // The service's own updatedAt text is sent back as the lower bound.
    query.since = lastSyncIso;
    client.paginatedListPresets(std::move(query),
                                whileAlive<CommunityListResult>(this, [](CommunityCatalogStore& store, const CommunityListResult& result) {
                                    store.handleDeltaSyncResult(result);
                                }));
}

void CommunityCatalogStore::failSync(const CommunityListResult& result)
{
    syncing.exchange(false);
    // The message stays until a later successful result clears it.
    lastError = result.error;
    // An answer refused on arrival is no sign of being offline: it fails, and says why.
    setSyncState(isNoConnection(result.errorKind, result.error) ? SyncState::Offline : SyncState::Failed);
}

void CommunityCatalogStore::handleColdSyncPages(const CommunityListResult& result)
{
    if (result.error.isNotEmpty())
    {
        failSync(result);
        return;
    }
    // Cleared before the merge, so a requestSync made from onCatalogUpdated is not refused as
    // running. The state still reads Syncing until the line after the merge.
    syncing.exchange(false);
    lastError.clear();
    applyDeltaRecords(result);
    setSyncState(SyncState::Idle);
}

void CommunityCatalogStore::handleDeltaSyncResult(const CommunityListResult& result)
{
    if (result.error.isNotEmpty())
    {
        failSync(result);
        return;
    }
    // syncing stays true on this path, because a popular refresh may still follow.
    lastError.clear();
    applyDeltaRecords(result);

    // Example: a popular list fetched 2 h ago (7200000 < 86400000 ms) ends the sync here. A time
    // of 0, or a clock that went back, goes on to refresh.
    const auto sincePopular = platform::currentTimeMillis() - lastPopularSyncTime;
    if (lastPopularSyncTime != 0 && sincePopular >= 0 && sincePopular < popularIntervalMs)
    {
        syncing.exchange(false);
        setSyncState(SyncState::Idle);
        return;
    }
    maybeRefreshPopular();
}

void CommunityCatalogStore::maybeRefreshPopular()
{
    client.listPresets(makeQuery("popular", coldPopularLimit),
                       whileAlive<CommunityListResult>(this, [](CommunityCatalogStore& store, const CommunityListResult& popular) {
                           // Cleared before the answer is examined, so success and failure both
                           // end the sync.
                           store.syncing.exchange(false);
                           // A failure is silent: the old time stays and the next delta asks again.
                           if (popular.error.isEmpty())
                           {
                               store.lastPopularSyncTime = platform::currentTimeMillis();
                               // upsertRecords returns without saving on an empty result. The
                               // explicit save is what writes the new popular time to the meta
                               // file.
                               if (popular.items.empty())
                                   store.save();
                               else
                                   store.upsertRecords(popular);
                           }
                           // Idle even when the popular list failed, because the delta before it
                           // succeeded.
                           store.setSyncState(SyncState::Idle);
                       }));
}

bool CommunityCatalogStore::requestSearchFallback(const juce::String& text, const juce::StringArray& tags)
{
    // With nothing to search for, no request is sent and no time is stamped.
    if (text.isEmpty() && tags.isEmpty())
        return false;

    // Example: text "lead" with tags "bass" and "warm" gives the key "lead|bass,warm".
    const auto key = (text + "|" + tags.joinIntoString(",")).toStdString();
    const auto now = platform::currentTimeMillis();
    // Example: a key stamped at 1000 ms is refused at 4000 ms (3000 < 5000) and sent again at 7000
    // ms.
    if (const auto found = searchFallbackTimes.find(key);
        found != searchFallbackTimes.end() && now - found->second < searchFallbackIntervalMs)
        return false;
    // Stamped before the answer comes, so a repeat during the request is refused as well.
    searchFallbackTimes[key] = now;

    auto query = makeQuery("newest", searchLimit);
    // A server search for the newest matches, capped at searchLimit (100) rows.
    query.q = text;
    query.tags = tags;
    client.listPresets(std::move(query), whileAlive<CommunityListResult>(this, [](CommunityCatalogStore& store, const CommunityListResult& found) {
                           // Errors are ignored: the key stays stamped for 5 s.
                           if (found.error.isEmpty())
                               store.upsertRecords(found);
                       }));
    // True means the request was sent, not that anything was found.
    return true;
}
} // namespace Service
