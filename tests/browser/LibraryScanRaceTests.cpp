// The library's background scan racing the message thread: the worker is held
// inside a metadata read while the message thread saves, deletes, renames and
// changes folders; once the scan is in, the managers' lists, the library's
// rows and the browser's rows equal those of a fresh index. Tearing the
// library down during such a read never waits for it.
#include "browser/LocalBrowserSource.h"
#include "browser/PresetBrowserController.h"
#include "tests/browser/BrowserTestSupport.h"
#include "tests/browser/LibraryScanTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Service;
using namespace browser_test;

namespace
{
// Flattens each row into one line holding its path, name, folder, numeric type, factory mark,
// comma-joined tags and description, so comparing two arrays checks every shown field and the row
// order at once.
juce::StringArray describeRows(const BrowserRows& rows)
{
    juce::StringArray out;
    for (const auto& row : rows)
        out.add(row.file.getFullPathName() + " | " + row.name + " | " + row.folder + " | " + juce::String(int(row.type))
                + (row.isFactory ? " | factory" : "") + " | " + row.tags.joinIntoString(",") + " | " + row.description);
    return out;
}

// One line per manager entry, giving its full path plus a factory mark, in list order.
juce::StringArray describeList(const juce::Array<PresetManager::ListEntry>& list)
{
    juce::StringArray out;
    for (const auto& entry : list)
        out.add(entry.file.getFullPathName() + (entry.isFactory ? " (factory)" : ""));
    return out;
}

// What the library, its managers and an open browser hold, or what a fresh
// index of the same folders gives.
struct Index
{
    // rows are the library's items, patchList and curveList the two managers' lists, and
    // browserRows the rows a browser shows; all are held as flattened lines.
    juce::StringArray rows, patchList, curveList, browserRows;
};

// The browser rows are passed in because a live browser keeps its own results, while a fresh index
// takes them from search.
Index indexOf(LocalBrowserSource& library, PresetManager& patches, PresetManager& curves,
              const BrowserRows& browserRows)
{
    return { describeRows(library.items), describeList(patches.getPresetList()), describeList(curves.getPresetList()),
             describeRows(browserRows) };
}

// Builds new managers over the same factory, user and extra scan folders, and a library that is
// never switched to background scanning. rebuild is called directly and its items are read right
// after, so the result reflects what is on disk now.
Index freshIndexOf(const PresetManager& patches, const PresetManager& curves, const BrowserQuery& query)
{
    auto freshPatches = makeManager("qvxpreset", patches.factoryFolder, patches.userFolder);
    freshPatches.extraScanFolders = patches.extraScanFolders;
    auto freshCurves = makeManager("tfunc", curves.factoryFolder, curves.userFolder);
    freshCurves.extraScanFolders = curves.extraScanFolders;
    LocalBrowserSource fresh(&freshPatches, &freshCurves, readLibraryMetadata, "Full Patch", "Transfer Function");
    fresh.rebuild();
    return indexOf(fresh, freshPatches, freshCurves, fresh.search(query));
}

void expectSameIndex(const Index& actual, const Index& fresh, const juce::String& what)
{
    EXPECT_EQ(actual.patchList, fresh.patchList) << what;
    EXPECT_EQ(actual.curveList, fresh.curveList) << what;
    EXPECT_EQ(actual.rows, fresh.rows) << what;
    EXPECT_EQ(actual.browserRows, fresh.browserRows) << what;
}

// The fixture library indexed once in the background, with an open browser.
struct RaceRig : FixtureTree
{
    // Shared with the reader that the worker calls, so the gate stays alive for as long as any
    // worker still holds that reader.
    std::shared_ptr<ReadGate> gate = std::make_shared<ReadGate>();
    // Lane 0; declared after the library and the managers it points at.
    PresetBrowserController browser { &library, &patches, &curves, 0 };

    RaceRig()
    {
        // Every metadata read passes through the gate, which lets a test stop the worker inside a
        // read.
        library.metadataReader = gatedReader(gate);
        library.setBackgroundScanning(true);
        browser.open();
        // The first open starts the initial background index; waiting here means every case starts
        // from a finished scan.
        EXPECT_TRUE(pumpUntil([&] { return !library.isScanning(); }));
        // Any savePreset writes the savedPatch bytes, so a save made during a scan appears as the
        // row Saved During Scan.
        patches.saveHook = [](juce::MemoryBlock& bytes, const juce::File&)
        { bytes = preset_test::toBytes(savedPatch()); };
    }

