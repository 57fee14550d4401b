/*
 * Tests for PresetBrowserController run against a FixtureTree. Each test gets a top browser (last
 * constructor argument 0) and a lane browser (argument 1), both over the same library, patch and
 * curve sources. A Recorder on each logs every callback as one word, in order. The tests check the
 * rows, query fields, selection and callback order after calls such as open, setSearchText,
 * toggleTag, refresh, saveSelectedMetadata, deleteSelected, revealFile and removeScanFolder.
 * Helpers near the end recount lists, tag facets and folder counts straight from the library's
 * rows, so the last test can compare two browsers against a fresh filter.
 */
#include "browser/CustomScanPaths.h"
#include "browser/PresetBrowserController.h"
#include "tests/browser/BrowserTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace Service;
using namespace browser_test;

namespace
{
// Records every callback of a controller, in order.
struct Recorder
{
    // One word per callback in the order fired; tests clear it just before the step whose events
    // they check, so earlier steps do not leak into the comparison.
    juce::StringArray log;
    juce::Array<juce::File> loadedFiles, laneFiles;
    juce::StringArray loadedItems;

    // Overwrites the controller's five callbacks, so a test that sets its own onOpen or similar
    // afterwards stops this log for that event. The loading flag logs "loading" for true and
    // "loaded" for false, which is how the online test sees query changes.
    void attach(PresetBrowserController& c)
    {
        c.onOpen = [this] { log.add("open"); };
        c.onClose = [this] { log.add("close"); };
        c.onResultsChanged = [this] { log.add("results"); };
        c.onSelectionChanged = [this] { log.add("selection"); };
        c.onLoadingChanged = [this](bool loading) { log.add(loading ? "loading" : "loaded"); };
    }

    // Counts exact matches of one word, e.g. two "selection" entries give 2 whatever else was
    // logged between them.
    int count(const juce::String& what) const
    {
        int n = 0;
        for (const auto& entry : log)
            n += entry == what ? 1 : 0;
        return n;
    }
};

struct ControllerTest : ::testing::Test
{
    FixtureTree tree;
    // Constructor argument 0 makes a top browser that lists every type; argument 1 makes open set
    // typeFilter to 2, so only curves are listed.
    PresetBrowserController top { &tree.library, &tree.patches, &tree.curves, 0 };
    PresetBrowserController lane { &tree.library, &tree.patches, &tree.curves, 1 };
    Recorder events, laneEvents;

    // Attaches before any test body runs, so the events fired by the first open() are recorded
    // too.
    void SetUp() override
    {
        events.attach(top);
        laneEvents.attach(lane);
    }

    // Returns the first row whose name matches exactly, or -1; the tests use -1 to prove a row
    // left the list.
    int indexOfName(const PresetBrowserController& c, const juce::String& name) const
    {
        for (size_t i = 0; i < c.results.size(); ++i)
            if (c.results[i].name == name)
                return int(i);
        return -1;
    }

    // A failing ASSERT inside a void helper only returns from the helper, skipping
    // setSelectedIndex; the test body itself keeps running with the old selection.
    void select(PresetBrowserController& c, const juce::String& name)
    {
        const int index = indexOfName(c, name);
        ASSERT_GE(index, 0) << name;
        c.setSelectedIndex(index);
    }
};
} // namespace

