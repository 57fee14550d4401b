/*
 * Tests the preset browser's folder tree view in both browser kinds: kind 0, the top-level
 * browser, and kind 1, the lane browser. It checks the rows each kind builds, how rows are
 * indented by depth, that long labels are clipped before the count column, the rows kept when
 * there are no folders, and how clicks are reported. Each panel test adds files through its
 * PanelRig's tree fixture, then rebuilds the library and refreshes the controller before reading
 * rows. The two helpers find a row by its exact folder path and flatten every row to
 * "label:depth:count" text so a whole tree can be compared as one string.
 */
#include "tests/browser/BrowserPanelTestSupport.h"

using namespace browser_test;

namespace
{
// Linear scan comparing folder paths exactly; returns the first match, or -1 when no row has that
// folder, which is why callers ASSERT_GE on the result before using it as an index.
int rowIndex(Gui::PresetBrowserTreeView& tree, const juce::String& folder)
{
    const auto& rows = tree.getRows();
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].folder == folder)
            return int(i);
    return -1;
}

// One entry per row in display order; the online search row carries a count of -1, so it shows as
// "Search Online:0:-1".
juce::StringArray labelsOf(Gui::PresetBrowserTreeView& tree)
{
    juce::StringArray out;
    for (const auto& row : tree.getRows())
        out.add(row.label + ":" + juce::String(row.depth) + ":" + juce::String(row.count));
    return out;
}
} // namespace

TEST(PresetBrowserTreeView, RowsOfBothBrowserKindsWithTheirDepthsAndCounts)
{
    struct Case
    {
        int kind;
        const char* expected;
    };
    // A parent's count includes its subfolders: in kind 1, Live:2:1 equals its Guitar:3:1, and
    // Local:0:3 equals Curves 1 plus User 2. Kind 0 shows both roots, and the patch added below
    // appears only under Full Patch, where it lifts Guitar to 2.
    const Case cases[] = {
        { 0, "Search Online:0:-1|Full Patch:0:10|Bass:1:1|Bass Heavy:1:1|Extra:1:1|Deep:2:1|User:1:4|Live:2:3|"
             "Guitar:3:2|Users:1:1|Transfer Function:0:3|Curves:1:1|User:1:2|Live:2:1|Guitar:3:1" },
        { 1, "Search Online:0:-1|Local:0:3|Curves:1:1|User:1:2|Live:2:1|Guitar:3:1" },
    };
    for (const auto& c : cases)
    {
        PanelRig rig(c.kind);
        // A curve three levels down, like the full patch "Lead".
        rig.tree.curve(rig.tree.curveUser, "Live/Guitar/Lead Curve.tfunc", { "Lead Curve", "", "", "" });
        rig.tree.patch(rig.tree.patchUser, "Live/Guitar/Rhythm.qvxpreset", { "Rhythm", "", "", "" });
        // The library is rebuilt first so that the controller's refresh reads the newly added
        // files; in the reverse order the rows would miss them.
        rig.tree.library.rebuild();
        rig.controller().refresh();
        EXPECT_EQ(labelsOf(rig.panel->getTreeView()).joinIntoString("|"), juce::String(c.expected)) << "kind " << c.kind;
    }
}