    // Writes the preset in a scratch folder with writeFullPatch and reads it back as a ValueTree,
    // which saveHook then serializes.
    static juce::ValueTree savedPatch()
    {
        const TempFolder scratch;
        const auto file = scratch["Saved.qvxpreset"];
        writeFullPatch(file, { "Saved During Scan", "Tape", "", "Me", "" }, 1);
        juce::MemoryBlock bytes;
        file.loadFileAsData(bytes);
        return juce::ValueTree::readFromData(bytes.getData(), bytes.getSize());
    }

    // Starts a scan (the files are fresh, so every one is read again) and
    // returns once the worker is held inside a read.
    bool scanAndHold()
    {
        gate->hold();
        browser.open();
        // False when open started no scan or the worker never reached the gate, so a case cannot
        // pass without actually racing.
        return library.isScanning() && gate->waitUntilHeld();
    }

    bool finish()
    {
        gate->release();
        // Release lets the held read and the rest of the scan continue; pumping serves the part of
        // the scan's completion that runs on the message thread.
        return pumpUntil([&] { return !library.isScanning(); });
    }

    // Selects the last row with that name; with no match, the previous selection stays.
    void select(const juce::String& name)
    {
        for (size_t i = 0; i < browser.results.size(); ++i)
            if (browser.results[i].name == name)
                browser.setSelectedIndex(int(i));
    }
};

// duringScan runs on the message thread while the worker is held; check adds the case's own
// expectation before the whole index is compared with a fresh one.
struct RaceCase
{
    const char* what;
    std::function<void(RaceRig&)> duringScan;
    std::function<void(RaceRig&)> check;
};
} // namespace

