/*
 * Tests the community catalogue store, which turns server preset records into online browser
 * items, merges them from full delta lists or from upserts, and keeps them in a catalogue file
 * gated by a meta file. The fixture gives each test a temporary folder, a wall clock fixed at now,
 * and a client aimed at a local port. Each makeStore call builds a store that reads whatever the
 * folder holds, so a second call acts as a reload. record and listOf build complete server records
 * and a status-200 result, so tests vary only the fields they care about. Plain tests cover record
 * filtering and the ISO time text across time zones.
 */
#include "community/CatalogFiles.h"
#include "community/CommunityCatalogStore.h"
#include "community/HalvikCommunityClient.h"
#include "community/JuceHttpTransport.h"
#include "platform/System.h"
#include "tests/presets/PresetTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

using Service::CommunityCatalogStore;
using Service::CommunityListResult;
using Service::CommunityPreset;
using Service::PresetType;

namespace
{
// Every field is filled, so a round trip compares real values rather than defaults. updatedAt is
// empty by default, so such records never move the last sync time.
CommunityPreset record(const juce::String& slug, const juce::String& type = "preset", const juce::String& updatedAt = {},
                       const juce::String& status = "active")
{
    CommunityPreset r;
    r.slug = slug;
    r.title = "Title " + slug;
    r.author = "moss";
    r.description = "About " + slug;
    r.tags = { "Warm", "Tape" };
    r.type = type;
    r.fileSize = 1234;
    r.downloadCount = 7;
    r.createdAt = "2024-03-05T10:20:30Z";
    r.updatedAt = updatedAt;
    r.status = status;
    return r;
}

CommunityListResult listOf(std::vector<CommunityPreset> records)
{
    CommunityListResult result;
    result.items = std::move(records);
    result.statusCode = 200;
    return result;
}

juce::StringArray slugsOf(const CommunityCatalogStore& store)
{
    juce::StringArray slugs;
    for (const auto& item : store.getItems())
        slugs.add(item.remoteSlug);
    return slugs;
}

// A store over a temporary folder; its client never sends anything here.
struct CatalogStoreTest : ::testing::Test
{
    preset_test::TempFolder temp;
    juce::File folder = temp["Halvik"];
    // The store reads time through ScopedWallClock, so it sees this value. Tests move it forward
    // to check whether a call updates the sync time.
    juce::int64 now = 1700000000000;
    platform::ScopedWallClock clock { [this] { return now; } };
    Service::HalvikCommunityClient client { std::make_unique<Service::JuceHttpTransport>(), "http://127.0.0.1:9" };

    std::unique_ptr<CommunityCatalogStore> makeStore() { return std::make_unique<CommunityCatalogStore>(client, folder); }

    void writeFile(const char* name, const juce::String& xml)
    {
        // ASSERT in a void helper only returns from the helper; the calling test carries on after
        // a failed write.
        ASSERT_TRUE(folder.createDirectory());
        ASSERT_TRUE(folder.getChildFile(name).replaceWithText(xml));
    }

    void writeMeta(const juce::String& attributes)
    {
        writeFile(CommunityCatalogStore::metaFileName, "<CommunityCatalogMeta " + attributes + "/>");
    }
};
} // namespace

