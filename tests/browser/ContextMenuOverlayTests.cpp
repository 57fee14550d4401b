/*
 * Tests ContextMenuOverlay placement and closing. The overlay fills its parent and lays out a
 * 180-wide panel of 28-high item buttons at an anchor given in screen coordinates. It keeps the
 * panel inside the parent and closes on an outside click or after an item runs. MenuRig opens
 * menus whose items record their own index in runs, so a test can tell which action ran and how
 * often. Closing removes the overlay at once and deletes it only when a posted message is
 * processed.
 */
#include "browser/views/ContextMenuOverlay.h"

#include "../widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

using Gui::ContextMenuOverlay;

namespace
{
struct MenuRig
{
    MenuRig() { parent.setSize(600, 400); }

    // Returns a raw pointer: the overlay later deletes itself through a posted message, so the
    // tests hold it in a SafePointer.
    ContextMenuOverlay* open(int count, juce::Point<int> anchor)
    {
        std::vector<ContextMenuOverlay::Item> items;
        for (int i = 0; i < count; ++i)
            items.push_back({ "Item " + juce::String(i), [this, i] { runs.push_back(i); } });
        auto* overlay = new ContextMenuOverlay(std::move(items), anchor);
        parent.addAndMakeVisible(overlay);
        return overlay;
    }

    // Every child of the menu panel, cast to TextButton; a child that is not a button would appear
    // as nullptr.
    std::vector<ui_core::TextButton*> buttons(ContextMenuOverlay& overlay)
    {
        std::vector<ui_core::TextButton*> found;
        for (auto* c : overlay.getMenu().getChildren())
            found.push_back(dynamic_cast<ui_core::TextButton*>(c));
        return found;
    }

    juce::Component parent;
    std::vector<int> runs;
};
} // namespace

TEST(ContextMenuOverlay, OpensAtTheAnchorAndStaysInsideTheWindow)
{
    MenuRig rig;
    juce::Component::SafePointer<ContextMenuOverlay> menu = rig.open(3, { 40, 50 });
    EXPECT_EQ(menu->getBounds(), rig.parent.getLocalBounds());
    // Three items × 28 = 84 high, placed with the top-left at the anchor (40, 50).
    EXPECT_EQ(menu->getMenu().getBounds(), juce::Rectangle<int>(40, 50, 180, 84));
    auto items = rig.buttons(*menu);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[2]->getName(), "ctxItem");
    EXPECT_EQ(items[2]->getText(), "Item 2");
    // The third item starts at 2 × 28 = 56 and spans the full panel width.
    EXPECT_EQ(items[2]->getBounds(), juce::Rectangle<int>(0, 56, 180, 28));
    EXPECT_EQ(items[0]->getStyle().justification, juce::Justification::centredLeft);
    EXPECT_EQ(items[0]->getStyle().cornerRadius, 0.0f);
    // (5, 5) is outside the panel at (40, 50), so this closes the first menu without an action
    // before the second opens.
    menu->mouseDown(widget_test::mouseAt(*menu, 5.0f, 5.0f));
    widget_test::pumpMessages(30);

    // Near the bottom-right corner it opens up and to the left.
    menu = rig.open(3, { 590, 395 });
    // Clamped into the 600×400 parent: x = 600 − 180 = 420 and y = 400 − 84 = 316, in place of the
    // anchor's 590 and 395.
    EXPECT_EQ(menu->getMenu().getBounds(), juce::Rectangle<int>(420, 316, 180, 84));
    menu->mouseDown(widget_test::mouseAt(*menu, 5.0f, 5.0f));
    widget_test::pumpMessages(30);
    EXPECT_TRUE(rig.runs.empty());
}

TEST(ContextMenuOverlay, OutsideClickClosesWithoutAnAction)
{
    MenuRig rig;
    juce::Component::SafePointer<ContextMenuOverlay> menu = rig.open(2, { 100, 100 });

    // A click inside the panel but not on an item belongs to the menu.
    menu->mouseDown(widget_test::mouseAt(*menu, 150.0f, 110.0f));
    EXPECT_EQ(menu->getParentComponent(), &rig.parent);

    // (500, 20) lies outside the two-item panel at (100, 100, 180, 56).
    menu->mouseDown(widget_test::mouseAt(*menu, 500.0f, 20.0f));
    EXPECT_EQ(rig.parent.getNumChildComponents(), 0) << "removed at once";
    EXPECT_NE(menu.getComponent(), nullptr) << "deleted only when the posted message arrives";
    widget_test::pumpMessages(30);
    EXPECT_EQ(menu.getComponent(), nullptr);
    EXPECT_TRUE(rig.runs.empty());
}

TEST(ContextMenuOverlay, ItemRunsOnceAndTheClickReturnsBeforeTheDelete)
{
    MenuRig rig;
    juce::Component::SafePointer<ContextMenuOverlay> menu = rig.open(3, { 10, 10 });
    auto items = rig.buttons(*menu);
    juce::Component::SafePointer<ui_core::TextButton> clicked = items[1];

    // Calling onClick directly runs the same handler as a real click, without an event.
    clicked->onClick();
    EXPECT_EQ(rig.runs, std::vector<int>({ 1 }));
    EXPECT_NE(clicked.getComponent(), nullptr) << "the clicked button outlives its own click";
    EXPECT_EQ(rig.parent.getNumChildComponents(), 0);

    // A second click before the delete does not run the action again.
    clicked->onClick();
    EXPECT_EQ(rig.runs.size(), 1u);
    widget_test::pumpMessages(30);
    EXPECT_EQ(menu.getComponent(), nullptr);
    EXPECT_EQ(clicked.getComponent(), nullptr);
}

TEST(ContextMenuOverlay, AnchorIsConvertedFromScreenIntoANestedParent)
{
    juce::Component top;
    top.setBounds(0, 0, 800, 600);
    juce::Component inner;
    inner.setBounds(100, 60, 500, 400);
    top.addAndMakeVisible(inner);
    std::vector<ContextMenuOverlay::Item> items { { "Only", [] {} } };
    juce::Component::SafePointer<ContextMenuOverlay> menu = new ContextMenuOverlay(std::move(items), { 150, 100 });
    inner.addAndMakeVisible(menu.getComponent());
    // The screen anchor (150, 100) minus inner's offset (100, 60) gives (50, 40); one item gives a
    // height of 28.
    EXPECT_EQ(menu->getMenu().getBounds(), juce::Rectangle<int>(50, 40, 180, 28));
    menu->mouseDown(widget_test::mouseAt(*menu, 400.0f, 300.0f));
    widget_test::pumpMessages(30);
    EXPECT_EQ(menu.getComponent(), nullptr);
}
