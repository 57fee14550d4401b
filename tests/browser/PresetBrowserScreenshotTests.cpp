// Real windows under Xvfb with the preset browser panel, saved as PNGs for a look.
#include "support/WindowScreenshot.h"
#include "tests/browser/BrowserOnlineTestSupport.h"

namespace
{
juce::File shoot(browser_test::PanelRig& rig, const char* name)
{
    return test_support::saveWindowScreenshot(rig.host, "Quorvex", name);
}
} // namespace

TEST(PresetBrowserScreenshot, TopLevelWithTwoTagsSelected)
{
    widget_test::DefaultThemeGuard theme;
    browser_test::PanelRig rig;
    rig.top.toggleTag("Tape");
    rig.top.toggleTag("QVX");
    rig.top.setSelectedIndex(rig.indexOf("Scan Patch"));
    EXPECT_GT(shoot(rig, "browser-panel-tags.png").getSize(), 1000);
}

TEST(PresetBrowserScreenshot, FilterDropdownOpen)
{
    widget_test::DefaultThemeGuard theme;
    browser_test::PanelRig rig;
    rig.top.toggleTag("Tube");
    rig.top.setSelectedIndex(rig.indexOf("My Patch"));
    rig.panel->getFilterButton().toggleDropdown();
    EXPECT_GT(shoot(rig, "browser-panel-filter.png").getSize(), 1000);
}

TEST(PresetBrowserScreenshot, PublishPaneWithItsMessage)
{
    widget_test::DefaultThemeGuard theme;
    browser_test::PanelRig rig;
    rig.panel->handlePublishClicked(rig.indexOf("Lead"));
    auto& pane = rig.panel->getEditPane();
    pane.getDescriptionEdit().setText({}, false);
    pane.save();
    EXPECT_TRUE(pane.getErrorText().isNotEmpty());
    EXPECT_GT(shoot(rig, "browser-panel-publish.png").getSize(), 1000);
}

TEST(PresetBrowserScreenshot, OnlineListOfflineWithRetry)
{
    widget_test::DefaultThemeGuard theme;
    browser_test::OnlinePanelRig rig({});
    rig.panel->handleTreeRowClicked(0);
    ASSERT_TRUE(community_test::pumpUntil([&] { return rig.panel->getListView().getSyncState() == 3; }, 30000));
    EXPECT_GT(shoot(rig, "browser-panel-offline.png").getSize(), 1000);
}

TEST(PresetBrowserScreenshot, LaneBrowserPanel)
{
    widget_test::DefaultThemeGuard theme;
    browser_test::PanelRig rig(1, { 0, 0, 620, 420 });
    rig.host.setSize(620, 420);
    rig.tree.curve(rig.tree.curveUser, "Live/Guitar/Lead Curve.tfunc", { "Lead Curve", "Overdrive", "", "Me" });
    rig.tree.curve(rig.tree.curveFactory, "Curves/Hard Knee.tfunc", { "Hard Knee", "Hard Clip", "", "Halvik" });
    rig.tree.library.rebuild();
    rig.lane.refresh();
    rig.lane.setSelectedIndex(rig.indexOf("Mine"));
    EXPECT_GT(shoot(rig, "browser-panel-lane.png").getSize(), 1000);
}