TEST(LibraryScanThreaded, ChangesMadeWhileTheWorkerIsInsideAReadEndInTheSameIndexAsAFreshScan)
{
    const std::vector<RaceCase> cases {
        { "a save through the preset bar's manager",
          [](RaceRig& rig) { ASSERT_TRUE(rig.patches.savePreset(rig.patchUser.getChildFile("Bar Save.qvxpreset"))); },
          [](RaceRig& rig)
          {
              // Saved During Scan is the name saveHook writes; the manager's list must also
              // contain the path that was given to savePreset.
              EXPECT_TRUE(namesOf(rig.browser.results).contains("Saved During Scan"));
              EXPECT_TRUE(describeList(rig.patches.getPresetList())
                              .contains(rig.patchUser.getChildFile("Bar Save.qvxpreset").getFullPathName()));
          } },
        { "a save onto a factory path, written under the user folder",
          [](RaceRig& rig) { ASSERT_TRUE(rig.patches.savePreset(rig.patchFactory.getChildFile("Bass/Bar Save.qvxpreset"))); },
          [](RaceRig& rig) { EXPECT_TRUE(rig.patchUser.getChildFile("Bass/Bar Save.qvxpreset").existsAsFile()); } },
        { "a user preset deleted in the browser",
          [](RaceRig& rig)
          {
              rig.select("My Patch");
              // An ASSERT inside these lambdas returns only from the lambda, so the loop still
              // calls finish and compares the index.
              ASSERT_TRUE(rig.browser.deleteSelected());
          },
          [](RaceRig& rig) { EXPECT_FALSE(namesOf(rig.browser.results).contains("My Patch")); } },
        { "a factory preset hidden in the browser",
          [](RaceRig& rig)
          {
              rig.select("Warm Drive");
              // A factory row goes through the same deleteSelected call; the check only asks that
              // Warm Drive is gone from the results.
              ASSERT_TRUE(rig.browser.deleteSelected());
          },
          [](RaceRig& rig) { EXPECT_FALSE(namesOf(rig.browser.results).contains("Warm Drive")); } },
        { "a preset renamed in the edit pane",
          [](RaceRig& rig)
          {
              rig.select("Lead");
              // The new name sorts before every other, so the check expects it at the front of
              // library.items.
              ASSERT_TRUE(rig.browser.saveSelectedMetadata({ "Aardvark Lead", "", "Overdrive", "Me" }));
          },
          [](RaceRig& rig) { EXPECT_EQ(rig.library.items.front().name, "Aardvark Lead"); } },
        { "a file moved to another name",
          [](RaceRig& rig)
          {
              const auto from = rig.patchUser.getChildFile("My Patch.qvxpreset");
              const auto to = rig.patchUser.getChildFile("Moved/My Patch.qvxpreset");
              to.getParentDirectory().createDirectory();
              ASSERT_TRUE(from.moveFileTo(to));
              // Both paths are reported: the old one to drop its row and the new one to add a row
              // under the folder User/Moved.
              rig.library.updateFile(from);
              rig.library.updateFile(to);
          },
          [](RaceRig& rig) { EXPECT_TRUE(rig.library.hasFolder(0, "User/Moved")); } },
        { "a scan folder added",
          [](RaceRig& rig)
          {
              const auto folder = rig.roots.temp["added/Added Folder"];
              rig.patch(folder, "Added.qvxpreset", { "Added", "", "", "", "" }, 1);
              rig.patches.extraScanFolders.add(folder);
              // Reindexes after changing extraScanFolders while the first scan is still held.
              rig.library.reindex();
          },
          [](RaceRig& rig) { EXPECT_TRUE(namesOf(rig.browser.results).contains("Added")); } },
        { "a scan folder removed",
          [](RaceRig& rig) { rig.browser.removeScanFolder(false, "Users"); },
          [](RaceRig& rig) { EXPECT_FALSE(namesOf(rig.browser.results).contains("Scan Patch")); } },
        { "a file written outside and the browser reopened",
          [](RaceRig& rig)
          {
              rig.patch(rig.patchUser, "Outside.qvxpreset", { "Outside", "", "", "", "" }, 1);
              // Reopening while a scan is held must still end with the outside file indexed.
              rig.browser.open();
          },
          [](RaceRig& rig) { EXPECT_TRUE(namesOf(rig.browser.results).contains("Outside")); } },
    };

    for (const auto& each : cases)
    {
        // A new rig per case, so each starts from the fixture and a finished first scan.
        RaceRig rig;
        ASSERT_TRUE(rig.scanAndHold()) << each.what;
        each.duringScan(rig);
        ASSERT_TRUE(rig.finish()) << each.what;
        // Checked so that a case cannot end because the gate gave up instead of being released.
        EXPECT_FALSE(rig.gate->gaveUp) << each.what;

        each.check(rig);
        // The fresh index uses the browser's current query, so both sides filter alike.
        expectSameIndex(indexOf(rig.library, rig.patches, rig.curves, rig.browser.results),
                        freshIndexOf(rig.patches, rig.curves, rig.browser.query), each.what);
    }
}

TEST(LibraryScanThreaded, ADeleteWithoutAScanLeavesTheManagersListAtOnce)
{
    FixtureTree tree;
    PresetBrowserController browser { &tree.library, &tree.patches, &tree.curves, 0 };
    browser.open();
    for (size_t i = 0; i < browser.results.size(); ++i)
        if (browser.results[i].name == "My Patch")
            browser.setSelectedIndex(int(i));
    ASSERT_TRUE(browser.deleteSelected());

    // Without background scanning, the delete must already show in the manager's list when
    // deleteSelected returns.
    expectSameIndex(indexOf(tree.library, tree.patches, tree.curves, browser.results),
                    freshIndexOf(tree.patches, tree.curves, browser.query), "after the delete");
}

