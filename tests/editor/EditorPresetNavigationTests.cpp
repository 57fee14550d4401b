// Stepping through presets from the preset bar and the curve tool, the curve preset save,
// and the controls following preset loads and undo.
#include "EditorWindowSupport.h"
#include "PresetFixtures.h"
#include "browser/views/PresetBrowserPanel.h"
#include "support/SkipOrFail.h"
#include "support/XWindowGrab.h"
#include "tests/browser/LibraryScanTestSupport.h"

#include "curve_editor/PresetTool.h"
#include "presets/PresetFileIO.h"
#include "presets/PresetMenu.h"
#include "presets/PresetPanel.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace editor_test;

namespace
{
// Adds to the editor rig short ways to the processor's two managers (full patches and curves), to
// fixture files written into their user folders, to the preset bar's arrows, to the curve tool,
// and to the source path of a lane by index.
struct NavigationRig : EditorRig
{
    Service::PresetManager& patches() { return processor->getPluginPresetManager(); }
    Service::PresetManager& curves() { return processor->getTransferFunctionPresetManager(); }
    // An empty juce::File here means no preset is current, which the tests below compare against
    // after undo, init or presses made before any list exists.
    juce::File current() { return patches().getCurrentPresetFile(); }

    juce::File patch(const juce::String& name)
    {
        // The file name gets the full-patch extension appended, and the written file is returned
        // so tests can compare it with the current preset.
        return writePatchFile(*processor, patches().userFolder.getChildFile(name + ".qvxpreset"));
    }
    juce::File curve(const juce::String& name, double slope)
    {
        // Each curve gets its own slope, so files written for one test differ in content as well
        // as name.
        return writeCurveFile(curves().userFolder.getChildFile(name + ".tfunc"), slope);
    }
    // The lists are read afresh, as after a new start with these files in place.
    PluginProcessorEditor& openWithFiles()
    {
        // Both managers rescan before the window opens, so their lists hold the files just
        // written; the test of a new instance uses plain open() instead, because there the
        // managers must never have listed anything.
        patches().rescan();
        curves().rescan();
        return open();
    }
    // The arrows' onClick handlers are called directly rather than through mouse events, so these
    // steps need no display and run on the calling thread.
    void pressNext() { editor->getPresetBar()->getNextButton().onClick(); }
    void pressPrevious() { editor->getPresetBar()->getPreviousButton().onClick(); }
    // This dereferences the coordinator's preset tool, so it is only used after the preset tool
    // has been made active.
    transfer_function_editor::PresetTool& tool() { return *editor->getCurveArea()->getToolCoordinator().getPresetTool(); }
    // The tests read which file a curve tool step or save loaded from this path on the mixer's
    // lane.
    juce::String laneSource(int lane) { return processor->getEngine().getMixer().getLane(lane).presetSourcePath; }
};

// A save dialog that records what it was asked and keeps the answer for later.
struct AnsweringDialog
{
    // Every request the editor made is kept, so a test can count dialogs asked for and check their
    // title, folder and pattern.
    std::vector<Gui::PresetPanel::SaveDialogRequest> requests;
    // Only the latest callback is kept; a test answers it later, after removing a lane or closing
    // the window if it wants.
    std::function<void(const juce::File&)> answer;

    void install(PluginProcessorEditor& editor)
    {
        // The launcher captures this, so the dialog object must stay alive for as long as the
        // editor may call the launcher.
        editor.curveSaveDialogLauncher = [this](const Gui::PresetPanel::SaveDialogRequest& request,
                                                std::function<void(const juce::File&)> onChosen)
        {
            requests.push_back(request);
            // The callback is moved in, not called, so nothing is written until the test answers.
            answer = std::move(onChosen);
        };
    }
};
} // namespace

// With the top-level browser open, the bar's arrows step the browser's result list and load the
// stepped-to row.
TEST(EditorPresetNavigation, PresetBarArrowsWrapThroughTheOpenBrowser)
{
    NavigationRig rig;
    for (auto name : { "Alpha", "Bravo", "Charlie", "Delta", "Echo" })
        rig.patch(name);
    auto& editor = rig.openWithFiles();
    auto& browser = *editor.getTopLevelBrowserController();
    ASSERT_TRUE(openAndWaitForScan(browser));
    ASSERT_EQ(browser.results.size(), 5u);

    // Selecting the last of the five rows and pressing next wraps to row 0.
    browser.setSelectedIndex(4);
    rig.pressNext();
    EXPECT_EQ(browser.selectedIndex, 0);
    EXPECT_EQ(rig.current(), browser.results[0].file);

    // With no row selected, previous starts from the end of the list, row 4.
    browser.setSelectedIndex(-1);
    rig.pressPrevious();
    EXPECT_EQ(browser.selectedIndex, 4);
    EXPECT_EQ(rig.current(), browser.results[4].file);
    rig.pressPrevious();
    EXPECT_EQ(rig.current(), browser.results[3].file);

    // Open but empty: the arrows are used up and the bar does not step its own list.
    const auto before = rig.current();
    // A search matching nothing leaves the open browser empty; the presses must then leave the
    // current preset unchanged rather than fall back to the bar's own list.
    browser.setSearchText("nothing matches this");
    ASSERT_TRUE(browser.results.empty());
    rig.pressNext();
    rig.pressPrevious();
    EXPECT_EQ(rig.current(), before);
}

