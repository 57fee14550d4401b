// The hover checks of the window's tick read the pointer from the window's own mouse
// events, driven here through a real window's peer as the X server would drive them.
#include "EditorWindowSupport.h"
#include "support/SkipOrFail.h"
#include "support/PeerMouse.h"

#include <gtest/gtest.h>

#include <vector>

using namespace editor_test;

namespace
{
struct PeerMouse
{
    juce::ComponentPeer& peer;
    juce::Component& window;
    juce::int64 time = 1000;

    void moveTo(juce::Point<float> inWindow, juce::ModifierKeys buttons = {})
    {
        test_support::sendMouseEvent(peer, inWindow, buttons, time += 20);
    }
    void moveOnto(juce::Component& c) { moveTo(window.getLocalArea(&c, c.getLocalBounds()).getCentre().toFloat()); }
};
} // namespace

TEST(EditorPointer, HoverPopUpsFollowTheWindowsOwnMouseEventsAndNothingIsPointedAtOnceItLeaves)
{
    QVX_REQUIRE_DISPLAY();
    EditorRig rig;
    auto& editor = rig.open();
    ASSERT_TRUE(showOnDesktop(editor, 700, 600));
    auto* peer = editor.getPeer();
    ASSERT_NE(peer, nullptr);
    PeerMouse mouse { *peer, editor };
    auto* dials = editor.getToneControlsPanel();
    auto* chip = editor.getToneChip(PluginProcessorEditor::post);
    ASSERT_NE(dials, nullptr);
    ASSERT_NE(chip, nullptr);

    // Over the chip: the pointer is where the events left it, and the pop-up opens.
    mouse.moveTo({ 350.0f, 100.0f });
    mouse.moveOnto(*chip);
    editor.timerCallback();
    EXPECT_TRUE(editor.readPointer().overWindow);
    EXPECT_EQ(editor.readPointer().screenPosition.roundToInt(), chip->getScreenBounds().getCentre());
    EXPECT_TRUE(dials->isVisible());
    EXPECT_EQ(editor.getToneDialSide(), PluginProcessorEditor::post);

    // Leaving the window right off the chip's edge: the last position seen may still lie
    // on the chip, but nothing counts as pointed at once the pointer has left.
    const auto edge = editor.getLocalArea(chip, chip->getLocalBounds()).getCentre().toFloat();
    mouse.moveTo({ edge.x, (float) editor.getHeight() + 30.0f });
    editor.timerCallback();
    EXPECT_FALSE(editor.readPointer().overWindow);
    EXPECT_FALSE(dials->isVisible());
    EXPECT_TRUE(editor.getStatusLine()->isPointerAway()) << "the status line stops looking";

    // Back over the chip.
    mouse.moveOnto(*chip);
    editor.timerCallback();
    EXPECT_TRUE(editor.readPointer().overWindow);
    EXPECT_TRUE(dials->isVisible());
    EXPECT_FALSE(editor.getStatusLine()->isPointerAway());

    // A drag that began inside and ends outside: over the window until the release,
    // then away.
    mouse.moveOnto(*chip);
    const auto start = editor.getLocalArea(chip, chip->getLocalBounds()).getCentre().toFloat();
    mouse.moveTo(start, juce::ModifierKeys::leftButtonModifier);
    mouse.moveTo({ start.x, (float) editor.getHeight() + 40.0f }, juce::ModifierKeys::leftButtonModifier);
    EXPECT_TRUE(editor.readPointer().overWindow) << "dragging out keeps the pointer the window's";
    mouse.moveTo({ start.x, (float) editor.getHeight() + 40.0f });
    EXPECT_FALSE(editor.readPointer().overWindow);

    editor.removeFromDesktop();
}

