// Real windows under Xvfb with the preset browser panel, saved as PNGs for a look.
#include "browser/views/PresetBrowserLook.h"
#include "support/ScreenshotPixels.h"
#include "support/WindowScreenshot.h"
#include "tests/browser/BrowserOnlineTestSupport.h"
#include "widgets/FallbackTypeface.h"

using test_support::areaIn;
using test_support::inkIn;

namespace
{
// Writes the host window's screenshot to a file named name, with "Quorvex" passed as well, and
// returns that file for the callers to check or read.
juce::File shoot(browser_test::PanelRig& rig, const char* name)
{
    return test_support::saveWindowScreenshot(rig.host, "Quorvex", name);
}

// The picture of the panel's window content.
juce::Image picture(browser_test::PanelRig& rig, const char* name)
{
    // A file of 1000 bytes or less is taken as a failed or empty capture. The image is then
    // cropped to the host's content, so the areas below index it directly.
    const auto file = shoot(rig, name);
    EXPECT_GT(file.getSize(), 1000);
    return test_support::contentOfScreenshot(file, rig.host);
}

// Row r of the result list, and its right end where the selected row's icons sit.
juce::Rectangle<int> listRow(browser_test::PanelRig& rig, int r)
{
    // List rows are 32 px tall, so row r starts 32*r below the content's top. Trimming 2 px at top
    // and bottom keeps a neighbour's ink out; for example, r = 3 covers y offsets 98 to 126.
    return areaIn(rig.host, rig.content()).withHeight(32).translated(0, 32 * r).reduced(0, 2);
}

juce::Rectangle<int> iconSlots(browser_test::PanelRig& rig, int r)
{
    // Takes the row's right 94 px and drops the last 10, leaving an 84 px strip where the icons
    // are drawn.
    return listRow(rig, r).removeFromRight(94).withTrimmedRight(10);
}

juce::Rectangle<int> treeRowArea(browser_test::PanelRig& rig, int row)
{
    // Tree rows are 28 px tall and are measured from the tree's own content, not from the result
    // list.
    auto& content = rig.panel->getTreeView().getContent();
    return areaIn(rig.host, content).withHeight(28).translated(0, 28 * row).reduced(0, 2);
}
} // namespace

TEST(PresetBrowserScreenshot, TopLevelWithTwoTagsSelected)
{
    widget_test::DefaultThemeGuard theme;
    browser_test::PanelRig rig;
    // These two tags leave exactly Deep Patch and Scan Patch, so selecting Scan Patch selects row
    // 1.
    rig.top.toggleTag("Tape");
    rig.top.toggleTag("QVX");
    rig.top.setSelectedIndex(rig.indexOf("Scan Patch"));
    const auto image = picture(rig, "browser-panel-tags.png");
    ASSERT_TRUE(image.isValid());
    ASSERT_EQ(browser_test::namesOf(rig.top.results), (juce::StringArray { "Deep Patch", "Scan Patch" }));

    // Two pills with their labels, and the two rows' names.
    EXPECT_GT(inkIn(image, areaIn(rig.host, rig.panel->getTagPills())), 150);
    for (int r = 0; r < 2; ++r)
        EXPECT_GT(inkIn(image, listRow(rig, r).withWidth(140)), 40) << "row " << r;
    // The selected row alone shows its icons, and it is tinted.
    EXPECT_GT(inkIn(image, iconSlots(rig, 1)), 30);
    // Zero ink on row 0, set against ink on row 1, shows that only the selected row draws icons.
    EXPECT_EQ(inkIn(image, iconSlots(rig, 0)), 0);
    // A background difference above 8 is what the test counts as the selected row's tint.
    EXPECT_GT(test_support::colourDistance(test_support::backgroundOf(image, listRow(rig, 1)),
                                           test_support::backgroundOf(image, listRow(rig, 0))), 8);
    EXPECT_EQ(inkIn(image, listRow(rig, 3)), 0) << "nothing below the two results";
}