// With the browser closed, the arrows walk the managers' lists: both patches, then both curves,
// then round to the first patch again.
TEST(EditorPresetNavigation, ClosedBrowserArrowsWalkPatchesThenCurvesAndWrap)
{
    NavigationRig rig;
    const auto p1 = rig.patch("Patch A"), p2 = rig.patch("Patch B");
    const auto c1 = rig.curve("Curve A", 0.5), c2 = rig.curve("Curve B", 0.9);
    rig.openWithFiles();
    ASSERT_FALSE(rig.editor->getTopLevelBrowserController()->isOpen);

    for (const auto& expected : { p1, p2, c1, c2, p1 })
    {
        rig.pressNext();
        EXPECT_EQ(rig.current(), expected);
    }
    // Previous from the first patch wraps back to the last curve, and loading it records a
    // transfer-function load in the undo history.
    rig.pressPrevious();
    EXPECT_EQ(rig.current(), c2);
    EXPECT_EQ(rig.history().getUndoDescription(), "Load Transfer Function: Curve B");

    // A file gone since the lists were read is passed over.
    ASSERT_TRUE(p1.deleteFile());
    rig.pressNext();
    EXPECT_EQ(rig.current(), p2);
}

TEST(EditorPresetNavigation, CurveToolStepsFromTheLanesSourceFile)
{
    NavigationRig rig;
    std::vector<juce::File> files;
    for (int i = 1; i <= 5; ++i)
        files.push_back(rig.curve("Shape " + juce::String(i), 0.2 * i));
    auto& editor = rig.openWithFiles();
    selectPresetTool(editor);
    // Leaving the tool drops its callbacks; coming back installs them again.
    editor.getCurveArea()->getToolCoordinator().setActiveTool(transfer_function_editor::EditingTool::spline);
    editor.getCurveArea()->getToolCoordinator().setActiveTool(transfer_function_editor::EditingTool::preset);
    ASSERT_TRUE(rig.tool().getNextButton().onClick);

    // Lane 0 takes Shape 3's path, so next should load Shape 4, files[3].
    rig.processor->getController()->loadCurveDataIntoSelectedLane(slopeCurve(0.6), files[2].getFullPathName());
    rig.tool().getNextButton().onClick();
    // The first step waits for the library's first scan.
    EXPECT_TRUE(pumpUntil([&] { return rig.laneSource(0) == files[3].getFullPathName(); }, 60000));
    EXPECT_EQ(rig.tool().getPresetName(), "Shape 4");
    // A step neither opens the lane browser nor builds its panel, and it leaves the tool out of
    // search mode.
    EXPECT_FALSE(editor.getLaneBrowserController()->isOpen);
    EXPECT_EQ(editor.getLaneBrowserPanel(), nullptr);
    EXPECT_FALSE(rig.tool().isSearchMode());

    // From the last curve, next wraps to the first and previous wraps back, each recorded as a
    // lane load.
    rig.processor->getController()->loadCurveDataIntoSelectedLane(slopeCurve(0.6), files[4].getFullPathName());
    rig.tool().getNextButton().onClick();
    EXPECT_EQ(rig.laneSource(0), files[0].getFullPathName());
    rig.tool().getPreviousButton().onClick();
    EXPECT_EQ(rig.laneSource(0), files[4].getFullPathName());
    EXPECT_EQ(rig.history().getUndoDescription(), "Load Preset into Lane");
}