// open() resets text, tags and folder to empty, typeFilter to 0, folderType to 2 and sortMode to
// 0, then lists the 11 fixture rows.
TEST_F(ControllerTest, OpenResetsTheQueryAndTheLaneBrowserKeepsItsCurveFilter)
{
    top.query.text = "old";
    top.query.tags = { "Tube" };
    top.query.typeFilter = 1;
    top.query.folder = "User";
    top.query.folderType = 0;
    top.query.sortMode = 3;
    top.open();
    EXPECT_TRUE(top.isOpen);
    EXPECT_TRUE(top.query.text.isEmpty() && top.query.tags.isEmpty() && top.query.folder.isEmpty());
    EXPECT_EQ(top.query.typeFilter, 0);
    EXPECT_EQ(top.query.folderType, 2);
    EXPECT_EQ(top.query.sortMode, 0);
    EXPECT_EQ(top.results.size(), 11u);
    // The rows are listed before onOpen fires, so a host reacting to "open" already sees results.
    EXPECT_EQ(events.log, (juce::StringArray { "results", "open" }));

    // For the lane browser both open and clearFilters keep typeFilter at 2, so only its two curves
    // ever show.
    lane.open();
    EXPECT_EQ(lane.query.typeFilter, 2);
    EXPECT_EQ(namesOf(lane.results), (juce::StringArray { "Mine", "Soft" }));

    lane.toggleTag("Tube");
    lane.query.sortMode = 2;
    lane.clearFilters();
    EXPECT_EQ(lane.query.typeFilter, 2);
    EXPECT_EQ(lane.query.sortMode, 0);
    EXPECT_TRUE(lane.query.tags.isEmpty());
    EXPECT_EQ(namesOf(lane.results), (juce::StringArray { "Mine", "Soft" }));

    // Nothing left to clear: no refresh.
    const auto before = laneEvents.log.size();
    // A second clearFilters with nothing left to clear must emit nothing.
    lane.clearFilters();
    EXPECT_EQ(laneEvents.log.size(), before);

    // Closing keeps the query and the rows.
    top.setSearchText("tube");
    top.close();
    EXPECT_FALSE(top.isOpen);
    EXPECT_EQ(events.log[events.log.size() - 1], "close");
    EXPECT_EQ(top.query.text, "tube");
    // close() touches neither query nor rows: "tube" still yields its two matches.
    EXPECT_EQ(namesOf(top.results), (juce::StringArray { "Mine", "Warm Drive" }));
}

TEST_F(ControllerTest, SearchTextAndTagToggling)
{
    top.open();
    events.log.clear();

    top.setSearchText("drive");
    EXPECT_EQ(namesOf(top.results), (juce::StringArray { "Lead", "Warm Drive" }));  // "Overdrive" is Lead's tag
    EXPECT_EQ(events.log, juce::StringArray("results"));
    // Setting the same text again does not refresh, so the log stays at its single entry.
    top.setSearchText("drive");
    EXPECT_EQ(events.log.size(), 1);
    top.setSearchText("");

    top.toggleTag("Tube");
    EXPECT_EQ(top.query.tags, juce::StringArray("Tube"));
    // Tag lookup ignores case: "TUBE" finds the stored "Tube".
    EXPECT_TRUE(top.isTagSelected("TUBE"));
    EXPECT_EQ(namesOf(top.results), (juce::StringArray { "Mine", "Warm Drive" }));

    // The same tag in another case removes the selected one.
    top.toggleTag("tube");
    EXPECT_TRUE(top.query.tags.isEmpty());
    EXPECT_EQ(top.results.size(), 11u);

    // Nothing selected: added as written.
    top.toggleTag("tube");
    EXPECT_EQ(top.query.tags, juce::StringArray("tube"));
    // Tags combine as AND: "Tube" alone gives Mine and Warm Drive, and adding "QVX" leaves only
    // Warm Drive.
    top.toggleTag("QVX");
    EXPECT_EQ(namesOf(top.results), juce::StringArray("Warm Drive"));

    top.clearFilters();
    // Folder filters depend on the type: type 0 with "User" gives 3 rows, type 2 with the same
    // path 4. Repeating an identical filter logs nothing.
    top.setFolderFilter(0, "User");
    EXPECT_EQ(namesOf(top.results), (juce::StringArray { "Lead", "My Patch", "Unnamed" }));
    events.log.clear();
    top.setFolderFilter(0, "User");
    EXPECT_TRUE(events.log.isEmpty());
    top.setFolderFilter(2, "User");
    EXPECT_EQ(top.results.size(), 4u);
}

TEST_F(ControllerTest, SelectionStaysInBoundsAndReportsOnlyChanges)
{
    top.open();
    events.log.clear();
    // count is one past the last row, the first index that is out of range.
    const int count = int(top.results.size());

    // An out-of-range index clears to -1; since nothing was selected before, no event fires.
    top.setSelectedIndex(count);
    EXPECT_EQ(top.selectedIndex, -1);
    EXPECT_EQ(top.getSelectedItem(), nullptr);
    EXPECT_TRUE(events.log.isEmpty());

    top.setSelectedIndex(2);
    top.setSelectedIndex(2);
    EXPECT_EQ(events.count("selection"), 1);
    ASSERT_NE(top.getSelectedItem(), nullptr);
    EXPECT_EQ(top.getSelectedItem()->name, top.results[2].name);

    // From index 2 an out-of-range value clears the selection and fires once; the later -5 finds
    // -1 already set, so the total stays 2.
    top.setSelectedIndex(count);
    EXPECT_EQ(top.selectedIndex, -1);
    top.setSelectedIndex(-5);
    EXPECT_EQ(events.count("selection"), 2);
}

