#include "browser/PresetBrowserController.h"
#include "community/CommunityBrowserSource.h"
#include "community/CommunityCatalogStore.h"
#include "community/HalvikCommunityClient.h"
#include "community/StandInServer.h"
#include "platform/System.h"
#include "tests/browser/BrowserTestSupport.h"

#include <gtest/gtest.h>

using namespace Service;
using namespace browser_test;
using community_test::pumpUntil;

namespace
{
// The local fixture library, the stand-in service with a small catalogue, and
// a top-level controller wired the way the editor wires it: the store's
// updates re-run the online query.
struct OnlineControllerTest : ::testing::Test
{
    community_test::StandInServer server;
    FixtureTree tree;
    // Milliseconds read by the scoped wall clock; tests advance it to cross the 30 s and 5 minute
    // sync limits.
    juce::int64 now = 1750000000000;
    platform::ScopedWallClock clock { [this] { return now; } };
    std::unique_ptr<HalvikCommunityClient> client =
        std::make_unique<HalvikCommunityClient>(std::make_unique<JuceHttpTransport>(), server.baseUrl());
    std::unique_ptr<CommunityCatalogStore> store;
    std::unique_ptr<CommunityBrowserSource> source;
    std::unique_ptr<PresetBrowserController> top;
    juce::StringArray log;
    juce::File downloads = tree.roots.temp["Downloads"];

    void SetUp() override
    {
        ASSERT_TRUE(server.isRunning());
        server.admin("presets", R"({"presets":[
            {"slug":"warm-tape","title":"Warm Tape","type":"preset","downloadCount":9,"tags":["Tape"],"content":"warm bytes"},
            {"slug":"soft-curve","title":"Soft Curve","type":"curve","downloadCount":4,"content":"curve bytes"},
            {"slug":"mine","title":"Mine Online","type":"preset","downloadCount":1,"content":"mine bytes"}]})");
        store = std::make_unique<CommunityCatalogStore>(*client, tree.roots.temp["mirror"]);
        source = std::make_unique<CommunityBrowserSource>(store.get());
        // The controller only holds pointers to the client, store and source, so they are attached
        // after construction and before open.
        top = std::make_unique<PresetBrowserController>(&tree.library, &tree.patches, &tree.curves, 0);
        top->client = client.get();
        top->catalogStore = store.get();
        top->communitySource = source.get();
        // Only an online controller reruns its query, and the null check covers updates arriving
        // during teardown.
        store->onCatalogUpdated = [this] {
            if (top != nullptr && top->onlineMode)
                top->refreshOnlineResults();
        };
        // Each callback appends a word to the log, so tests can compare the exact order of
        // notifications.
        top->onResultsChanged = [this] { log.add("results"); };
        top->onSelectionChanged = [this] { log.add("selection"); };
        top->onLoadingChanged = [this](bool loading) { log.add(loading ? "loading" : "loaded"); };
        top->open();
    }

    void TearDown() override
    {
        // Dependents are destroyed first: the controller points at the source, store and client,
        // and the store refers to the client.
        top.reset();
        source.reset();
        store.reset();
        client.reset();
    }

    void goOnlineAndWaitForRows()
    {
        top->setOnlineMode(true);
        // Waits until the store has finished syncing, the query has answered and all three seeded
        // rows are shown.
        ASSERT_TRUE(pumpUntil([this] { return ! store->isSyncing() && ! top->loading && top->results.size() == 3; }, 30000));
    }

    void selectWhere(const std::function<bool(const BrowserItem&)>& wanted, const juce::String& what)
    {
        for (size_t i = 0; i < top->results.size(); ++i)
            if (wanted(top->results[i]))
            {
                top->setSelectedIndex(int(i));
                return;
            }
        // Reached only when no row matched; the test fails with the value that was searched for.
        FAIL() << what;
    }
    void selectSlug(const juce::String& slug)
    {
        selectWhere([&](const BrowserItem& row) { return row.remoteSlug == slug; }, slug);
    }
    void selectName(const juce::String& name)
    {
        selectWhere([&](const BrowserItem& row) { return row.name == name; }, name);
    }

    // Waits until every job queued on the client so far has answered.
    void drainClient()
    {
        bool done = false;
        // The probe is queued after every earlier job, so its answer marks them all as answered.
        // The extra 20 ms pump lets posted follow-ups run.
        client->fetchPresetBytes("probe", [&](CommunityFetchResult) { done = true; });
        ASSERT_TRUE(pumpUntil([&] { return done; }, 30000));
        community_test::pumpFor(20);
    }

    int catalogueRequests(const juce::String& containing)
    {
        int n = 0;
        for (const auto& r : server.requests())
            n += r.path == "/api/community/presets" && r.query.contains(containing) ? 1 : 0;
        return n;
    }

    void signIn()
    {
        const auto tokens = server.issueTokens("moss");
        // The issued tokens give the client a session before uploads.
        client->setSession(tokens.access, tokens.refresh, 900);
    }

    // A user preset whose upload payload has exactly `bytes` bytes.
    juce::File presetWithPayload(size_t bytes)
    {
        const auto file = tree.patchUser.getChildFile("Big.qvxpreset");
        // Writes the preset with the given padding length and returns the size of the resulting
        // upload payload.
        auto write = [&](int padding) {
            juce::ValueTree root(PluginPresetFile::rootType);
            root.setProperty("formatVersion", PluginPresetFile::formatVersion, nullptr);
            juce::ValueTree metadata("metadata");
            metadata.setProperty("name", "Big", nullptr);
            root.appendChild(metadata, nullptr);
            juce::ValueTree blob("Blob");
            blob.setProperty("data", juce::String::repeatedString("x", padding), nullptr);
            root.appendChild(blob, nullptr);
            preset_test::writeBytes(file, preset_test::toBytes(root));
            juce::MemoryBlock payload;
            EXPECT_TRUE(PresetSerializer::makeUploadPayload(file, payload));
            return (int) payload.getSize();
        };
        int padding = (int) bytes;
        // The padding is corrected by the measured overhead. For 100 bytes wanted and a first
        // payload of 130, padding becomes 70, and the second write checks that the payload is now
        // exactly 100 bytes.
        padding += (int) bytes - write(padding);
        EXPECT_EQ(write(padding), (int) bytes);
        // The library is rebuilt and the controller refreshed so "Big" can be selected by name.
        tree.library.rebuild();
        top->refresh();
        return file;
    }
};
} // namespace