// The curves sort as Alpha, Bravo, Bravo Two, Charlie, Delta once Bravo Two is added; Charlie is
// then deleted.
TEST(EditorPresetNavigation, CurveToolStepsThroughWhatAScanFoundAddedAndRemoved)
{
    NavigationRig rig;
    const auto alpha = rig.curve("Alpha", 0.3), bravo = rig.curve("Bravo", 0.5);
    const auto charlie = rig.curve("Charlie", 0.7), delta = rig.curve("Delta", 0.9);
    auto& editor = rig.openWithFiles();
    selectPresetTool(editor);
    rig.processor->getController()->loadCurveDataIntoSelectedLane(slopeCurve(0.6), alpha.getFullPathName());
    rig.tool().getNextButton().onClick();
    ASSERT_TRUE(pumpUntil([&] { return rig.laneSource(0) == bravo.getFullPathName(); }, 60000));
    // The lane browser lists the four curves written before the window opened.
    ASSERT_EQ(editor.getLaneBrowserController()->results.size(), 4u);

    // Changed behind the library's back (another program, a sync tool), then
    // scanned: the top-level browser's opening reads the folders again.
    const auto bravoTwo = rig.curve("Bravo Two", 0.4);
    ASSERT_TRUE(charlie.deleteFile());
    auto& top = *editor.getTopLevelBrowserController();
    // Opening the top-level browser rescans the folders, which is how the library learns of Bravo
    // Two and of Charlie's removal.
    ASSERT_TRUE(openAndWaitForScan(top));
    top.close();

    // Next from Bravo lands on the newly found Bravo Two, then next skips the removed Charlie and
    // lands on Delta.
    rig.tool().getNextButton().onClick();
    EXPECT_EQ(rig.laneSource(0), bravoTwo.getFullPathName()) << "the curve the scan found is skipped";
    rig.tool().getNextButton().onClick();
    EXPECT_EQ(rig.laneSource(0), delta.getFullPathName()) << "the curve the scan found gone is stepped onto";
    rig.tool().getPreviousButton().onClick();
    EXPECT_EQ(rig.laneSource(0), bravoTwo.getFullPathName());
    // Four rows again after the rescan: one curve added and one removed.
    EXPECT_EQ(editor.getLaneBrowserController()->results.size(), 4u);
}

namespace
{
// Five curves listed by the managers but never indexed by the window's
// library, whose reads are counted on the message thread and held on its worker.
struct UnindexedStepRig : NavigationRig
{
    // The curve files in name order; indexes 2, 3 and 4 are Shape 3, 4 and 5.
    std::vector<juce::File> files;
    // Gate and counter are shared pointers so the reader installed in the library keeps them alive
    // on its worker; the window-close test waits for the use count to drop back to one.
    std::shared_ptr<browser_test::ReadGate> gate = std::make_shared<browser_test::ReadGate>();
    std::shared_ptr<std::atomic<int>> messageThreadReads = std::make_shared<std::atomic<int>>(0);

    // Writes five curves, opens the window with them listed by the managers, puts Shape 3 in the
    // selected lane, then swaps the library's metadata reader for one that counts message-thread
    // reads and goes through the gate before each real read.
    Service::LocalBrowserSource& start()
    {
        for (int i = 1; i <= 5; ++i)
            files.push_back(curve("Shape " + juce::String(i), 0.2 * i));
        auto& window = openWithFiles();
        selectPresetTool(window);
        processor->getController()->loadCurveDataIntoSelectedLane(slopeCurve(0.6), files[2].getFullPathName());
        auto& library = *window.getPresetLibrary();
        // The init-captures copy the shared pointers into the reader, so it never reaches back
        // into the rig.
        library.metadataReader = [gate = gate, reads = messageThreadReads](const juce::File& file)
        {
            if (juce::MessageManager::getInstance()->isThisTheMessageThread())
                ++*reads;
            gate->pass();
            return Service::readLibraryMetadata(file);
        };
        // The gate is held before any press, so the first scan a press starts meets it before its
        // first read finishes.
        gate->hold();
        return library;
    }
};
} // namespace

TEST(EditorPresetNavigation, CurveToolStepBeforeTheLibraryIsIndexedWaitsForItsScanInsteadOfReadingHere)
{
    UnindexedStepRig rig;
    auto& library = rig.start();
    // No index and no scan yet, so the coming press has to start the first scan.
    ASSERT_FALSE(library.hasIndex());
    ASSERT_FALSE(library.isScanning());

    rig.tool().getNextButton().onClick();
    // The press returned without reading metadata on the message thread.
    EXPECT_EQ(rig.messageThreadReads->load(), 0) << "the step read the library on the message thread";
    ASSERT_TRUE(rig.gate->waitUntilHeld()) << "no scan started on the worker";
    // While the scan is held the lane still points at Shape 3: the step has not been taken.
    EXPECT_EQ(rig.laneSource(0), rig.files[2].getFullPathName());

    // The scan lists the rows: the step is taken then, once.
    rig.gate->release();
    // Released, the scan completes and the deferred step lands on Shape 4.
    ASSERT_TRUE(pumpUntil([&] { return rig.laneSource(0) == rig.files[3].getFullPathName(); }, 60000));
    EXPECT_EQ(rig.tool().getPresetName(), "Shape 4");
    EXPECT_FALSE(rig.editor->getLaneBrowserController()->isOpen);
    // After the scan ends and further events are pumped, the lane is still on Shape 4, so the
    // press was applied only once.
    ASSERT_TRUE(pumpUntil([&] { return ! library.isScanning(); }, 60000));
    pump(100);
    EXPECT_EQ(rig.laneSource(0), rig.files[3].getFullPathName());
    EXPECT_EQ(rig.messageThreadReads->load(), 0);
    EXPECT_FALSE(rig.gate->gaveUp);
}