TEST_F(CatalogStoreTest, RowsSurviveSaveAndLoadWithEveryField)
{
    auto store = makeStore();
    auto big = record("big", "curve", "2024-06-01T00:00:00Z");
    // 5 << 32 needs more than 32 bits. The description mixes XML special characters, quotes, a
    // tab, CRLF and multibyte UTF-8, so both escaping and line-break handling are checked.
    big.fileSize = juce::int64(5) << 32; // beyond 32 bits
    big.tags = { "multi word", "Tape" };
    big.description = juce::String(juce::CharPointer_UTF8("Tape & <Tube> \"quoted\" 'single'\tline\r\nbreak \xc3\x9c \xe2\x9c\x93"));
    store->applyDeltaRecords(listOf({ record("a", "preset", "2024-05-01T00:00:00Z"), big }));
    ASSERT_TRUE(store->getCatalogFile().existsAsFile());
    ASSERT_TRUE(store->getMetaFile().existsAsFile());

    const auto text = store->getCatalogFile().loadFileAsString();
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text;

    auto reloaded = makeStore();
    ASSERT_EQ(reloaded->getItems().size(), 2u);
    // The last sync text is the greatest updatedAt among the applied records, here that of "big",
    // and the stored time is that text parsed.
    EXPECT_EQ(reloaded->getLastSyncIso(), "2024-06-01T00:00:00Z");
    EXPECT_EQ(reloaded->getLastSyncTime(), Service::parseServerTimestamp("2024-06-01T00:00:00Z").toMilliseconds());
    for (size_t i = 0; i < 2; ++i)
    {
        const auto& before = store->getItems()[i];
        const auto& after = reloaded->getItems()[i];
        SCOPED_TRACE(before.remoteSlug);
        EXPECT_EQ(after.remoteSlug, before.remoteSlug);
        EXPECT_EQ(after.name, before.name);
        EXPECT_EQ(after.artist, before.artist);
        EXPECT_EQ(after.description, before.description);
        EXPECT_EQ(after.tags, before.tags);
        EXPECT_EQ(after.type, before.type);
        EXPECT_EQ(after.fileSize, before.fileSize);
        EXPECT_EQ(after.downloadCount, before.downloadCount);
        EXPECT_EQ(after.createdAt, before.createdAt);
        EXPECT_EQ(after.updatedAt, before.updatedAt);
        EXPECT_EQ(after.derivedTags, before.derivedTags);
        EXPECT_EQ(after.searchText, before.searchText);
        // Reloaded rows are online, not factory, and have no local file, whatever the record held.
        EXPECT_TRUE(after.isOnline && ! after.isFactory && after.file == juce::File());
    }
    EXPECT_EQ(reloaded->getItems()[1].fileSize, juce::int64(5) << 32);
    EXPECT_EQ(reloaded->getItems()[0].createdAt, juce::Time::fromISO8601("2024-03-05T10:20:30Z").toMilliseconds());
    // derivedTags follow the type: "preset" gives "QVX" and "curve" gives "Transfer Function".
    // Search text joins the lowercased title, author and description, keeping the description's
    // XML characters unescaped.
    EXPECT_EQ(reloaded->getItems()[0].derivedTags, juce::StringArray("QVX"));
    EXPECT_EQ(reloaded->getItems()[1].derivedTags, juce::StringArray("Transfer Function"));
    EXPECT_TRUE(reloaded->getItems()[1].searchText.startsWith("title big moss tape & <tube>"));
}

TEST_F(CatalogStoreTest, MetaFileDecidesWhetherTheCatalogueIsRead)
{
    const juce::String catalogue = R"(<CommunityCatalog><preset slug="s1" title="One" type="preset"/></CommunityCatalog>)";
    struct Case
    {
        const char* meta; // attributes of the meta element; nullptr for no meta file, "!" for a broken one,
                          // a whole document when it starts with "<"
        size_t rows;
        const char* lastSyncIso;
        bool popularKnown;
    };
    // Schema 4 meta loads the rows and its sync times. Schema 3 drops the rows. A missing or
    // unreadable meta file still loads the rows, but with no sync time. A meta document whose root
    // is the catalogue's element drops the rows. An empty lastSyncIso loads the rows with no sync
    // time.
    const Case cases[] = {
        { R"(schemaVersion="4" lastSyncIso="2024-01-02T03:04:05Z" lastPopularSyncIso="2024-01-02T00:00:00.000Z")", 1,
          "2024-01-02T03:04:05Z", true },
        { R"(schemaVersion="3" lastSyncIso="2024-01-02T03:04:05Z")", 0, "", false },
        { nullptr, 1, "", false },
        { "!", 1, "", false },
        { R"(<CommunityCatalog schemaVersion="4" lastSyncIso="2024-01-02T03:04:05Z"/>)", 0, "", false },
        { R"(schemaVersion="4" lastSyncIso="")", 1, "", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.meta == nullptr ? "no meta" : c.meta);
        // Each case starts from an empty folder, so no file left over from the case before can
        // affect what the store loads.
        folder.deleteRecursively();
        ASSERT_TRUE(folder.createDirectory());
        writeFile(CommunityCatalogStore::catalogFileName, catalogue);
        if (c.meta != nullptr && juce::String(c.meta) == "!")
            writeFile(CommunityCatalogStore::metaFileName, "not a document");
        else if (c.meta != nullptr && *c.meta == '<')
            writeFile(CommunityCatalogStore::metaFileName, c.meta);
        else if (c.meta != nullptr)
            writeMeta(c.meta);

        auto store = makeStore();
        EXPECT_EQ(store->getItems().size(), c.rows);
        EXPECT_EQ(store->getLastSyncIso(), c.lastSyncIso);
        // The sync time is non-zero exactly when the ISO text is present, and the popular sync
        // time only when lastPopularSyncIso is given.
        EXPECT_EQ(store->getLastSyncTime() != 0, juce::String(c.lastSyncIso).isNotEmpty());
        EXPECT_EQ(store->getLastPopularSyncTime() != 0, c.popularKnown);
    }
}

