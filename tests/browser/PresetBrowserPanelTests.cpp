/*
 * Drives the whole preset browser panel through a PanelRig, in both kinds: the top browser (0) and
 * the lane browser (1). The tests check which children show in each mode and their exact bounds.
 * They also cover key handling, including the two-step Escape, clicks that load or load and close,
 * the publish flow through the edit pane, and the status line. Further tests cover folder filters
 * that survive or drop as folders vanish or searches hide them, unreadable and oversized files,
 * scrolling to the selection, real key events in a window, and restyling from a new theme.
 */
#include "tests/browser/BrowserPanelTestSupport.h"
#include "widgets/StyleMakers.h"
#include "support/SkipOrFail.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace browser_test;
using juce::KeyPress;

namespace
{
// Names each visible child in one fixed order, so expected strings list them in that order.
juce::String visibleChildren(Gui::PresetBrowserPanel& panel)
{
    juce::StringArray out;
    const std::pair<const char*, juce::Component*> children[] = {
        { "init", &panel.getInitButton() },   { "search", &panel.getSearchField() }, { "tree", &panel.getTreeView() },
        { "sort", &panel.getSortButton() },   { "filter", &panel.getFilterButton() }, { "pills", &panel.getTagPills() },
        { "list", &panel.getListView() },     { "edit", &panel.getEditPane() },       { "ok", &panel.getOkButton() },
    };
    for (const auto& [name, child] : children)
        if (child->isVisible())
            out.add(name);
    return out.joinIntoString(",");
}
} // namespace

TEST(PresetBrowserPanel, ChildrenShownPerMode)
{
    // external is a lane browser told it uses external search.
    PanelRig top(0), lane(1), external(1);
    external.panel->setUsesExternalSearch(true);
    // The top browser shows no search field of its own; the lane browser shows one unless external
    // search is set.
    EXPECT_EQ(visibleChildren(*top.panel), "init,tree,sort,filter,list,ok");
    EXPECT_EQ(visibleChildren(*lane.panel), "init,search,tree,sort,filter,list,ok");
    EXPECT_EQ(visibleChildren(*external.panel), "init,tree,sort,filter,list,ok");
    top.top.toggleTag("Tube");
    // The tag pills appear once a tag is selected.
    EXPECT_EQ(visibleChildren(*top.panel), "init,tree,sort,filter,pills,list,ok");
    top.panel->handleEditClicked(0);
    // Edit mode hides everything but the edit pane, and the spinner stays hidden too.
    EXPECT_EQ(visibleChildren(*top.panel), "edit");
    EXPECT_TRUE(top.panel->isEditMode());
    EXPECT_FALSE(top.panel->getSpinner().isVisible());
}

TEST(PresetBrowserPanel, ChildBoundsAtOnePanelSize)
{
    PanelRig top(0), lane(1);
    using R = juce::Rectangle<int>;
    // Every rectangle lies inside a 14-pixel margin of a 900 by 640 area. Filter and sort are 100
    // wide with a 4-pixel gap, and the list starts 8 pixels right of the 160-wide tree, with the
    // spinner covering it exactly. The lane browser's 28-pixel search field plus an 8-pixel gap
    // push its rows down by 36.
    const std::tuple<const char*, juce::Component*, R> cases[] = {
        { "init", &top.panel->getInitButton(), R(14, 14, 60, 24) },
        { "filter", &top.panel->getFilterButton(), R(682, 14, 100, 24) },
        { "sort", &top.panel->getSortButton(), R(786, 14, 100, 24) },
        { "tree", &top.panel->getTreeView(), R(14, 46, 160, 550) },
        { "list", &top.panel->getListView(), R(182, 46, 704, 550) },
        { "spinner", &top.panel->getSpinner(), R(182, 46, 704, 550) },
        { "ok", &top.panel->getOkButton(), R(836, 604, 50, 22) },
        { "lane search", &lane.panel->getSearchField(), R(14, 14, 872, 28) },
        { "lane init", &lane.panel->getInitButton(), R(14, 50, 60, 24) },
        { "lane list", &lane.panel->getListView(), R(182, 82, 704, 514) },
    };
    for (const auto& [name, child, expected] : cases)
        EXPECT_EQ(child->getBounds(), expected) << name;

    top.top.toggleTag("Tube");
    // The 22-pixel pills take the top of the body, and the list starts 8 pixels below them, 30
    // pixels shorter.
    EXPECT_EQ(top.panel->getTagPills().getBounds(), R(14, 46, 872, 22));
    EXPECT_EQ(top.panel->getListView().getBounds(), R(182, 76, 704, 520));

    top.panel->handleEditClicked(0);
    // In either kind, the edit pane fills the whole area inside the margin, the search row
    // included.
    EXPECT_EQ(top.panel->getEditPane().getBounds(), R(14, 14, 872, 612));
    lane.panel->handleEditClicked(0);
    EXPECT_EQ(lane.panel->getEditPane().getBounds(), R(14, 14, 872, 612));
}