// While a chip's menu is up the window hears nothing of the pointer: it may leave the
// window unheard. Once the menu has ended, however it ended, nothing counts as pointed at
// where the pointer is not: the pop-up the chip opened (and the tone overlay) go.
TEST(EditorPointer, AChipMenuEndedWithThePointerAwayLeavesNoPopUpShown)
{
    QVX_REQUIRE_DISPLAY();
    EditorRig rig;
    // A tone filter on the pre side (so the tone overlay shows with the pop-up) and an LFO
    // on slot 1 (so its chip shows the amount pop-up).
    for (const auto* id : { "tonePreType", "slot1_type", "slot1_lfo_shape" })
    {
        auto* parameter = rig.tree().getParameter(id);
        parameter->setValueNotifyingHost(parameter->convertTo0to1(1.0f));
    }
    auto& editor = rig.open();
    ASSERT_TRUE(showOnDesktop(editor, 700, 600));
    auto* peer = editor.getPeer();
    ASSERT_NE(peer, nullptr);
    PeerMouse mouse { *peer, editor };
    auto* view = editor.getCurveArea()->getCurveView();
    const auto toneOverlayShown = [&] {
        const auto* overlay = view->getCurveOverlay(PluginProcessorEditor::toneOverlayId);
        return overlay != nullptr && overlay->visible;
    };

    struct Case
    {
        const char* name;
        juce::Component* chip;
        juce::Component* popUp;
        bool overlay;
        // Keys that end the menu: Escape, or the item the chip already shows picked again.
        std::vector<int> keys;
    };
    const Case cases[] = {
        { "tone chip, Escape", editor.getToneChip(PluginProcessorEditor::pre), editor.getToneControlsPanel(), true,
          { juce::KeyPress::escapeKey } },
        { "slot 1 chip, LFO picked again", editor.getSlotChip(0), editor.getSlotAmountPanel(0), false,
          { juce::KeyPress::downKey, juce::KeyPress::downKey, juce::KeyPress::returnKey } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.chip, nullptr);
        ASSERT_NE(c.popUp, nullptr);
        // The display's own pointer far from the window, so that only the events sent
        // here tell the window where the pointer is, until the menu has ended.
        const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
        const auto away = editor.getScreenBounds().getCentreX() < screen.getCentreX() ? screen.getBottomRight() - juce::Point<int>(2, 2)
                                                                                   : screen.getBottomLeft() + juce::Point<int>(1, -2);
        ASSERT_FALSE(editor.getScreenBounds().expanded(8).contains(away)) << "no room beside the window";
        juce::Desktop::setMousePosition(away);

        mouse.moveTo({ 350.0f, 100.0f });
        mouse.moveOnto(*c.chip);
        ASSERT_TRUE(pumpUntil([&] { return c.popUp->isVisible(); })) << "hovering the chip showed no pop-up";
        if (c.overlay)
            ASSERT_TRUE(pumpUntil(toneOverlayShown));

        // A right press on the chip opens its menu; the release goes to the menu.
        const auto onChip = editor.getLocalArea(c.chip, c.chip->getLocalBounds()).getCentre().toFloat();
        mouse.moveTo(onChip, juce::ModifierKeys::rightButtonModifier);
        mouse.moveTo(onChip);
        ASSERT_TRUE(pumpUntil([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; }))
            << "no menu";
        pump(100);
        for (const int key : c.keys)
        {
            // Keys while a menu is up go to the menu.
            peer->handleKeyPress(juce::KeyPress(key));
            pump(20);
        }
        ASSERT_TRUE(pumpUntil([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }))
            << "the menu stayed";
        ASSERT_EQ(rig.tree().getRawParameterValue("slot1_type")->load(), 1.0f) << "the slot's source changed";
        ASSERT_EQ(rig.tree().getRawParameterValue("tonePreType")->load(), 1.0f) << "the tone type changed";
        // The pointer may have come back meanwhile (another test on the shared display).
        if (editor.getScreenBounds().contains(juce::Desktop::getMousePosition()))
            continue;
        EXPECT_TRUE(pumpUntil([&] { return ! c.popUp->isVisible(); })) << "the pop-up stayed with the pointer away";
        if (c.overlay)
            EXPECT_TRUE(pumpUntil([&] { return ! toneOverlayShown(); })) << "the tone overlay stayed";
        EXPECT_FALSE(editor.readPointer().overWindow);
    }
    editor.removeFromDesktop();
}