TEST(PresetBrowserScreenshot, FilterDropdownOpen)
{
    widget_test::DefaultThemeGuard theme;
    browser_test::PanelRig rig;
    rig.top.toggleTag("Tube");
    rig.top.setSelectedIndex(rig.indexOf("My Patch"));
    // The dropdown is opened before the capture, so the screenshot shows it over the list.
    rig.panel->getFilterButton().toggleDropdown();
    const auto image = picture(rig, "browser-panel-filter.png");
    ASSERT_TRUE(image.isValid());
    auto& dropdown = rig.panel->getFilterButton().getDropdown();
    const auto dropped = areaIn(rig.host, dropdown);
    ASSERT_TRUE(rig.host.getLocalBounds().contains(dropped)) << "the dropdown lies inside the window";
    EXPECT_GT(dropped.getHeight(), 100);
    // Its rows of tags with their boxes, drawn over the list and not clipped by it.
    EXPECT_GT(inkIn(image, dropped.reduced(4)), 400);
    // Row 5 of the list lies under the dropdown. A background differing from it by more than 4
    // shows the dropdown is painted over the list, not clipped beneath it.
    EXPECT_GT(test_support::colourDistance(test_support::backgroundOf(image, dropped.reduced(4)),
                                           test_support::backgroundOf(image, listRow(rig, 5))), 4);

    // Every visible tag's text is drawn beside its box (the section titles
    // stand further left, in a dimmer colour).
    const auto content = areaIn(rig.host, dropdown.getContent());
    const auto& rows = dropdown.getRows();
    juce::StringArray shown;
    for (size_t i = 0; i < rows.size(); ++i)
    {
        // Rows are taken as 26 px apart, with the text starting 30 px in and 4 px down, checked in
        // a 24 by 18 box. For example, i = 2 gives y = content top + 56. Cutting the box to the
        // dropdown's visible area lets the next line skip rows that are scrolled out of view.
        const auto text = juce::Rectangle<int>(content.getX() + 30, content.getY() + 26 * int(i) + 4, 24, 18)
                              .getIntersection(dropped);
        // Headers are skipped, along with any row whose text box is partly hidden (under 18 px
        // tall).
        if (rows[i].isHeader || text.getHeight() < 18)
            continue;
        shown.add(rows[i].text);
        EXPECT_GT(inkIn(image, text), 12) << rows[i].text;
    }
    EXPECT_GE(shown.size(), 5);
    EXPECT_TRUE(shown.contains("Full Patch") && shown.contains("Blend")) << shown.joinIntoString(", ");
}

TEST(PresetBrowserScreenshot, PublishPaneWithItsMessage)
{
    widget_test::DefaultThemeGuard theme;
    browser_test::PanelRig rig;
    rig.panel->handlePublishClicked(rig.indexOf("Lead"));
    auto& pane = rig.panel->getEditPane();
    // With the description emptied, saving is expected to fail and set error text. The screenshot
    // then records the pane showing that message.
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
    // The wait is polled with a limit of 30000. The checks below need the list to have reached
    // state 3 first.
    ASSERT_TRUE(community_test::pumpUntil([&] { return rig.panel->getListView().getSyncState() == 3; }, 30000));
    const auto image = picture(rig, "browser-panel-offline.png");
    ASSERT_TRUE(image.isValid());
    // The message and its two buttons together at the top of the list.
    auto& list = rig.panel->getListView();
    const auto message = listRow(rig, 0);
    EXPECT_GT(inkIn(image, message), 100) << "Can't connect right now";
    const auto retry = areaIn(rig.host, list.getRetryButton());
    const auto local = areaIn(rig.host, list.getSearchLocalButton());
    // The retry button starts at most 12 px below the message row, and the local-search button
    // sits exactly 8 px under the retry button.
    EXPECT_LE(retry.getY() - message.getBottom(), 12);
    EXPECT_EQ(local.getY(), retry.getBottom() + 8);
    EXPECT_GT(inkIn(image, retry), 40);
    EXPECT_GT(inkIn(image, local), 40);
}