TEST(PresetBrowserPanel, Keys)
{
    PanelRig rig;
    juce::StringArray typed;
    rig.panel->onTypeToSearch = [&](const juce::String& text) { typed.add(text); };
    // Index of the last result, for the cases at the bottom edge.
    const int last = int(rig.top.results.size()) - 1;

    struct Case
    {
        const char* what;
        int selectedBefore;
        KeyPress key;
        bool used;
        int selectedAfter;
        int loads;
    };
    // loads counts files handed to the host: a move that changes the selection loads once, and a
    // move that stays put loads nothing though the key is still used.
    const Case cases[] = {
        { "Down with no selection", -1, KeyPress(KeyPress::downKey), true, 0, 1 },
        { "Down", 0, KeyPress(KeyPress::downKey), true, 1, 1 },
        { "Down on the last row", last, KeyPress(KeyPress::downKey), true, last, 0 },
        { "Up with no selection", -1, KeyPress(KeyPress::upKey), true, -1, 0 },
        { "Up on the first row", 0, KeyPress(KeyPress::upKey), true, 0, 0 },
        { "Up", 3, KeyPress(KeyPress::upKey), true, 2, 1 },
        { "Shift+Down", 0, KeyPress(KeyPress::downKey, juce::ModifierKeys::shiftModifier, 0), false, 0, 0 },
        { "F1", 0, KeyPress(KeyPress::F1Key), false, 0, 0 },
    };
    for (const auto& c : cases)
    {
        // Each case sets its own starting selection and clears the load log, so the cases do not
        // depend on each other.
        rig.top.setSelectedIndex(c.selectedBefore);
        rig.loaded.clear();
        EXPECT_EQ(rig.panel->keyPressed(c.key), c.used) << c.what;
        EXPECT_EQ(rig.top.selectedIndex, c.selectedAfter) << c.what;
        EXPECT_EQ(rig.loaded.size(), c.loads) << c.what;
    }

    // A printable key goes to the host when the panel shows no field of its own.
    EXPECT_TRUE(rig.press('w', {}, 'w'));
    EXPECT_EQ(typed.joinIntoString(","), "w");

    // Escape: out of edit mode first (other keys then reach the fields), then out of the browser.
    rig.panel->handleEditClicked(1);
    ASSERT_TRUE(rig.panel->isEditMode());
    // In edit mode the panel declines arrows, printable keys and Shift+Escape, leaving them to the
    // pane's fields.
    EXPECT_FALSE(rig.press(KeyPress::downKey));
    EXPECT_FALSE(rig.press('x', {}, 'x'));
    EXPECT_FALSE(rig.press(KeyPress::escapeKey, juce::ModifierKeys::shiftModifier));
    // The pane's fields let Escape through to the panel.
    auto& pane = rig.panel->getEditPane();
    for (auto* field : { &pane.getNameEdit(), &pane.getAuthorEdit(), &pane.getDescriptionEdit() })
        EXPECT_FALSE(field->keyPressed(KeyPress(KeyPress::escapeKey))) << field->getName();
    // The first Escape leaves edit mode without closing.
    EXPECT_TRUE(rig.press(KeyPress::escapeKey));
    EXPECT_FALSE(rig.panel->isEditMode());
    EXPECT_EQ(rig.closes, 0);
    EXPECT_TRUE(rig.press(KeyPress::escapeKey));
    EXPECT_EQ(rig.closes, 1);
    // The second Escape closes: one close is reported and the controller is no longer open.
    EXPECT_FALSE(rig.top.isOpen);
}