TEST(LibraryScanThreaded, TearingTheLibraryDownDuringAReadDoesNotWaitForIt)
{
    // Both ways a scan ends early: the browser's library destroyed (the
    // window closing) and a second reindex over other folders cancelling it.
    for (const bool destroy : { true, false })
    {
        FixtureTree tree;
        auto gate = std::make_shared<ReadGate>();
        auto library = std::make_unique<LocalBrowserSource>(&tree.patches, &tree.curves, gatedReader(gate), "Full Patch",
                                                            "Transfer Function");
        library->setBackgroundScanning(true);
        auto browser = std::make_unique<PresetBrowserController>(library.get(), &tree.patches, &tree.curves, 0);
        gate->hold();
        browser->open();
        ASSERT_TRUE(gate->waitUntilHeld());

        if (destroy)
        {
            // The browser is reset before the library because it holds the library's pointer.
            browser.reset();
            library.reset();
        }
        else
        {
            tree.patches.extraScanFolders.clear();
            // With the extra folders dropped, the reindex replaces the held scan; a scan is still
            // running, now the new one.
            library->reindex();
            EXPECT_TRUE(library->isScanning());
        }
        // Returned while the worker is still inside the read it was held in
        // (a wait on it would have lasted until the read gave up).
        EXPECT_GE(gate->readsInside(), 1) << destroy;
        EXPECT_FALSE(gate->gaveUp) << destroy;

        gate->release();
        if (destroy)
        {
            // The abandoned worker ends on its own and drops what it owns.
            EXPECT_TRUE(pumpUntil([&] { return gate.use_count() == 1; })) << "the worker still holds its reader";
            EXPECT_FALSE(gate->gaveUp);
        }
        else
        {
            ASSERT_TRUE(pumpUntil([&] { return !library->isScanning(); }));
            EXPECT_FALSE(namesOf(browser->results).contains("Scan Patch"));
            expectSameIndex(indexOf(*library, tree.patches, tree.curves, browser->results),
                            freshIndexOf(tree.patches, tree.curves, browser->query), "after the cancelled scan");
        }
    }
}

TEST(LibraryScanThreaded, ARowRenamedAfterTheWorkerReadItTakesItsPlaceInTheOrderOfAFreshIndex)
{
    RaceRig rig;
    // Held only at the first curve, read after every full patch: the worker
    // has read "Lead" under its old name when the rename comes.
    const auto heldAt = rig.curveFactory.getChildFile("Curves/Soft.tfunc");
    // Replaces the reader so that only the read of heldAt waits at the gate; every full patch,
    // Lead included, has been read before the hold.
    rig.library.metadataReader = [gate = rig.gate, heldAt](const juce::File& file)
    {
        if (file == heldAt)
            gate->pass();
        return readLibraryMetadata(file);
    };
    ASSERT_TRUE(rig.scanAndHold());
    rig.select("Lead");
    ASSERT_TRUE(rig.browser.saveSelectedMetadata({ "Zz Lead", "", "Overdrive", "Me" }));
    ASSERT_TRUE(rig.finish());

    // Zz sorts after every other name, so the renamed row must end the list rather than keep the
    // place of the earlier read.
    EXPECT_EQ(rig.library.items.back().name, "Zz Lead");
    expectSameIndex(indexOf(rig.library, rig.patches, rig.curves, rig.browser.results),
                    freshIndexOf(rig.patches, rig.curves, rig.browser.query), "a rename the scan had read before");
}

TEST(LibraryScanThreaded, AManagersFirstListIsWalkedByTheLibrarysWorkerNotTheMessageThread)
{
    FixtureTree tree;
    auto gate = std::make_shared<ReadGate>();
    tree.library.metadataReader = gatedReader(gate);
    tree.library.setBackgroundScanning(true);
    gate->hold();

    // The preset bar asks a manager of a new instance for its list.
    EXPECT_TRUE(tree.patches.getPresetList().isEmpty()) << "the folders were walked on the message thread";
    EXPECT_FALSE(tree.patches.hasList());
    EXPECT_TRUE(tree.library.isScanning());
    ASSERT_TRUE(gate->waitUntilHeld()) << "no worker walked the folders";

    gate->release();
    ASSERT_TRUE(pumpUntil([&] { return !tree.library.isScanning(); }));
    EXPECT_TRUE(tree.patches.hasList());
    // After the scan, the manager's list must equal a fresh index's; the empty query does not
    // affect the manager lists.
    EXPECT_EQ(describeList(tree.patches.getPresetList()),
              freshIndexOf(tree.patches, tree.curves, {}).patchList);
    EXPECT_FALSE(gate->gaveUp);
}

