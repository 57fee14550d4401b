/*
 * Tests for the editor's two preset browsers, the top-level one and the lane one, run on an
 * EditorRig whose editor is opened but mostly not put on a desktop. The tests call browser
 * controllers, panel callbacks and search-field callbacks directly, the way the window's own
 * handlers would. They then check what changed in the plug-in preset manager, the undo history,
 * the curve area's layout heights and the curve preset tool. Scans, layout animations and posted
 * closes finish asynchronously, so the tests pump the message loop with pumpUntil until they are
 * done and check results only after that.
 */
#include "EditorTestSupport.h"
#include "PresetFixtures.h"

#include "browser/CustomScanPaths.h"
#include "browser/views/PresetBrowserPanel.h"
#include "curve_editor/LaneMixerPanel.h"
#include "curve_editor/PresetTool.h"
#include "curve_editor/ToolCoordinator.h"
#include "presets/PresetManager.h"
#include "presets/PresetMenu.h"
#include "presets/PresetPanel.h"
#include "presets/PresetSerializer.h"

#include <gtest/gtest.h>

using namespace editor_test;

namespace
{
// Builds an online item with a fixed artist, description and slug. An empty name gives the undo
// description "Load Transfer Function: Untitled" in OnlinePreviewsLoadByBrowserKind.
Service::BrowserItem onlineItem(Service::PresetType type, const juce::String& name)
{
    Service::BrowserItem item;
    item.type = type;
    item.name = name;
    item.artist = "Online Artist";
    item.description = "Online description";
    item.isOnline = true;
    item.remoteSlug = "slug-1";
    return item;
}

} // namespace

// Patch files of either extension case report lanes and a creation time, and a curve file reports
// only its artist. A text file and a missing file report the empty metadata.
TEST(EditorBrowsers, LibraryMetadataReaderByExtension)
{
    EditorRig rig;
    const auto patch = saveFullPatch(*rig.processor, "Warm Patch");
    // The same patch with its extension in capitals, so the reader has to choose by extension
    // without regard to case.
    const auto upper = patch.getSiblingFile("Loud.QVXPRESET");
    ASSERT_TRUE(patch.copyFileTo(upper));
    const auto curve = rig.roots.base.getChildFile("Bent.tfunc");
    const auto bytes = curveBytes(0.5, "Curve Artist");
    ASSERT_TRUE(curve.replaceWithData(bytes.getData(), bytes.getSize()));
    const auto text = rig.roots.base.getChildFile("notes.txt");
    ASSERT_TRUE(text.replaceWithText("hello"));

    struct Case
    {
        juce::File file;
        bool hasLanes;
        juce::String artist;
    };
    const Case cases[] = {
        { patch, true, {} },
        { upper, true, {} },
        { curve, false, "Curve Artist" },
        { text, false, {} },
        { rig.roots.base.getChildFile("missing.qvxpreset"), false, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file.getFileName().toStdString());
        const auto metadata = readLibraryMetadata(c.file);
        EXPECT_EQ(metadata.numLanes >= 1, c.hasLanes);
        // A file that is neither a patch nor a curve must keep every field at its empty value: -1
        // counts, a zero time and an empty name. Curves are left out of this check because their
        // artist is filled.
        if (! c.hasLanes && c.file.getFileExtension() != ".tfunc")
        {
            EXPECT_EQ(metadata.numLanes, -1);
            EXPECT_EQ(metadata.mixerMode, -1);
            EXPECT_EQ(metadata.createdAt, 0);
            EXPECT_TRUE(metadata.name.isEmpty());
        }
        if (c.hasLanes)
            EXPECT_GT(metadata.createdAt, 0);
        // No local file carries a slug, whatever its kind.
        EXPECT_TRUE(metadata.remoteSlug.isEmpty());
        EXPECT_EQ(metadata.artist, c.artist);
    }
}