TEST(PresetBrowserPanel, LaneBrowserTypesIntoItsOwnFieldAndEscapeClearsThenCloses)
{
    PanelRig rig(1);
    juce::StringArray typed;
    rig.panel->onTypeToSearch = [&](const juce::String& text) { typed.add(text); };
    // In the lane browser, typing goes into the panel's own search field and never to the host.
    EXPECT_TRUE(rig.press('s', {}, 's'));
    EXPECT_TRUE(rig.press('o', {}, 'o'));
    widget_test::pumpMessages(30);
    EXPECT_TRUE(typed.isEmpty());
    EXPECT_EQ(rig.panel->getSearchField().getText(), "so");
    EXPECT_EQ(rig.lane.query.text, "so");
    // The lane query follows the field, narrowing the two curves to Soft.
    EXPECT_EQ(namesOf(rig.lane.results), juce::StringArray("Soft"));

    auto& field = rig.panel->getSearchField();
    // The first Escape clears the field and its query, restoring both curves; only the second
    // Escape closes.
    field.onEscapePressed();
    widget_test::pumpMessages(30);
    EXPECT_EQ(rig.lane.query.text, "");
    EXPECT_EQ(rig.lane.results.size(), 2u);
    EXPECT_EQ(rig.closes, 0);
    field.onEscapePressed();
    EXPECT_EQ(rig.closes, 1);
}

TEST(PresetBrowserPanel, ClicksLoadAndDoubleClicksLoadAndClose)
{
    PanelRig rig;
    const int lead = rig.indexOf("Lead");
    // A single click selects and loads without closing; a double click further down loads and also
    // closes.
    rig.clickRowText(lead);
    EXPECT_EQ(rig.top.selectedIndex, lead);
    ASSERT_EQ(rig.loaded.size(), 1);
    EXPECT_EQ(rig.loaded[0].getFileNameWithoutExtension(), "Lead");
    EXPECT_EQ(rig.closes, 0);

    const int heavy = rig.indexOf("Heavy");
    rig.doubleClickRow(heavy);
    EXPECT_EQ(rig.top.selectedIndex, heavy);
    EXPECT_EQ(rig.loaded.getLast().getFileNameWithoutExtension(), "Heavy");
    EXPECT_EQ(rig.closes, 1);

    // The lane browser hands curves to the lane.
    PanelRig lane(1);
    lane.clickRowText(lane.indexOf("Mine"));
    ASSERT_EQ(lane.loaded.size(), 1);
    // Lane loads hand over the curve file itself.
    EXPECT_EQ(lane.loaded[0].getFileName(), "Mine.tfunc");
}

TEST(PresetBrowserPanel, PublishEscapeThenEditAndSaveSavesWithoutPublishing)
{
    PanelRig rig;
    int publishes = 0;
    rig.panel->onPublishRequested = [&] { ++publishes; };
    const int lead = rig.indexOf("Lead");

    // Publishing opens the edit pane with its save button relabelled Publish; Escape then abandons
    // the publish.
    rig.panel->handlePublishClicked(lead);
    ASSERT_TRUE(rig.panel->isEditMode());
    EXPECT_TRUE(rig.panel->isPublishing());
    EXPECT_EQ(rig.panel->getEditPane().getSaveButton().getText(), "Publish");
    EXPECT_EQ(rig.panel->getStatusText(), "Editing preset metadata");
    rig.press(KeyPress::escapeKey);
    EXPECT_FALSE(rig.panel->isPublishing());

    rig.panel->handleEditClicked(lead);
    EXPECT_EQ(rig.panel->getEditPane().getSaveButton().getText(), "Save");
    rig.panel->getEditPane().getDescriptionEdit().setText("Changed on stage", false);
    // The save completes over queued messages; a plain edit never publishes, and the new
    // description reaches the selected item.
    rig.panel->getEditPane().getSaveButton().triggerClick();
    widget_test::pumpMessages(20);
    EXPECT_FALSE(rig.panel->isEditMode());
    EXPECT_EQ(publishes, 0);
    EXPECT_EQ(rig.top.getSelectedItem()->description, "Changed on stage");

    // Published for real: saved first, then the host is asked.
    rig.panel->handlePublishClicked(rig.indexOf("Lead"));
    rig.panel->getEditPane().getSaveButton().triggerClick();
    widget_test::pumpMessages(20);
    EXPECT_EQ(publishes, 1);
    EXPECT_FALSE(rig.panel->isPublishing());

    // Factory presets are not published.
    rig.panel->handlePublishClicked(rig.indexOf("Warm Drive"));
    EXPECT_FALSE(rig.panel->isEditMode());
}

