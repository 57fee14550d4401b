#include "community/CommunityCatalogStore.h"
#include "community/HalvikCommunityClient.h"
#include "community/StandInServer.h"
#include "platform/System.h"
#include "tests/presets/PresetTestSupport.h"

#include <gtest/gtest.h>

using community_test::pumpUntil;
using Service::CommunityCatalogStore;
using State = Service::CommunityCatalogStore::SyncState;
using Trigger = Service::CommunityCatalogStore::SyncTrigger;

namespace
{
// Times here are milliseconds like the clock, so hour is 3600000 and day is 86400000.
constexpr juce::int64 hour = 3600000;
constexpr juce::int64 day = 24 * hour;

struct Seed
{
    juce::String slug, title, updatedAt;
    juce::String type = "preset";
    juce::StringArray tags;
    int downloads = 0;
};

// The store over a temporary folder, talking to the stand-in service, with
// the wall clock in the test's hands.
struct CatalogSyncTest : ::testing::Test
{
    community_test::StandInServer server;
    preset_test::TempFolder temp;
    juce::int64 now = 1750000000000;
    // The lambda reads now on every call, so assigning now moves the store's time at once; now is
    // declared above so it is initialised before the clock can be read.
    platform::ScopedWallClock clock { [this] { return now; } };
    // Members are built in declaration order, so the server already exists when its base URL is
    // read here.
    std::unique_ptr<Service::HalvikCommunityClient> client =
        std::make_unique<Service::HalvikCommunityClient>(std::make_unique<Service::JuceHttpTransport>(), server.baseUrl());
    // Built in SetUp rather than here so that makeStore can also reopen further stores over the
    // same folder.
    std::unique_ptr<CommunityCatalogStore> store;
    // Every sync-state change as its int value, in the order reported; updates counts
    // onCatalogUpdated calls.
    std::vector<int> states;
    int updates = 0;

    void SetUp() override
    {
        ASSERT_TRUE(server.isRunning());
        store = makeStore(*client);
    }

    std::unique_ptr<CommunityCatalogStore> makeStore(Service::HalvikCommunityClient& c)
    {
        auto s = std::make_unique<CommunityCatalogStore>(c, temp["Halvik"]);
        // Every store made here feeds the same states and updates, so a reopened store's changes
        // land in the same records.
        s->onSyncStateChanged = [this](State state) { states.push_back(int(state)); };
        s->onCatalogUpdated = [this] { ++updates; };
        return s;
    }

    void seed(const std::vector<Seed>& seeds)
    {
        juce::Array<juce::var> presets;
        for (const auto& s : seeds)
        {
            auto* object = new juce::DynamicObject();
            object->setProperty("slug", s.slug);
            object->setProperty("title", s.title.isNotEmpty() ? s.title : s.slug);
            object->setProperty("type", s.type);
            object->setProperty("createdAt", "2025-01-01T00:00:00Z");
            object->setProperty("updatedAt", s.updatedAt.isNotEmpty() ? s.updatedAt : juce::String("2025-01-01T00:00:00Z"));
            object->setProperty("downloadCount", s.downloads);
            juce::Array<juce::var> tags;
            for (const auto& t : s.tags)
                tags.add(t);
            object->setProperty("tags", tags);
            presets.add(juce::var(object));
        }
        auto* body = new juce::DynamicObject();
        body->setProperty("presets", presets);
        // All records of one call go to the service in a single admin command.
        server.admin("presets", juce::JSON::toString(juce::var(body), true));
    }

    bool sync(Trigger trigger)
    {
        // A refused request returns false at once without pumping, so callers can compare the
        // result with whether a start was expected.
        if (! store->requestSync(trigger))
            return false;
        // A timeout is recorded as a failure, but true is still returned because the sync did
        // start.
        EXPECT_TRUE(pumpUntil([this] { return ! store->isSyncing(); }, 30000));
        return true;
    }

    // The catalogue queries the service received, in order.
    juce::StringArray catalogueQueries()
    {
        juce::StringArray queries;
        for (const auto& r : server.requests())
            if (r.path == "/api/community/presets")
                queries.add(r.query);
        return queries;
    }

    int popularRequests()
    {
        int n = 0;
        for (const auto& q : catalogueQueries())
            n += q.contains("sort=popular") ? 1 : 0;
        return n;
    }

    // The mirror's slugs, sorted.
    juce::String slugs() const
    {
        juce::StringArray out;
        for (const auto& item : store->getItems())
            out.add(item.remoteSlug);
        // sort(false) is case-sensitive; sorting makes the comparison independent of the store's
        // own order.
        out.sort(false);
        return out.joinIntoString(",");
    }