TEST_F(OnlineControllerTest, EnteringOnlineModeClearsTheListAndFillsItWhenTheStoreReports)
{
    top->query.folder = "User";
    top->query.folderType = 0;
    selectName("My Patch");
    log.clear();
    // Entering online mode drops local results and selection at once, switches to Most Downloaded,
    // clears the folder but keeps its kind, and starts a sync. The log shows no loading until the
    // store reports.
    top->setOnlineMode(true);
    EXPECT_TRUE(top->results.empty());
    EXPECT_EQ(top->selectedIndex, -1);
    EXPECT_EQ(top->query.sortMode, sortMostDownloaded);
    EXPECT_TRUE(top->query.folder.isEmpty());
    EXPECT_EQ(top->query.folderType, 0) << "the folder's kind stays";
    EXPECT_TRUE(store->isSyncing()) << "entering asks for a sync";
    EXPECT_EQ(log, juce::StringArray({ "results", "selection" })) << "no query until the store reports";

    // This is changed before the store reports, so the query run on that update sees it. All three
    // rows still come back, each marked online.
    top->query.folderType = 2;
    ASSERT_TRUE(pumpUntil([this] { return top->results.size() == 3 && ! top->loading; }, 30000));
    EXPECT_EQ(namesOf(top->results), juce::StringArray({ "Warm Tape", "Soft Curve", "Mine Online" }));
    for (const auto& row : top->results)
        EXPECT_TRUE(row.isOnline);

    // Without a store the query runs at once. The controller has a source
    // of its own, as each of the editor's browsers has: a source answers
    // only its latest query, so a shared one would drop this answer whenever
    // the store's next update re-ran the other controller's query first.
    CommunityBrowserSource loneSource(store.get());
    // This controller has no catalogStore, so setOnlineMode runs its query immediately and it is
    // loading straight away.
    PresetBrowserController lone(&tree.library, &tree.patches, &tree.curves, 0);
    lone.communitySource = &loneSource;
    lone.setOnlineMode(true);
    EXPECT_TRUE(lone.loading);
    // Calling the update reruns the top controller's query through that controller's own source.
    // The lone controller's answer must still arrive.
    store->onCatalogUpdated();  // a late update of the store, as it may come at any moment
    ASSERT_TRUE(pumpUntil([&] { return ! lone.loading; }, 30000));
    EXPECT_EQ(lone.results.size(), 3u);
}