TEST(PresetBrowserPanel, StatusTexts)
{
    PanelRig rig;
    struct Case
    {
        const char* text;
        const char* expected;
    };
    // Twelve curves match "twelve" regardless of case, one matches "solitary" and none matches the
    // last text, covering the plural and singular forms.
    for (int i = 0; i < 12; ++i)
        rig.tree.curve(rig.tree.curveUser, "Twelve/T" + juce::String(i) + ".tfunc", { "Twelve " + juce::String(i), "", "", "" });
    rig.tree.curve(rig.tree.curveUser, "Once.tfunc", { "Solitary", "", "", "" });
    // Rebuilds the library so the new files are found by the searches.
    rig.tree.library.rebuild();
    const Case cases[] = { { "twelve", "12 results" }, { "solitary", "1 result" }, { "nothing like it", "0 results" } };
    for (const auto& c : cases)
    {
        rig.top.setSearchText(c.text);
        EXPECT_EQ(rig.panel->getStatusLine(), c.expected);
    }

    // Loading shows its own status and starts the spinner; an online error replaces that status
    // and stops the spinner.
    rig.top.onLoadingChanged(true);
    EXPECT_EQ(rig.panel->getStatusLine(), "Loading from HalvikCommunity...");
    EXPECT_TRUE(rig.panel->getSpinner().isActive());
    rig.top.onOnlineError("rate_limited");
    EXPECT_EQ(rig.panel->getStatusLine(), "Online error: rate_limited");
    EXPECT_FALSE(rig.panel->getSpinner().isActive());
    // An explicit status text replaces the status line.
    rig.panel->setStatusText("Uploaded");
    EXPECT_EQ(rig.panel->getStatusLine(), "Uploaded");

    // The header status text is kept apart from the status line and is not touched by the calls
    // above.
    EXPECT_EQ(rig.panel->getStatusText(), "Preset Browser: (esc) to exit");
}

TEST(PresetBrowserPanel, AVanishedFolderFilterIsDroppedAndTheTreeSelectionReset)
{
    PanelRig rig;
    auto& tree = rig.panel->getTreeView();
    // The last tree row whose folder is Users, or -1 if there is none.
    int users = -1;
    for (size_t i = 0; i < tree.getRows().size(); ++i)
        if (tree.getRows()[i].folder == "Users")
            users = int(i);
    ASSERT_GE(users, 0);
    rig.panel->handleTreeRowClicked(users);
    EXPECT_EQ(rig.top.query.folder, "Users");
    EXPECT_EQ(namesOf(rig.top.results), juce::StringArray("Scan Patch"));
    EXPECT_EQ(tree.getSelectedRow(), users);

    // Removing the scan folder behind the filter drops the filter, sets folderType to 2, clears
    // the tree highlight and lists all 10 presets.
    rig.top.removeScanFolder(false, "Users");
    EXPECT_TRUE(rig.top.query.folder.isEmpty());
    EXPECT_EQ(rig.top.query.folderType, 2);
    EXPECT_EQ(tree.getSelectedRow(), -1);
    EXPECT_EQ(rig.top.results.size(), 10u);

    // The lane browser's default row is "Local".
    PanelRig lane(1);
    // In the lane tree, row 2 filters on Curves; resetView moves the highlight back to row 1, and
    // clicking that row clears the folder.
    lane.panel->handleTreeRowClicked(2);
    EXPECT_EQ(lane.lane.query.folder, "Curves");
    lane.panel->resetView();
    EXPECT_EQ(lane.panel->getTreeView().getSelectedRow(), 1);
    lane.panel->handleTreeRowClicked(1);
    EXPECT_TRUE(lane.lane.query.folder.isEmpty());
    EXPECT_EQ(lane.lane.results.size(), 2u);
}