// Two presses while the first scan is held: from Shape 3 they should end on Shape 5, one step
// each.
TEST(EditorPresetNavigation, TwoCurveToolPressesBeforeTheFirstScanEndsStepTwice)
{
    UnindexedStepRig rig;
    auto& library = rig.start();
    rig.tool().getNextButton().onClick();
    ASSERT_TRUE(rig.gate->waitUntilHeld());
    rig.tool().getNextButton().onClick();
    EXPECT_EQ(rig.laneSource(0), rig.files[2].getFullPathName());

    rig.gate->release();
    ASSERT_TRUE(pumpUntil([&] { return library.hasIndex() && ! library.isScanning(); }, 60000));
    pump(100);
    EXPECT_EQ(rig.laneSource(0), rig.files[4].getFullPathName()) << "each press made during the scan steps once";
    EXPECT_EQ(rig.tool().getPresetName(), "Shape 5");
    EXPECT_EQ(rig.messageThreadReads->load(), 0);
}

// A curve tool arrow pressed while the library's first scan is held back steps the
// lane it was pressed on, known by its id, once the scan has listed the rows, and
// only while that lane is still the selected one: another lane selected meanwhile
// (a spline lane, which would become a curve preset) or the lane removed drops the
// press; the lane moved up by a removal above it, or selected again, still takes it.
TEST(EditorPresetNavigation, CurveToolPressBeforeTheFirstScanStepsOnlyTheLaneItWasMadeOn)
{
    using Controller = transfer_function_editor::Controllers::CurveEditorController;
    // Each case presses next on one lane, does something to the lanes while the scan is held, and
    // says whether the deferred step should still load Shape 4.
    struct Case
    {
        const char* what;
        int pressedLane;
        std::function<void(Controller&)> meanwhile;
        bool taken;
    };
    const Case cases[] = {
        { "another lane selected", 0, [](Controller& c) { c.selectLane(1); }, false },
        { "the lane removed", 0, [](Controller& c) { c.removeLane(0); }, false },
        { "another lane selected, then the lane again", 0, [](Controller& c) { c.selectLane(1); c.selectLane(0); }, true },
        { "a lane above it removed", 2, [](Controller& c) { c.removeLane(0); }, true },
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.what);
        UnindexedStepRig rig;
        auto& library = rig.start();
        auto& c = *rig.processor->getController();
        auto& mixer = rig.processor->getEngine().getMixer();
        // Lane 1 holds a spline rather than a preset, so selecting it is a real change of lane for
        // the pending press.
        mixer.getLane(1).contentType = dsp_core::LaneMixer::ContentType::Spline;
        // For a lane other than 0, that lane is selected and given Shape 3 so its next press has a
        // starting point, then the preset tool is made active again.
        if (row.pressedLane != 0)
        {
            c.selectLane(row.pressedLane);
            c.loadCurveDataIntoSelectedLane(slopeCurve(0.6), rig.files[2].getFullPathName());
            rig.editor->getCurveArea()->getToolCoordinator().setActiveTool(transfer_function_editor::EditingTool::preset);
        }
        ASSERT_EQ(rig.editor->getCurveArea()->getToolCoordinator().getActiveToolType(), transfer_function_editor::EditingTool::preset);
        // The lane's id is kept because a removal above it shifts its index: removing lane 0 moves
        // lane 2 to index 1.
        const int pressedId = mixer.getLane(row.pressedLane).laneId;

        rig.tool().getNextButton().onClick();
        ASSERT_TRUE(rig.gate->waitUntilHeld()) << "no scan started on the worker";
        row.meanwhile(c);
        // What every lane holds, by id, before the scan ends.
        std::map<int, std::pair<int, juce::String>> lanes;
        for (int i = 0; i < mixer.getNumLanes(); ++i)
            lanes[mixer.getLane(i).laneId] = { (int) mixer.getLane(i).contentType, mixer.getLane(i).presetSourcePath };
        if (row.taken)
            lanes[pressedId] = { (int) dsp_core::LaneMixer::ContentType::Preset, rig.files[3].getFullPathName() };

        rig.gate->release();
        ASSERT_TRUE(pumpUntil([&] { return library.hasIndex() && ! library.isScanning(); }, 60000));
        pump(100);
        // Each lane is checked by id against the snapshot, so an untaken press must have left
        // every lane exactly as it was.
        for (int i = 0; i < mixer.getNumLanes(); ++i)
        {
            const auto& lane = mixer.getLane(i);
            SCOPED_TRACE("lane " + std::to_string(i) + ", id " + std::to_string(lane.laneId));
            EXPECT_EQ((int) lane.contentType, lanes[lane.laneId].first);
            EXPECT_EQ(lane.presetSourcePath, lanes[lane.laneId].second);
        }
        EXPECT_EQ(rig.messageThreadReads->load(), 0);
    }
}

