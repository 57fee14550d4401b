// The editor takes the keyboard focus back from its window's frame, and leaves it
// where a host (or the user) put it anywhere else.
#include "EditorTestSupport.h"
#include "editor/KeyboardFocusKeeper.h"
#include "support/SkipOrFail.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace editor_test;

namespace
{
struct Focusable : juce::Component
{
    Focusable() { setWantsKeyboardFocus(true); }
};

// A field of the host's own that notes where the focus went each time it lost it:
// nowhere when its window lost the system's focus, else the component that took it.
struct HostField : juce::TextEditor
{
    std::vector<juce::Component*> lostTo;
    void focusLost(FocusChangeType cause) override
    {
        lostTo.push_back(juce::Component::getCurrentlyFocusedComponent());
        juce::TextEditor::focusLost(cause);
    }
};

// A window frame holding an editor and a field of the host's own.
struct Frame : Focusable
{
    std::unique_ptr<Focusable> editor = std::make_unique<Focusable>();
    HostField hostField;

    Frame()
    {
        addAndMakeVisible(*editor);
        addAndMakeVisible(hostField);
        setBounds(80, 80, 300, 200);
        editor->setBounds(0, 0, 300, 150);
        hostField.setBounds(0, 160, 300, 30);
    }
};

// A window of the editor's own, with a button of the window beside it (as the
// Standalone's options button).
struct OwnWindow : Focusable
{
    std::unique_ptr<Focusable> editor = std::make_unique<Focusable>();
    juce::TextButton options { "Options" };

    OwnWindow()
    {
        addAndMakeVisible(*editor);
        addAndMakeVisible(options);
        setBounds(420, 80, 300, 200);
        options.setBounds(0, 0, 80, 24);
        editor->setBounds(0, 30, 300, 170);
    }
};
} // namespace

TEST(KeyboardFocusKeeper, TakesTheFocusFromTheFrameAndLeavesItAnywhereElse)
{
    QVX_REQUIRE_DISPLAY();
    Frame frame;
    KeyboardFocusKeeper::attachTo(*frame.editor);
    frame.addToDesktop(juce::ComponentPeer::windowHasTitleBar);
    frame.setVisible(true);
    ASSERT_TRUE(pumpUntil([&] { return frame.isShowing(); }));

    // The frame given the focus, as a window that gains the system's focus does (on the
    // display the tests share, the system may need a while to give the window its focus).
    bool frameFocused = false;
    for (int waited = 0; waited < 15000 && ! frame.editor->hasKeyboardFocus(false); waited += 50)
    {
        frame.toFront(true);
        frame.getPeer()->grabFocus();
        frame.grabKeyboardFocus();
        frameFocused = frameFocused || frame.hasKeyboardFocus(false);
        pump(50);
    }
    if (! frameFocused)
        QVX_SKIP_OR_FAIL("the window got no keyboard focus");
    EXPECT_TRUE(frame.editor->hasKeyboardFocus(false)) << "the editor took it from the frame";

    // The host's own field keeps it: the editor never takes it from the field. On the
    // display the tests share, another test's window may take the system's focus
    // meanwhile, and the frame may get it back, which the editor rightly takes. And when
    // the system's word that the window has the focus comes after the field took it, the
    // framework gives it back to the component the window had before, without telling the
    // field. So what is judged is where the focus went each time the field lost it, and
    // that the field, given the focus again, keeps it for a while in the end.
    const auto& lostTo = frame.hostField.lostTo;
    int takenByEditor = 0;
    bool kept = false;
    for (int attempt = 0; attempt < 10 && ! kept; ++attempt)
    {
        ASSERT_TRUE(test_support::waitForKeyboardFocus(frame.hostField)) << "the host's field could not get the focus";
        frame.hostField.lostTo.clear();
        pump(200);
        takenByEditor += (int) std::count(lostTo.begin(), lostTo.end(), frame.editor.get());
        kept = lostTo.empty() && frame.hostField.hasKeyboardFocus(false);
    }
    EXPECT_EQ(takenByEditor, 0) << "taken from the host's field";
    EXPECT_TRUE(kept) << "the host's field never kept the focus for 200 ms";

    // Handed back to the frame: the editor again. Once the editor is gone (its keeper
    // with it), the frame keeps it.
    EXPECT_TRUE(pumpUntil([&] {
        if (frame.editor->hasKeyboardFocus(false))
            return true;
        if (! frame.hasKeyboardFocus(false))
            frame.grabKeyboardFocus();
        return false;
    }));
    frame.editor.reset();
    const bool frameKeptIt = test_support::waitForKeyboardFocus(frame);
    if (frame.getPeer()->isFocused())
        EXPECT_TRUE(frameKeptIt);
    frame.removeFromDesktop();
}

TEST(KeyboardFocusKeeper, InAWindowOfItsOwnTakesTheFocusFromTheWindowsControlsOnceNoMenuIsUp)
{
    QVX_REQUIRE_DISPLAY();
    OwnWindow window;
    KeyboardFocusKeeper::attachTo(*window.editor, KeyboardFocusKeeper::Reach::wholeWindow);
    window.addToDesktop(juce::ComponentPeer::windowHasTitleBar);
    window.setVisible(true);
    ASSERT_TRUE(pumpUntil([&] { return window.isShowing(); }));
    if (! test_support::waitForKeyboardFocus(*window.editor))
        QVX_SKIP_OR_FAIL("the window got no keyboard focus");

    // A click on the window's button leaves the focus there; the editor takes it back.
    window.options.grabKeyboardFocus();
    EXPECT_TRUE(pumpUntil([&] { return window.editor->hasKeyboardFocus(false); })) << "the button kept the focus";

    // The button opened a menu (modal): the focus stays on the button while the menu is
    // up, and the menu's end moves it nowhere; the editor takes it once the menu ended.
    juce::Component menu;
    menu.setBounds(440, 120, 100, 60);
    menu.addToDesktop(0);
    menu.setVisible(true);
    menu.enterModalState(false);
    if (! test_support::waitForKeyboardFocus(window.options))
        QVX_SKIP_OR_FAIL("the button got no keyboard focus");
    pump(200);
    // Another test's window on the shared display can take the system's focus meanwhile.
    if (window.getPeer() != nullptr && window.getPeer()->isFocused())
        EXPECT_TRUE(window.options.hasKeyboardFocus(false)) << "taken while the menu was up";
    menu.exitModalState(0);
    const bool windowFocused = window.getPeer() != nullptr && window.getPeer()->isFocused();
    const bool taken = pumpUntil([&] { return window.editor->hasKeyboardFocus(false); });
    if (windowFocused)
        EXPECT_TRUE(taken) << "the button kept the focus after the menu ended";
    menu.removeFromDesktop();
    window.removeFromDesktop();
}