// A folder whose last preset is deleted is gone from the library even though
// the tree's shape keeps a place for it: the browser stops filtering on it
// and lists everything, while a folder that still holds a preset further
// down keeps its filter.
TEST(PresetBrowserPanel, AFolderFilterIsDroppedWhenItsLastPresetIsDeleted)
{
    PanelRig rig;
    auto& tree = rig.panel->getTreeView();
    const int live = rig.treeRow("Live", Service::PresetType::plugin);
    ASSERT_GE(live, 0);
    rig.panel->handleTreeRowClicked(live);
    ASSERT_EQ(namesOf(rig.top.results), (juce::StringArray { "Lead", "Unnamed" }));

    // "Unnamed" lies in the folder itself, "Lead" one level further down.
    rig.top.setSelectedIndex(rig.indexOf("Unnamed"));
    ASSERT_TRUE(rig.top.deleteSelected());
    EXPECT_EQ(rig.top.query.folder, "User/Live") << "a folder holding a preset below it lost its filter";
    // The filter and the tree highlight stay on Live.
    EXPECT_EQ(namesOf(rig.top.results), juce::StringArray("Lead"));
    EXPECT_EQ(tree.getSelectedRow(), live);

    rig.top.setSelectedIndex(rig.indexOf("Lead"));
    ASSERT_TRUE(rig.top.deleteSelected());
    // Deleting Lead empties the folder: the filter goes, folderType is 2 again and the tree
    // highlight is cleared.
    EXPECT_TRUE(rig.top.query.folder.isEmpty()) << "still filtering on the emptied folder";
    EXPECT_EQ(rig.top.query.folderType, 2);
    EXPECT_EQ(tree.getSelectedRow(), -1);
    EXPECT_EQ(namesOf(rig.top.results), (juce::StringArray { "Deep Patch", "Described", "Heavy", "Mine", "My Patch",
                                                              "Scan Patch", "Soft", "Sub Crush", "Warm Drive" }));
    // The folder's row is no longer found in the tree.
    EXPECT_EQ(rig.treeRow("Live", Service::PresetType::plugin), -1);
}

// Typing never drops the chosen folder, even a text that hides every row of
// it, and the highlight stays on that folder's row as rows come and go.
TEST(PresetBrowserPanel, AFolderFilterOutlivesASearchThatHidesItAndTheHighlightFollowsTheFolder)
{
    PanelRig rig;
    auto& tree = rig.panel->getTreeView();
    auto highlighted = [&]() -> juce::String {
        const int row = tree.getSelectedRow();
        return row >= 0 && row < int(tree.getRows().size()) ? tree.getRows()[size_t(row)].folder : juce::String("<none>");
    };
    const int live = rig.treeRow("Live", Service::PresetType::plugin);
    ASSERT_GE(live, 0);
    rig.panel->handleTreeRowClicked(live);
    ASSERT_EQ(rig.top.query.folder, "User/Live");
    EXPECT_EQ(namesOf(rig.top.results), (juce::StringArray { "Lead", "Unnamed" }));

    // A text that hides every Live preset keeps the folder filter, empties the results and leaves
    // no row highlighted.
    rig.top.setSearchText("crush");
    EXPECT_EQ(rig.top.query.folder, "User/Live") << "the folder filter was dropped";
    EXPECT_TRUE(rig.top.results.empty()) << namesOf(rig.top.results).joinIntoString(", ");
    EXPECT_EQ(highlighted(), "<none>") << "no other folder takes the highlight";

    // Fewer rows above it: the highlight moves with the folder, not the row number.
    rig.top.setSearchText("lead");
    EXPECT_EQ(namesOf(rig.top.results), juce::StringArray("Lead"));
    EXPECT_EQ(highlighted(), "User/Live");
    // The highlighted row's index is smaller than before because rows above Live are hidden, yet
    // it is still Live's row.
    EXPECT_LT(tree.getSelectedRow(), live);

    rig.top.setSearchText({});
    EXPECT_EQ(rig.top.query.folder, "User/Live");
    EXPECT_EQ(namesOf(rig.top.results), (juce::StringArray { "Lead", "Unnamed" }));
    // Clearing the text restores both the results and the original row index.
    EXPECT_EQ(tree.getSelectedRow(), live);
}

namespace
{
long peakResidentKilobytes()
{
    // Zero-initialised; getrusage fills it for the calling process.
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is the peak resident size, which only grows, so the difference of two readings
    // bounds the extra memory used in between; on Linux it is counted in kilobytes.
    return usage.ru_maxrss;
}
} // namespace

