/*
 * Tests for the preset browser panel's actions on result rows and folder tree rows: deleting
 * through a confirmation overlay, right-click menus that reveal or copy paths, adding and removing
 * scan folders, and restoring factory presets. Each test builds a PanelRig and drives the panel by
 * clicks or its handle methods. It then checks the controller's results and selection, the fixture
 * folders on disk and the saved scan paths. File manager and folder chooser calls are replaced by
 * scoped overrides, so they record or answer instead of opening anything.
 */
#include "browser/CustomScanPaths.h"
#include "browser/views/FolderChooser.h"
#include "platform/FileManager.h"
#include "tests/browser/BrowserPanelTestSupport.h"

using namespace browser_test;
using Service::PresetType;

TEST(PresetBrowserActions, DeleteAsksWithTheQuotedNameAndCancelKeepsEverything)
{
    PanelRig rig;
    const int mine = rig.indexOf("My Patch");
    // The file is taken before any click, so it can still be checked after the dialog closes.
    const auto file = rig.top.results[size_t(mine)].file;
    rig.top.setSelectedIndex(mine);
    rig.clickRow(mine, 38);  // the delete icon of the selected row
    // The overlay covers the whole host rather than the panel alone, and its message names the
    // preset in quotes.
    auto* overlay = rig.panel->getDeleteOverlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->getParentComponent(), &rig.host);
    EXPECT_EQ(overlay->getBounds(), rig.host.getLocalBounds());
    EXPECT_EQ(overlay->getDialog().getMessage(), "Are you sure you want to delete \"My Patch\"?");

    overlay->getDialog().getCancelButton().triggerClick();
    // Messages are pumped before checking so any deferred removal of the overlay has run. After
    // Cancel the host has the panel as its only child, the selection is kept and the file stays on
    // disk.
    widget_test::pumpMessages(20);
    EXPECT_EQ(rig.panel->getDeleteOverlay(), nullptr);
    EXPECT_EQ(rig.host.getNumChildComponents(), 1);  // only the panel
    EXPECT_EQ(rig.top.selectedIndex, mine);
    EXPECT_TRUE(file.existsAsFile());

    // Asked for another row: that row is selected; Delete moves the file to the trash.
    const int lead = rig.indexOf("Lead");
    // Asking for a row that is not selected first selects it, so the dialog refers to the selected
    // row.
    rig.panel->handleTrashClicked(lead);
    EXPECT_EQ(rig.top.selectedIndex, lead);
    rig.panel->getDeleteOverlay()->getDialog().getDeleteButton().triggerClick();
    widget_test::pumpMessages(20);
    EXPECT_EQ(rig.panel->getDeleteOverlay(), nullptr);
    EXPECT_EQ(rig.indexOf("Lead"), -1);
    // After Delete the row is gone and nothing is selected. The file lands in the fixture's trash
    // folder under files/ instead of being erased.
    EXPECT_EQ(rig.top.selectedIndex, -1);
    EXPECT_TRUE(rig.tree.trash.getChildFile("files/Lead.qvxpreset").existsAsFile());
    EXPECT_EQ(rig.panel->getStatusLine(), "10 results");

    // A second question replaces the first.
    rig.panel->handleTrashClicked(0);
    // Asking again while a dialog is open swaps it instead of stacking a second overlay: the host
    // still has two children, the panel and the new overlay.
    auto* first = rig.panel->getDeleteOverlay();
    rig.panel->handleTrashClicked(1);
    widget_test::pumpMessages(20);
    EXPECT_NE(rig.panel->getDeleteOverlay(), first);
    EXPECT_EQ(rig.host.getNumChildComponents(), 2);
}

TEST(PresetBrowserActions, RowMenusRevealAndCopyLocalFilesOnly)
{
    PanelRig rig;
    juce::Array<juce::File> revealed;
    // Reveals are recorded here instead of opening a file manager; returning true reports success.
    platform::ScopedFileManagerOverride reveal([&](const juce::File& f) { revealed.add(f); return true; });

    const int lead = rig.indexOf("Lead");
    const auto file = rig.top.results[size_t(lead)].file;
    // A right click on a local row opens the menu without changing the selection, which was -1
    // here.
    rig.clickRow(lead, 40, widget_test::rightButton);
    EXPECT_EQ(rig.top.selectedIndex, -1) << "a right click never selects";
    EXPECT_EQ(rig.menuLabels(), "Show in File Manager|Copy Path");
    rig.chooseMenuItem("Show in File Manager");
    ASSERT_EQ(revealed.size(), 1);
    EXPECT_EQ(revealed[0], file);
    // Choosing an item also closes the menu.
    EXPECT_EQ(rig.menu(), nullptr);

    // handleRowRightClicked reaches the same menu as a right mouse click and is used from here on.
    rig.panel->handleRowRightClicked(lead);
    rig.chooseMenuItem("Copy Path");
    EXPECT_EQ(juce::SystemClipboard::getTextFromClipboard(), file.getFullPathName());

    // A file gone from disk, and an online row, get no menu.
    file.deleteFile();
    rig.panel->handleRowRightClicked(lead);
    EXPECT_EQ(rig.menu(), nullptr);
    rig.top.onlineMode = true;
    rig.top.results = { onlineRow("Cloud", "cloud") };
    rig.panel->handleRowRightClicked(0);
    EXPECT_EQ(rig.menu(), nullptr);
}