    // Returns nullptr when no mirrored row has the slug.
    const Service::BrowserItem* find(const juce::String& slug) const
    {
        for (const auto& item : store->getItems())
            if (item.remoteSlug == slug)
                return &item;
        return nullptr;
    }
};
} // namespace

TEST_F(CatalogSyncTest, EachTriggerWaitsItsOwnTimeSinceTheLastSync)
{
    seed({ { "a", "A", "2025-02-01T00:00:00Z" } });

    // Never synced: even the throttled triggers start one.
    ASSERT_TRUE(store->requestSync(Trigger::QueryChanged));
    // Manual is refused too: no trigger starts a second sync while one runs.
    for (const auto trigger : { Trigger::OnlineModeEntered, Trigger::QueryChanged, Trigger::EmptyResult, Trigger::Manual })
        EXPECT_FALSE(store->requestSync(trigger)) << "refused while a sync runs";
    ASSERT_TRUE(pumpUntil([this] { return ! store->isSyncing(); }, 30000));
    EXPECT_EQ(store->getLastSyncTime(), now);
    // Exactly two state changes for one completed sync.
    EXPECT_EQ(states, std::vector<int>({ 1, 0 }));

    const auto last = now;
    // after is milliseconds since the last sync. QueryChanged needs 300000, so 299999 is refused
    // and 300000 starts; EmptyResult needs 30000. OnlineModeEntered and Manual start almost at
    // once, and a negative gap starts as well.
    const struct
    {
        Trigger trigger;
        juce::int64 after;
        bool starts;
    } cases[] = {
        { Trigger::QueryChanged, 299999, false }, { Trigger::QueryChanged, 300000, true },
        { Trigger::EmptyResult, 29999, false },   { Trigger::EmptyResult, 30000, true },
        { Trigger::OnlineModeEntered, 1, true },  { Trigger::Manual, 0, true },
        { Trigger::QueryChanged, -day, true }, // the clock went back
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(int(c.trigger)) + " after " + juce::String(c.after));
        // Each case counts from the same completed sync.
        now = last;
        // The empty delta is applied while the clock reads last, which puts the store's last-sync
        // time back to last after whatever the previous case started.
        store->applyDeltaRecords({});
        now = last + c.after;
        // sync waits for completion, so the next case never meets a running sync.
        EXPECT_EQ(sync(c.trigger), c.starts);
    }
}

TEST_F(CatalogSyncTest, ColdSyncWithAFailedFirstStepFetchesThePopularListOnTheNextDelta)
{
    seed({ { "a", "A", "2025-02-01T00:00:00Z", "preset", {}, 5 }, { "b", "B", "2025-02-02T00:00:00Z" } });
    // Without after or count, this fault fails only the first catalogue request, which is the cold
    // sync's popular step.
    server.fault(R"({"path":"/api/community/presets","status":500})");
    ASSERT_TRUE(sync(Trigger::OnlineModeEntered));
    EXPECT_EQ(states, std::vector<int>({ 1, 0 })) << "only the second step decides";
    // The popular time stays zero because its step failed.
    EXPECT_EQ(store->getLastPopularSyncTime(), 0);
    EXPECT_EQ(store->getItems().size(), 2u);
    // The sync cursor is the newest updatedAt received, b's.
    EXPECT_EQ(store->getLastSyncIso(), "2025-02-02T00:00:00Z");
    const auto cold = catalogueQueries();
    ASSERT_EQ(cold.size(), 2);
    EXPECT_TRUE(cold[0].contains("sort=popular") && cold[0].contains("limit=500"));
    // A cold sync asks for popular with limit 500 first, then newest with limit 1000 and no since.
    EXPECT_TRUE(cold[1].contains("sort=newest") && cold[1].contains("limit=1000") && ! cold[1].contains("since"));

    now += hour;
    ASSERT_TRUE(sync(Trigger::Manual));
    const auto delta = catalogueQueries();
    ASSERT_EQ(delta.size(), 4);
    // Either an escaped or a raw colon is accepted in the since value.
    EXPECT_TRUE(delta[2].contains("since=2025-02-02T00%3A00%3A00Z") || delta[2].contains("since=2025-02-02T00:00:00Z"))
        << delta[2];
    EXPECT_TRUE(delta[3].contains("sort=popular")) << "the popular list was never fetched";
    EXPECT_EQ(store->getLastPopularSyncTime(), now);
    EXPECT_EQ(states, std::vector<int>({ 1, 0, 1, 0 }));
}