// A stray huge file and a damaged one are listed, marked with the reason and
// never loaded; the huge one is refused by its size, without being read.
TEST(PresetBrowserPanel, OversizedAndDamagedPresetsAreMarkedAndTheirLoadsNamedInTheStatus)
{
    PanelRig rig;
    // Sparse files: one above every cap, one below the general cap of any
    // file but above that of a preset.
    for (const auto& [name, megabytes] : { std::pair { "Huge.qvxpreset", 512 }, std::pair { "Stray.qvxpreset", 250 } })
    {
        const auto file = rig.tree.patchUser.getChildFile(name);
        ASSERT_TRUE(file.create().wasOk());
        // truncate extends each empty file to its size without writing data; the size is shifted
        // as off_t, e.g. 512 << 20 is 536870912 bytes.
        ASSERT_EQ(::truncate(file.getFullPathName().toRawUTF8(), off_t(megabytes) << 20), 0) << name;
    }
    const auto broken = rig.tree.curveUser.getChildFile("Broken.tfunc");
    ASSERT_TRUE(broken.replaceWithText("<not a curve"));
    // A pipe would keep a read waiting for a writer forever.
    ASSERT_EQ(::mkfifo(rig.tree.patchUser.getChildFile("Pipe.qvxpreset").getFullPathName().toRawUTF8(), 0600), 0);

    const auto peakBefore = peakResidentKilobytes();
    rig.top.open();
    // Opening indexes the folders; a rise in the peak of 64 MB or more means the huge file was
    // read.
    EXPECT_LT(peakResidentKilobytes() - peakBefore, 64 * 1024) << "indexing read the huge file";

    struct Case
    {
        const char* name;
        juce::String reason;
    } cases[] = {
        { "Huge", "File too large (512.0 MB, the limit is 64.0 MB)" },
        { "Stray", "File too large (250.0 MB, the limit is 64.0 MB)" },
        { "Pipe", "Not a regular file" },
        { "Broken", Service::PresetSerializer::unreadablePresetText },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each file is still listed under its file name, with its reason held in unreadable.
        const int row = rig.indexOf(c.name);
        ASSERT_GE(row, 0) << "still listed, under its file name";
        EXPECT_EQ(rig.top.results[size_t(row)].unreadable, c.reason);

        auto& content = rig.content();
        content.mouseMove(widget_test::mouseAt(content, 40.0f, float(row * 32 + 10)));
        // Hovering the row shows the reason after a fixed prefix.
        EXPECT_EQ(content.getTooltip(), "Cannot be read: " + c.reason);

        // Clicking the row hands nothing to the host and names the file and the reason in the
        // status line.
        rig.clickRowText(row);
        EXPECT_TRUE(rig.loaded.isEmpty()) << "nothing is handed to the host";
        EXPECT_EQ(rig.panel->getStatusLine(), "Could not load \"" + juce::String(c.name) + "\": " + c.reason);
    }

    // A save over an unreadable file says so as well.
    rig.top.setSelectedIndex(rig.indexOf("Broken"));
    // Saving metadata over the broken file fails, says why and leaves its text as it was.
    EXPECT_FALSE(rig.top.saveSelectedMetadata({ "Renamed", "", "", "" }));
    EXPECT_EQ(rig.panel->getStatusLine(), "Could not save \"Broken\": " + juce::String(Service::PresetSerializer::unreadablePresetText));
    EXPECT_EQ(broken.loadFileAsString(), "<not a curve");
}

// A selection below or above the visible rows scrolls the list just enough
// to show it; a visible one leaves the list where it is.
TEST(PresetBrowserPanel, TheListScrollsToTheSelection)
{
    PanelRig rig;
    // Zero-padded names keep the 30 new rows in numeric order.
    for (int i = 0; i < 30; ++i)
        rig.tree.patch(rig.tree.patchUser, "Many/Many " + juce::String(i).paddedLeft('0', 2) + ".qvxpreset",
                       { "Many " + juce::String(i).paddedLeft('0', 2) });
    rig.top.open();
    auto& viewport = rig.panel->getListView().getViewport();
    const int visible = viewport.getViewHeight();
    const int last = int(rig.top.results.size()) - 1;
    // The content must exceed the view by more than two 32-pixel rows, so that both the bottom and
    // the top cases below need a scroll.
    ASSERT_GT((last + 1) * 32, visible + 64) << "the list must scroll";
    ASSERT_EQ(viewport.getViewPositionY(), 0);

    rig.top.setSelectedIndex(last);
    // Selecting the last row scrolls just far enough to put its bottom at the view's bottom: the
    // content height (last + 1) * 32 minus the view height.
    EXPECT_EQ(viewport.getViewPositionY(), (last + 1) * 32 - visible) << "the last row at the bottom";
    rig.top.setSelectedIndex(last - 2);
    EXPECT_EQ(viewport.getViewPositionY(), (last + 1) * 32 - visible) << "a visible row moves nothing";
    rig.top.setSelectedIndex(3);
    // Row 3 lies above the view, so the list scrolls until row 3's top, y 96, is at the view's
    // top.
    EXPECT_EQ(viewport.getViewPositionY(), 3 * 32) << "row 3 at the top";

    // Keys step the selection and keep it in view.
    for (int i = 3; i < last; ++i)
        rig.panel->moveSelectionDown();
    // Stepping down from row 3 reaches the last row, and the view ends where selecting that row
    // directly put it.
    EXPECT_EQ(rig.top.selectedIndex, last);
    EXPECT_EQ(viewport.getViewPositionY(), (last + 1) * 32 - visible);
}

