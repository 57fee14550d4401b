// The lane mixer in a real window under Xvfb, driven through the window's
// peer so that the labels' mouse listeners see the events as they would from
// a user.
#include "curve_editor/LaneMixerPanel.h"
#include "curve_editor/LaneMixerStrip.h"
#include "tests/curve_editor/CurveEditorTestSupport.h"
#include "widgets/Rotary3DKnob.h"
#include "support/PeerMouse.h"

#include <gtest/gtest.h>

using namespace curve_editor_test;

namespace
{
struct DesktopMixer
{
    DesktopMixer() : panel(*rig.controller)
    {
        setLaneCount(rig, 4);
        rig.controller->selectLane(-1);
        window.setBounds(100, 100, 600, 160);
        window.addAndMakeVisible(panel);
        panel.setBounds(0, 0, 600, 160);
        panel.activate(rig.controller->captureSnapshot());
        window.setOpaque(true);
        window.addToDesktop(juce::ComponentPeer::windowIsTemporary);
        window.setVisible(true);
        pumpUntil([this] { return window.isShowing() && window.getPeer() != nullptr; });
        widget_test::pumpMessages(100);
    }

    ~DesktopMixer()
    {
        panel.deactivate();
        window.removeFromDesktop();
        widget_test::pumpMessages();
    }

    // Presses and releases a button at the centre of a component.
    void click(juce::Component& c, juce::ModifierKeys button, juce::int64& time)
    {
        auto* peer = window.getPeer();
        const auto at = window.getLocalPoint(&c, c.getLocalBounds().getCentre()).toFloat();
        test_support::sendMouseEvent(*peer, at, {}, time += 20);
        test_support::sendMouseEvent(*peer, at, button, time += 20);
        test_support::sendMouseEvent(*peer, at, {}, time += 20);
        widget_test::pumpMessages();
    }

    editing_test::ControllerRig rig;
    juce::Component window;
    transfer_function_editor::LaneMixerPanel panel;
};
} // namespace

TEST(LaneMixerPanel, LabelsAnswerRealClicks)
{
    widget_test::DefaultThemeGuard theme;
    DesktopMixer m;
    auto time = juce::Time::currentTimeMillis();
    const juce::ModifierKeys left(juce::ModifierKeys::leftButtonModifier);
    const juce::ModifierKeys right(juce::ModifierKeys::rightButtonModifier);

    m.click(*m.panel.getLabel(2), left, time);
    EXPECT_EQ(m.rig.controller->getSelectedLane(), 2);

    // A right click solos without selecting.
    m.panel.getMorphKnob().setValue(0.6, juce::dontSendNotification);
    m.click(*m.panel.getLabel(3), right, time);
    EXPECT_EQ(m.rig.controller->getSelectedLane(), 2);
    EXPECT_EQ(undoSteps(m.rig.undoManager)[0], "Solo Lane");
    EXPECT_EQ(m.panel.getMorphKnob().getValue(), 0.0);

    // A double click renames in place; Return commits, and the editor goes
    // away after its own callback has returned.
    // The rename also commits when its entry loses the focus: on the display the tests
    // share, another test's window may take the system's focus, and with it end the
    // rename before it is looked at. The double click is then tried again.
    juce::TextEditor* editor = nullptr;
    for (int attempt = 0; attempt < 5 && editor == nullptr; ++attempt)
    {
        time += 1000;
        m.click(*m.panel.getLabel(1), left, time);
        m.click(*m.panel.getLabel(1), left, time);
        editor = m.panel.getNameEditor();
    }
    ASSERT_NE(editor, nullptr);
    editor->setText("Grit");
    editor->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    pumpUntil([&] { return m.panel.getNameEditor() == nullptr; });
    EXPECT_EQ(m.rig.mixer.getLane(1).customName, "Grit");
    EXPECT_EQ(m.panel.getLabel(1)->getButtonText(), "Grit");
}