TEST_F(ControllerTest, RefreshFollowsTheSelectedFile)
{
    top.open();
    select(top, "Warm Drive");
    const auto warmPath = top.getSelectedItem()->file.getFullPathName();
    events.log.clear();

    // Changing sortMode directly does not relist; only the explicit refresh below does.
    top.query.sortMode = sortOldest;
    top.refresh();
    // The refresh keeps the same file selected at its new position; the index moved, so
    // "selection" follows "results".
    EXPECT_EQ(top.getSelectedItem()->file.getFullPathName(), warmPath);
    EXPECT_EQ(top.indexOfFile(warmPath), top.selectedIndex);
    EXPECT_EQ(events.log, (juce::StringArray { "results", "selection" }));

    // Same index after the refresh: no selection message.
    events.log.clear();
    top.refresh();
    EXPECT_EQ(events.log, juce::StringArray("results"));

    ASSERT_TRUE(juce::File(warmPath).deleteFile());
    // The rebuild tells every list it replaced the rows: the browser lists again and
    // loses its selection then; the refresh after it lists once more.
    tree.library.rebuild();
    top.refresh();
    EXPECT_EQ(top.selectedIndex, -1);
    EXPECT_EQ(events.log, (juce::StringArray { "results", "results", "selection", "results" }));
    // indexOfFile answers -1 for a path that is no longer among the rows.
    EXPECT_EQ(top.indexOfFile(warmPath), -1);
}

TEST_F(ControllerTest, LoadSelectedHandsFilesToTheHost)
{
    top.open();
    // With nothing selected loadSelected fails; after selecting, it still fails while onLoadFile
    // is unset, even with onItemLoaded set.
    EXPECT_FALSE(top.loadSelected());
    select(top, "Warm Drive");
    juce::StringArray calls;
    top.onItemLoaded = [&](const BrowserItem& item) { calls.add("item " + item.name); };
    EXPECT_FALSE(top.loadSelected());
    EXPECT_TRUE(calls.isEmpty());

    top.onLoadFile = [&](const juce::File& file) { calls.add("file " + file.getFileName()); };
    EXPECT_TRUE(top.loadSelected());
    // The file callback runs before onItemLoaded.
    EXPECT_EQ(calls, (juce::StringArray { "file Warm Drive.qvxpreset", "item Warm Drive" }));

    lane.open();
    select(lane, "Mine");
    lane.onLoadFile = [&](const juce::File&) { calls.add("wrong"); };
    // The lane browser ignores onLoadFile and hands curves to onLoadLaneFile instead.
    EXPECT_FALSE(lane.loadSelected());
    lane.onLoadLaneFile = [&](const juce::File& file) { calls.add("lane " + file.getFileName()); };
    EXPECT_TRUE(lane.loadSelected());
    EXPECT_EQ(calls[calls.size() - 1], "lane Mine.tfunc");

    // Online rows do not load.
    BrowserItem online;
    online.isOnline = true;
    online.name = "Remote";
    // Rows are replaced by hand, without a refresh, to plant an online row under selection index
    // 0.
    top.results = { online };
    top.selectedIndex = 0;
    EXPECT_FALSE(top.loadSelected());
    EXPECT_FALSE(top.deleteSelected());
    EXPECT_FALSE(top.saveSelectedMetadata({ "x", "", "", "" }));
}