// The folder is added once, and the editor is opened, destroyed and opened again. The manager must
// then list it exactly once, so a reopen must not append the saved folders a second time.
TEST(EditorBrowsers, ScanFoldersAreListedOnceAcrossReopenedWindows)
{
    EditorRig rig;
    const auto folder = rig.roots.base.getChildFile("Extra");
    folder.createDirectory();
    CustomScanPaths::add(false, folder.getFullPathName());
    rig.open();
    rig.editor.reset();
    rig.open();
    EXPECT_EQ(rig.processor->getPluginPresetManager().extraScanFolders.size(), 1);
}

// A folder whose path holds the old list separator survives a reopen of the
// whole plug-in whole, and "Remove Folder" removes it.
TEST(EditorBrowsers, AScanFolderWithASemicolonSurvivesAReopenAndCanBeRemoved)
{
    EditorRig rig;
    // The folder's path holds a semicolon followed by a subfolder named "Mine". Read back as a
    // plain separated list, it would split into two wrong paths.
    const auto folder = rig.roots.base.getChildFile("Live;Studio/Mine");
    ASSERT_TRUE(folder.createDirectory());
    const auto patch = saveFullPatch(*rig.processor, "Scanned");
    ASSERT_TRUE(patch.moveFileTo(folder.getChildFile("Scanned.qvxpreset")));
    CustomScanPaths::add(false, "/old/form");
    CustomScanPaths::add(false, folder.getFullPathName());

    // Destroys the editor and makes a new processor, so the folders come back only from what
    // CustomScanPaths stored.
    rig.editor.reset();
    rig.processor = std::make_unique<PluginAudioProcessor>();
    auto& editor = rig.open();
    auto& manager = rig.processor->getPluginPresetManager();
    EXPECT_TRUE(manager.extraScanFolders.contains(folder)) << "kept whole through the reopen";
    EXPECT_TRUE(manager.extraScanFolders.contains(juce::File("/old/form")));
    auto& browser = *editor.getTopLevelBrowserController();
    ASSERT_TRUE(openAndWaitForScan(browser));
    ASSERT_GE(browser.indexOfFile(folder.getChildFile("Scanned.qvxpreset").getFullPathName()), 0);

    // Removing by the name "Mine" must drop the whole path with the semicolon. That leaves exactly
    // "/old/form", both in the stored list and in the manager.
    browser.removeScanFolder(false, "Mine");
    EXPECT_EQ(CustomScanPaths::get(false), juce::StringArray("/old/form"));
    EXPECT_FALSE(manager.extraScanFolders.contains(folder));
}

// A load that succeeds copies the row's artist and description into the manager. A failed load
// keeps the earlier texts and shows the file's name with the reason in the panel's status line.
TEST(EditorBrowsers, TopLevelFileLoadShowsTheItemsTextsOnlyAfterASuccess)
{
    EditorRig rig;
    const auto good = saveFullPatch(*rig.processor, "Good");
    const auto later = saveFullPatch(*rig.processor, "Later");
    const auto bad = good.getSiblingFile("Broken.qvxpreset");
    ASSERT_TRUE(bad.replaceWithText("not a preset"));
    auto& editor = rig.open();
    auto& browser = *editor.getTopLevelBrowserController();
    auto& manager = rig.processor->getPluginPresetManager();

    browser.open();
    ASSERT_TRUE(pumpUntil([&] { return browser.indexOfFile(good.getFullPathName()) >= 0; }));
    ASSERT_NE(editor.getTopLevelBrowserPanel(), nullptr);
    EXPECT_EQ(editor.getTopLevelBrowserPanel()->getParentComponent(), &editor);

    const int goodIndex = browser.indexOfFile(good.getFullPathName());
    auto goodRow = browser.results[(size_t) goodIndex];
    goodRow.artist = "Item Artist";
    goodRow.description = "Item description";
    // Gives the listed row texts of its own, so the check below can only pass if the manager took
    // them from the row.
    browser.results.replace((size_t) goodIndex, goodRow);
    browser.setSelectedIndex(goodIndex);
    ASSERT_TRUE(browser.loadSelected());
    EXPECT_EQ(manager.getCurrentPresetFile(), good);
    EXPECT_EQ(manager.currentArtist, "Item Artist");
    EXPECT_EQ(manager.currentDescription, "Item description");

    const int badIndex = browser.indexOfFile(bad.getFullPathName());
    ASSERT_GE(badIndex, 0);
    auto badRow = browser.results[(size_t) badIndex];
    badRow.artist = "Wrong Artist";
    browser.results.replace((size_t) badIndex, badRow);
    browser.setSelectedIndex(badIndex);
    // Broken content makes loadSelected return false, and "Wrong Artist" must not reach the
    // manager.
    EXPECT_FALSE(browser.loadSelected());
    EXPECT_EQ(manager.currentArtist, "Item Artist");
    EXPECT_TRUE(editor.getTopLevelBrowserPanel()->getStatusLine().startsWith("Could not load \"Broken\": "))
        << editor.getTopLevelBrowserPanel()->getStatusLine();

    // A file that went bad after it was listed is named when its load fails.
    ASSERT_TRUE(later.replaceWithText("damaged since"));
    // "Later" was a valid patch when it was scanned. Its load now fails on the changed file, and
    // the status line gives the generic reason.
    browser.setSelectedIndex(browser.indexOfFile(later.getFullPathName()));
    browser.loadSelected();
    EXPECT_EQ(editor.getTopLevelBrowserPanel()->getStatusLine(), "Could not load \"Later\": the file could not be loaded");
}