TEST_F(CatalogSyncTest, PopularListIsRefreshedOnceADay)
{
    seed({ { "a", "A", "2025-02-01T00:00:00Z" } });
    ASSERT_TRUE(sync(Trigger::Manual));
    EXPECT_EQ(popularRequests(), 1);
    const auto popularTime = store->getLastPopularSyncTime();
    EXPECT_EQ(popularTime, now);

    // One millisecond short of a day does not refresh; exactly a day does, so the boundary is
    // inclusive.
    now = popularTime + day - 1;
    ASSERT_TRUE(sync(Trigger::Manual));
    EXPECT_EQ(popularRequests(), 1);

    now = popularTime + day;
    ASSERT_TRUE(sync(Trigger::Manual));
    EXPECT_EQ(popularRequests(), 2);
    EXPECT_EQ(store->getLastPopularSyncTime(), now);

    // A failed refresh is silent and leaves the old time, so the next delta asks again.
    now += day;
    // after 1 lets the first catalogue request (the delta) through and fails the next one, the
    // popular refresh.
    server.fault(R"({"path":"/api/community/presets","status":503,"after":1})");
    ASSERT_TRUE(sync(Trigger::Manual));
    // A failed popular refresh leaves the sync Idle rather than Failed.
    EXPECT_EQ(store->getSyncState(), State::Idle);
    EXPECT_EQ(store->getLastPopularSyncTime(), now - day);
    ASSERT_TRUE(sync(Trigger::Manual));
    // Four popular requests: the first, the daily one, the failed one and its retry.
    EXPECT_EQ(popularRequests(), 4);
    EXPECT_EQ(store->getLastPopularSyncTime(), now);

    // The popular time survives a restart.
    auto reopened = makeStore(*client);
    EXPECT_EQ(reopened->getLastPopularSyncTime(), now);
}

TEST_F(CatalogSyncTest, FailuresAreReportedAsFailedOrOfflineAndKeepTheMirror)
{
    seed({ { "a", "A", "2025-02-01T00:00:00Z" } });
    // count 2 fails both cold steps.
    server.fault(R"({"path":"/api/community/presets","status":500,"count":2})");
    ASSERT_TRUE(sync(Trigger::Manual));
    EXPECT_EQ(store->getSyncState(), State::Failed);
    EXPECT_EQ(store->getLastError(), "HTTP 500");
    // The last-sync time stays 0, so the next trigger is not throttled.
    EXPECT_EQ(store->getLastSyncTime(), 0);
    EXPECT_TRUE(store->getItems().empty());

    ASSERT_TRUE(sync(Trigger::Manual));
    // The failed run's two changes are followed by the successful run's two.
    EXPECT_EQ(states, std::vector<int>({ 1, 2, 1, 0 }));
    EXPECT_TRUE(store->getLastError().isEmpty());
    EXPECT_EQ(store->getItems().size(), 1u);

    // No service at all: offline, and the mirror stays as it was.
    store.reset();
    states.clear();
    Service::HalvikCommunityClient nowhere(std::make_unique<Service::JuceHttpTransport>(), "http://127.0.0.1:9");
    auto offline = makeStore(nowhere);
    ASSERT_EQ(offline->getItems().size(), 1u);
    ASSERT_TRUE(offline->requestSync(Trigger::Manual));
    ASSERT_TRUE(pumpUntil([&] { return ! offline->isSyncing(); }, 30000));
    // The unreachable service ends the run in a state value different from the HTTP failure above.
    EXPECT_EQ(states, std::vector<int>({ 1, 3 }));
    EXPECT_EQ(offline->getItems().size(), 1u);
}