TEST(PresetBrowserPanel, InARealWindowEscapeFromAnEditFieldLeavesEditModeThenClosesTheBrowser)
{
    PanelRig rig;
    juce::DocumentWindow window("Quorvex", juce::Colours::black, 0, true);
    // The window shows the rig's host without owning it.
    window.setContentNonOwned(&rig.host, true);
    // takeDisplayKeyboard and the pumped messages give the window its chance at keyboard focus
    // before any key is sent.
    test_support::takeDisplayKeyboard();
    window.setVisible(true);
    window.toFront(true);
    widget_test::pumpMessages(100);

    rig.panel->handleEditClicked(rig.indexOf("Lead"));
    auto& field = rig.panel->getEditPane().getNameEdit();
    auto* peer = window.getPeer();
    ASSERT_NE(peer, nullptr);
    // Without a window manager the focus may take a moment to arrive.
    if (!test_support::waitForKeyboardFocus(field))
        QVX_SKIP_OR_FAIL("the window got no keyboard focus");

    // Keys go through the window peer as real key events; the typed x lands after the name Lead.
    peer->handleKeyPress(KeyPress('x', {}, 'x'));
    EXPECT_EQ(field.getText(), "Leadx");
    EXPECT_TRUE(rig.panel->isEditMode());
    // Escape from inside the name field leaves edit mode but does not close the browser.
    peer->handleKeyPress(KeyPress(KeyPress::escapeKey));
    EXPECT_FALSE(rig.panel->isEditMode());
    EXPECT_EQ(rig.closes, 0);

    if (!test_support::waitForKeyboardFocus(*rig.panel))
        QVX_SKIP_OR_FAIL("the window lost the keyboard focus");
    peer->handleKeyPress(KeyPress(KeyPress::downKey));
    // With focus back on the panel, Down moves the selection from Lead to the next row.
    EXPECT_EQ(rig.top.selectedIndex, rig.indexOf("Lead") + 1);
    peer->handleKeyPress(KeyPress(KeyPress::escapeKey));
    EXPECT_EQ(rig.closes, 1);
    // Detaches the host from the window before the window is destroyed.
    window.clearContentComponent();
}

TEST(PresetBrowserPanel, ApplyThemeRestylesFromTheNewPalette)
{
    widget_test::DefaultThemeGuard theme;
    PanelRig rig(1);
    // New settings change the palette the style makers read, so the search field's current style
    // no longer matches.
    setThemeSettings(themeSettings, 0.55f, 0.3f, 1.2f, 0.8f, false, 0.2f);
    EXPECT_NE(rig.panel->getSearchField().getStyle(), ui_core::makeTextEditorStyle());
    // applyTheme restyles the search field, the list's retry button, the edit pane's save button
    // and the tree's scrollbar from the new palette.
    rig.panel->applyTheme();
    EXPECT_EQ(rig.panel->getSearchField().getStyle(), ui_core::makeTextEditorStyle());
    EXPECT_EQ(rig.panel->getListView().getRetryButton().getStyle(), ui_core::makeTextButtonStyle());
    EXPECT_EQ(rig.panel->getEditPane().getSaveButton().getStyle(), ui_core::makeTextButtonStyle());
    EXPECT_EQ(rig.panel->getTreeView().getViewport().getVerticalScrollBar().findColour(juce::ScrollBar::thumbColourId),
              ui_core::getThemePalette()[18]);
    const auto image = widget_test::paintToImage(*rig.panel);
    // Pixel 5,5 lies in the 14-pixel margin outside every child, so it shows the panel's own
    // background.
    EXPECT_EQ(image.getPixelAt(5, 5), ui_core::getThemePalette()[5]);
}