TEST_F(ControllerTest, SavingMetadataRewritesUserFilesAndOverridesFactoryPresets)
{
    top.open();
    // Fails while nothing is selected.
    EXPECT_FALSE(top.saveSelectedMetadata({ "x", "", "", "" }));

    select(top, "My Patch");
    const auto userFile = top.getSelectedItem()->file;
    // A user file is rewritten in place, and the selection stays on the same file under its new
    // name. The tags text "Fuzz, Tape" is split into two entries.
    ASSERT_TRUE(top.saveSelectedMetadata({ "Renamed", "New words", "Fuzz, Tape", "Someone" }));
    const auto read = readLibraryMetadata(userFile);
    EXPECT_EQ(read.name, "Renamed");
    EXPECT_EQ(read.description, "New words");
    EXPECT_EQ(read.tags, "Fuzz, Tape");
    EXPECT_EQ(read.artist, "Someone");
    ASSERT_NE(top.getSelectedItem(), nullptr);
    EXPECT_EQ(top.getSelectedItem()->file, userFile);
    EXPECT_EQ(top.getSelectedItem()->name, "Renamed");
    EXPECT_EQ(top.getSelectedItem()->tags, (juce::StringArray { "Fuzz", "Tape" }));

    // Factory preset: the file stays as shipped, the texts go to the overrides store.
    select(top, "Described");
    const auto factoryFile = top.getSelectedItem()->file;
    const auto factoryBytes = preset_test::readBytes(factoryFile);
    // For a factory row the shipped bytes stay unchanged and the texts go to FactoryOverrideStore
    // under the key "Presets/Described.qvxpreset". The artist given here is not stored, so the row
    // keeps the file's artist.
    ASSERT_TRUE(top.saveSelectedMetadata({ "Better", "", "Tube", "Not stored" }));
    EXPECT_EQ(preset_test::readBytes(factoryFile), factoryBytes);
    const auto entry = FactoryOverrideStore::get("Presets/Described.qvxpreset");
    EXPECT_EQ(entry.name, "Better");
    EXPECT_TRUE(entry.description.isEmpty());
    EXPECT_EQ(entry.tags, "Tube");
    const auto* row = top.getSelectedItem();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->name, "Better");
    EXPECT_EQ(row->description, "Original text");  // the emptied override shows the file's own text again
    EXPECT_EQ(row->tags, juce::StringArray("Tube"));
    EXPECT_EQ(row->artist, "Halvik");

    // A write that fails changes nothing.
    select(top, "Lead");
    const auto leadFile = top.getSelectedItem()->file;
    ASSERT_TRUE(leadFile.deleteFile());
    events.log.clear();
    // Saving onto a deleted file returns false, fires no callback and does not create the file
    // again.
    EXPECT_FALSE(top.saveSelectedMetadata({ "Gone", "", "", "" }));
    EXPECT_TRUE(events.log.isEmpty());
    EXPECT_FALSE(leadFile.exists());
}

TEST_F(ControllerTest, DeletingHidesFactoryPresetsAndTrashesUserPresets)
{
    top.open();
    select(top, "Warm Drive");
    const auto factoryFile = top.getSelectedItem()->file;
    events.log.clear();
    ASSERT_TRUE(top.deleteSelected());
    // A factory delete clears the selection and hides the row. The file stays on disk, and the
    // patch source's rescan no longer lists it.
    EXPECT_EQ(top.selectedIndex, -1);
    // Listed once when the library's rebuild replaced the rows, once with the deleted
    // file's own change.
    EXPECT_EQ(events.log, (juce::StringArray { "results", "results", "selection" }));
    EXPECT_EQ(indexOfName(top, "Warm Drive"), -1);
    EXPECT_TRUE(factoryFile.existsAsFile());
    tree.patches.rescan();
    for (const auto& entry : tree.patches.getPresetList())
        EXPECT_NE(entry.file, factoryFile);

    select(top, "My Patch");
    const auto userFile = top.getSelectedItem()->file;
    ASSERT_TRUE(top.deleteSelected());
    EXPECT_FALSE(userFile.exists());
    EXPECT_EQ(indexOfName(top, "My Patch"), -1);
    // A user delete removes the file, leaving 9 library items, and moves it to the trash folder.
    EXPECT_EQ(tree.library.items.size(), 9u);
    const auto trashed = tree.trash.getChildFile("files/My Patch.qvxpreset");
    EXPECT_TRUE(trashed.existsAsFile());
    const auto info = tree.trash.getChildFile("info/My Patch.qvxpreset.trashinfo").loadFileAsString();
    // The trash info's Path line writes spaces as %20, both in the folder path and in the file
    // name.
    EXPECT_TRUE(info.contains("Path=" + userFile.getParentDirectory().getFullPathName().replace(" ", "%20")
                              + "/My%20Patch.qvxpreset"))
        << info;

    // An overrides store that cannot be read is not replaced, and nothing is hidden.
    select(top, "Sub Crush");
    const auto store = FactoryOverrideStore::getFile();
    // An overrides store holding text that is not a store makes deleteSelected fail, leaving the
    // store's text as is and the row listed.
    ASSERT_TRUE(store.replaceWithText("not a store"));
    EXPECT_FALSE(top.deleteSelected());
    EXPECT_EQ(store.loadFileAsString(), "not a store");
    EXPECT_NE(indexOfName(top, "Sub Crush"), -1);
}