TEST_F(OnlineControllerTest, SortSwitchesBothWaysAndTheSlugStaysSelected)
{
    goOnlineAndWaitForRows();
    // Leaving online mode switches Most Downloaded back to A-Z and shows local rows only.
    top->setOnlineMode(false);
    EXPECT_EQ(top->query.sortMode, sortAtoZ) << "Most Downloaded goes back to A-Z";
    EXPECT_FALSE(top->results.empty());
    for (const auto& row : top->results)
        EXPECT_FALSE(row.isOnline);

    goOnlineAndWaitForRows();
    top->setSortMode(sortNewest);
    ASSERT_TRUE(pumpUntil([this] { return ! top->loading; }, 5000));
    top->setOnlineMode(false);
    EXPECT_EQ(top->query.sortMode, sortNewest) << "Newest chosen online stays";

    // A preset published earlier carries its slug: it stays selected locally.
    const auto mine = tree.curveUser.getChildFile("Mine.tfunc");
    // Writing a remote slug into a local curve ties that file to the online row "mine".
    ASSERT_TRUE(PresetSerializer::writeRemoteInfo(mine, "mine", "Mine", "", {}, "Me"));
    tree.library.updateFile(mine);
    goOnlineAndWaitForRows();
    selectSlug("mine");
    log.clear();
    // The selection follows the slug from the online row to the local file. Leaving ends with
    // loading off and a selection event.
    top->setOnlineMode(false);
    ASSERT_NE(top->getSelectedItem(), nullptr);
    EXPECT_EQ(top->getSelectedItem()->file, mine);
    EXPECT_FALSE(top->loading);
    EXPECT_TRUE(log.contains("loaded") && log.contains("selection"));
}

TEST_F(OnlineControllerTest, AnEmptyAnswerAsksForAServerSearchOrASync)
{
    goOnlineAndWaitForRows();

    // Text that matches nothing in the mirror goes to the service.
    top->setSearchText("zebra");
    ASSERT_TRUE(pumpUntil([this] { return catalogueRequests("q=zebra") == 1; }, 10000));
    EXPECT_TRUE(top->results.empty());
    top->toggleTag("Tape");
    ASSERT_TRUE(pumpUntil([this] { return catalogueRequests("tag=Tape") == 1; }, 10000));

    // An empty query over an empty mirror asks for a sync, once 30 s have passed.
    PresetBrowserController other(&tree.library, &tree.patches, &tree.curves, 1);
    preset_test::TempFolder elsewhere;
    CommunityCatalogStore empty(*client, elsewhere["mirror"]);
    CommunityBrowserSource emptySource(&empty);
    other.communitySource = &emptySource;
    other.setOnlineMode(true);
    ASSERT_TRUE(pumpUntil([&] { return ! other.loading; }, 5000));
    other.catalogStore = &empty;
    // Whether a sync started, however quickly the service then answers it.
    bool syncStarted = false;
    empty.onSyncStateChanged = [&](CommunityCatalogStore::SyncState state)
    { syncStarted = syncStarted || state == CommunityCatalogStore::SyncState::Syncing; };
    // Applying an empty delta records a finished sync at the current clock time.
    empty.applyDeltaRecords({}); // a sync completed just now, with nothing in it
    other.refreshOnlineResults();
    ASSERT_TRUE(pumpUntil([&] { return ! other.loading; }, 5000));
    // The empty answer came less than 30 s after that sync, so no sync starts. After the clock
    // moves 30000 ms, the same refresh does start one.
    EXPECT_FALSE(syncStarted) << "too soon after the last sync";
    now += 30000;
    other.refreshOnlineResults();
    ASSERT_TRUE(pumpUntil([&] { return ! other.loading; }, 5000));
    EXPECT_TRUE(syncStarted);
    // The sync is left to finish, and the handler is cleared before the locals it captures go out
    // of scope.
    ASSERT_TRUE(pumpUntil([&] { return ! empty.isSyncing(); }, 30000));
    empty.onSyncStateChanged = nullptr;
}

