// The status line's held-control rule in a real window: a pointer resting on a
// dial, a depth ring or a number box gives nothing; a held mouse button gives
// that control's tooltip (the ring's own while it is the ring that is held).
// The pointer is moved and pressed through the window's peer, as the window
// system does, so the framework's own mouse state is what the panels read.
#include "PanelTestSupport.h"

#include "panels/MixerControlsPanel.h"
#include "panels/ModulatorSlotPanel.h"
#include "panels/ToneControlsPanel.h"
#include "widgets/ModDepthRing.h"

#include <gtest/gtest.h>
#include "support/SkipOrFail.h"
#include "support/PeerMouse.h"

using namespace ui_panels;

namespace
{
struct PanelsWindow : juce::Component
{
    PanelsWindow()
    {
        tone.setDialMode(1);
        tone.setBounds(0, 0, 164, 110);
        mixer.setBounds(180, 0, 282, 150);
        slot.setBounds(480, 0, 400, 44);
        for (juce::Component* c : std::initializer_list<juce::Component*> { &tone, &mixer, &slot })
            addAndMakeVisible(c);
        tone.getMainDial().setDepthRingVisible(true);
        mixer.outKnob.setDepthRingVisible(true);
        setSize(900, 160);
    }

    ToneControlsPanel tone;
    MixerControlsPanel mixer;
    ModulatorSlotPanel slot;
};

// Moves the pointer to a point of a component of the window, with the left button
// held or not.
void pointerAt(juce::Component& window, juce::Component& target, juce::Point<int> local, bool held)
{
    auto* peer = window.getPeer();
    ASSERT_NE(peer, nullptr);
    const auto position = window.getLocalPoint(&target, local).toFloat();
    test_support::sendMouseEvent(*peer, position,
                                 held ? juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys(),
                                 juce::Time::currentTimeMillis(), juce::MouseInputSource::defaultPressure,
                                 juce::MouseInputSource::defaultOrientation);
}

// A point on a knob's depth ring: straight above the knob's centre, on the ring.
juce::Point<int> ringTop(ui_core::Rotary3DKnob& knob)
{
    const int radius = (knob.getWidth() - 14) / 2 + 1;
    return { knob.getWidth() / 2, knob.getWidth() / 2 - radius };
}
} // namespace

TEST(HeldControlTooltips, OnlyAHeldButtonCountsOnDialsRingsAndBoxes)
{
    QVX_REQUIRE_DISPLAY();
    widget_test::DefaultThemeGuard theme;
    PanelsWindow window;
    window.addToDesktop(juce::ComponentPeer::windowIsTemporary);
    window.setVisible(true);
    widget_test::pumpMessages(50);

    auto& dial = window.tone.getMainDial();
    const auto dialCentre = dial.getLocalBounds().getCentre();
    auto& inKnob = window.mixer.inKnob;
    auto& outKnob = window.mixer.outKnob;
    auto& rise = window.slot.envelopePanel.riseBox;
    ASSERT_NE(dial.getDepthRing(), nullptr);
    ASSERT_NE(outKnob.getDepthRing(), nullptr);

    // Resting on each control: nothing counts.
    pointerAt(window, dial, dialCentre, false);
    EXPECT_FALSE(window.tone.isMouseOverOrDraggingDial());
    pointerAt(window, dial, ringTop(dial), false);
    EXPECT_FALSE(window.tone.isMouseOverOrDraggingDial());
    pointerAt(window, inKnob, inKnob.getLocalBounds().getCentre(), false);
    EXPECT_EQ(window.mixer.getHoveredTooltip(), "");
    pointerAt(window, rise, rise.getLocalBounds().getCentre(), false);
    EXPECT_EQ(window.slot.getHoveredTooltip(), "");

    // Held on the dial, then on its ring.
    pointerAt(window, dial, dialCentre, false);
    pointerAt(window, dial, dialCentre, true);
    EXPECT_TRUE(window.tone.isMouseOverOrDraggingDial());
    pointerAt(window, dial, dialCentre, false);
    EXPECT_FALSE(window.tone.isMouseOverOrDraggingDial());
    pointerAt(window, dial, ringTop(dial), false);
    pointerAt(window, dial, ringTop(dial), true);
    EXPECT_TRUE(window.tone.isMouseOverOrDraggingDial());
    pointerAt(window, dial, ringTop(dial), false);

    // The mixer's knob tooltip while In is held; the ring's own while Out's ring is.
    pointerAt(window, inKnob, inKnob.getLocalBounds().getCentre(), true);
    EXPECT_EQ(window.mixer.getHoveredTooltip(), inKnob.getTooltip());
    EXPECT_TRUE(window.mixer.getHoveredTooltip().startsWith("Input gain"));
    pointerAt(window, inKnob, inKnob.getLocalBounds().getCentre(), false);
    EXPECT_EQ(window.mixer.getHoveredTooltip(), "");
    pointerAt(window, outKnob, ringTop(outKnob), false);
    pointerAt(window, outKnob, ringTop(outKnob), true);
    EXPECT_EQ(window.mixer.getHoveredTooltip(), outKnob.getDepthRing()->getTooltip());
    EXPECT_TRUE(window.mixer.getHoveredTooltip().startsWith("Modulation Depth: "));
    pointerAt(window, outKnob, ringTop(outKnob), false);

    // A held number box of the shown page.
    pointerAt(window, rise, rise.getLocalBounds().getCentre(), true);
    EXPECT_EQ(window.slot.getHoveredTooltip(), rise.getTooltip());
    EXPECT_TRUE(window.slot.getHoveredTooltip().isNotEmpty());
    pointerAt(window, rise, rise.getLocalBounds().getCentre() + juce::Point<int>(0, -30), true); // dragged off, still held
    EXPECT_EQ(window.slot.getHoveredTooltip(), rise.getTooltip());
    pointerAt(window, rise, rise.getLocalBounds().getCentre() + juce::Point<int>(0, -30), false);
    EXPECT_EQ(window.slot.getHoveredTooltip(), "");

    window.removeFromDesktop();
}