// A sync whose answer was refused says why, whole, in the lane browser's narrow list.
TEST(PresetBrowserScreenshot, OnlineListNamesARefusedSync)
{
    widget_test::DefaultThemeGuard theme;
    community_test::MisbehavingServer server;
    ASSERT_TRUE(server.isRunning());
    // The test server's "headers/1/long" answer makes the sync fail. The panel and window are then
    // narrowed to 620 by 420 to test the message in a narrow list.
    browser_test::OnlinePanelRig rig(server.baseUrl("headers/1/long"), 1);
    rig.panel->setBounds(0, 0, 620, 420);
    rig.host.setSize(620, 420);
    rig.panel->handleTreeRowClicked(0);
    ASSERT_TRUE(community_test::pumpUntil([&] { return rig.panel->getListView().getSyncState() == 2; }, 30000));
    const auto text = rig.content().getEmptyMessage();
    EXPECT_EQ(text, "Could not sync: The answer's headers are too large");
    // The whole message, measured in the list's body font, must fit the content width, or part of
    // it would be cut off.
    EXPECT_LE(Gui::textWidth(Gui::browserBodyFont(), text), rig.content().getWidth()) << "the message is cut";
    const auto image = picture(rig, "browser-panel-refused-sync.png");
    ASSERT_TRUE(image.isValid());
    EXPECT_GT(inkIn(image, listRow(rig, 0)), 200) << text;
}

TEST(PresetBrowserScreenshot, LaneBrowserPanel)
{
    widget_test::DefaultThemeGuard theme;
    browser_test::PanelRig rig(1, { 0, 0, 620, 420 });
    rig.host.setSize(620, 420);
    // A user curve and a factory curve are added, then the library is rebuilt and the lane
    // refreshed, so both appear in the tree and the list.
    rig.tree.curve(rig.tree.curveUser, "Live/Guitar/Lead Curve.tfunc", { "Lead Curve", "Overdrive", "", "Me" });
    rig.tree.curve(rig.tree.curveFactory, "Curves/Hard Knee.tfunc", { "Hard Knee", "Hard Clip", "", "Halvik" });
    rig.tree.library.rebuild();
    rig.lane.refresh();
    rig.lane.setSelectedIndex(rig.indexOf("Mine"));
    const auto image = picture(rig, "browser-panel-lane.png");
    ASSERT_TRUE(image.isValid());
    const int mine = rig.indexOf("Mine");
    EXPECT_GT(inkIn(image, areaIn(rig.host, rig.panel->getSearchField())), 40) << "its own search field";
    // "Search Online", "Local" with its count, then the curve folders.
    const auto& rows = rig.panel->getTreeView().getRows();
    ASSERT_GE(rows.size(), 4u);
    // Every tree row must draw at least some ink, whatever its label.
    for (int r = 0; r < int(rows.size()); ++r)
        EXPECT_GT(inkIn(image, treeRowArea(rig, r)), 30) << rows[size_t(r)].label;
    EXPECT_GT(inkIn(image, iconSlots(rig, mine)), 30) << "the selected curve's icons";
    // Only the left 100 px of each row is checked, where the name starts.
    for (int r = 0; r < int(rig.lane.results.size()); ++r)
        EXPECT_GT(inkIn(image, listRow(rig, r).withWidth(100)), 30) << rig.lane.results[size_t(r)].name;
}