TEST(EditorBrowsers, OnlinePreviewsLoadByBrowserKind)
{
    EditorRig rig;
    auto& editor = rig.open();
    auto& top = *editor.getTopLevelBrowserController();
    auto& lane = *editor.getLaneBrowserController();
    const auto bytes = curveBytes(0.8, "Someone");

    // Top level: a curve becomes a whole-plug-in curve preset named after the item.
    top.onPreviewBytes(bytes, onlineItem(Service::PresetType::transferFunction, {}));
    // The empty item name becomes "Untitled" in the undo description, and the item's artist
    // becomes the preset manager's artist.
    EXPECT_EQ(rig.history().getUndoDescription(), "Load Transfer Function: Untitled");
    EXPECT_EQ(rig.processor->getPluginPresetManager().currentArtist, "Online Artist");
    const auto downloaded = rig.roots.base.getChildFile("Downloaded.tfunc");
    ASSERT_TRUE(downloaded.replaceWithData(bytes.getData(), bytes.getSize()));
    // Counts the actions in the current transaction, so the check below can prove that a download
    // adds no undo step. It only points the manager's current file at the downloaded file.
    const int undoSteps = rig.history().getNumActionsInCurrentTransaction();
    top.onDownloaded(downloaded, onlineItem(Service::PresetType::transferFunction, "x"));
    EXPECT_EQ(rig.processor->getPluginPresetManager().getCurrentPresetFile(), downloaded);
    EXPECT_EQ(rig.history().getUndoDescription(), "Load Transfer Function: Untitled");
    EXPECT_EQ(rig.history().getNumActionsInCurrentTransaction(), undoSteps);

    // Lane browser: a full patch is ignored, a curve fills the selected lane.
    rig.history().clearUndoHistory();
    // A full patch previewed in the lane browser is ignored, so nothing can be undone.
    lane.onPreviewBytes(bytes, onlineItem(Service::PresetType::plugin, "Patch"));
    EXPECT_FALSE(rig.history().canUndo());
    selectPresetTool(editor);
    lane.onPreviewBytes(bytes, onlineItem(Service::PresetType::transferFunction, "Lane Curve"));
    EXPECT_EQ(rig.history().getUndoDescription(), "Load Preset into Lane");
    auto* tool = editor.getCurveArea()->getToolCoordinator().getPresetTool();
    EXPECT_EQ(tool->getPresetName(), "Lane Curve");
    EXPECT_EQ(tool->getPresetAuthor(), "Online Artist");

    // Bytes that are not a curve leave the lane and the tool alone.
    rig.history().clearUndoHistory();
    // Four bytes that do not parse as a curve: no undo step, and the tool keeps the name from the
    // earlier preview.
    const juce::MemoryBlock junk("junk", 4);
    lane.onPreviewBytes(junk, onlineItem(Service::PresetType::transferFunction, "Junk"));
    EXPECT_FALSE(rig.history().canUndo());
    EXPECT_EQ(tool->getPresetName(), "Lane Curve");
}