TEST_F(OnlineControllerTest, QueryChangesAndClearedFiltersStayOnline)
{
    goOnlineAndWaitForRows();
    top->setSearchText("tape");
    ASSERT_TRUE(pumpUntil([this] { return ! top->loading; }, 5000));
    EXPECT_EQ(namesOf(top->results), juce::StringArray({ "Warm Tape" }));
    // A changed query starts a sync only once 5 minutes have passed since the last one; moving the
    // clock by 300000 ms does it.
    EXPECT_FALSE(store->isSyncing()) << "a changed query syncs only every 5 minutes";

    now += 300000;
    top->setSearchText("curve");
    EXPECT_TRUE(store->isSyncing());
    ASSERT_TRUE(pumpUntil([this] { return ! store->isSyncing() && ! top->loading; }, 30000));

    // Clearing the filters reruns the online query instead of returning to local rows.
    top->clearFilters();
    EXPECT_TRUE(top->loading);
    ASSERT_TRUE(pumpUntil([this] { return ! top->loading; }, 5000));
    EXPECT_EQ(top->results.size(), 3u);
    for (const auto& row : top->results)
        EXPECT_TRUE(row.isOnline);
}

TEST_F(OnlineControllerTest, LeavingOnlineModeDropsALateAnswer)
{
    goOnlineAndWaitForRows();
    // The online query is still pending when online mode is left, and its late answer must not
    // replace the local rows.
    top->refreshOnlineResults();
    top->setOnlineMode(false);
    const auto local = namesOf(top->results);
    community_test::pumpFor(50);
    EXPECT_EQ(namesOf(top->results), local);
    for (const auto& row : top->results)
        EXPECT_FALSE(row.isOnline);
}

TEST_F(OnlineControllerTest, UploadRefusalsFireNoCallback)
{
    int callbacks = 0;
    auto onSuccess = [&](const juce::String&) { ++callbacks; };
    auto onError = [&](int, const juce::String&) { ++callbacks; };

    // Each refusal returns false without calling either callback: nothing selected, a factory
    // preset, a file deleted after selection, no client, and an online row.
    EXPECT_FALSE(top->uploadSelected(onSuccess, onError)) << "nothing selected";
    selectName("Warm Drive");
    EXPECT_FALSE(top->uploadSelected(onSuccess, onError)) << "a factory preset";

    const auto gone = tree.patch(tree.patchUser, "Gone.qvxpreset", { "Gone" });
    tree.library.updateFile(gone);
    top->refresh();
    selectName("Gone");
    ASSERT_TRUE(gone.deleteFile());
    EXPECT_FALSE(top->uploadSelected(onSuccess, onError)) << "a missing file";

    selectName("My Patch");
    top->client = nullptr;
    EXPECT_FALSE(top->uploadSelected(onSuccess, onError)) << "no client";
    top->client = client.get();

    goOnlineAndWaitForRows();
    selectSlug("warm-tape");
    EXPECT_FALSE(top->uploadSelected(onSuccess, onError)) << "an online row";
    // Draining makes sure any stray async answer would have been counted, and that the service
    // received no upload request.
    drainClient();
    EXPECT_EQ(callbacks, 0);
    EXPECT_EQ(server.countRequests("/api/upload"), 0);
}

