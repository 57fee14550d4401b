/*
 * Runs the browser panel against a catalogue server: downloads, previews, failures and the offline
 * state. Each fixture test starts logged in and online with one published curve. It then acts
 * through row clicks and waits with pumpUntil for the asynchronous status line, files on disk or
 * store updates. The checks cover what lands in the local library, the status texts and which
 * files stay untouched. The last test runs without a server to reach the offline state and its
 * retry path.
 */
#include "browser/views/PresetBrowserLook.h"
#include "tests/browser/BrowserOnlineTestSupport.h"

using namespace browser_test;
using community_test::pumpUntil;

namespace
{
// Each test starts online, logged in as moss, with one catalogue entry: a curve published from the
// temp folder with the tags Tube and Fuzz.
struct OnlineWithService : ::testing::Test
{
    void SetUp() override
    {
        // A fatal assertion in SetUp stops the test before its body runs.
        ASSERT_TRUE(server.isRunning());
        rig = std::make_unique<OnlinePanelRig>(server.baseUrl());
        const auto tokens = server.issueTokens("moss");
        // Tokens issued by the server for moss become the client's session; the downloaded entry
        // later shows moss as its artist.
        rig->client.setSession(tokens.access, tokens.refresh, 900);
        const auto source = rig->tree.curve(rig->tree.roots.temp["to-share"], "Cloud Curve.tfunc", { "Cloud Curve", "", "", "" });
        // Publishing yields the entry's slug, which the tests compare with what downloads record.
        slug = rig->publishCurve(source, "Cloud Curve", "Tube, Fuzz");
        ASSERT_TRUE(slug.isNotEmpty());
        // Switches the panel to the online list; SetUp fails here if that does not happen.
        ASSERT_TRUE(rig->goOnline(1));
    }

    // Drops the rig, and with it its client, while the server is still running.
    void TearDown() override { rig.reset(); }

    community_test::StandInServer server;
    std::unique_ptr<OnlinePanelRig> rig;
    juce::String slug;
};
} // namespace

TEST_F(OnlineWithService, ADownloadLandsInUserDownloadsListedAtOnceWithItsCatalogueTexts)
{
    auto& top = rig->top;
    ASSERT_TRUE(top.onlineMode);
    ASSERT_EQ(top.results.size(), 1u);
    EXPECT_TRUE(top.results[0].isOnline);
    EXPECT_EQ(rig->panel->getSortButton().labelFor(top.query.sortMode), "Most Downloaded");
    // The longest order widens the sort button instead of cutting its label.
    auto& sort = rig->panel->getSortButton();
    // The label's measured width plus 30 pixels fits inside the button.
    EXPECT_GE(sort.getWidth() - 30, Gui::textWidth(Gui::browserBodyFont(), "Most Downloaded"));
    // The button stays right-aligned at 886, so it grows leftward, and the filter button's right
    // edge follows 4 pixels to its left.
    EXPECT_EQ(sort.getRight(), 886);
    EXPECT_EQ(rig->panel->getFilterButton().getRight(), sort.getX() - 4);

    // The download icon works on a row that is not selected.
    rig->clickRow(0, 38);
    // The download runs asynchronously; this waits, up to pumpUntil's 20000 limit, for the status
    // line to report its outcome.
    ASSERT_TRUE(pumpUntil([&] { return rig->panel->getStatusLine().startsWith("Download"); }, 20000));
    const auto file = rig->tree.curveUser.getChildFile("Downloads/Cloud Curve.tfunc");
    EXPECT_EQ(rig->panel->getStatusLine(), "Downloaded: Cloud Curve.tfunc");
    // A refresh nobody asked for (a catalogue sync arriving) leaves that answer on show.
    rig->panel->refresh();
    EXPECT_EQ(rig->panel->getStatusLine(), "Downloaded: Cloud Curve.tfunc");
    ASSERT_TRUE(file.existsAsFile());
    ASSERT_EQ(rig->downloaded.size(), 1);
    EXPECT_EQ(rig->downloaded[0], file);
    EXPECT_EQ(rig->downloadedSlugs[0], slug);

    // The new file is in the library without a rescan, carrying the catalogue's slug, author,
    // description and tags, and sits under User/Downloads.
    const auto* listed = rig->tree.find("Cloud Curve");
    ASSERT_NE(listed, nullptr) << "listed in the local library at once";
    EXPECT_EQ(listed->file, file);
    EXPECT_EQ(listed->remoteSlug, slug);
    EXPECT_EQ(listed->artist, "moss");
    EXPECT_EQ(listed->description, "From the cloud");
    EXPECT_EQ(listed->tags, juce::StringArray({ "Tube", "Fuzz" }));
    EXPECT_EQ(listed->folder, "User/Downloads");

    // A double click on the online row downloads (here: finds the local copy) and keeps the browser open.
    rig->panel->setStatusText({});
    // A second download of the same slug finds the file just fetched instead of fetching it again.
    rig->doubleClickRow(0);
    ASSERT_TRUE(pumpUntil([&] { return rig->panel->getStatusLine().isNotEmpty(); }, 20000));
    EXPECT_EQ(rig->panel->getStatusLine(), "Already in your library: Cloud Curve.tfunc");
    EXPECT_EQ(rig->closes, 0);
    EXPECT_TRUE(rig->loaded.isEmpty());
    // Still the only file in Downloads.
    EXPECT_EQ(file.getParentDirectory().getNumberOfChildFiles(juce::File::findFiles), 1);

    // Back in the local list the downloaded preset stays selected.
    rig->panel->handleTreeRowClicked(rig->treeRow("Transfer Function", Service::PresetType::transferFunction));
    ASSERT_FALSE(top.onlineMode);
    ASSERT_NE(top.getSelectedItem(), nullptr);
    EXPECT_EQ(top.getSelectedItem()->file, file);
}