TEST(EditorBrowsers, LaneFileLoadNamesTheToolFromTheFile)
{
    EditorRig rig;
    auto& editor = rig.open();
    selectPresetTool(editor);
    const auto file = rig.roots.base.getChildFile("My.Shape.tfunc");
    const auto bytes = curveBytes(0.3, "File Artist");
    ASSERT_TRUE(file.replaceWithData(bytes.getData(), bytes.getSize()));
    auto& lane = *editor.getLaneBrowserController();
    // A folder passed as the file adds no undo step.
    lane.onLoadLaneFile(rig.roots.base);  // a folder: ignored
    EXPECT_FALSE(rig.history().canUndo());
    lane.onLoadLaneFile(file);
    EXPECT_EQ(rig.history().getUndoDescription(), "Load Preset into Lane");
    // The tool's name is the file name with only its last extension dropped, so "My.Shape.tfunc"
    // gives "My.Shape".
    EXPECT_EQ(editor.getCurveArea()->getToolCoordinator().getPresetTool()->getPresetName(), "My.Shape");
}

// Only the lane browser has onlineMode set. A catalogue update must start a load there once, and
// never in the top-level browser.
TEST(EditorBrowsers, CatalogueUpdateRefreshesOnlyOnlineBrowsers)
{
    EditorRig rig;
    auto& editor = rig.open();
    auto& top = *editor.getTopLevelBrowserController();
    auto& lane = *editor.getLaneBrowserController();
    int topLoads = 0, laneLoads = 0;
    top.onLoadingChanged = [&](bool loading) { topLoads += loading ? 1 : 0; };
    lane.onLoadingChanged = [&](bool loading) { laneLoads += loading ? 1 : 0; };
    lane.onlineMode = true;
    editor.getCatalogStore()->onCatalogUpdated();
    EXPECT_EQ(topLoads, 0);
    EXPECT_EQ(laneLoads, 1);
}

TEST(EditorBrowsers, TopLevelPanelFollowsTheWindowAndTheSwitchFromTheLaneBrowser)
{
    EditorRig rig;
    auto& editor = rig.open();
    editor.setSize(700, 640);
    selectPresetTool(editor);
    auto* curve = editor.getCurveArea();
    ASSERT_TRUE(pumpUntil([&] { return ! curve->isLayoutAnimating(); }));
    // Records the layout heights before the lane browser opens. These are the heights the
    // top-level browser must jump back to below.
    const int mixerBefore = curve->getLaneMixerHeight();
    const int toolBefore = curve->getToolAreaHeight();

    auto& lane = *editor.getLaneBrowserController();
    lane.open();
    ASSERT_NE(editor.getLaneBrowserPanel(), nullptr);
    EXPECT_TRUE(editor.getCurveArea()->getToolCoordinator().getPresetTool()->isSearchMode());
    ASSERT_TRUE(pumpUntil([&] { return ! curve->isLayoutAnimating(); }));

    auto& top = *editor.getTopLevelBrowserController();
    top.open();
    // Opening the top-level browser closes the lane browser and takes its panel out of the
    // component tree.
    EXPECT_FALSE(lane.isOpen);
    EXPECT_EQ(editor.getLaneBrowserPanel()->getParentComponent(), nullptr);
    // Straight back to the lane browser's saved layout, then on towards the browser layout.
    EXPECT_EQ(curve->getLaneMixerHeight(), mixerBefore);
    EXPECT_EQ(curve->getToolAreaHeight(), toolBefore);
    EXPECT_TRUE(curve->isLayoutAnimating());
    ASSERT_TRUE(pumpUntil([&] { return ! curve->isLayoutAnimating(); }));
    // With the top-level browser open, the layout ends with a lane mixer of at least 320 pixels
    // and no tool area at all.
    EXPECT_GE(curve->getLaneMixerHeight(), 320);
    EXPECT_EQ(curve->getToolAreaHeight(), 0);

    auto* panel = editor.getTopLevelBrowserPanel();
    EXPECT_EQ(panel->getBounds(), editor.computeTopLevelBrowserBounds());
    editor.setSize(900, 800);
    pump();
    EXPECT_EQ(panel->getBounds(), editor.computeTopLevelBrowserBounds());
    // After the resize to 900 by 800, the panel still matches the editor's computed bounds and
    // spans the full width.
    EXPECT_EQ(panel->getWidth(), 900);
    // An open options page takes its height from the bottom too: the panel stays clear of it.
    editor.setOpenOptionsPage(2);
    auto* options = editor.getOptionsRow();
    // Waits until the options row has reached its full page height, since the panel's bounds
    // follow the row's current height.
    ASSERT_TRUE(pumpUntil([&] { return options->getCurrentHeight() == PluginProcessorEditor::optionsPageHeight; }));
    pump();
    EXPECT_EQ(panel->getBounds(), editor.computeTopLevelBrowserBounds());
    // The panel's bottom must sit above both the options page and the bottom block, both counted
    // up from the window's bottom edge.
    EXPECT_LE(panel->getBottom(), editor.getHeight() - options->getCurrentHeight() - PluginProcessorEditor::bottomBlockHeight);
    editor.setOpenOptionsPage(PluginProcessorEditor::noOptionsPage);

    // Closing after the lane mixer changed its mode goes to the new mode's layout.
    curve->getLaneMixerPanel().setMixerModeDisplay(curve->getLaneMixerPanel().isScanMode() ? 0 : 1);
    top.isOpen = false;
    top.onClose();
    EXPECT_EQ(panel->getParentComponent(), nullptr);
    ASSERT_TRUE(pumpUntil([&] { return ! curve->isLayoutAnimating(); }));
    // After the close and the switch of mode, the curve area's minimum lane mixer height is zero.
    EXPECT_EQ(curve->getMinimumLaneMixerHeight(), 0);
}