// A new instance's managers have no list when the bar's arrows are pressed; the presses wait for
// the first scan and then step from nothing.
TEST(EditorPresetNavigation, FirstPresetBarPressesOfANewInstanceStepOnceTheScanHasTheList)
{
    struct Case
    {
        const char* what;
        std::vector<bool> forward;  // the presses, made before the first scan ends
        int expected;               // index into Alpha, Bravo, Charlie
    };
    // Stepping from no current preset: one next gives Alpha, two give Bravo, one previous wraps to
    // Charlie, and next, next, previous comes back to Alpha.
    for (const auto& c : { Case { "one next", { true }, 0 },
                           Case { "two nexts", { true, true }, 1 },
                           Case { "one previous", { false }, 2 },
                           Case { "next, next, previous", { true, true, false }, 0 } })
    {
        SCOPED_TRACE(c.what);
        NavigationRig rig;
        const std::vector<juce::File> files { rig.patch("Alpha"), rig.patch("Bravo"), rig.patch("Charlie") };
        // A new instance: its managers never listed anything.
        auto& editor = rig.open();
        auto& library = *editor.getPresetLibrary();
        ASSERT_FALSE(rig.patches().hasList());
        ASSERT_FALSE(library.hasIndex());

        for (const bool forward : c.forward)
            forward ? rig.pressNext() : rig.pressPrevious();
        // Before the scan nothing has been loaded.
        EXPECT_EQ(rig.current(), juce::File()) << "nothing to step through before the scan";
        ASSERT_TRUE(pumpUntil([&] { return library.hasIndex() && ! library.isScanning(); }, 60000));
        pump(100);
        EXPECT_EQ(rig.current(), files[size_t(c.expected)]);
        // The preset button shows the loaded file's name without its extension.
        EXPECT_EQ(editor.getPresetBar()->getPresetMenu().getPresetButton().getText(), files[size_t(c.expected)].getFileNameWithoutExtension());
    }
}

// The window is destroyed while its first scan is held with a step pending.
TEST(EditorPresetNavigation, CurveToolStepWaitingForTheScanEndsWithTheWindow)
{
    UnindexedStepRig rig;
    rig.start();
    rig.tool().getNextButton().onClick();
    ASSERT_TRUE(rig.gate->waitUntilHeld());

    rig.editor.reset();
    rig.gate->release();
    // A use count of one means the worker dropped its copy of the reader once the window was gone.
    EXPECT_TRUE(pumpUntil([&] { return rig.gate.use_count() == 1; }, 60000)) << "the worker still holds its reader";
    pump(100);
    // Lane 0 still points at Shape 3: the pending step ended with the window.
    EXPECT_EQ(rig.laneSource(0), rig.files[2].getFullPathName());
    EXPECT_EQ(rig.messageThreadReads->load(), 0);
}

TEST(EditorPresetNavigation, SelectionFollowsUndoneLoadsAndTheResyncRecordsNothing)
{
    NavigationRig rig;
    const auto first = rig.patch("First"), second = rig.patch("Second");
    auto& editor = rig.openWithFiles();
    auto& browser = *editor.getTopLevelBrowserController();
    ASSERT_TRUE(openAndWaitForScan(browser));
    // The history is cleared so the two loads below are its only entries.
    rig.history().clearUndoHistory();

    for (const auto& file : { first, second })
    {
        browser.setSelectedIndex(browser.indexOfFile(file.getFullPathName()));
        ASSERT_TRUE(browser.loadSelected());
    }
    pump();
    EXPECT_EQ(rig.history().getUndoDescriptions().size(), 2);

    // Undoing the second load makes the first current again, and the browser selection moves to
    // its row.
    ASSERT_TRUE(rig.history().undo());
    pump();
    EXPECT_EQ(rig.current(), first);
    EXPECT_EQ(browser.selectedIndex, browser.indexOfFile(first.getFullPathName()));

    // Undoing the first load leaves no preset current and no row selected.
    ASSERT_TRUE(rig.history().undo());
    pump();
    EXPECT_EQ(rig.current(), juce::File());
    EXPECT_EQ(browser.selectedIndex, -1);

    // The resync only mirrors: the history stays exactly as it is.
    const auto redo = rig.history().getRedoDescriptions();
    // After both undos nothing can be undone; resyncing must neither record an undo step nor clear
    // the redo list.
    editor.resyncPresetState();
    pump();
    EXPECT_FALSE(rig.history().canUndo());
    EXPECT_EQ(rig.history().getRedoDescriptions(), redo);
}