TEST(PresetBrowserActions, FolderMenusPerRowKind)
{
    // Two rigs are built with the arguments 0 and 1. Each case names the rig, the tree label and
    // kind to find, and the expected menu labels joined by bars; an empty string means no menu
    // should open.
    PanelRig top(0), lane(1);
    struct Case
    {
        PanelRig* rig;
        const char* label;
        PresetType type;
        const char* menu;
    };
    // Across these cases, Add Folder appears only on the two roots of the first rig and Remove
    // Folder only on the two added scan folder rows. Search Online rows get no menu, and one label
    // can appear under two kinds.
    const Case cases[] = {
        { &top, "Search Online", PresetType::any, "" },
        { &top, "Full Patch", PresetType::plugin, "Show in File Manager|Copy Path|Add Folder...|Restore factory presets" },
        { &top, "Transfer Function", PresetType::transferFunction,
          "Show in File Manager|Copy Path|Add Folder...|Restore factory presets" },
        { &top, "Bass", PresetType::plugin, "Show in File Manager|Copy Path|Restore factory presets" },
        { &top, "User", PresetType::plugin, "Show in File Manager|Copy Path|Restore factory presets" },
        { &top, "Users", PresetType::plugin, "Show in File Manager|Copy Path|Remove Folder|Restore factory presets" },
        { &top, "Extra", PresetType::plugin, "Show in File Manager|Copy Path|Remove Folder|Restore factory presets" },
        { &top, "Curves", PresetType::transferFunction, "Show in File Manager|Copy Path|Restore factory presets" },
        { &lane, "Search Online", PresetType::any, "" },
        { &lane, "Local", PresetType::any, "Show in File Manager|Copy Path|Restore factory presets" },
        { &lane, "User", PresetType::transferFunction, "Show in File Manager|Copy Path|Restore factory presets" },
    };
    for (const auto& c : cases)
    {
        const int row = c.rig->treeRow(c.label, c.type);
        ASSERT_GE(row, 0) << c.label;
        // The press lands at x 30 and y = row * 28 + 14, so row 2 is pressed at y 70.
        c.rig->panel->getTreeView().getContent().mouseDown(
            widget_test::mouseAt(c.rig->panel->getTreeView().getContent(), 30.0f, float(row * 28 + 14), widget_test::rightButton));
        EXPECT_EQ(c.rig->menuLabels(), c.menu) << c.label;
        // Each menu is closed before the next case, so the null check proves nothing is left open.
        c.rig->closeMenu();
        ASSERT_EQ(c.rig->menu(), nullptr);
    }

    // The root reveals the user folder; a scan folder row reveals that folder.
    juce::Array<juce::File> revealed;
    platform::ScopedFileManagerOverride reveal([&](const juce::File& f) { revealed.add(f); return true; });
    // A root row reveals the user folder of its kind rather than a folder of its own.
    top.panel->handleTreeRowRightClicked(top.treeRow("Full Patch", PresetType::plugin));
    top.chooseMenuItem("Show in File Manager");
    top.panel->handleTreeRowRightClicked(top.treeRow("Users", PresetType::plugin));
    top.chooseMenuItem("Show in File Manager");
    ASSERT_EQ(revealed.size(), 2);
    EXPECT_EQ(revealed[0], top.tree.patchUser);
    EXPECT_EQ(revealed[1], top.tree.scanUsers);
}