TEST_F(CatalogStoreTest, StoredRowsFollowTheTypeAndTagRules)
{
    writeMeta(R"(schemaVersion="4" lastSyncIso="")");
    // Stored rows are read more loosely than server records: a missing or empty type becomes a
    // transfer function, while "Curve" and "bank" are dropped. Any element name is read,
    // newline-separated tags keep an empty middle entry, a size past the signed 32-bit range is
    // kept, and an unparsable createdAt becomes 0.
    writeFile(CommunityCatalogStore::catalogFileName,
              "<CommunityCatalog>"
              R"(<preset slug="none" title="No type" tags="a&#10;&#10;b"/>)"
              R"(<preset slug="empty" title="Empty type" type="" tags=""/>)"
              R"(<preset slug="capital" title="Capital" type="Curve"/>)"
              R"(<preset slug="other" title="Other" type="bank"/>)"
              R"(<other slug="any-element" type="preset" fileSize="3000000000" createdAt="not a time"/>)"
              "</CommunityCatalog>");
    auto store = makeStore();
    EXPECT_EQ(slugsOf(*store), juce::StringArray({ "none", "empty", "any-element" }));
    const auto& items = store->getItems();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].type, PresetType::transferFunction);
    EXPECT_EQ(items[0].derivedTags, juce::StringArray("Transfer Function"));
    EXPECT_EQ(items[0].tags, juce::StringArray({ "a", "", "b" }));
    EXPECT_EQ(items[1].type, PresetType::transferFunction);
    EXPECT_TRUE(items[1].tags.isEmpty());
    EXPECT_EQ(items[2].type, PresetType::plugin);
    EXPECT_EQ(items[2].fileSize, juce::int64(3000000000));
    EXPECT_EQ(items[2].createdAt, 0);
}

TEST_F(CatalogStoreTest, DeltaMergeUpdatesAddsAndRemovesInPlace)
{
    auto store = makeStore();
    int updates = 0;
    store->onCatalogUpdated = [&] { ++updates; };
    // One delta gives one onCatalogUpdated call, however many records it holds.
    store->applyDeltaRecords(listOf({ record("a"), record("b"), record("c") }));
    EXPECT_EQ(updates, 1);

    auto changed = record("b", "curve", "2024-01-01T09:00:00Z");
    changed.title = "Renamed";
    auto twiceFirst = record("d", "preset", "2024-01-01T07:00:00Z");
    auto twiceSecond = record("d", "preset", "2024-01-01T08:00:00Z");
    twiceSecond.title = "Second";
    // In this delta, b changes in place, a is removed, and removing the unknown zz does nothing. d
    // arrives twice and the later record wins. e is refused for its empty type, but its updatedAt
    // still becomes the sync time.
    store->applyDeltaRecords(listOf({ changed, record("a", "preset", "2024-01-01T10:00:00Z", "removed"),
                                      record("zz", "preset", {}, "removed"), twiceFirst, twiceSecond,
                                      record("e", "", "2024-01-01T23:00:00Z") }));
    EXPECT_EQ(slugsOf(*store), juce::StringArray({ "b", "c", "d" }));
    EXPECT_EQ(store->getItems()[0].name, "Renamed");
    EXPECT_EQ(store->getItems()[0].type, PresetType::transferFunction);
    EXPECT_EQ(store->getItems()[2].name, "Second") << "the second record of a slug wins";
    EXPECT_EQ(store->getLastSyncIso(), "2024-01-01T23:00:00Z") << "refused records still count for the time";
    EXPECT_EQ(updates, 2);

    // Removal and return of a slug in one delta: it comes back at the end.
    store->applyDeltaRecords(listOf({ record("b", "preset", {}, "removed"), record("b") }));
    EXPECT_EQ(slugsOf(*store), juce::StringArray({ "c", "d", "b" }));
}