TEST(EditorBrowsers, PresetBarSearchStepsWithoutWrappingAndTypingNeedsSearchMode)
{
    EditorRig rig;
    saveFullPatch(*rig.processor, "Alpha");
    saveFullPatch(*rig.processor, "Beta");
    auto& editor = rig.open();
    auto& top = *editor.getTopLevelBrowserController();
    auto& field = editor.getPresetBar()->getPresetMenu().getSearchField();
    top.open();
    ASSERT_TRUE(pumpUntil([&] { return top.results.size() >= 2; }));
    // Clears the selection, so that the first down press starts at index 0.
    top.setSelectedIndex(-1);
    ASSERT_TRUE(editor.getPresetBar()->getPresetMenu().isSearchMode());

    ASSERT_TRUE(field.onDownPressed);
    // A down press from no selection selects row 0 and loads its file into the preset manager.
    field.onDownPressed();
    EXPECT_EQ(top.selectedIndex, 0);
    EXPECT_EQ(rig.processor->getPluginPresetManager().getCurrentPresetFile(), top.results[0].file);
    // Up at row 0 and down at the last row both stay where they are: stepping never wraps around.
    field.onUpPressed();
    EXPECT_EQ(top.selectedIndex, 0);
    const int last = (int) top.results.size() - 1;
    top.setSelectedIndex(last);
    field.onDownPressed();
    EXPECT_EQ(top.selectedIndex, last);

    // Typing into the browser goes to the bar's search field, only in search mode.
    auto* panel = editor.getTopLevelBrowserPanel();
    // Text typed into the panel goes into the preset bar's field only while the bar is in search
    // mode. After search mode is switched off, "b" must be dropped.
    panel->onTypeToSearch("a");
    EXPECT_EQ(field.getText(), "a");
    editor.getPresetBar()->setSearchMode(false);
    panel->onTypeToSearch("b");
    EXPECT_EQ(field.getText(), "a");
}