TEST_F(OnlineControllerTest, UploadSizeLimitAndAnswers)
{
    signIn();
    std::vector<std::pair<int, juce::String>> errors;
    juce::StringArray slugs;
    auto onSuccess = [&](const juce::String& slug) { slugs.add(slug); };
    auto onError = [&](int status, const juce::String& message) { errors.emplace_back(status, message); };

    // One byte over the limit is refused synchronously with status 413, and no request is sent.
    const auto big = presetWithPayload(PresetBrowserController::maxUploadBytes + 1);
    selectName("Big");
    EXPECT_FALSE(top->uploadSelected(onSuccess, onError));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], std::make_pair(413, juce::String("Preset is too large to share")));
    EXPECT_EQ(server.countRequests("/api/upload"), 0);

    presetWithPayload(PresetBrowserController::maxUploadBytes);
    selectName("Big");
    EXPECT_TRUE(top->uploadSelected(onSuccess, onError)) << "exactly 1 MiB is accepted";
    ASSERT_TRUE(pumpUntil([&] { return slugs.size() == 1; }, 30000));
    juce::MemoryBlock written;
    ASSERT_TRUE(big.loadFileAsData(written));
    const auto stored = PresetSerializer::parseTree(written.getData(), (int) written.getSize());
    // On success, the slug returned by the service is written into the preset's metadata on disk.
    EXPECT_EQ(stored.getChildWithName("metadata")["remoteSlug"].toString(), slugs[0]) << "the file now carries its slug";

    // The service refuses the same bytes again.
    EXPECT_TRUE(top->uploadSelected(onSuccess, onError));
    ASSERT_TRUE(pumpUntil([&] { return errors.size() == 2; }, 30000));
    EXPECT_EQ(errors[1], std::make_pair(409, juce::String("This preset was already published")));

    // A success without a slug is a failure.
    selectName("My Patch");
    // The fault makes the service answer 200 with an empty object. Without a slug this is reported
    // as status 200 with "Upload failed".
    server.fault(R"({"path":"/api/upload","status":200,"body":"{}"})");
    EXPECT_TRUE(top->uploadSelected(onSuccess, onError));
    ASSERT_TRUE(pumpUntil([&] { return errors.size() == 3; }, 30000));
    EXPECT_EQ(errors[2], std::make_pair(200, juce::String("Upload failed")));

    // No connection.
    HalvikCommunityClient nowhere(std::make_unique<JuceHttpTransport>(), "http://127.0.0.1:9");
    nowhere.setSession("access", "refresh", 900);
    top->client = &nowhere;
    EXPECT_TRUE(top->uploadSelected(onSuccess, onError));
    ASSERT_TRUE(pumpUntil([&] { return errors.size() == 4; }, 30000));
    EXPECT_EQ(errors[3].second, "No internet connection");
    top->client = client.get();
    EXPECT_EQ(slugs.size(), 1);
}

TEST_F(OnlineControllerTest, DownloadsGoToTheFolderUnlessTheSlugIsAlreadyHere)
{
    juce::Array<juce::File> done;
    juce::Array<bool> fetched;
    juce::StringArray errors;
    auto onDone = [&](const juce::File& f, bool wasFetched) {
        done.add(f);
        fetched.add(wasFetched);
    };
    auto onError = [&](const juce::String& m) { errors.add(m); };

    selectName("My Patch");
    // Downloading a local row is refused.
    EXPECT_FALSE(top->downloadSelected(downloads, onDone, onError)) << "a local row";

    goOnlineAndWaitForRows();
    selectSlug("soft-curve");
    ASSERT_TRUE(top->downloadSelected(downloads, onDone, onError));
    ASSERT_TRUE(pumpUntil([&] { return done.size() == 1; }, 30000));
    // A fetched curve is saved into the given folder with the tfunc extension and its exact bytes,
    // and it is reported as fetched.
    EXPECT_EQ(done[0].getParentDirectory(), downloads);
    EXPECT_TRUE(done[0].hasFileExtension("tfunc"));
    EXPECT_EQ(done[0].loadFileAsString(), "curve bytes");
    EXPECT_TRUE(fetched[0]);

    // Already in the library under its slug: that file, at once.
    const auto mine = tree.curveUser.getChildFile("Mine.tfunc");
    ASSERT_TRUE(PresetSerializer::writeRemoteInfo(mine, "mine", "Mine", "", {}, "Me"));
    tree.library.updateFile(mine);
    selectSlug("mine");
    const auto requestsBefore = server.requests().size();
    // A local file that already carries the slug is reported at once, before the call returns, as
    // not fetched, and no request goes to the service.
    ASSERT_TRUE(top->downloadSelected(downloads, onDone, onError));
    ASSERT_EQ(done.size(), 2);
    EXPECT_EQ(done[1], mine);
    EXPECT_FALSE(fetched[1]);
    EXPECT_EQ(server.requests().size(), requestsBefore);

    // Gone from the service meanwhile.
    server.fault(R"({"path":"/api/download/warm-tape","status":404})");
    selectSlug("warm-tape");
    ASSERT_TRUE(top->downloadSelected(downloads, onDone, onError));
    ASSERT_TRUE(pumpUntil([&] { return errors.size() == 1; }, 30000));
    // A 404 is reported as "HTTP 404" and leaves only the earlier download in the folder.
    EXPECT_EQ(errors[0], "HTTP 404");
    EXPECT_EQ(downloads.getNumberOfChildFiles(juce::File::findFiles), 1);
}

