// Combo boxes: closed text, the built menu and its item actions, disabled
// drawing, and a box destroyed while its menu is open.
#include "WidgetTestSupport.h"

#include "widgets/InlineComboBox.h"

#include <gtest/gtest.h>
#include "support/SkipOrFail.h"

using namespace ui_core;

namespace
{
// One popup-menu item copied out of a juce::PopupMenu, with its action kept so a test can invoke
// it after the menu itself is gone.
struct MenuEntry
{
    juce::String text;
    int id;
    bool ticked;
    bool separator;
    std::function<void()> action;
};

// Walks the menu's top level with juce's MenuItemIterator and copies each item, separators
// included, in menu order, so later assertions do not depend on the menu staying alive.
std::vector<MenuEntry> entriesOf(juce::PopupMenu& menu)
{
    std::vector<MenuEntry> entries;
    juce::PopupMenu::MenuItemIterator it(menu);
    while (it.next())
    {
        const auto& item = it.getItem();
        entries.push_back({ item.text, item.itemID, item.isTicked, item.isSeparator, item.action });
    }
    return entries;
}
} // namespace

// An item's short text, when given, is what the closed box shows; the separator and the toggle
// only affect the cases through the ids checked below.
TEST(InlineComboBox, ClosedBoxShowsShortTextsAndSkipsSeparatorsAndToggles)
{
    InlineComboBox box("Filter");
    EXPECT_EQ(box.getLabel(), "Filter");
    EXPECT_EQ(box.getShownText(), "");
    box.addItem("Lowpass 12 dB", 1, "LP 12");
    box.addItem("Highpass", 2);
    box.addSeparator();
    box.addToggleItem("Lock as default", [] { return true; });
    // A second item with id 2: the cases below still expect "Highpass", so the first item with a
    // given id supplies the shown text.
    box.addItem("Duplicate id", 2, "dup");

    struct Case
    {
        int id;
        const char* inline_;
        const char* compact;
    };
    // The compact box gets the same items except the duplicate, so its closed text can be compared
    // with the inline box's for each id.
    CompactComboBox compact("x");
    compact.addItem("Lowpass 12 dB", 1, "LP 12");
    compact.addItem("Highpass", 2);
    compact.addSeparator();
    compact.addToggleItem("Lock as default", [] { return true; });
    // Ids 0 and the unknown 7 show nothing in both boxes; id 100, the id the toggle reports, shows
    // nothing inline but the toggle's full text in the compact box.
    const Case cases[] = { { 1, "LP 12", "LP 12" }, { 2, "Highpass", "Highpass" }, { 0, "", "" }, { 100, "", "Lock as default" }, { 7, "", "" } };
    for (const auto& c : cases)
    {
        box.setSelectedId(c.id);
        compact.setSelectedId(c.id);
        EXPECT_EQ(box.getShownText(), juce::String(c.inline_)) << c.id;
        EXPECT_EQ(compact.getShownText(), juce::String(c.compact)) << c.id;
    }
}

TEST(InlineComboBox, MenuListsItemsWithTicksSeparatorsAndLongTexts)
{
    InlineComboBox box("Mode");
    bool locked = false;
    box.addItem("Lowpass 12 dB", 1, "LP 12");
    box.addItem("Highpass", 2);
    // Twin shares id 2 with Highpass, so selecting 2 ticks both entries.
    box.addItem("Twin", 2);
    box.addSeparator();
    box.addToggleItem("Lock as default", [&] { return locked; });
    box.setSelectedId(2);

    // Each build evaluates the toggle's predicate afresh, which is why the second build below sees
    // locked = true.
    auto menu = box.buildPopupMenu();
    auto entries = entriesOf(menu);
    // Five entries: three items, the separator and the toggle, in the order they were added.
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0].text, "Lowpass 12 dB");
    EXPECT_FALSE(entries[0].ticked);
    EXPECT_TRUE(entries[1].ticked);
    EXPECT_TRUE(entries[2].ticked) << "every normal item with the selected id is ticked";
    EXPECT_TRUE(entries[3].separator);
    EXPECT_EQ(entries[4].id, InlineComboBox::toggleItemId);
    EXPECT_FALSE(entries[4].ticked);

    locked = true;
    auto again = box.buildPopupMenu();
    EXPECT_TRUE(entriesOf(again)[4].ticked) << "the toggle's tick follows its predicate";
}

