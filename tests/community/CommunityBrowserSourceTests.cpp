/*
 * Checks the browser source that answers browse queries from the catalogue store's local mirror.
 * It filters by text, tags and type and sorts like the local list, answers asynchronously even
 * when nothing matches, answers only the latest fetch, and stays silent after invalidation or
 * destruction. The mirror is filled directly with applyDeltaRecords, so no request reaches any
 * service.
 */
#include "community/CommunityBrowserSource.h"
#include "community/CommunityCatalogStore.h"
#include "community/HalvikCommunityClient.h"
#include "community/JuceHttpTransport.h"
#include "community/StandInServer.h"
#include "tests/presets/PresetTestSupport.h"

#include <gtest/gtest.h>

#include <optional>

using community_test::pumpUntil;
using Service::BrowserItem;
using Service::BrowserQuery;
using Service::CommunityBrowserSource;

namespace
{
// Every record gets the same author, so text search can match on author words.
Service::CommunityPreset record(const char* slug, const char* title, const char* type, int downloads,
                                juce::StringArray tags = {})
{
    Service::CommunityPreset r;
    r.slug = slug;
    r.title = title;
    r.type = type;
    r.downloadCount = downloads;
    r.tags = std::move(tags);
    r.author = "moss";
    return r;
}

juce::String namesOf(const std::vector<BrowserItem>& rows)
{
    juce::StringArray names;
    for (const auto& row : rows)
        names.add(row.name);
    return names.joinIntoString(",");
}

// A mirror of four rows; the client is never asked for anything here.
struct BrowserSourceTest : ::testing::Test
{
    preset_test::TempFolder temp;
    Service::HalvikCommunityClient client { std::make_unique<Service::JuceHttpTransport>(), "http://127.0.0.1:9" };
    // The store is declared before the source, so the source, which is given its address, is
    // destroyed first.
    Service::CommunityCatalogStore store { client, temp["Halvik"] };
    std::unique_ptr<CommunityBrowserSource> source = std::make_unique<CommunityBrowserSource>(&store);

    void fill()
    {
        Service::CommunityListResult result;
        result.items = { record("a", "Alpha Tape", "preset", 3, { "Tape" }), record("b", "Bravo", "curve", 9),
                         record("c", "Charlie Tape", "curve", 1, { "tape", "Warm" }), record("d", "Delta", "preset", 5) };
        store.applyDeltaRecords(result);
    }

    // The rows of one fetch, once delivered.
    std::optional<std::vector<BrowserItem>> fetchAndWait(const BrowserQuery& query)
    {
        std::optional<std::vector<BrowserItem>> rows;
        source->fetch(query, [&](std::vector<BrowserItem> r) { rows = std::move(r); }, [](const juce::String&) {
            // Any error answer fails the test.
            ADD_FAILURE() << "the mirror is local: no errors";
        });
        // The answer must be posted for later, never delivered inside fetch.
        EXPECT_FALSE(rows.has_value()) << "never answered within fetch";
        // On timeout rows stays empty, and the caller's ASSERT reports it.
        pumpUntil([&] { return rows.has_value(); }, 5000);
        return rows;
    }
};
} // namespace

TEST_F(BrowserSourceTest, FiltersAndSortsTheMirrorLikeTheLocalList)
{
    fill();
    const struct
    {
        const char* text;
        juce::StringArray tags;
        int typeFilter;
        int sortMode;
        const char* expected;
    } cases[] = {
        { "", {}, 0, Service::sortMostDownloaded, "Bravo,Delta,Alpha Tape,Charlie Tape" },
        { " \t\r\n ", {}, 0, Service::sortAtoZ, "Alpha Tape,Bravo,Charlie Tape,Delta" },
        { "TAPE", {}, 0, Service::sortAtoZ, "Alpha Tape,Charlie Tape" },
        { "", { "Tape" }, 2, Service::sortAtoZ, "Charlie Tape" },
        { "", { "Transfer Function" }, 0, Service::sortMostDownloaded, "Bravo,Charlie Tape" },
        { "moss alpha", {}, 1, Service::sortAtoZ, "Alpha Tape" },
        { "nothing", {}, 0, Service::sortAtoZ, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        BrowserQuery query;
        query.text = c.text;
        query.tags = c.tags;
        query.typeFilter = c.typeFilter;
        query.sortMode = c.sortMode;
        const auto rows = fetchAndWait(query);
        ASSERT_TRUE(rows.has_value()) << "an empty answer is still an answer";
        EXPECT_EQ(namesOf(*rows), c.expected);
    }
}

TEST_F(BrowserSourceTest, AnEmptyMirrorAnswersWithNoRows)
{
    const auto rows = fetchAndWait({});
    ASSERT_TRUE(rows.has_value());
    EXPECT_TRUE(rows->empty());
}

TEST_F(BrowserSourceTest, OnlyTheLatestFetchIsAnswered)
{
    fill();
    std::vector<juce::String> answered;
    BrowserQuery first, second;
    first.text = "alpha";
    second.text = "bravo";
    // The second fetch replaces the first, so only the second is answered.
    source->fetch(first, [&](std::vector<BrowserItem> r) { answered.push_back("first " + namesOf(r)); }, {});
    source->fetch(second, [&](std::vector<BrowserItem> r) { answered.push_back("second " + namesOf(r)); }, {});
    // A third, dropped from outside (the controller leaving online mode).
    bool third = false;
    community_test::pumpUntil([&] { return ! answered.empty(); }, 5000);
    source->fetch(first, [&](std::vector<BrowserItem>) { third = true; }, {});
    // Drops the third fetch's answer even though it is already queued.
    source->invalidatePendingAnswers();
    community_test::pumpFor(50);
    EXPECT_EQ(answered, std::vector<juce::String>({ "second Bravo" }));
    EXPECT_FALSE(third);
}

TEST_F(BrowserSourceTest, AnAnswerForADestroyedSourceDoesNothing)
{
    fill();
    bool answered = false;
    source->fetch({}, [&](std::vector<BrowserItem>) { answered = true; }, {});
    source.reset();
    // Posted after the fetch's answer, so delivered after it.
    bool later = false;
    // The message queue delivers in posting order, so once later is set the fetch's answer has
    // already been handled.
    juce::MessageManager::callAsync([&] { later = true; });
    ASSERT_TRUE(pumpUntil([&] { return later; }, 5000));
    EXPECT_FALSE(answered);
}