TEST(EditorBrowsers, LaneSearchEscapeClosesThroughAPostedMessage)
{
    EditorRig rig;
    auto& editor = rig.open();
    selectPresetTool(editor);
    auto& lane = *editor.getLaneBrowserController();
    lane.open();
    auto& field = editor.getCurveArea()->getToolCoordinator().getPresetTool()->getSearchField();
    ASSERT_TRUE(field.onEscapePressed);
    // Escape only posts the close, so right after the call the browser is still open. The close
    // happens when the message loop runs.
    field.onEscapePressed();
    EXPECT_TRUE(lane.isOpen);
    ASSERT_TRUE(pumpUntil([&] { return ! lane.isOpen; }));
    EXPECT_FALSE(editor.getCurveArea()->getToolCoordinator().getPresetTool()->isSearchMode());

    // A close still queued when the window goes does nothing.
    lane.open();
    field.onEscapePressed();
    // Destroys the editor while the close is still queued. Pumping then runs that message, and the
    // test passes if nothing happens.
    rig.editor.reset();
    pump(100);
}

TEST(EditorBrowsers, LaneBrowserStartsAtTheLanesOwnCurveAndGivesBackItsToolArea)
{
    EditorRig rig;
    auto& curves = rig.processor->getTransferFunctionPresetManager();
    juce::StringArray paths;
    // Four curves named A to D, with growing slopes, in the user folder. Their paths are kept in
    // that order in `paths`.
    for (auto [name, slope] : { std::pair { "A", 0.2 }, { "B", 0.4 }, { "C", 0.6 }, { "D", 0.8 } })
        paths.add(writeCurveFile(curves.userFolder.getChildFile(juce::String(name) + ".tfunc"), slope).getFullPathName());
    auto& editor = rig.open();
    auto& controller = *rig.processor->getController();
    auto& mixer = rig.processor->getEngine().getMixer();
    auto& panel = *editor.getCurveArea();
    auto& lane = *editor.getLaneBrowserController();
    while (rig.laneCount() < 2)
        controller.addLane(-1);
    // The plug-in's own preset path names another curve: the browser must not start there.
    controller.setCurrentPresetPath(paths[1]);

    selectPresetTool(editor);
    auto& field = editor.getCurveArea()->getToolCoordinator().getPresetTool()->getSearchField();
    // Selects a lane and loads a curve file's bytes into it, recording the path as the lane's
    // source.
    const auto loadInto = [&](int index, const juce::String& path) {
        controller.selectLane(index);
        juce::MemoryBlock bytes;
        ASSERT_TRUE(juce::File(path).loadFileAsData(bytes));
        ASSERT_TRUE(editor.loadCurveBytesIntoSelectedLane(bytes.getData(), (int) bytes.getSize(), path));
    };
    // Lane 0 gets curve C (index 2) and lane 1 gets curve A (index 0). Both differ from B, the
    // plug-in's own path.
    loadInto(0, paths[2]);
    loadInto(1, paths[0]);

    struct Case
    {
        int laneIndex, ownCurve, toolArea;
    };
    // Each case gives a lane, the index of its own curve and a tool area height. For example, lane
    // 0 starts at C, so a down press must load D (index 3) into lane 0.
    for (const auto& c : { Case { 0, 2, 150 }, Case { 1, 0, 180 } })
    {
        controller.selectLane(c.laneIndex);
        // A different tool height for each case shows that the close restores this lane's own
        // height and not a fixed default.
        panel.animateLayoutTo(panel.getLaneMixerHeight(), c.toolArea);
        ASSERT_TRUE(pumpUntil([&] { return ! panel.isLayoutAnimating(); }));
        ASSERT_EQ(panel.getToolAreaHeight(), c.toolArea);

        lane.open();
        ASSERT_TRUE(pumpUntil([&] { return lane.results.size() >= 4; }));
        ASSERT_GE(lane.selectedIndex, 0) << c.laneIndex;
        EXPECT_EQ(lane.results[(size_t) lane.selectedIndex].file.getFullPathName(), paths[c.ownCurve]) << c.laneIndex;
        // The down arrow loads the next curve after the lane's own into that lane.
        ASSERT_TRUE(field.onDownPressed);
        field.onDownPressed();
        EXPECT_EQ(mixer.getLane(c.laneIndex).presetSourcePath, paths[c.ownCurve + 1]) << c.laneIndex;

        lane.isOpen = false;
        lane.onClose();
        ASSERT_TRUE(pumpUntil([&] { return ! panel.isLayoutAnimating(); }));
        EXPECT_EQ(panel.getToolAreaHeight(), c.toolArea) << c.laneIndex;
    }
}