// The selection is the preset, not a row number: it stays on the selected
// file's row through a scan that brings new rows (also right after a single
// change of that file, whose row the scan replaces), through changes replayed
// over a scan's rows, and through single changes that move its row.
TEST(LibraryScanThreaded, ASelectedPresetStaysSelectedThroughScansReplaysAndSingleChanges)
{
    struct SelectionCase
    {
        const char* what;
        const char* selected;  // the row selected first
        std::function<void(RaceRig&)> before;
        // none means no scan after the before step; afterwards means a second browser opens and
        // scans after it; heldDuring means duringScan runs while a scan is held inside a read.
        enum { none, afterwards, heldDuring } scan;
        std::function<void(RaceRig&)> duringScan;
        const char* file;  // the file selected at the end, below the user folder
    };
    // edit(name) makes a step that saves the selected row's texts under that name.
    const auto edit = [](const char* name)
    { return [name](RaceRig& rig) { ASSERT_TRUE(rig.browser.saveSelectedMetadata({ name, "", "Tape", "Me" })); }; };
    const auto nothing = [](RaceRig&) {};
    // The last field is relative to patchUser; in the revealed case it differs from the first
    // selection, because revealFile moves the selection to the revealed file.
    const std::vector<SelectionCase> cases {
        { "texts edited, then the lane browser opened", "My Patch", edit("Beta"), SelectionCase::afterwards, nothing,
          "My Patch.qvxpreset" },
        { "revealed, then the lane browser opened", "Warm Drive",
          [](RaceRig& rig) { ASSERT_TRUE(rig.browser.revealFile(rig.patchUser.getChildFile("Live/Guitar/Lead.qvxpreset"))); },
          SelectionCase::afterwards, nothing, "Live/Guitar/Lead.qvxpreset" },
        { "saved over from the preset bar, then the lane browser opened", "My Patch",
          [](RaceRig& rig) { ASSERT_TRUE(rig.patches.savePreset(rig.patchUser.getChildFile("My Patch.qvxpreset"))); },
          SelectionCase::afterwards, nothing, "My Patch.qvxpreset" },
        { "edited while a scan reads (replayed over its rows)", "Lead", nothing, SelectionCase::heldDuring,
          edit("Zz Lead"), "Live/Guitar/Lead.qvxpreset" },
        { "edited before a scan and another file saved while it reads", "Lead", edit("Beta Lead"),
          SelectionCase::heldDuring,
          [](RaceRig& rig) { ASSERT_TRUE(rig.patches.savePreset(rig.patchUser.getChildFile("A Save.qvxpreset"))); },
          "Live/Guitar/Lead.qvxpreset" },
        { "a row put in before it", "Lead",
          [](RaceRig& rig) { rig.library.updateFile(rig.patch(rig.patchUser, "Aardvark.qvxpreset", { "Aardvark" }, 1)); },
          SelectionCase::none, nothing, "Live/Guitar/Lead.qvxpreset" },
        { "renamed so that its row moves to the end", "Lead", edit("Zz Lead"), SelectionCase::none, nothing,
          "Live/Guitar/Lead.qvxpreset" },
    };

    for (const auto& each : cases)
    {
        RaceRig rig;
        // A second browser on the same library, lane 1; opening it starts the scan in the
        // afterwards cases while rig.browser keeps its selection.
        PresetBrowserController lane { &rig.library, &rig.patches, &rig.curves, 1 };
        rig.select(each.selected);
        ASSERT_NE(rig.browser.getSelectedItem(), nullptr) << each.what;
        each.before(rig);
        if (each.scan == SelectionCase::afterwards)
        {
            // A file written meanwhile: the scan the lane browser starts brings new rows.
            rig.patch(rig.patchUser, "Outside.qvxpreset", { "Outside", "", "", "", "" }, 1);
            // The generation before the scan; a different value afterwards proves the scan changed
            // the rows.
            const auto listed = rig.library.getGeneration();
            lane.open();
            ASSERT_TRUE(pumpUntil([&] { return !rig.library.isScanning(); })) << each.what;
            ASSERT_NE(rig.library.getGeneration(), listed) << each.what << ": the scan brought no rows";
        }
        else if (each.scan == SelectionCase::heldDuring)
        {
            ASSERT_TRUE(rig.scanAndHold()) << each.what;
            each.duringScan(rig);
            ASSERT_TRUE(rig.finish()) << each.what;
        }

        const auto expected = rig.patchUser.getChildFile(each.file).getFullPathName();
        const auto* selected = rig.browser.getSelectedItem();
        // Goes on to the next case rather than dereferencing null.
        if (selected == nullptr)
        {
            ADD_FAILURE() << each.what << ": nothing selected";
            continue;
        }
        EXPECT_EQ(selected->file.getFullPathName(), expected) << each.what;
        // selectedIndex must also point at that file's current row, not at the row number held
        // before the change.
        EXPECT_EQ(rig.browser.selectedIndex, rig.browser.indexOfFile(expected)) << each.what;
    }
}