TEST(EditorPresetNavigation, SavedPresetIsRevealedInTheOpenBrowser)
{
    NavigationRig rig;
    rig.patch("Alpha");
    auto& editor = rig.openWithFiles();
    auto& browser = *editor.getTopLevelBrowserController();
    // The browser is open with a search that matches only Alpha when Zulu is saved.
    browser.open();
    browser.setSearchText("alpha");
    const auto saved = rig.patch("Zulu");
    // The save hook is called directly with the new file; the saved preset must end up as the
    // selected row.
    editor.getPresetBar()->onPresetSaved(saved);
    ASSERT_GE(browser.selectedIndex, 0);
    EXPECT_EQ(browser.results[(size_t) browser.selectedIndex].file, saved);
}

TEST(EditorPresetNavigation, CurveSaveWritesTheLaneAndPointsItAtTheFile)
{
    struct Case
    {
        const char* typed;
        const char* written;
    };
    // A name with no extension gets .tfunc; a name already ending in .TFUNC in any case is kept; a
    // name with another suffix such as .v2 still gets .tfunc appended.
    const Case cases[] = { { "Warm", "Warm.tfunc" }, { "Loud.TFUNC", "Loud.TFUNC" }, { "Edge.v2", "Edge.v2.tfunc" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.typed);
        NavigationRig rig;
        auto& editor = rig.open();
        selectPresetTool(editor);
        // The lane gets a curve with an empty source path, so it has content but no file yet.
        rig.processor->getController()->loadCurveDataIntoSelectedLane(slopeCurve(0.7), {});
        AnsweringDialog dialog;
        dialog.install(editor);

        rig.tool().getSaveButton().onClick();
        ASSERT_EQ(dialog.requests.size(), 1u);
        EXPECT_EQ(dialog.requests[0].title, "Save Curve Preset");
        EXPECT_EQ(dialog.requests[0].startFolder, rig.curves().userFolder);
        EXPECT_EQ(dialog.requests[0].filePattern, "*.tfunc");

        // A folder outside both managers' folders, so the write lands exactly where the answer
        // says.
        const auto folder = rig.roots.base.getChildFile("Saved");
        folder.createDirectory();
        dialog.answer(folder.getChildFile(c.typed));
        const auto written = folder.getChildFile(c.written);
        juce::MemoryBlock bytes;
        ASSERT_TRUE(Service::PresetFileIO::readWholeFile(written, bytes));
        const auto decoded = Service::PresetSerializer::decodeTransferFunction(bytes.getData(), (int) bytes.getSize(), 16384);
        ASSERT_TRUE(decoded.ok);
        const auto& lane = rig.processor->getEngine().getMixer().getLane(0).curve;
        // The written table is compared with the lane's curve at samples a fixed stride apart
        // rather than at every sample.
        for (size_t i = 0; i < lane.size(); i += 1021)
            EXPECT_NEAR(decoded.table[i], lane[i], 1.0e-6);
        // After the save the lane's source and the tool's name point at the written file.
        EXPECT_EQ(rig.laneSource(0), written.getFullPathName());
        EXPECT_EQ(rig.tool().getPresetName(), written.getFileNameWithoutExtension());
        // Exactly one file in the folder: no temporary or duplicate file is left beside it.
        EXPECT_EQ(folder.findChildFiles(juce::File::findFiles, false).size(), 1);
    }
}

