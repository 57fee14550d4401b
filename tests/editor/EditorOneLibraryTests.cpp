// One library, heard by every open list: with both browsers of a real window
// open, a rename, delete or save made in either shows in the other as a fresh
// index lists it; a row whose file went away says so when it is loaded or
// deleted.
#include "DesktopEditorSupport.h"
#include "EditorScreenshotSupport.h"
#include "PresetFixtures.h"

#include "browser/LibraryMetadata.h"
#include "browser/LocalBrowserSource.h"
#include "browser/PresetBrowserController.h"
#include "browser/views/ContextMenuOverlay.h"
#include "browser/views/PresetBrowserPanel.h"
#include "curve_editor/PresetTool.h"
#include "presets/ArtistSettings.h"
#include "presets/PresetMenu.h"
#include "presets/PresetPanel.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace editor_test;

namespace
{
using Listed = std::vector<std::pair<juce::String, juce::String>>;  // path, name

Listed listed(const Service::BrowserRows& rows)
{
    Listed out;
    for (const auto& row : rows)
        out.emplace_back(row.file.getFullPathName(), row.name);
    return out;
}

// What a library built afresh over the processor's managers lists for the query.
Listed freshlyListed(PluginAudioProcessor& processor, const Service::BrowserQuery& query)
{
    Service::LocalBrowserSource fresh(&processor.getPluginPresetManager(), &processor.getTransferFunctionPresetManager(),
                                      Service::readLibraryMetadata, "Full Patch", "Transfer Function");
    fresh.rebuild();
    return listed(fresh.search(query));
}

bool lists(const Service::PresetBrowserController& browser, const juce::String& name)
{
    for (const auto& row : browser.results)
        if (row.name == name)
            return true;
    return false;
}

bool select(Service::PresetBrowserController& browser, const juce::String& name)
{
    for (size_t i = 0; i < browser.results.size(); ++i)
        if (browser.results[i].name == name)
        {
            browser.setSelectedIndex(int(i));
            return true;
        }
    return false;
}

// "Restore factory presets" from the full-patch root of the window's open
// top-level browser, as its tree's menu offers it.
::testing::AssertionResult restoreFactoryPresets(PluginProcessorEditor& editor)
{
    auto* panel = editor.getTopLevelBrowserPanel();
    if (panel == nullptr)
        return ::testing::AssertionFailure() << "no top-level browser";
    const auto& rows = panel->getTreeView().getRows();
    int root = -1;
    for (size_t i = 0; i < rows.size() && root < 0; ++i)
        if (rows[i].label == "Full Patch" && rows[i].type == Service::PresetType::plugin)
            root = int(i);
    panel->handleTreeRowRightClicked(root);
    for (auto* child : editor.getChildren())
        if (auto* menu = dynamic_cast<Gui::ContextMenuOverlay*>(child))
            for (auto* item : menu->getMenu().getChildren())
                if (auto* button = dynamic_cast<ui_core::TextButton*>(item);
                    button != nullptr && button->getText() == "Restore factory presets")
                {
                    juce::Component::SafePointer<juce::Component> open(menu);
                    button->triggerClick();
                    // The click comes as a posted message; the menu goes once it acted.
                    if (! pumpUntil([&] { return open == nullptr; }, 20000))
                        return ::testing::AssertionFailure() << "the menu never acted";
                    return ::testing::AssertionSuccess();
                }
    return ::testing::AssertionFailure() << "the full-patch root (row " << root << ") offered no restore";
}

// Presses the preset bar's next arrow, at most once round every preset on
// disk, until the file is the current preset. A window's first press may wait
// for its library's first scan.
bool stepsOnto(PluginProcessorEditor& editor, const juce::File& file, int presetsOnDisk)
{
    auto& manager = editor.getProcessor().getPluginPresetManager();
    for (int press = 0; press <= presetsOnDisk; ++press)
    {
        editor.getPresetBar()->getNextButton().onClick();
        pumpUntil([&] { return ! editor.getPresetLibrary()->isScanning(); }, 60000);
        pump();
        if (manager.getCurrentPresetFile() == file)
            return true;
    }
    return false;
}

// A window with four curves and a full patch on disk, the top-level browser
// opened from the preset name by mouse, then the lane browser as the curve
// tool's name opens it.
struct BothBrowsers : DesktopEditor
{
    PluginAudioProcessor& processor() { return *rig.processor; }
    Service::PresetManager& patches() { return processor().getPluginPresetManager(); }
    Service::PresetManager& curves() { return processor().getTransferFunctionPresetManager(); }
    Service::PresetBrowserController& top() { return *editor->getTopLevelBrowserController(); }
    Service::PresetBrowserController& lane() { return *editor->getLaneBrowserController(); }
    transfer_function_editor::PresetTool& tool() { return *tools().getPresetTool(); }

