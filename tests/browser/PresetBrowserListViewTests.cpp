/*
 * Exercises the preset list view on its own, over a controller opened on a fixture tree, with
 * every click callback replaced by a logger. Clicks and moves are sent straight to the list's
 * content at pixel positions derived from 32-pixel rows and from offsets measured back from the
 * content's right edge. That is how the icon zones, hover targets and tooltips are pinned down.
 * Painted images check separators and the selection highlight, and a case table checks which
 * empty-state buttons and messages appear for each mix of mode, sync state, results and search
 * text.
 */
#include "tests/browser/BrowserPanelTestSupport.h"

using namespace browser_test;
using Target = Gui::PresetBrowserListView::HoverTarget;

namespace
{
// A list view over a controller whose callbacks are all logged.
struct ListRig
{
    // Opens the controller so it has results, sizes the list to 500 by 320, and lets the list wire
    // its own callbacks. It then replaces the click callbacks with loggers, so each callback
    // writes "<name> <row>" into events, e.g. "delete 3".
    ListRig()
    {
        controller.open();
        list.setBounds(0, 0, 500, 320);
        list.wireCallbacks();
        // The outer lambda binds the event name; the callback it returns records that name with
        // the row it is handed.
        auto log = [this](const char* what) { return [this, what](int row) { events.add(juce::String(what) + " " + juce::String(row)); }; };
        list.onRowClicked = log("row");
        list.onRowDoubleClicked = log("double");
        list.onEditClicked = log("edit");
        list.onDeleteClicked = log("delete");
        list.onDownloadClicked = log("download");
        list.onPublishClicked = log("publish");
        list.onRowRightClicked = log("right");
        // Builds the rows from the controller's current results.
        list.updateContent();
    }

    int indexOf(const juce::String& name) const
    {
        for (size_t i = 0; i < controller.results.size(); ++i)
            if (controller.results[i].name == name)
                return int(i);
        return -1;
    }

    // Clears the log first so the returned string holds only this click's events; the press lands
    // at the vertical middle of a 32-pixel row, e.g. row 2 at y 80.
    juce::String clickAt(int row, int x, juce::ModifierKeys mods = widget_test::leftButton)
    {
        events.clear();
        auto& c = list.getContent();
        c.mouseDown(widget_test::mouseAt(c, float(x), float(row * 32 + 16), mods));
        return events.joinIntoString(",");
    }

    // Declared in construction order: the controller takes the tree's library, patches and curves,
    // and the list takes the controller, so reordering these would hand out members not yet built.
    FixtureTree tree;
    Service::PresetBrowserController controller { &tree.library, &tree.patches, &tree.curves, 0 };
    Gui::PresetBrowserListView list { controller };
    juce::StringArray events;
};
} // namespace

TEST(PresetBrowserListView, IconZonesOfSelectedLocalFactoryAndOnlineRows)
{
    ListRig rig;
    // The content is narrower than the list by the scrollbar's thickness, and every x below is
    // measured back from this content width.
    const int w = rig.list.getContent().getWidth();
    ASSERT_EQ(w, 500 - rig.list.getViewport().getScrollBarThickness());
    const int mine = rig.indexOf("My Patch"), factory = rig.indexOf("Warm Drive");
    ASSERT_GE(mine, 0);
    ASSERT_GE(factory, 0);

    struct Case
    {
        const char* selectedName;
        int row;
        int x;
        const char* expected;
    };
    // The boundaries imply 28-pixel zones counted from the right: the rightmost 10 pixels click
    // the row, delete spans w-38..w-11, edit w-66..w-39 and publish w-94..w-67. One pixel on each
    // side of every boundary is tried.
    const Case cases[] = {
        { "My Patch", mine, w - 38, "delete" },  { "My Patch", mine, w - 39, "edit" },
        { "My Patch", mine, w - 10, "row" },     { "My Patch", mine, w - 11, "delete" },
        { "My Patch", mine, w - 66, "edit" },    { "My Patch", mine, w - 67, "publish" },
        { "My Patch", mine, w - 94, "publish" }, { "My Patch", mine, w - 95, "row" },
        // A factory row has no publish icon: its zone is a plain row click.
        { "Warm Drive", factory, w - 67, "row" }, { "Warm Drive", factory, w - 38, "delete" },
        // Icons of a row that is not selected cannot be clicked.
        { "Warm Drive", mine, w - 38, "row" },
    };
    for (const auto& c : cases)
    {
        rig.controller.setSelectedIndex(rig.indexOf(c.selectedName));
        // On failure the message names the selection and the offset from the right, e.g. "My Patch
        // x=w-38".
        EXPECT_EQ(rig.clickAt(c.row, c.x), juce::String(c.expected) + " " + juce::String(c.row))
            << c.selectedName << " x=w-" << (w - c.x);
    }

    // Online rows carry their download icon selected or not.
    rig.controller.onlineMode = true;
    // Results are replaced directly and the selection is cleared before updateContent, so row 1 is
    // not selected.
    rig.controller.results = { onlineRow("Cloud One", "cloud-one"), onlineRow("Cloud Two", "cloud-two") };
    rig.controller.selectedIndex = -1;
    rig.list.updateContent();
    // The download zone matches the delete zone of local rows: w-38 downloads, while one pixel to
    // its left and the right margin click the row.
    EXPECT_EQ(rig.clickAt(1, w - 38), "download 1");
    EXPECT_EQ(rig.clickAt(1, w - 39), "row 1");
    EXPECT_EQ(rig.clickAt(1, w - 10), "row 1");
}