TEST_F(ControllerTest, RevealFileClearsFiltersToShowIt)
{
    top.open();
    top.setSearchText("zzz");
    EXPECT_TRUE(top.results.empty());

    const auto saved = tree.patch(tree.patchUser, "Just Saved.qvxpreset", { "Just Saved" }, 1);
    // revealFile clears the search text so the new file can show. It is listed as the twelfth row
    // and selected.
    ASSERT_TRUE(top.revealFile(saved));
    EXPECT_TRUE(top.query.text.isEmpty());
    ASSERT_NE(top.getSelectedItem(), nullptr);
    EXPECT_EQ(top.getSelectedItem()->file, saved);
    EXPECT_EQ(top.results.size(), 12u);

    // Fails for a file that does not exist, for a directory and for a default-constructed File.
    EXPECT_FALSE(top.revealFile(tree.patchUser.getChildFile("Missing.qvxpreset")));
    EXPECT_FALSE(top.revealFile(tree.patchUser));
    EXPECT_FALSE(top.revealFile(juce::File()));

    // The lane browser lists curves only: a full patch cannot be shown there.
    lane.open();
    // The lane browser lists only curves, so a patch cannot be revealed there and the selection
    // stays -1.
    EXPECT_FALSE(lane.revealFile(saved));
    EXPECT_EQ(lane.selectedIndex, -1);
}

TEST_F(ControllerTest, RemoveScanFolderDropsEveryFolderOfThatName)
{
    // Two different folders share the last name "Shared", both added as custom scan paths and
    // extra scan folders, raising the rows from 11 to 13.
    const auto sharedA = tree.roots.temp["a/Shared"];
    const auto sharedB = tree.roots.temp["b/Shared"];
    tree.patch(sharedA, "From A.qvxpreset", { "From A" });
    tree.patch(sharedB, "From B.qvxpreset", { "From B" });
    for (const auto& folder : { sharedA, sharedB, tree.scanUsers })
        CustomScanPaths::add(false, folder.getFullPathName());
    tree.patches.extraScanFolders.add(sharedA);
    tree.patches.extraScanFolders.add(sharedB);

    top.open();
    EXPECT_EQ(top.results.size(), 13u);
    select(top, "From A");
    events.log.clear();

    top.removeScanFolder(false, "shared");  // names compare exactly
    // The lowercase name removes nothing: the two fixture folders plus the two added ones stay.
    // The call still logs the same three events as a real removal.
    EXPECT_EQ(tree.patches.extraScanFolders.size(), 4);
    // Listed when the library's rebuild replaced the rows, and by the removal's refresh.
    EXPECT_EQ(events.log, (juce::StringArray { "results", "results", "selection" }));

    select(top, "From A");
    events.log.clear();
    // The exact name drops both Shared folders from the extra scan folders and the custom paths,
    // leaving the list back at 11 rows.
    top.removeScanFolder(false, "Shared");
    EXPECT_EQ(top.selectedIndex, -1);
    EXPECT_EQ(events.log, (juce::StringArray { "results", "results", "selection" }));
    EXPECT_EQ(tree.patches.extraScanFolders, (juce::Array<juce::File> { tree.scanUsers, tree.scanExtra }));
    EXPECT_EQ(CustomScanPaths::get(false), juce::StringArray(tree.scanUsers.getFullPathName()));
    EXPECT_EQ(top.results.size(), 11u);
    EXPECT_EQ(indexOfName(top, "From B"), -1);
}

TEST_F(ControllerTest, OnlineModeKeepsLocalRowsOutOfTheOnlineList)
{
    top.open();
    // Switched by hand, with rows emptied, to stand for an online list.
    top.onlineMode = true;
    top.results.clear();
    events.log.clear();

    // Query changes go to the online query (which has no catalogue to ask yet).
    top.setSearchText("tube");
    top.toggleTag("QVX");
    top.clearFilters();
    // Each query change logs only "loaded" and never "results", and no local row comes back.
    EXPECT_EQ(events.log, (juce::StringArray { "loaded", "loaded", "loaded" }));
    EXPECT_TRUE(top.results.empty());

    // The tree's folders do not apply online.
    top.setFolderFilter(0, "User");
    // The folder filter is ignored while online, so the query's folder stays empty.
    EXPECT_TRUE(top.query.folder.isEmpty());

    // Revealing a file saved meanwhile goes back to the local list, where it is selected.
    const auto saved = tree.patch(tree.patchUser, "Saved Online.qvxpreset", { "Saved Online" });
    // Revealing a local file leaves online mode, and every row then is local.
    ASSERT_TRUE(top.revealFile(saved));
    EXPECT_FALSE(top.onlineMode);
    ASSERT_NE(top.getSelectedItem(), nullptr);
    EXPECT_EQ(top.getSelectedItem()->file, saved);
    for (const auto& row : top.results)
        EXPECT_FALSE(row.isOnline);
}