    ::testing::AssertionResult openBoth()
    {
        double slope = 0.2;
        for (auto name : { "Alpha", "Beta", "Gamma", "Delta" })
            writeCurveFile(curves().userFolder.getChildFile(juce::String(name) + ".tfunc"), slope += 0.1);
        writePatchFile(processor(), patches().userFolder.getChildFile("Patch One.qvxpreset"));

        click(editor->getPresetBar()->getPresetMenu().getPresetButton());
        if (! pumpUntil([&] { return top().isOpen && ! top().isScanning(); }, 60000))
            return ::testing::AssertionFailure() << "the preset name opened no browser (open " << top().isOpen
                                                 << ", scanning " << top().isScanning() << ")";
        selectPresetTool(*editor);
        pump();
        // The curve tool's name lies under the top-level browser's panel: its handler opens the lane browser.
        editor->toggleBrowser(true);
        if (! pumpUntil([&] { return lane().isOpen && ! lane().isScanning(); }, 60000))
            return ::testing::AssertionFailure() << "the curve tool's name opened no lane browser (open "
                                                 << lane().isOpen << ", scanning " << lane().isScanning() << ")";
        if (! top().isOpen)
            return ::testing::AssertionFailure() << "the lane browser closed the top-level one";
        return ::testing::AssertionSuccess();
    }

    // Both lists as an index built now lists them.
    void expectBothFresh(const char* after)
    {
        EXPECT_EQ(listed(top().results), freshlyListed(processor(), top().query)) << "top-level browser after " << after;
        EXPECT_EQ(listed(lane().results), freshlyListed(processor(), lane().query)) << "lane browser after " << after;
    }
};
} // namespace

TEST(EditorOneLibrary, EveryChangeInEitherBrowserShowsInTheOtherAsAFreshIndexListsIt)
{
    BothBrowsers window;
    ASSERT_TRUE(window.openBoth());
    auto& top = window.top();
    auto& lane = window.lane();
    ASSERT_TRUE(lists(lane, "Alpha") && lists(lane, "Beta") && lists(top, "Patch One"));

    // The top-level browser renames and deletes curves the lane browser lists.
    ASSERT_TRUE(select(top, "Alpha"));
    ASSERT_TRUE(top.saveSelectedMetadata({ "Zulu", "Renamed", "Tube", "Tester" }));
    window.expectBothFresh("a rename in the top-level browser");
    EXPECT_TRUE(lists(lane, "Zulu"));
    EXPECT_FALSE(lists(lane, "Alpha"));

    ASSERT_TRUE(select(top, "Beta"));
    ASSERT_TRUE(top.deleteSelected());
    window.expectBothFresh("a delete in the top-level browser");
    EXPECT_FALSE(lists(lane, "Beta"));

    // A save from the preset bar (full patch): the top-level list shows it
    // while the lane browser stays open beside it.
    window.editor->getPresetBar()->setSaveDialogLauncher(
        [](const Gui::PresetPanel::SaveDialogRequest& request, std::function<void(const juce::File&)> chosen)
        { chosen(request.startFolder.getChildFile("Bar Save.qvxpreset")); });
    Service::ArtistSettings::setArtistName("Tester");
    window.click(window.editor->getPresetBar()->getSaveButton());
    ASSERT_TRUE(pumpUntil([&] { return lists(top, "Bar Save"); }));
    window.expectBothFresh("a save from the preset bar");

    // The lane browser renames and deletes; the top-level list follows.
    ASSERT_TRUE(select(lane, "Gamma"));
    ASSERT_TRUE(lane.saveSelectedMetadata({ "Echo", "", "", "" }));
    window.expectBothFresh("a rename in the lane browser");
    EXPECT_TRUE(lists(top, "Echo"));
    EXPECT_FALSE(lists(top, "Gamma"));

    ASSERT_TRUE(select(lane, "Delta"));
    ASSERT_TRUE(lane.deleteSelected());
    window.expectBothFresh("a delete in the lane browser");
    EXPECT_FALSE(lists(top, "Delta"));

    // The curve tool saves the lane's curve: both lists show it.
    ASSERT_TRUE(window.editor->saveLaneCurveToFile(0, window.curves().userFolder.getChildFile("Tool Save.tfunc")));
    window.expectBothFresh("a save from the curve tool");
    EXPECT_TRUE(lists(top, "Tool Save"));
    EXPECT_TRUE(lists(lane, "Tool Save"));

    grabEditorWindow(*window.editor, "one_library_both_browsers_after_changes.png");
}