TEST_F(OnlineControllerTest, OnlyTheLatestPreviewIsAnsweredAndNothingIsSaved)
{
    juce::StringArray events;
    top->onPreviewBytes = [&](const juce::MemoryBlock& data, const BrowserItem& item) {
        events.add(item.remoteSlug + "=" + data.toString());
    };
    auto onDone = [&] { events.add("done"); };
    auto onError = [&](const juce::String& m) { events.add("error " + m); };

    goOnlineAndWaitForRows();
    selectSlug("warm-tape");
    ASSERT_TRUE(top->previewSelected(onDone, onError));
    selectSlug("soft-curve");
    // The second preview supersedes the first: only its bytes and its done are reported, and the
    // earlier answer is dropped.
    ASSERT_TRUE(top->previewSelected(onDone, onError));
    drainClient();
    EXPECT_EQ(events, juce::StringArray({ "soft-curve=curve bytes", "done" }));

    // An empty body is reported as "Preview failed", and nothing is saved into the downloads
    // folder.
    server.fault(R"({"path":"/api/download/soft-curve","status":200,"body":""})");
    ASSERT_TRUE(top->previewSelected(onDone, onError));
    drainClient();
    EXPECT_EQ(events[2], "error Preview failed");
    EXPECT_FALSE(downloads.exists());
}

TEST_F(OnlineControllerTest, AnswersForADestroyedControllerDoNothing)
{
    signIn();
    int callbacks = 0;
    top->onPreviewBytes = [&](const juce::MemoryBlock&, const BrowserItem&) { ++callbacks; };
    goOnlineAndWaitForRows();
    selectSlug("warm-tape");
    ASSERT_TRUE(top->previewSelected([&] { ++callbacks; }, [&](const juce::String&) { ++callbacks; }));
    ASSERT_TRUE(top->downloadSelected(downloads, [&](const juce::File&, bool) { ++callbacks; }, [&](const juce::String&) { ++callbacks; }));
    top->refreshOnlineResults();
    // A preview, a download and a query are all pending when the controller is destroyed, and
    // their answers must call nothing.
    top.reset();
    drainClient();
    EXPECT_EQ(callbacks, 0);
}

// The service answers an upload after the browser closed: nothing is called,
// nothing written, nothing crashes.
TEST_F(OnlineControllerTest, AnUploadAnsweredAfterTheControllerIsGoneDoesNothing)
{
    signIn();
    int callbacks = 0;
    selectName("My Patch");
    const auto file = top->getSelectedItem()->file;
    const auto before = file.loadFileAsString();
    ASSERT_TRUE(top->uploadSelected([&](const juce::String&) { ++callbacks; }, [&](int, const juce::String&) { ++callbacks; }));
    top.reset();
    drainClient();
    // The upload did reach the service, yet no callback ran and the file was not rewritten with a
    // slug.
    EXPECT_EQ(server.countRequests("/api/upload"), 1) << "the answer came after the controller was gone";
    EXPECT_EQ(callbacks, 0);
    EXPECT_EQ(file.loadFileAsString(), before);
}