TEST(PresetBrowserTreeView, ThreeLevelsDownIsIndentedByLevelAndTheCountColumnStaysFree)
{
    PanelRig top(0), lane(1);
    for (auto* rig : { &top, &lane })
    {
        rig->tree.curve(rig->tree.curveUser, "Live/Guitar/A Curve With A Very Long Name Indeed.tfunc", { "Long", "", "", "" });
        rig->tree.library.rebuild();
        rig->controller().refresh();
    }
    auto& topTree = top.panel->getTreeView();
    auto& laneTree = lane.panel->getTreeView();

    // Top level: the folder is three levels below its root row.
    const auto topContent = &topTree.getContent();
    // Row 0 is Search Online, so row 1 is the Full Patch root at depth 0. Guitar sits at depth 3,
    // and 36 pixels is 3 levels of 12.
    const int root = 1, guitar = rowIndex(topTree, "User/Live/Guitar");
    ASSERT_GE(guitar, 0);
    EXPECT_EQ(topContent->labelBounds(guitar).getX() - topContent->labelBounds(root).getX(), 36);

    // Lane browser: no root row; the same folder sits 24 pixels in from the
    // first folder level under "Local".
    auto& laneContent = laneTree.getContent();
    // User is at depth 1 and Guitar at depth 3, so the expected 24 pixels is 2 levels of 12, the
    // same step as in the top browser.
    const int laneUser = rowIndex(laneTree, "User"), laneGuitar = rowIndex(laneTree, "User/Live/Guitar");
    ASSERT_GE(laneGuitar, 0);
    EXPECT_EQ(laneContent.labelBounds(laneGuitar).getX() - laneContent.labelBounds(laneUser).getX(), 24);

    // Labels end where the count column begins, at every depth.
    for (auto* tree : { &topTree, &laneTree })
        for (int i = 0; i < int(tree->getRows().size()); ++i)
        {
            auto& content = tree->getContent();
            EXPECT_LE(content.labelBounds(i).getRight(), content.countBounds(i).getX()) << i;
            EXPECT_LE(content.countBounds(i).getRight(), content.getWidth()) << i;
        }

    // A long label is cut: nothing of it is painted inside the count column
    // except the count's own digits, right-aligned.
    const int longRow = rowIndex(topTree, "User/Live/Guitar");
    // Counts ink, meaning alpha above 40, in the left 20 pixels of the count column, skipping 4
    // pixels at the top and bottom. Right-aligned digits stay out of this strip, but a label that
    // ran past its bounds would land in it.
    const auto image = widget_test::paintToImage(*topContent);
    const auto countArea = topContent->countBounds(longRow);
    int inkLeftHalf = 0;
    for (int x = countArea.getX(); x < countArea.getX() + 20; ++x)
        for (int y = countArea.getY() + 4; y < countArea.getBottom() - 4; ++y)
            inkLeftHalf += image.getPixelAt(x, y).getAlpha() > 40 ? 1 : 0;
    EXPECT_EQ(inkLeftHalf, 0);
}

TEST(PresetBrowserTreeView, ATreeWithoutFoldersKeepsItsTopRows)
{
    for (bool laneBrowser : { false, true })
    {
        Gui::PresetBrowserTreeView tree;
        tree.setBounds(0, 0, 160, 300);
        // With no folders, the top browser keeps only the online row, while the lane browser also
        // keeps a root row holding the given total of 7. At 28 pixels per row, the content is 28
        // or 56 high.
        tree.setTree({}, 7, laneBrowser);
        ASSERT_EQ(tree.getRows().size(), laneBrowser ? 2u : 1u);
        EXPECT_TRUE(tree.getRows()[0].isOnlineRoot);
        if (laneBrowser)
            EXPECT_EQ(tree.getRows()[1].count, 7);
        EXPECT_EQ(tree.getContent().getHeight(), laneBrowser ? 56 : 28);

        // Setting an empty top-level tree again must shrink the content back to one row, even
        // after the lane browser's two rows.
        tree.setTree({}, 0, false);
        EXPECT_EQ(tree.getContent().getHeight(), 28);
    }
}

TEST(PresetBrowserTreeView, ClicksReportRowsWithoutSelecting)
{
    Gui::PresetBrowserTreeView tree;
    tree.setBounds(0, 0, 160, 300);
    tree.setTree({}, 3, true);
    juce::StringArray log;
    tree.onRowClicked = [&](int row) { log.add("left " + juce::String(row)); };
    tree.onRowRightClicked = [&](int row) { log.add("right " + juce::String(row)); };
    auto& content = tree.getContent();
    // Rows are 28 high: y 30 falls in row 1, y 5 in row 0, and y 56 lies past both rows, so that
    // click reports nothing. Clicks only fire the callbacks, and the selection stays at row 0.
    content.mouseDown(widget_test::mouseAt(content, 20, 30, widget_test::leftButton));
    content.mouseDown(widget_test::mouseAt(content, 20, 5, widget_test::rightButton));
    content.mouseDown(widget_test::mouseAt(content, 20, 56, widget_test::leftButton));  // below the rows
    EXPECT_EQ(log.joinIntoString(","), "left 1,right 0");
    EXPECT_EQ(tree.getSelectedRow(), 0);
}