// Names in other scripts and a deep folder are readable: the characters the
// theme's typeface lacks come from system typefaces, and a folder six levels
// down keeps room for its label.
TEST(PresetBrowserScreenshot, NamesInOtherScriptsAndASixLevelTree)
{
    widget_test::DefaultThemeGuard theme;
    browser_test::PanelRig rig;
    const juce::String names[] = {
        juce::String::fromUTF8("\xe6\x9a\x96\xe3\x81\x8b\xe3\x81\x84\xe6\xad\xaa\xe3\x81\xbf"),
        juce::String::fromUTF8("\xf0\x9f\x8e\xb8 Riff \xf0\x9f\x94\xa5"),
        juce::String::fromUTF8("\xec\x98\xa4\xeb\xb2\x84\xeb\x93\x9c\xeb\x9d\xbc\xec\x9d\xb4\xeb\xb8\x8c"),
    };
    for (const auto& name : names)
        rig.tree.patch(rig.tree.patchUser, "Scripts/" + name + ".qvxpreset", { name, "Tube", "", "Me" });
    rig.tree.patch(rig.tree.patchUser, "Studio/Guitars/Amps/Clean/Bright/Sparkle/Deep One.qvxpreset", { "Deep One" });
    rig.top.open();
    rig.top.setFolderFilter(0, "User/Scripts");
    ASSERT_EQ(rig.top.results.size(), 3u);

    // Each character has a real outline, not the missing-glyph box.
    const auto font = Gui::browserBodyFont();
    juce::Path missing;
    // The outline of code point 0x10fffd is kept as a reference shape. A character whose outline
    // has the same bounds counts as having no real glyph.
    font.getTypefacePtr()->getOutlineForGlyph(0x10fffd, missing);
    for (const juce::juce_wchar c : { 0x6696, 0x304b, 0xc624, 0x1f3b8, 0x1f525 })
    {
        SCOPED_TRACE(juce::String::toHexString(int(c)));
        EXPECT_TRUE(ui_core::findSystemFamilyFor(c).isNotEmpty()) << "no system typeface has it";
        juce::Path outline;
        EXPECT_TRUE(font.getTypefacePtr()->getOutlineForGlyph(int(c), outline));
        EXPECT_FALSE(outline.isEmpty());
        EXPECT_NE(outline.getBounds(), missing.getBounds());
    }

    auto& tree = rig.panel->getTreeView();
    const int deepest = rig.treeRow("Sparkle", Service::PresetType::plugin);
    ASSERT_GE(deepest, 0);
    // Scrolls so the deepest row sits about 200 px below the viewport's top. For example, row 10
    // gives 280 - 200 = 80, and std::max keeps shallow rows at 0.
    tree.getViewport().setViewPosition(0, std::max(0, 28 * deepest - 200));

    const auto image = picture(rig, "browser-panel-scripts.png");
    ASSERT_TRUE(image.isValid());
    for (int r = 0; r < 3; ++r)
    {
        const auto& name = rig.top.results[size_t(r)].name;
        const int width = Gui::textWidth(font, name);
        EXPECT_GT(width, 20) << name;
        // Ink must exceed the text's own width, in a strip 10 px wider than the text, so a few
        // stray pixels do not pass.
        EXPECT_GT(inkIn(image, listRow(rig, r).withWidth(10 + width)), width) << name;
    }

    // Six levels below "User": each label keeps room and is drawn.
    EXPECT_EQ(tree.getRows()[size_t(deepest)].depth, 7);
    auto& content = tree.getContent();
    EXPECT_GE(content.labelBounds(deepest).getWidth(), 40);
    // The label must end before the count column begins, so a deep indent never runs into the
    // count.
    EXPECT_LE(content.labelBounds(deepest).getRight(), content.countBounds(deepest).getX());
    for (const char* label : { "Studio", "Guitars", "Amps", "Clean", "Bright", "Sparkle" })
    {
        const int row = rig.treeRow(label, Service::PresetType::plugin);
        ASSERT_GE(row, 0) << label;
        // labelBounds are in the tree content's coordinates, so they are shifted by the content's
        // position in the host to index the screenshot.
        const auto labelArea = areaIn(rig.host, content).getPosition() + content.labelBounds(row).getPosition();
        EXPECT_GT(inkIn(image, juce::Rectangle<int>(labelArea.x, labelArea.y, content.labelBounds(row).getWidth(), 28).reduced(0, 4)), 25)
            << label;
    }
}