// A preset already here under the slug is neither fetched nor rewritten: the
// user's own texts and a factory file stay byte for byte as they were.
TEST_F(OnlineWithService, ADownloadOfASlugAlreadyHereLeavesLocalAndFactoryFilesAlone)
{
    auto& library = rig->tree.library;
    // Runs once for a user root and once for a factory root.
    for (const auto& root : { rig->tree.curveUser, rig->tree.curveFactory })
    {
        SCOPED_TRACE(root.getFullPathName());
        const auto file = rig->tree.curve(root, "Kept/Own Words.tfunc", { "Own Words", "Grit", "my own text", "Me" });
        // Marks the local file with the published slug so the download finds it already present.
        ASSERT_TRUE(Service::PresetSerializer::writeRemoteInfo(file, slug, {}, {}, {}, {}));
        library.updateFile(file);
        juce::MemoryBlock before;
        // The bytes before the download, compared byte for byte afterwards.
        ASSERT_TRUE(file.loadFileAsData(before));

        rig->panel->setStatusText({});
        // Row 0 of the online list is the catalogue entry.
        rig->top.setSelectedIndex(0);
        ASSERT_TRUE(rig->top.getSelectedItem() != nullptr && rig->top.getSelectedItem()->isOnline);
        rig->clickRow(0, 38);
        ASSERT_TRUE(pumpUntil([&] { return rig->panel->getStatusLine().isNotEmpty(); }, 20000));
        EXPECT_EQ(rig->panel->getStatusLine(), "Already in your library: Own Words.tfunc");

        juce::MemoryBlock after;
        ASSERT_TRUE(file.loadFileAsData(after));
        EXPECT_TRUE(after == before) << "the local file was rewritten";
        EXPECT_EQ(rig->tree.curveUser.getChildFile("Downloads").getNumberOfChildFiles(juce::File::findFiles), 0)
            << "nothing was fetched";

        // Removes this root's copy and tells the library, so the next root's file is the only one
        // carrying the slug.
        ASSERT_TRUE(file.deleteFile());
        library.updateFile(file);
    }
}