TEST(EditorOneLibrary, LoadingOrDeletingARowWhoseFileIsGoneSaysSoAndDropsItEverywhere)
{
    BothBrowsers window;
    ASSERT_TRUE(window.openBoth());
    auto& top = window.top();
    auto& lane = window.lane();
    const auto gamma = window.curves().userFolder.getChildFile("Gamma.tfunc");
    const auto delta = window.curves().userFolder.getChildFile("Delta.tfunc");

    struct Case
    {
        const char* name;
        juce::File file;
        bool (Service::PresetBrowserController::*act)();
        const char* said;
    };
    for (const auto& c : { Case { "Gamma", gamma, &Service::PresetBrowserController::loadSelected,
                                  "Could not load \"Gamma\": the file is no longer there" },
                           Case { "Delta", delta, &Service::PresetBrowserController::deleteSelected,
                                  "Could not delete \"Delta\": the file is no longer there" } })
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(select(lane, c.name));
        // Gone behind the library's back (another program, a sync tool).
        ASSERT_TRUE(c.file.deleteFile());
        EXPECT_FALSE((lane.*c.act)());
        EXPECT_EQ(window.editor->getLaneBrowserPanel()->getStatusLine(), c.said);
        EXPECT_FALSE(lists(lane, c.name));
        EXPECT_FALSE(lists(top, c.name));
        window.expectBothFresh(c.name);
    }
}

TEST(EditorOneLibrary, AnotherInstancesWindowListsWhatThisWindowChanged)
{
    // Two instances of the plug-in in one host, over the same preset folders.
    BothBrowsers window;
    ASSERT_TRUE(window.openBoth());
    PluginAudioProcessor otherProcessor;
    PluginProcessorEditor other(otherProcessor);
    auto& otherTop = *other.getTopLevelBrowserController();
    ASSERT_TRUE(openAndWaitForScan(otherTop));
    ASSERT_TRUE(lists(otherTop, "Alpha"));

    ASSERT_TRUE(select(window.top(), "Alpha"));
    ASSERT_TRUE(window.top().saveSelectedMetadata({ "Zulu", "", "", "" }));
    ASSERT_TRUE(select(window.lane(), "Beta"));
    ASSERT_TRUE(window.lane().deleteSelected());
    ASSERT_TRUE(window.patches().savePreset(window.patches().userFolder.getChildFile("Saved Here.qvxpreset")));

    EXPECT_EQ(listed(otherTop.results), freshlyListed(otherProcessor, otherTop.query));
    EXPECT_TRUE(lists(otherTop, "Zulu"));
    EXPECT_FALSE(lists(otherTop, "Beta"));
    EXPECT_TRUE(lists(otherTop, "Saved Here"));
}