TEST_F(CatalogStoreTest, GreatestUpdatedAtWinsWhateverTheOrder)
{
    for (const bool laterFirst : { true, false })
    {
        SCOPED_TRACE(laterFirst);
        folder.deleteRecursively();
        auto store = makeStore();
        auto early = record("x", "preset", "2024-02-03T09:15:00Z");
        auto late = record("y", "preset", "2024-02-03T11:15:00Z");
        // The sync text is the greatest updatedAt in either order, and a later delta with only
        // older records never moves it back.
        store->applyDeltaRecords(laterFirst ? listOf({ late, early }) : listOf({ early, late }));
        EXPECT_EQ(store->getLastSyncIso(), "2024-02-03T11:15:00Z");
        // An older delta does not move it back.
        store->applyDeltaRecords(listOf({ record("z", "preset", "2023-01-01T00:00:00Z") }));
        EXPECT_EQ(store->getLastSyncIso(), "2024-02-03T11:15:00Z");
    }
}

TEST_F(CatalogStoreTest, EmptyResultsDifferBetweenDeltaAndUpsert)
{
    auto store = makeStore();
    int updates = 0;
    store->onCatalogUpdated = [&] { ++updates; };

    // An empty upsert does nothing at all: no report, no file, and a sync time still at 0.
    store->upsertRecords(listOf({}));
    EXPECT_EQ(updates, 0);
    EXPECT_FALSE(store->getCatalogFile().exists());
    EXPECT_EQ(store->getLastSyncTime(), 0);

    // An empty delta still counts as a sync: it reports, writes both files and stores the clock's
    // now. The ISO text stays empty because no record carried an updatedAt.
    store->applyDeltaRecords(listOf({}));
    EXPECT_EQ(updates, 1);
    EXPECT_TRUE(store->getCatalogFile().existsAsFile());
    EXPECT_TRUE(store->getMetaFile().existsAsFile());
    EXPECT_EQ(store->getLastSyncTime(), now);
    EXPECT_TRUE(store->getLastSyncIso().isEmpty());
}

TEST_F(CatalogStoreTest, UpsertNeverRemovesAndLeavesTheSyncTimes)
{
    auto store = makeStore();
    store->applyDeltaRecords(listOf({ record("a", "preset", "2024-01-01T00:00:00Z"), record("b") }));
    const auto syncTime = store->getLastSyncTime();
    now += 1000;
    int updates = 0;
    store->onCatalogUpdated = [&] { ++updates; };

    auto renamed = record("b", "preset", "2025-01-01T00:00:00Z");
    renamed.title = "New B";
    // Upsert ignores the removed status, so a stays. It updates b, appends c and refuses bank.
    // Neither b's later updatedAt nor the advanced clock changes the sync text or time.
    store->upsertRecords(listOf({ record("a", "preset", {}, "removed"), renamed, record("c"), record("bad", "bank") }));
    EXPECT_EQ(slugsOf(*store), juce::StringArray({ "a", "b", "c" }));
    EXPECT_EQ(store->getItems()[1].name, "New B");
    EXPECT_EQ(store->getLastSyncIso(), "2024-01-01T00:00:00Z");
    EXPECT_EQ(store->getLastSyncTime(), syncTime);
    EXPECT_EQ(updates, 1);

    // Nothing taken: no save, no report.
    store->upsertRecords(listOf({ record("a", "preset", {}, "removed"), record("bad", "") }));
    EXPECT_EQ(updates, 1);
}