TEST(PresetBrowserListView, HoverTargetsTooltipsAndDoubleAndRightClicks)
{
    ListRig rig;
    const int mine = rig.indexOf("My Patch");
    rig.controller.setSelectedIndex(mine);
    auto& c = rig.list.getContent();
    const int w = c.getWidth();
    // y is 10 pixels into the row; w-50 lies in the edit zone and w-80 in the publish zone worked
    // out in the previous test.
    c.mouseMove(widget_test::mouseAt(c, float(w - 50), float(mine * 32 + 10)));
    EXPECT_EQ(c.getHoverTarget(), Target::edit);
    EXPECT_EQ(c.getTooltip(), "Edit Preset Metadata");
    c.mouseMove(widget_test::mouseAt(c, float(w - 80), float(mine * 32 + 10)));
    EXPECT_EQ(c.getTooltip(), "Publish to HalvikCommunity");
    c.mouseMove(widget_test::mouseAt(c, 40.0f, float(mine * 32 + 10)));
    EXPECT_EQ(c.getHoverTarget(), Target::none);
    EXPECT_EQ(rig.list.getHoveredRow(), mine);
    // Over the row's text, the tooltip is the display name built by formatDisplayName from the
    // same values.
    EXPECT_EQ(c.getTooltip(), Service::PresetSerializer::formatDisplayName("My Patch", "Me", ""));
    // Leaving the content clears both the hovered row and the tooltip.
    c.mouseExit(widget_test::mouseAt(c, -5.0f, -5.0f));
    EXPECT_EQ(rig.list.getHoveredRow(), -1);
    EXPECT_EQ(c.getTooltip(), "");

    // A right click reports the row and never selects it.
    const int other = rig.indexOf("Heavy");
    EXPECT_EQ(rig.clickAt(other, 40, widget_test::rightButton), "right " + juce::String(other));
    EXPECT_EQ(rig.controller.selectedIndex, mine);
    rig.events.clear();
    c.mouseDoubleClick(widget_test::mouseAt(c, 40.0f, float(other * 32 + 5)));
    // This double click lands below the last row and reaches no row, so only the first double
    // click is logged.
    c.mouseDoubleClick(widget_test::mouseAt(c, 40.0f, float(c.getHeight() + 40)));
    EXPECT_EQ(rig.events.joinIntoString(","), "double " + juce::String(other));
}

TEST(PresetBrowserListView, RowsSeparatorsAndSelectionOnTheImage)
{
    ListRig rig;
    auto& c = rig.list.getContent();
    const int rows = int(rig.controller.results.size());
    ASSERT_GT(rows, 3);
    // The content is exactly rows times 32 pixels high.
    EXPECT_EQ(c.getHeight(), rows * 32);
    rig.controller.setSelectedIndex(1);
    const auto image = widget_test::paintToImage(c);
    const int x = c.getWidth() / 2;
    for (int r = 0; r < rows; ++r)
    {
        const bool last = r == rows - 1;
        // Row r's last pixel line, y r*32+31, holds a separator for every row but the last; the
        // line above it is painted only on the selected row 1.
        EXPECT_EQ(image.getPixelAt(x, r * 32 + 31).getAlpha() > 0, !last) << "separator under row " << r;
        EXPECT_EQ(image.getPixelAt(x, r * 32 + 30).getAlpha() > 0, r == 1) << "row " << r;
    }
    EXPECT_EQ(image.getPixelAt(4, 31).getAlpha(), 0);  // the separator starts 8 pixels in

    // One row: no separator; none: still a 32-pixel content.
    rig.controller.results.resize(1);
    rig.controller.selectedIndex = -1;
    rig.list.updateContent();
    EXPECT_EQ(c.getHeight(), 32);
    // The single row is also the last, so its bottom line stays transparent.
    EXPECT_EQ(widget_test::paintToImage(c).getPixelAt(x, 31).getAlpha(), 0);
    rig.controller.results.clear();
    rig.list.updateContent();
    // Empty results still keep one row's height for the empty message.
    EXPECT_EQ(c.getHeight(), 32);
    EXPECT_EQ(c.getEmptyMessage(), "No presets found");
}