TEST_F(OnlineWithService, AClickPreviewsAndAFailedDownloadSaysWhy)
{
    // A plain click on the row's text previews instead of loading: the status says so at once and
    // the host gets nothing.
    rig->clickRowText(0);
    EXPECT_EQ(rig->panel->getStatusLine(), "Previewing...");
    EXPECT_TRUE(rig->loaded.isEmpty());
    ASSERT_TRUE(pumpUntil([&] { return rig->previewed.getSize() > 0; }, 20000));
    // Once preview data arrives, the status returns to the result count.
    EXPECT_EQ(rig->panel->getStatusLine(), "1 result");

    // A preview the service refuses says why and loads nothing.
    rig->previewed.reset();
    // Tells the server to answer requests on this slug's download path with status 500 and an
    // error body; the preview that follows fails as a result.
    server.fault(R"({"path":"/api/download/)" + slug + R"(","status":500,"body":"{\"error\":\"Server busy\"}"})");
    rig->clickRowText(0);
    EXPECT_TRUE(pumpUntil([&] { return rig->panel->getStatusLine().startsWith("Preview failed: "); }, 20000))
        << rig->panel->getStatusLine();
    EXPECT_EQ(rig->previewed.getSize(), 0u);

    // A row the service no longer has.
    Service::CommunityPreset ghost;
    ghost.slug = "ghost";
    ghost.title = "Ghost";
    ghost.type = "preset";
    Service::CommunityListResult list;
    list.items = { ghost };
    list.statusCode = 200;
    rig->store.upsertRecords(list);
    // The store change reaches the open list, which grows to two rows.
    ASSERT_TRUE(pumpUntil([&] { return rig->top.results.size() == 2; }, 20000));
    const int row = rig->indexOf("Ghost");
    ASSERT_GE(row, 0);
    rig->clickRow(row, 20);
    ASSERT_TRUE(pumpUntil([&] { return rig->panel->getStatusLine().startsWith("Download"); }, 20000));
    EXPECT_TRUE(rig->panel->getStatusLine().startsWith("Download failed: ")) << rig->panel->getStatusLine();
    // The failed download leaves no file behind.
    EXPECT_FALSE(rig->tree.patchUser.getChildFile("Downloads").getChildFile("Ghost.qvxpreset").exists());

    // Online rows have no context menu; no row offers edit or delete.
    rig->panel->handleRowRightClicked(0);
    EXPECT_EQ(rig->menu(), nullptr);
}

TEST(PresetBrowserOnline, OfflineCatalogueOffersRetryAboveSearchLocal)
{
    // Built with an empty base URL; the wait for sync state 3 and its message below show the
    // catalogue is not reached.
    OnlinePanelRig rig({});
    // Tree row 0 switches the panel to the online list.
    rig.panel->handleTreeRowClicked(0);
    ASSERT_TRUE(rig.top.onlineMode);
    ASSERT_TRUE(pumpUntil([&] { return rig.panel->getListView().getSyncState() == 3; }, 30000));
    auto& list = rig.panel->getListView();
    EXPECT_EQ(list.getContent().getEmptyMessage(), "Can't connect right now");
    EXPECT_TRUE(list.getRetryButton().isVisible());
    EXPECT_TRUE(list.getSearchLocalButton().isVisible());
    EXPECT_FALSE(list.getSearchOnlineButton().isVisible());
    EXPECT_LT(list.getRetryButton().getY(), list.getSearchLocalButton().getY());

    // Retry asks the catalogue again.
    rig.syncStates.clear();
    list.getRetryButton().triggerClick();
    // The retry passes through state 1 and ends at 3 again.
    ASSERT_TRUE(pumpUntil([&] { return rig.syncStates.contains(1) && rig.syncStates.getLast() == 3; }, 30000));

    list.getSearchLocalButton().triggerClick();
    // The switch back may need queued messages; the expectation that follows decides.
    pumpUntil([&] { return !rig.top.onlineMode; }, 2000);
    EXPECT_FALSE(rig.top.onlineMode);
    // Back in the full local list of 11 rows, with the retry button hidden.
    EXPECT_EQ(rig.top.results.size(), 11u);
    EXPECT_FALSE(list.getRetryButton().isVisible());
}