TEST_F(CatalogStoreTest, FilesAreReplacedInOneStepAndLeaveNoTemporaries)
{
    auto store = makeStore();
    store->applyDeltaRecords(listOf({ record("a") }));
    const auto catalogue = store->getCatalogFile();
    const auto before = catalogue.loadFileAsString();

    // A second name for the old file: a write in place would change it too.
    const auto keep = temp["old-catalogue.xml"];
    // A hard link keeps a second name for the old file. After the next write, the link still reads
    // the old text, which proves the store wrote a new file and renamed it over the old one.
    ASSERT_EQ(::link(catalogue.getFullPathName().toRawUTF8(), keep.getFullPathName().toRawUTF8()), 0);
    store->applyDeltaRecords(listOf({ record("b") }));
    EXPECT_EQ(keep.loadFileAsString(), before) << "the new catalogue is a new file renamed over the old one";
    EXPECT_NE(catalogue.loadFileAsString(), before);

    // Only the catalogue and meta files remain, and a fresh store reloads both rows, a and b.
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 2) << "no temporary file left";
    EXPECT_EQ(makeStore()->getItems().size(), 2u);
}

TEST_F(CatalogStoreTest, WithoutAFolderTheMirrorLivesInMemory)
{
    preset_test::TempRoots roots;
    // With empty folder roots, a store built without a folder has no folder and keeps its rows in
    // memory; it writes nothing into the temp root or the working directory.
    const platform::ScopedFolderRoots noRoots { juce::File(), juce::File() };
    CommunityCatalogStore store(client);
    EXPECT_EQ(store.getFolder(), juce::File());
    store.applyDeltaRecords(listOf({ record("a", "preset", "2024-01-01T00:00:00Z") }));
    EXPECT_EQ(store.getItems().size(), 1u);
    EXPECT_EQ(store.getLastSyncIso(), "2024-01-01T00:00:00Z");
    EXPECT_EQ(roots.temp.folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"), 0);
    EXPECT_FALSE(juce::File::getCurrentWorkingDirectory().getChildFile(CommunityCatalogStore::catalogFileName).exists());
}

TEST(CatalogRecords, OnlyKnownTypesWithASlugBecomeRows)
{
    const struct
    {
        const char* type;
        const char* slug;
        bool row;
    } cases[] = { { "preset", "s", true }, { "curve", "s", true }, { "", "s", false }, { "Curve", "s", false },
                  { "bank", "s", false }, { "preset", "", false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type);
        CommunityPreset r;
        r.slug = c.slug;
        r.type = c.type;
        EXPECT_EQ(CommunityCatalogStore::itemFromRecord(r).has_value(), c.row);
    }
}

TEST(CatalogTimes, TimesAreWrittenAsLocalIsoTextAndReadBack)
{
    const juce::int64 atChange = 1711846800000; // 2024-03-31 01:00 UTC, when CET turns to CEST
    const char* previous = std::getenv("TZ");
    const std::string saved = previous != nullptr ? previous : "";
    // The check runs under three POSIX TZ zones: UTC, a zone with summer time, and one with a
    // half-hour offset. The times cover zero, sub-second values, the edges of a clock change and a
    // far-future value. The TZ setting in force before the test is saved and restored afterwards,
    // so later tests see the zone they started with.
    for (const char* zone : { "UTC0", "CET-1CEST,M3.5.0,M10.5.0/3", "NST3:30NDT,M3.2.0,M11.1.0" })
    {
        ::setenv("TZ", zone, 1);
        ::tzset();
        for (const juce::int64 ms : { juce::int64(0), juce::int64(999), juce::int64(1700000000123),
                                      juce::int64(1711846799999), atChange, juce::int64(4102444800500) })
        {
            SCOPED_TRACE(juce::String(zone) + " " + juce::String(ms));
            const auto text = Service::CatalogFiles::timeToIso(ms);
            EXPECT_EQ(Service::CatalogFiles::isoToTime(text), ms);
            // Away from a clock change it is the text juce::Time writes (which
            // gets the offset wrong in the hours after a change).
            if (ms != atChange)
                EXPECT_EQ(text, juce::Time(ms).toISO8601(true));
        }
    }
    if (previous != nullptr)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
    // Unparsable or empty text reads as 0, the same value the store uses for an unknown time.
    EXPECT_EQ(Service::CatalogFiles::isoToTime("yesterday"), 0);
    EXPECT_EQ(Service::CatalogFiles::isoToTime(""), 0);
}