TEST(PresetBrowserListView, EmptyStateButtonsFollowModeSyncStateResultsAndText)
{
    struct Case
    {
        bool online;
        int sync;
        bool results;
        bool text;
        const char* visible;  // o = search online, l = search local, r = retry
        const char* message;
    };
    const Case cases[] = {
        { false, 0, false, true, "o", "No presets found" },
        { false, 0, false, false, "", "No presets found" },
        { false, 0, true, true, "", "" },
        { false, 3, false, true, "o", "No presets found" },
        { true, 0, false, true, "l", "No presets found" },
        { true, 0, false, false, "", "No presets found" },
        { true, 1, false, true, "", "Connecting..." },
        { true, 1, true, true, "", "" },
        { true, 3, false, false, "lr", "Can't connect right now" },
        { true, 3, true, false, "lr", "" },
        { true, 2, false, true, "l", "No presets found" },
    };
    for (const auto& c : cases)
    {
        // Each case builds a fresh rig, so no state carries over from an earlier case.
        ListRig rig;
        rig.controller.onlineMode = c.online;
        // Only whether search text is present varies; "zzz" is any non-empty text.
        rig.controller.query.text = c.text ? "zzz" : "";
        rig.controller.results.clear();
        if (c.results)
            rig.controller.results.push_back(onlineRow("Row", "row"));
        // Set before updateContent, which lays out the empty state for this mode, state, result
        // list and text.
        rig.list.setSyncState(c.sync);
        rig.list.updateContent();
        // Letters are appended in the fixed order o, l, r, so each expected string lists them in
        // that order.
        juce::String visible;
        if (rig.list.getSearchOnlineButton().isVisible())
            visible << "o";
        if (rig.list.getSearchLocalButton().isVisible())
            visible << "l";
        if (rig.list.getRetryButton().isVisible())
            visible << "r";
        const auto what = juce::String("online ") + (c.online ? "1" : "0") + " sync " + juce::String(c.sync) + " results "
                          + (c.results ? "1" : "0") + " text " + (c.text ? "1" : "0");
        EXPECT_EQ(visible, c.visible) << what;
        // The message is checked only when there are no results.
        if (!c.results)
            EXPECT_EQ(rig.list.getContent().getEmptyMessage(), c.message) << what;
        // The list is 500 wide, so a 240-wide button is centred at x 130. Retry starts 8 pixels
        // below the 32-pixel first row, at y 40, and the local button starts 8 pixels below retry,
        // at y 76.
        if (visible == "lr")
        {
            // "Retry" sits above "Search local instead", centred right under the message.
            EXPECT_EQ(rig.list.getRetryButton().getBounds(), juce::Rectangle<int>(250 - 120, 32 + 8, 240, 28));
            EXPECT_EQ(rig.list.getSearchLocalButton().getBounds(), juce::Rectangle<int>(250 - 120, 32 + 8 + 28 + 8, 240, 28));
        }
        // On its own, the online button takes the slot retry takes in the "lr" layout.
        if (visible == "o")
            EXPECT_EQ(rig.list.getSearchOnlineButton().getBounds(), juce::Rectangle<int>(130, 40, 240, 28));
    }
}

TEST(PresetBrowserListView, EmptyStateButtonsCallTheirCallbacks)
{
    ListRig rig;
    juce::StringArray log;
    rig.list.onSearchOnline = [&] { log.add("online"); };
    rig.list.onSearchLocal = [&] { log.add("local"); };
    rig.list.onRetry = [&] { log.add("retry"); };
    for (auto* button : { &rig.list.getSearchOnlineButton(), &rig.list.getSearchLocalButton(), &rig.list.getRetryButton() })
    {
        // triggerClick performs the click asynchronously, so a few messages are pumped before the
        // next button.
        button->triggerClick();
        widget_test::pumpMessages(5);
    }
    // The order of the log shows each button reached its own callback.
    EXPECT_EQ(log.joinIntoString(","), "online,local,retry");
    EXPECT_EQ(rig.list.getSearchOnlineButton().getTooltip(), "Search HalvikCommunity online");
    EXPECT_EQ(rig.list.getRetryButton().getText(), "Retry");
}