TEST_F(ControllerTest, IndexOfFileTellsApartNamesDifferingOnlyInCase)
{
    // "mine.tfunc" sits beside the fixture's "Mine.tfunc": indexOfFile must compare paths exactly,
    // so each finds its own row.
    const auto lower = tree.curve(tree.curveUser, "mine.tfunc", { "Other Mine" });
    top.open();
    const auto upper = tree.curveUser.getChildFile("Mine.tfunc");
    const int a = top.indexOfFile(upper.getFullPathName());
    const int b = top.indexOfFile(lower.getFullPathName());
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_NE(a, b);
    EXPECT_EQ(top.results[size_t(a)].name, "Mine");
    EXPECT_EQ(top.results[size_t(b)].name, "Other Mine");
}

TEST_F(ControllerTest, AFactoryRowWithoutAKeyIsNeitherHiddenNorEditedAndSaysSo)
{
    // Nothing could be stored for it, so neither action reports success.
    top.open();
    // A copy of a real row marked factory with an empty key, planted as the only row and selected.
    BrowserItem keyless = top.results[0];
    keyless.isFactory = true;
    keyless.factoryKey.clear();
    top.results = { keyless };
    top.selectedIndex = 0;
    const auto before = FactoryOverrideStore::load().toXmlString();
    events.log.clear();
    EXPECT_FALSE(top.deleteSelected());
    EXPECT_FALSE(top.saveSelectedMetadata({ "x", "", "", "" }));
    EXPECT_EQ(top.selectedIndex, 0);
    EXPECT_TRUE(events.log.isEmpty());
    // Neither call wrote the store, fired an event or dropped the selection.
    EXPECT_EQ(FactoryOverrideStore::load().toXmlString(), before);
}

namespace
{
// What the library's rows give for the query when filtered afresh: the list,
// the tag facets and the folder counts, as texts to compare.
juce::StringArray freshList(const LocalBrowserSource& library, const BrowserQuery& query)
{
    // The expected list: the library's rows filtered by searchBrowserRows with the same query.
    return browser_test::namesOf(searchBrowserRows(library.items, query));
}

juce::StringArray freshFacets(const LocalBrowserSource& library, const BrowserQuery& query)
{
    // Counts explicit and derived tags of rows matching the text words and the folder, and ignores
    // the query's selected tags and type. std::map sorts by tag so the order of countTags' output
    // does not matter.
    std::map<juce::String, int> counts;
    const auto words = makeQueryWords(query.text);
    for (const auto& row : library.items)
        if (row.matchesWords(words) && folderMatches(row.folder, query.folder))
            for (const auto* list : { &row.tags, &row.derivedTags })
                for (const auto& tag : *list)
                    ++counts[tag];
    juce::StringArray out;
    for (const auto& [tag, count] : counts)
        out.add(tag + " " + juce::String(count));
    return out;
}

juce::StringArray listedFacets(const PresetBrowserController& c)
{
    std::map<juce::String, int> counts;
    // Keyed by tag, so only the counts are compared, not the order; a tag listed twice would keep
    // its last count.
    for (const auto& facet : c.countTags())
        counts[facet.tag] = facet.count;
    juce::StringArray out;
    for (const auto& [tag, count] : counts)
        out.add(tag + " " + juce::String(count));
    return out;
}

void addNodes(const FolderNode& node, juce::StringArray& out)
{
    // Writes each node as "type:path count", parent before its children.
    out.add(juce::String(int(node.type)) + ":" + node.path + " " + juce::String(node.count));
    for (const auto& child : node.children)
        addNodes(child, out);
}

juce::StringArray treeCounts(const FolderTree& tree)
{
    // The first entry holds the tree's total, followed by every root's subtree in order.
    juce::StringArray out { "total " + juce::String(tree.totalCount) };
    for (const auto& root : tree.roots)
        addNodes(root, out);
    return out;
}

// Each node of the tree counted again over the rows: those of its kind lying in it or below.
juce::StringArray freshTreeCounts(const LocalBrowserSource& library, const BrowserQuery& query, const FolderTree& tree)
{
    // The folder is cleared so counts span all folders. A row counts for each node of its own type
    // whose path folderMatches accepts.
    auto countQuery = query;
    countQuery.folder.clear();
    const auto rows = searchBrowserRows(library.items, countQuery);
    juce::StringArray out { "total " + juce::String(int(rows.size())) };
    std::function<void(const FolderNode&)> add = [&](const FolderNode& node)
    {
        int count = 0;
        for (const auto& row : rows)
            count += row.type == node.type && folderMatches(row.folder, node.path) ? 1 : 0;
        out.add(juce::String(int(node.type)) + ":" + node.path + " " + juce::String(count));
        for (const auto& child : node.children)
            add(child);
    };
    for (const auto& root : tree.roots)
        add(root);
    return out;
}
} // namespace