// Like the preset bar's saves, a curve saved onto a factory path is written
// to the same place under the user folder, the factory file untouched, and it
// is listed at once: in the curve list the arrows step through and in an
// open browser.
TEST(EditorPresetNavigation, CurveSaveOntoAFactoryPathGoesToTheUserFolderAndIsListedAtOnce)
{
    NavigationRig rig;
    // A factory curve in a subfolder, so the user copy must keep the same relative path.
    const auto factoryCurve = writeCurveFile(rig.curves().factoryFolder.getChildFile("Shapes/Soft.tfunc"), 0.2);
    const auto bytesOf = [](const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData(bytes);
        return bytes;
    };
    const auto factoryBytes = bytesOf(factoryCurve);
    auto& editor = rig.openWithFiles();
    selectPresetTool(editor);
    rig.processor->getController()->loadCurveDataIntoSelectedLane(slopeCurve(0.7), {});
    auto& browser = *editor.getTopLevelBrowserController();
    ASSERT_TRUE(openAndWaitForScan(browser));
    // The open browser lists the factory curve before the save.
    ASSERT_GE(browser.indexOfFile(factoryCurve.getFullPathName()), 0);
    AnsweringDialog dialog;
    dialog.install(editor);

    rig.tool().getSaveButton().onClick();
    ASSERT_EQ(dialog.requests.size(), 1u);
    // Answering with the factory file's own path asks to overwrite a factory preset.
    dialog.answer(factoryCurve);

    EXPECT_EQ(bytesOf(factoryCurve), factoryBytes) << "the factory curve is as shipped";
    // The write goes to the same relative path under the user folder.
    const auto written = rig.curves().userFolder.getChildFile("Shapes/Soft.tfunc");
    ASSERT_TRUE(written.existsAsFile());
    EXPECT_EQ(rig.laneSource(0), written.getFullPathName());
    bool listed = false;
    // The manager's curve list is searched right after the save, with no rescan in between.
    for (const auto& entry : rig.curves().getPresetList())
        listed = listed || entry.file == written;
    EXPECT_TRUE(listed) << "in the curve list at once";
    EXPECT_GE(browser.indexOfFile(written.getFullPathName()), 0) << "in the open browser at once";
}

TEST(EditorPresetNavigation, CurveSaveAsksNothingOrChangesNothingWhenItCannotSave)
{
    NavigationRig rig;
    auto& editor = rig.open();
    selectPresetTool(editor);
    AnsweringDialog dialog;
    dialog.install(editor);
    auto& controller = *rig.processor->getController();
    auto& mixer = rig.processor->getEngine().getMixer();

    // No lane selected, or a lane without a curve: no dialog.
    controller.selectLane(-1);
    editor.wirePresetToolSaveCallback(rig.tool());
    rig.tool().onSaveCurve();
    selectPresetTool(editor);
    ASSERT_TRUE(rig.tool().onSaveCurve);
    std::vector<double> kept;
    {
        // Lane 0's curve is swapped out under the lane lock, leaving it empty for the save
        // attempt, then swapped back the same way.
        const dsp_core::LaneMixer::ScopedLaneLock lock(mixer);
        kept.swap(mixer.getLane(0).curve);
    }
    rig.tool().onSaveCurve();
    {
        const dsp_core::LaneMixer::ScopedLaneLock lock(mixer);
        kept.swap(mixer.getLane(0).curve);
    }
    EXPECT_TRUE(dialog.requests.empty());

    // A write that fails leaves the lane and the tool as they were and says so.
    const auto sourceBefore = rig.laneSource(0);
    const auto nameBefore = rig.tool().getPresetName();
    rig.tool().onSaveCurve();
    ASSERT_EQ(dialog.requests.size(), 1u);
    // A directory named like the curve file stands in the target's place, so writing the file
    // fails.
    const auto inTheWay = rig.roots.base.getChildFile("Taken.tfunc");
    ASSERT_TRUE(inTheWay.createDirectory().wasOk());
    dialog.answer(inTheWay);
    EXPECT_EQ(rig.laneSource(0), sourceBefore);
    EXPECT_EQ(rig.tool().getPresetName(), nameBefore);
    EXPECT_TRUE(editor.getStatusNotice().contains("could not be written"));

    // A lane removed while the dialog was open is never written to.
    controller.selectLane(1);
    editor.getCurveArea()->getToolCoordinator().setActiveTool(transfer_function_editor::EditingTool::preset);
    ASSERT_TRUE(rig.tool().onSaveCurve);
    rig.tool().onSaveCurve();
    ASSERT_EQ(dialog.requests.size(), 2u);
    const int lanesBefore = rig.laneCount();
    controller.removeLane(1);
    ASSERT_EQ(rig.laneCount(), lanesBefore - 1);
    const auto orphan = rig.roots.base.getChildFile("Orphan.tfunc");
    dialog.answer(orphan);
    EXPECT_FALSE(orphan.exists());
    EXPECT_TRUE(editor.getStatusNotice().contains("removed"));

    // An answer after the window closed does nothing.
    selectPresetTool(editor);
    ASSERT_TRUE(rig.tool().onSaveCurve);
    rig.tool().onSaveCurve();
    ASSERT_EQ(dialog.requests.size(), 3u);
    auto late = dialog.answer;
    rig.editor.reset();
    const auto afterClose = rig.roots.base.getChildFile("Late.tfunc");
    late(afterClose);
    EXPECT_FALSE(afterClose.exists());
}

