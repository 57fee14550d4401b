// The hover checks of the window's tick read the pointer from the window's own mouse
// events, driven here through a real window's peer as the X server would drive them.
#include "EditorWindowSupport.h"
#include "support/SkipOrFail.h"

#include <gtest/gtest.h>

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
        peer.handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, inWindow, buttons, 0.0f, 0.0f, time += 20);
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