TEST(InlineComboBox, ItemActionsSelectReportAndLeaveTogglesAlone)
{
    InlineComboBox box("Mode");
    box.addItem("One", 1);
    box.addItem("Two", 2);
    box.addToggleItem("Lock", [] { return false; });
    std::vector<int> changes;
    // The toggle reports 100 and leaves the selection as it was, hence the exception in this
    // check.
    box.onChange = [&](int id) {
        changes.push_back(id);
        EXPECT_TRUE(id == 100 || box.getSelectedId() == id) << "selection is stored before the callback";
    };

    auto menu = box.buildPopupMenu();
    auto entries = entriesOf(menu);
    entries[1].action();
    EXPECT_EQ(box.getSelectedId(), 2);
    entries[1].action(); // picked again: reported again
    entries[2].action(); // the toggle
    EXPECT_EQ(box.getSelectedId(), 2);
    // Picking the already selected item is reported a second time, and the toggle's 100 comes
    // last.
    EXPECT_EQ(changes, (std::vector<int> { 2, 2, 100 }));

    box.setSelectedId(1);
    EXPECT_EQ(changes.size(), 3u) << "setSelectedId does not report";
}

TEST(InlineComboBox, ActionsOfADestroyedBoxDoNothing)
{
    int calls = 0;
    std::vector<MenuEntry> entries;
    {
        InlineComboBox box("Mode");
        box.addItem("One", 1);
        box.onChange = [&](int) { ++calls; };
        auto menu = box.buildPopupMenu();
        entries = entriesOf(menu);
    }
    // The copied action still runs after the box is destroyed, yet it must reach neither the box
    // nor its onChange.
    entries[0].action();
    EXPECT_EQ(calls, 0);
}

TEST(InlineComboBox, DestroyingTheBoxDismissesItsOpenMenu)
{
    // Needs a real display for the desktop window and the modal popup; without one the test does
    // not go on.
    QVX_REQUIRE_DISPLAY();
    juce::Component window;
    window.setBounds(100, 100, 300, 200);
    // A temporary desktop peer gives the popup a real on-screen parent.
    window.addToDesktop(juce::ComponentPeer::windowIsTemporary);
    window.setVisible(true);
    auto box = std::make_unique<InlineComboBox>("Mode");
    box->addItem("One", 1);
    box->setBounds(10, 10, 100, 40);
    window.addAndMakeVisible(*box);
    box->showPopupMenu();
    ASSERT_TRUE(box->isMenuOpen());
    auto& modal = *juce::ModalComponentManager::getInstance();
    // The open menu is the single modal component, so the count after reset shows whether
    // destroying the box dismissed it.
    ASSERT_EQ(modal.getNumModalComponents(), 1) << "the menu is open";
    box.reset();
    // At once, not when the framework's menu timer later finds its target gone.
    EXPECT_EQ(modal.getNumModalComponents(), 0) << "the box's menu outlived it";
    // After messages are pumped, dismissAllActiveMenus returning true would mean some menu was
    // still active.
    widget_test::pumpMessages(100);
    EXPECT_FALSE(juce::PopupMenu::dismissAllActiveMenus()) << "the box's menu outlived it";
    window.removeFromDesktop();
}

TEST(InlineComboBox, DisabledBoxDrawsTextsAtFortyPercentAndOpensNoMenu)
{
    juce::Component parent;
    InlineComboBox box("Mode");
    InlineComboBox::Style s;
    s.textColour = juce::Colours::white;
    s.labelColour = juce::Colours::white;
    s.hoverFillColour = juce::Colours::red;
    s.hoverFillAlpha = 1.0f;
    box.setStyle(s);
    box.addItem("WWWWWWWW", 1);
    box.setSelectedId(1);
    box.setBounds(0, 0, 120, 40);
    parent.addAndMakeVisible(box);
    // Disabling the parent disables the box too, which the drawing and the mouse-down below rely
    // on.
    parent.setEnabled(false);

    // Hovering a disabled box must not paint the opaque red hover fill that the pixel check below
    // looks for.
    box.mouseEnter(widget_test::mouseAt(box, 5, 5));
    const auto image = widget_test::paintToImage(box);
    int maxAlpha = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto p = image.getPixelAt(x, y);
            EXPECT_FALSE(p.getRed() > 200 && p.getGreen() < 50) << "no hover fill while disabled";
            maxAlpha = std::max(maxAlpha, static_cast<int>(p.getAlpha()));
        }
    // Forty percent of full alpha is 0.4 * 255 = 102; the bounds 90 to 103 allow for antialiasing
    // of the white text and label.
    EXPECT_LE(maxAlpha, 103);
    EXPECT_GE(maxAlpha, 90);

    // A left click on the disabled box opens no menu.
    box.mouseDown(widget_test::mouseAt(box, 5, 5, widget_test::leftButton));
    EXPECT_FALSE(box.isMenuOpen());
}