TEST_F(CatalogSyncTest, ChangesOfTheServiceReachTheMirrorThroughEveryPage)
{
    seed({ { "keep", "Keep", "2025-02-01T00:00:00Z" },
           { "change", "Before", "2025-02-01T01:00:00Z" },
           { "remove", "Remove", "2025-02-01T02:00:00Z" } });
    ASSERT_TRUE(sync(Trigger::OnlineModeEntered));
    EXPECT_EQ(slugs(), "change,keep,remove");
    EXPECT_EQ(store->getLastSyncIso(), "2025-02-01T02:00:00Z");

    seed({ { "change", "After", "2025-03-01T00:00:00Z", "curve" }, { "new", "New", "2025-03-01T01:00:00Z" } });
    // The removal carries a later updatedAt, so the delta sees it and its time becomes the new
    // sync cursor.
    server.admin("presets/remove", R"({"slug":"remove","updatedAt":"2025-03-01T02:00:00Z"})");
    now += hour;
    ASSERT_TRUE(sync(Trigger::Manual));
    EXPECT_EQ(slugs(), "change,keep,new");
    ASSERT_NE(find("change"), nullptr);
    EXPECT_EQ(find("change")->name, "After");
    // A record of type "curve" is mirrored as transferFunction.
    EXPECT_EQ(find("change")->type, Service::PresetType::transferFunction);
    EXPECT_EQ(store->getLastSyncIso(), "2025-03-01T02:00:00Z");

    // More changes than one page holds: none is skipped.
    std::vector<Seed> many;
    // Hour is i / 60 % 24 and minute i % 60, so times wrap at i = 1440 and i = 1440 to 1499 repeat
    // 00:00 to 00:59; the latest is i = 1439, 23:59.
    for (int i = 0; i < 1500; ++i)
        many.push_back({ "m" + juce::String(i).paddedLeft('0', 4), {},
                         "2025-04-01T" + juce::String(i / 60 % 24).paddedLeft('0', 2) + ":"
                             + juce::String(i % 60).paddedLeft('0', 2) + ":00Z" });
    seed(many);
    now += hour;
    ASSERT_TRUE(sync(Trigger::Manual));
    // Three earlier rows plus 1500.
    EXPECT_EQ(store->getItems().size(), 1503u);
    EXPECT_EQ(store->getLastSyncIso(), "2025-04-01T23:59:00Z");
    int pages = 0;
    for (const auto& q : catalogueQueries())
        pages += q.contains("since=") && ! q.contains("sort=popular") ? 1 : 0;
    EXPECT_GE(pages, 3) << "the last delta read two pages";

    // And it all survives a restart.
    auto reopened = makeStore(*client);
    EXPECT_EQ(reopened->getItems().size(), 1503u);
    EXPECT_EQ(reopened->getLastSyncIso(), store->getLastSyncIso());
}

TEST_F(CatalogSyncTest, ServerSearchIsThrottledPerTextAndTags)
{
    seed({ { "w", "Warm Tape", "2025-02-01T00:00:00Z", "preset", { "Tape" } } });
    // Neither text nor tags: nothing to search, so it is refused.
    EXPECT_FALSE(store->requestSearchFallback({}, {}));

    EXPECT_TRUE(store->requestSearchFallback("warm", {}));
    EXPECT_FALSE(store->isSyncing()) << "a server search is no sync";
    EXPECT_FALSE(store->requestSearchFallback("warm", {}));
    // The throttle is kept per text and tags pair, so adding a tag makes a new search.
    EXPECT_TRUE(store->requestSearchFallback("warm", { "Tape" }));
    // The search answer puts "w" into the mirror.
    ASSERT_TRUE(pumpUntil([this] { return store->getItems().size() == 1; }, 20000));
    // Searches report no sync-state changes.
    EXPECT_TRUE(states.empty());

    // Same pair again: 4999 ms is refused, 5000 ms is allowed.
    now += 4999;
    EXPECT_FALSE(store->requestSearchFallback("warm", { "Tape" }));
    now += 1;
    EXPECT_TRUE(store->requestSearchFallback("warm", { "Tape" }));

    // Three searches reach the service: warm, warm with Tape, and that pair again after the wait.
    ASSERT_TRUE(pumpUntil([this] { return catalogueQueries().size() == 3; }, 20000));
    const auto queries = catalogueQueries();
    // A server search asks for newest with limit 100.
    EXPECT_TRUE(queries[0].contains("q=warm") && queries[0].contains("limit=100") && queries[0].contains("sort=newest"));
    EXPECT_TRUE(queries[1].contains("tag=Tape"));
}

TEST_F(CatalogSyncTest, AnswersForADestroyedStoreDoNothing)
{
    seed({ { "a", "A", "2025-02-01T00:00:00Z" } });
    // Starts a cold sync whose first step goes out before the store is destroyed.
    ASSERT_TRUE(store->requestSync(Trigger::Manual));
    EXPECT_TRUE(store->requestSearchFallback("a", {}));
    // Destroyed before any answer can arrive.
    store.reset();

    // The client answers in order: once this one is back, the others were delivered.
    bool probed = false;
    client->listPresets({}, [&](Service::CommunityListResult) { probed = true; });
    ASSERT_TRUE(pumpUntil([&] { return probed; }, 20000));
    // A short extra pump for anything posted behind the probe's answer.
    community_test::pumpFor(50);
    // Three queries: the cold sync's first step, the search and the probe.
    EXPECT_EQ(catalogueQueries().size(), 3) << "the cold sync's second step was never sent";
    // Only the start of the sync is recorded; nothing follows once the store is gone.
    EXPECT_EQ(states, std::vector<int>({ 1 }));
    EXPECT_EQ(updates, 0);
}