// Two top-level browsers (two windows over one library) type different
// texts, one narrowing while the other widens, with renames, a delete and a
// save in between: each list, tag facet and folder count is what a fresh
// filter of the library's rows gives for that browser's own query.
TEST_F(ControllerTest, TwoBrowsersWithDifferentTextsEachListTheirOwnMatchesThroughChanges)
{
    // A second top browser over the same sources, standing for another window.
    PresetBrowserController other { &tree.library, &tree.patches, &tree.curves, 0 };
    top.open();
    other.open();

    // Checks both browsers against a fresh filter for each one's own query, labelled by step and
    // text so a failure names which.
    const auto check = [&](const juce::String& step)
    {
        for (auto* c : { &top, &other })
        {
            SCOPED_TRACE((step + " / text \"" + c->query.text + "\"").toStdString());
            EXPECT_EQ(browser_test::namesOf(c->results), freshList(tree.library, c->query));
            EXPECT_EQ(listedFacets(*c), freshFacets(tree.library, c->query));
            auto treeQuery = c->query;
            // folderType 2 is what open() sets, so the tree is built as the panel shows it.
            treeQuery.folderType = 2;
            const auto folders = c->buildFolderTree(treeQuery);
            EXPECT_EQ(treeCounts(folders), freshTreeCounts(tree.library, treeQuery, folders));
        }
    };
    // Each browser lists, counts its facets and its tree, as its panel does.
    const auto type = [&](PresetBrowserController& c, const juce::String& text)
    {
        c.setSearchText(text);
        c.countTags();
        auto treeQuery = c.query;
        treeQuery.folderType = 2;
        c.buildFolderTree(treeQuery);
    };

    type(top, "ta");
    type(other, "pa");
    check("both typed");
    type(top, "tap");    // narrows its own text
    type(other, "p");    // widens its own
    check("one narrowed, one widened");

    // A rename through the second browser: the row leaves the first's matches
    // and joins the second's.
    select(other, "Scan Patch");
    // Renamed and retagged through the other browser, the row no longer matches "tap" in the
    // first.
    ASSERT_TRUE(other.saveSelectedMetadata({ "Plain Scan", "", "Clean", "" }));
    check("renamed out of \"tap\"");
    type(top, "tape");
    type(other, "pl");
    check("typed on after the rename");

    // And back under the first browser's text, moving to another place in the order.
    select(other, "Plain Scan");
    // The new name both matches "tape" and sorts to another place, checking that order follows
    // renames.
    ASSERT_TRUE(other.saveSelectedMetadata({ "Zulu Tape", "", "Tape", "" }));
    check("renamed into \"tape\"");
    type(top, "tap");
    type(other, "p");
    check("widened after the second rename");

    select(top, "Zulu Tape");
    // Deleting through top must also update other's rows, facets and tree.
    ASSERT_TRUE(top.deleteSelected());
    check("deleted");

    tree.patch(tree.patchUser, "Fresh Tape.qvxpreset", { "Fresh Tape", "Tape, Warm", "", "", "" });
    // Only updateFile is called, with no refresh on either browser, yet check expects both lists
    // to hold the new file where their texts match.
    tree.library.updateFile(tree.patchUser.getChildFile("Fresh Tape.qvxpreset"));
    check("saved");
    type(top, "fresh");
    type(other, "");
    check("last keystrokes");
}
