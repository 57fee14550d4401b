/*
 * Checks the preset browser's sort button and tag pills through a PanelRig. The sort test reads
 * the button's menu as text, drives it with menu choices and checks which choices recompute the
 * top browser's results. It also paints a narrow button to check its arrow. The pill test toggles
 * tags, clicks the pills by position, and checks that the result list moves down while pills show
 * and back up when the last pill goes.
 */
#include "tests/browser/BrowserPanelTestSupport.h"

using namespace browser_test;

namespace
{
juce::String menuOf(const juce::PopupMenu& menu)
{
    // Each item becomes "id text", with " *" if ticked, joined by "|", so one string comparison
    // checks order, ids and the tick together.
    juce::StringArray out;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        out.add(juce::String(item.itemID) + " " + item.text + (item.isTicked ? " *" : ""));
    }
    return out.joinIntoString("|");
}
} // namespace

TEST(PresetBrowserSortButton, MenuOrderTickAndChoices)
{
    PanelRig rig;
    auto& sort = rig.panel->getSortButton();
    EXPECT_EQ(menuOf(sort.buildMenu()), "1 Most Downloaded|2 A-Z *|3 Logical|4 Newest|5 Oldest");

    int results = 0, changed = 0;
    rig.top.onResultsChanged = [&] { ++results; };
    sort.onSortChanged = [&] { ++changed; };
    // Choice 2 is A-Z, the order already in effect. The button still reports a change, but the top
    // browser's results are not rebuilt.
    sort.applyMenuChoice(2);  // the ticked order: nothing recomputed
    EXPECT_EQ(results, 0);
    EXPECT_EQ(changed, 1);
    // Choice 0 counts as no choice, so neither callback fires.
    sort.applyMenuChoice(0);  // dismissed
    EXPECT_EQ(changed, 1);
    sort.applyMenuChoice(4);
    EXPECT_EQ(rig.top.query.sortMode, Service::sortNewest);
    EXPECT_EQ(results, 1);
    // Under newest-first ordering, the most recently written file comes first.
    EXPECT_EQ(rig.top.results.front().name, "Mine");  // the curve file made just now
    EXPECT_EQ(menuOf(sort.buildMenu()), "1 Most Downloaded|2 A-Z|3 Logical|4 Newest *|5 Oldest");

    // 9 matches no menu entry: the label falls back to "A-Z", yet no item is ticked.
    rig.top.query.sortMode = 9;
    EXPECT_EQ(Gui::PresetBrowserSortButton::labelFor(rig.top.query.sortMode), "A-Z");
    EXPECT_FALSE(menuOf(sort.buildMenu()).contains("*"));

    // A narrow button has no room for the label but still draws its arrow.
    sort.setSize(24, 24);
    const auto image = widget_test::paintToImage(sort);
    const auto& p = ui_core::getThemePalette();
    EXPECT_EQ(image.getPixelAt(12, 12), p[55]);  // c = 8 + 8 - 8 + 4 = 12
}

TEST(PresetBrowserTagPills, PillsRemoveTheirTagsAndTheListMovesUpWhenTheLastGoes)
{
    PanelRig rig;
    auto& pills = rig.panel->getTagPills();
    auto& list = rig.panel->getListView();
    const int listTopWithout = list.getY();
    EXPECT_FALSE(pills.isVisible());

    rig.top.toggleTag("Tube");
    rig.top.toggleTag("Tape");
    ASSERT_TRUE(pills.isVisible());
    ASSERT_EQ(pills.getPills().size(), 2u);
    // While any pill shows, the list sits 30 px lower to make room for the pill row.
    EXPECT_EQ(list.getY(), listTopWithout + 30);
    const auto first = pills.getPills()[0].bounds, second = pills.getPills()[1].bounds;
    // Pills are laid out 4 px apart, with the clear-all control 8 px after the last one.
    EXPECT_EQ(second.getX() - first.getRight(), 4);
    EXPECT_EQ(pills.getClearAllBounds().getX(), second.getRight() + 8);

    // The gap between two pills does nothing.
    pills.mouseDown(widget_test::mouseAt(pills, float(first.getRight() + 2), 11.0f));
    EXPECT_EQ(rig.top.query.tags.size(), 2);
    // A click on the text, not only on the cross, removes the tag.
    pills.mouseDown(widget_test::mouseAt(pills, float(first.getX() + 8), 11.0f));
    EXPECT_EQ(rig.top.query.tags, juce::StringArray("Tape"));
    // One pill still remains, so the list keeps its lowered position.
    EXPECT_EQ(list.getY(), listTopWithout + 30);
    const auto last = pills.getPills()[0].bounds;
    // The remaining pill is now at index 0. Clicking 6 px inside its right end removes it, which
    // hides the pill row and restores the list's original top.
    pills.mouseDown(widget_test::mouseAt(pills, float(last.getRight() - 6), 11.0f));
    EXPECT_TRUE(rig.top.query.tags.isEmpty());
    EXPECT_FALSE(pills.isVisible());
    EXPECT_EQ(list.getY(), listTopWithout);
}