TEST(EditorPresetBar, InitButtonInTheRealWindowResetsAsOneUndoableStep)
{
    QVX_REQUIRE_DISPLAY();
    NavigationRig rig;
    auto& processor = *rig.processor;
    // The state to return to by undo: one lane fewer and an output gain of -6 dB, saved as Patch
    // and loaded.
    auto* gain = rig.tree().getParameter("outputGain");
    const float defaultGain = gain->getValue();
    processor.getController()->removeLane(4);
    gain->setValueNotifyingHost(gain->convertTo0to1(-6.0f));
    const auto patch = rig.patch("Patch");
    ASSERT_TRUE(rig.patches().loadPreset(patch));
    // The history is cleared so the init press is its only undoable step.
    rig.history().clearUndoHistory();

    auto& editor = rig.openWithFiles();
    ASSERT_TRUE(showOnDesktop(editor));
    auto* peer = editor.getPeer();
    ASSERT_NE(peer, nullptr);
    auto& bar = *editor.getPresetBar();
    auto& name = bar.getPresetMenu().getPresetButton();
    auto& init = bar.getInitButton();
    ASSERT_EQ(name.getText(), "Patch");

    // It sits between the name and the save button, clear of both, and its icon is drawn.
    EXPECT_TRUE(init.isShowing());
    // The init button must sit between the preset menu and the save button without overlapping
    // either.
    EXPECT_LE(bar.getPresetMenu().getRight(), init.getX());
    EXPECT_LE(init.getRight(), bar.getSaveButton().getX());
    const auto strip = editor.getTopStrip()->getBounds();
    const auto row = editor.createComponentSnapshot(strip);
    test_support::saveScreenshotImage(row, "editor-top-bar.png");
    // The icon's area is moved into the strip's coordinates, since the snapshot's origin is the
    // strip's top-left corner.
    const auto icon = editor.getLocalArea(&init, init.getLocalBounds()).translated(-strip.getX(), -strip.getY());
    // More than two colours counted in the icon's area of the snapshot is taken as the icon having
    // been drawn.
    EXPECT_GT(colourCount(row, icon, 1), 2) << "the init icon is drawn";

    const int lanes = rig.laneCount();
    // The click goes through the peer, as a real mouse click on the init button would.
    clickThroughPeer(*peer, editor, init, init.getLocalBounds().getCentre());
    // After init the window has one lane more than the saved state and gain back at its default;
    // no preset file is current and the name shows Init.
    EXPECT_EQ(rig.laneCount(), lanes + 1);
    EXPECT_EQ(gain->getValue(), defaultGain);
    EXPECT_EQ(rig.current(), juce::File());
    EXPECT_EQ(name.getText(), "Init");
    EXPECT_EQ(rig.history().getUndoDescription(), "Initialize Preset");

    // One undo brings the whole former state back.
    rig.history().undo();
    EXPECT_FALSE(rig.history().canUndo());
    EXPECT_EQ(rig.laneCount(), lanes);
    EXPECT_NEAR(gain->convertFrom0to1(gain->getValue()), -6.0f, 1.0e-3f);
    EXPECT_EQ(rig.current(), patch);

    // With the browser open the init state is a choice of preset like any other: the browser closes.
    auto& browser = *editor.getTopLevelBrowserController();
    browser.open();
    // The panel is waited for because the browser's panel appears only after events are pumped.
    ASSERT_TRUE(pumpUntil([&] { return editor.getTopLevelBrowserPanel() != nullptr && editor.getTopLevelBrowserPanel()->isShowing(); }));
    ASSERT_TRUE(init.isShowing());
    // Init with the browser open closes it and leaves the menu out of search mode.
    clickThroughPeer(*peer, editor, init, init.getLocalBounds().getCentre());
    EXPECT_EQ(rig.laneCount(), lanes + 1);
    EXPECT_FALSE(browser.isOpen);
    EXPECT_FALSE(bar.getPresetMenu().isSearchMode());

    // The window lets go of the callback before its parts go: it is empty when the button is deleted.
    struct Watch : juce::ComponentListener
    {
        Gui::PresetPanel* bar = nullptr;
        // Starts true, so the test fails if the button's deletion is never observed.
        bool heldAtDeletion = true;
        void componentBeingDeleted(juce::Component&) override { heldAtDeletion = static_cast<bool>(bar->onInit); }
    } watch;
    watch.bar = &bar;
    ASSERT_TRUE(bar.onInit);
    init.addComponentListener(&watch);
    // The window is taken off the desktop and destroyed, which deletes the init button and runs
    // the listener.
    editor.removeFromDesktop();
    rig.editor.reset();
    EXPECT_FALSE(watch.heldAtDeletion);
}