TEST(PresetBrowserActions, AddFolderRefusesTheLibrarysOwnFoldersAndRepeatsThenAddsANewOne)
{
    PanelRig rig;
    juce::Array<juce::File> answers;
    juce::StringArray titles;
    // The override records each dialog title and answers at once with the next queued folder, so
    // each Add Folder click uses up one answer, in order.
    Gui::ScopedFolderChooserOverride chooser([&](const juce::String& title, std::function<void(const juce::File&)> answer) {
        titles.add(title);
        answer(answers.removeAndReturn(0));
    });
    const auto newFolder = rig.tree.roots.temp["Somewhere/Fresh"];
    rig.tree.patch(newFolder, "Fresh One.qvxpreset", { "Fresh One", "", "", "" });
    // The first six answers must all be refused: a factory subfolder, a user subfolder, the user
    // folder itself, an already added scan folder, that same folder spelt in upper case, and a
    // path that does not exist.
    answers = { rig.tree.patchFactory.getChildFile("Bass"), rig.tree.patchUser.getChildFile("Live"), rig.tree.patchUser,
                rig.tree.scanUsers, juce::File(rig.tree.scanUsers.getFullPathName().toUpperCase()),
                rig.tree.roots.temp["not/a/folder"], newFolder };
    const int root = rig.treeRow("Full Patch", PresetType::plugin);
    const int before = int(rig.top.results.size());
    // Each refusal leaves the results and the two existing extra scan folders untouched.
    for (int i = 0; i < 6; ++i)
    {
        rig.panel->handleTreeRowRightClicked(root);
        rig.chooseMenuItem("Add Folder...");
        EXPECT_EQ(int(rig.top.results.size()), before) << i;
        EXPECT_EQ(rig.tree.patches.extraScanFolders.size(), 2) << i;
    }
    EXPECT_EQ(titles[0], "Choose preset folder");
    // A refused folder is not written to the saved scan paths either.
    EXPECT_FALSE(CustomScanPaths::get(false).contains(rig.tree.patchUser.getFullPathName()));

    rig.panel->handleTreeRowRightClicked(root);
    rig.chooseMenuItem("Add Folder...");
    // The seventh answer is accepted. Its preset is scanned into the results, the folder is
    // appended to the scan folders, it is stored as the only saved custom path and it shows as a
    // tree row.
    EXPECT_GE(rig.indexOf("Fresh One"), 0);
    EXPECT_EQ(rig.tree.patches.extraScanFolders.getLast(), newFolder);
    EXPECT_EQ(CustomScanPaths::get(false), juce::StringArray(newFolder.getFullPathName()));
    EXPECT_GE(rig.treeRow("Fresh", PresetType::plugin), 0);

    // And "Remove Folder" on its row takes it away again.
    rig.panel->handleTreeRowRightClicked(rig.treeRow("Fresh", PresetType::plugin));
    // Removing the folder drops its presets and empties the saved paths again.
    rig.chooseMenuItem("Remove Folder");
    EXPECT_EQ(rig.indexOf("Fresh One"), -1);
    EXPECT_TRUE(CustomScanPaths::get(false).isEmpty());
}

TEST(PresetBrowserActions, RestoreFactoryPresetsUndoesHidingAndRenaming)
{
    PanelRig rig;
    EXPECT_EQ(rig.indexOf("Hidden One"), -1);
    // Before restoring, one factory preset is renamed and recategorised and another is deleted,
    // while "Hidden One" starts out hidden.
    rig.top.setSelectedIndex(rig.indexOf("Warm Drive"));
    Service::PresetBrowserController::MetadataEdit edit { "Cold Drive", "Other", "Fuzz", "" };
    ASSERT_TRUE(rig.top.saveSelectedMetadata(edit));
    ASSERT_GE(rig.indexOf("Cold Drive"), 0);
    rig.top.setSelectedIndex(rig.indexOf("Heavy"));
    ASSERT_TRUE(rig.top.deleteSelected());
    ASSERT_EQ(rig.indexOf("Heavy"), -1);

    int selectionEvents = 0;
    rig.top.onSelectionChanged = [&] { ++selectionEvents; };
    rig.top.setSelectedIndex(0);
    // The counter is reset after selecting row 0, so only events caused by the restore are
    // counted.
    selectionEvents = 0;
    rig.panel->handleTreeRowRightClicked(rig.treeRow("Bass", PresetType::plugin));
    // Restoring from the Bass row brings back hidden, deleted and renamed presets under their
    // factory names and resets the description of "Described". It also clears the selection and
    // fires exactly one selection event.
    rig.chooseMenuItem("Restore factory presets");
    for (const char* name : { "Hidden One", "Heavy", "Warm Drive", "Described" })
        EXPECT_GE(rig.indexOf(name), 0) << name;
    EXPECT_EQ(rig.indexOf("Cold Drive"), -1);
    EXPECT_EQ(rig.top.results[size_t(rig.indexOf("Described"))].description, "Original text");
    EXPECT_EQ(rig.top.selectedIndex, -1);
    EXPECT_EQ(selectionEvents, 1);
}