TEST(EditorOneLibrary, FactoryPresetsRestoredInOneInstanceComeBackInTheOthersBrowserAndPresetBar)
{
    BothBrowsers window;
    const auto factory = writePatchFile(window.processor(),
                                        window.patches().factoryFolder.getChildFile("Factory Warm.qvxpreset"));
    ASSERT_TRUE(window.openBoth());
    PluginAudioProcessor otherProcessor;
    PluginProcessorEditor other(otherProcessor);
    auto& otherTop = *other.getTopLevelBrowserController();
    ASSERT_TRUE(openAndWaitForScan(otherTop));
    ASSERT_TRUE(lists(otherTop, "Factory Warm"));

    // Hidden in this window, then restored from its tree's menu.
    ASSERT_TRUE(select(window.top(), "Factory Warm"));
    ASSERT_TRUE(window.top().deleteSelected());
    ASSERT_TRUE(pumpUntil([&] { return ! lists(otherTop, "Factory Warm") && ! otherTop.isScanning(); }, 60000));
    ASSERT_TRUE(restoreFactoryPresets(*window.editor));
    ASSERT_TRUE(pumpUntil([&] { return lists(window.top(), "Factory Warm") && ! window.top().isScanning(); }, 60000));

    // The other window's open browser lists it again, as a fresh index does,
    // and with the browser closed its preset bar steps onto it.
    EXPECT_TRUE(pumpUntil([&] { return lists(otherTop, "Factory Warm") && ! otherTop.isScanning(); }, 60000));
    EXPECT_EQ(listed(otherTop.results), freshlyListed(otherProcessor, otherTop.query));
    otherTop.close();
    EXPECT_TRUE(stepsOnto(other, factory, 7)) << "the other instance's preset bar passes the restored preset";
}

TEST(EditorOneLibrary, AWindowOpenedLaterStepsOntoWhatAnotherInstanceChangedMeanwhile)
{
    struct Case
    {
        const char* what;
        bool restore;  // else a save from the preset bar
    };
    for (const auto& c : { Case { "a save from the preset bar", false }, Case { "factory presets restored", true } })
    {
        SCOPED_TRACE(c.what);
        BothBrowsers window;
        const auto factory = writePatchFile(window.processor(),
                                            window.patches().factoryFolder.getChildFile("Factory Warm.qvxpreset"));
        ASSERT_TRUE(window.openBoth());
        if (c.restore)
        {
            ASSERT_TRUE(select(window.top(), "Factory Warm"));
            ASSERT_TRUE(window.top().deleteSelected());
        }

        // Another instance whose window was open once (its lists were filled) and closed.
        PluginAudioProcessor otherProcessor;
        {
            PluginProcessorEditor first(otherProcessor);
            ASSERT_TRUE(openAndWaitForScan(*first.getTopLevelBrowserController()));
        }
        ASSERT_TRUE(otherProcessor.getPluginPresetManager().hasList());

        juce::File changed = factory;
        if (c.restore)
        {
            ASSERT_TRUE(restoreFactoryPresets(*window.editor));
        }
        else
        {
            changed = window.patches().userFolder.getChildFile("Bar Save.qvxpreset");
            window.editor->getPresetBar()->setSaveDialogLauncher(
                [changed](const Gui::PresetPanel::SaveDialogRequest&, std::function<void(const juce::File&)> chosen)
                { chosen(changed); });
            Service::ArtistSettings::setArtistName("Tester");
            window.click(window.editor->getPresetBar()->getSaveButton());
        }
        ASSERT_TRUE(pumpUntil([&] { return lists(window.top(), changed.getFileNameWithoutExtension())
                                           && ! window.top().isScanning(); }, 60000));

        // Its window opened again steps onto the change with its arrows, no browser opened.
        PluginProcessorEditor later(otherProcessor);
        EXPECT_TRUE(stepsOnto(later, changed, 7)) << "the later window's arrows pass the change";
        EXPECT_FALSE(later.getTopLevelBrowserController()->isOpen);
    }
}
