// The editor takes the keyboard focus back from its window's frame, and leaves it
// where a host (or the user) put it anywhere else.
#include "EditorTestSupport.h"
#include "editor/KeyboardFocusKeeper.h"
#include "support/SkipOrFail.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

using namespace editor_test;

namespace
{
struct Focusable : juce::Component
{
    Focusable() { setWantsKeyboardFocus(true); }
};

// An editor that notes the keys it is given, and takes them or leaves them.
struct KeyTaker : Focusable
{
    std::vector<juce::KeyPress> keys;
    bool takes = true;
    bool keyPressed(const juce::KeyPress& key) override
    {
        keys.push_back(key);
        return takes;
    }
};

// A component that notes where the focus went each time it lost it: nowhere when its
// window lost the system's focus, else the component that took it.
template <typename Base>
struct NotesFocusLoss : Base
{
    std::vector<juce::Component*> lostTo;
    void focusLost(juce::Component::FocusChangeType cause) override
    {
        lostTo.push_back(juce::Component::getCurrentlyFocusedComponent());
        Base::focusLost(cause);
    }
};

// A field of the host's own.
using HostField = NotesFocusLoss<juce::TextEditor>;

// A card laid over the editor, as the window's dialogs and value cards are: a field on
// it, and the card itself takes the focus from a click beside the field. Escape closes
// it, from the field or from the card.
struct Card : NotesFocusLoss<Focusable>
{
    HostField field;
    bool closed = false;

    Card()
    {
        addAndMakeVisible(field);
        field.onEscapeKey = [this] { closed = true; };
    }
    void resized() override { field.setBounds(20, 20, 120, 24); }
    bool keyPressed(const juce::KeyPress& key) override
    {
        closed = closed || key == juce::KeyPress::escapeKey;
        return key == juce::KeyPress::escapeKey;
    }
};

// A window frame holding an editor and a field of the host's own.
struct Frame : Focusable
{
    std::unique_ptr<KeyTaker> editor = std::make_unique<KeyTaker>();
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
    std::unique_ptr<KeyTaker> editor = std::make_unique<KeyTaker>();
    juce::TextButton options { "Options" };
    // The keys the window's own handling saw (it uses none).
    std::vector<juce::KeyPress> keys;

    OwnWindow()
    {
        addAndMakeVisible(*editor);
        addAndMakeVisible(options);
        setBounds(420, 80, 300, 200);
        options.setBounds(0, 0, 80, 24);
        editor->setBounds(0, 30, 300, 170);
    }

    bool keyPressed(const juce::KeyPress& key) override
    {
        keys.push_back(key);
        return false;
    }
};

// Puts the window on the screen with a keeper for its editor; true once it shows.
bool showWithKeeper(juce::Component& window, juce::Component& editor, KeyboardFocusKeeper::Reach reach)
{
    KeyboardFocusKeeper::attachTo(editor, reach);
    window.addToDesktop(juce::ComponentPeer::windowHasTitleBar);
    window.setVisible(true);
    return pumpUntil([&] { return window.isShowing(); });
}

// Gives the component the focus until it keeps it for 200 ms (at most ten times), and
// counts the times the editor took it meanwhile. On the display the tests share,
// another test's window may take the system's focus, and the window's frame may get it
// back, which the editor rightly takes. And when the system's word that the window has
// the focus comes after the component took it, the framework gives it back to the
// component the window had before, without telling the component. So what is judged is
// where the focus went each time the component lost it.
struct FocusKept
{
    bool gotIt = true; // false when the component could not get the focus at all
    int takenByEditor = 0;
    bool kept = false;
};
template <typename Target>
FocusKept keepFocusOn(Target& target, const juce::Component& editor)
{
    FocusKept result;
    const auto& lostTo = target.lostTo;
    for (int attempt = 0; attempt < 10 && result.gotIt && ! result.kept; ++attempt)
    {
        target.lostTo.clear();
        result.gotIt = test_support::waitForKeyboardFocus(target);
        result.takenByEditor += (int) std::count(lostTo.begin(), lostTo.end(), &editor);
        target.lostTo.clear();
        if (result.gotIt)
            pump(200);
        result.takenByEditor += (int) std::count(lostTo.begin(), lostTo.end(), &editor);
        result.kept = result.gotIt && lostTo.empty() && target.hasKeyboardFocus(false);
    }
    return result;
}
} // namespace

TEST(KeyboardFocusKeeper, TakesTheFocusFromTheFrameAndLeavesItAnywhereElse)
{
    QVX_REQUIRE_DISPLAY();
    Frame frame;
    ASSERT_TRUE(showWithKeeper(frame, *frame.editor, KeyboardFocusKeeper::Reach::parents));

    // The frame given the focus, as a window that gains the system's focus does (on the
    // display the tests share, the system may need a while to give the window its focus).
    test_support::takeDisplayKeyboard();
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

    // The host's own field keeps it: the editor never takes it from the field.
    const auto field = keepFocusOn(frame.hostField, *frame.editor);
    ASSERT_TRUE(field.gotIt) << "the host's field could not get the focus";
    EXPECT_EQ(field.takenByEditor, 0) << "taken from the host's field";
    EXPECT_TRUE(field.kept) << "the host's field never kept the focus for 200 ms";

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
    ASSERT_TRUE(showWithKeeper(window, *window.editor, KeyboardFocusKeeper::Reach::wholeWindow));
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

TEST(KeyboardFocusKeeper, AKeyThatComesBeforeTheNewsOfTheFocusGoesToTheEditor)
{
    QVX_REQUIRE_DISPLAY();
    OwnWindow window;
    ASSERT_TRUE(showWithKeeper(window, *window.editor, KeyboardFocusKeeper::Reach::wholeWindow));
    auto* peer = window.getPeer();
    const juce::KeyPress key('=', {}, '=');

    // The focus moved away from the editor and a key arrives before the news of it (no
    // message is handled in between): the key reaches the editor, once, and the editor
    // has the focus. A key the editor leaves goes on up to the window, once.
    struct Case
    {
        const char* where;
        std::function<void()> moveFocus;
        bool editorTakesIt;
    };
    const Case cases[] = {
        { "to the frame", [&] { window.grabKeyboardFocus(); }, true },
        { "to the options button", [&] { window.options.grabKeyboardFocus(); }, true },
        { "nowhere (the window lost the system's focus and has it again)", [] { juce::Component::unfocusAllComponents(); }, true },
        { "to the frame, a key the editor leaves", [&] { window.grabKeyboardFocus(); }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.where);
        // On the display the tests share, another window may have the system's focus.
        if (! test_support::waitForKeyboardFocus(*window.editor))
            QVX_SKIP_OR_FAIL("the window got no keyboard focus");
        c.moveFocus();
        if (window.editor->hasKeyboardFocus(false))
            QVX_SKIP_OR_FAIL("the focus did not move: the window lost the system's focus");
        window.editor->takes = c.editorTakesIt;
        window.editor->keys.clear();
        window.keys.clear();
        EXPECT_EQ(peer->handleKeyPress(key), c.editorTakesIt);
        EXPECT_EQ(window.editor->keys.size(), 1u) << "the editor did not get the key once";
        EXPECT_EQ(window.keys.size(), c.editorTakesIt ? 0u : 1u) << "the window's own handling of the key";
        EXPECT_TRUE(window.editor->hasKeyboardFocus(false));
    }
    window.removeFromDesktop();

    // In a host's window, a key the host's own field leaves is the host's.
    Frame frame;
    ASSERT_TRUE(showWithKeeper(frame, *frame.editor, KeyboardFocusKeeper::Reach::parents));
    if (! test_support::waitForKeyboardFocus(frame.hostField))
        QVX_SKIP_OR_FAIL("the host's field got no keyboard focus");
    EXPECT_FALSE(frame.getPeer()->handleKeyPress(juce::KeyPress(juce::KeyPress::F5Key)));
    EXPECT_TRUE(frame.editor->keys.empty()) << "the editor took a key from the host's field";
    EXPECT_TRUE(frame.hostField.hasKeyboardFocus(false));
    frame.removeFromDesktop();
}

TEST(KeyboardFocusKeeper, LeavesTheFocusOnAFieldOverTheEditorOrItsCardWithTheKeysTypedThere)
{
    QVX_REQUIRE_DISPLAY();
    // A card (as a dialog or a value card) laid over the editor, in a host's window and in
    // a window of the editor's own; the focus on one of its fields, or on the card itself.
    struct Case
    {
        const char* where;
        bool ownWindow;
        bool onTheCard;
    };
    const Case cases[] = {
        { "a field on a card over the editor, in a window of its own", true, false },
        { "the card itself, in a window of its own", true, true },
        { "a field on a card over the editor, in a host's window", false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.where);
        OwnWindow own;
        Frame host;
        juce::Component& window = c.ownWindow ? (juce::Component&) own : host;
        KeyTaker& editor = c.ownWindow ? *own.editor : *host.editor;
        Card card;
        window.addAndMakeVisible(card);
        card.setBounds(window.getLocalBounds());
        ASSERT_TRUE(showWithKeeper(window, editor,
                                   c.ownWindow ? KeyboardFocusKeeper::Reach::wholeWindow : KeyboardFocusKeeper::Reach::parents));
        if (! test_support::waitForKeyboardFocus(editor))
            QVX_SKIP_OR_FAIL("the window got no keyboard focus");

        // The editor never takes the focus from there.
        const auto focus = c.onTheCard ? keepFocusOn(card, editor) : keepFocusOn(card.field, editor);
        juce::Component& target = c.onTheCard ? (juce::Component&) card : card.field;
        EXPECT_TRUE(focus.gotIt) << "could not get the focus";
        EXPECT_EQ(focus.takenByEditor, 0) << "the editor took the focus";
        EXPECT_TRUE(focus.kept) << "never kept the focus for 200 ms";

        // Keys typed there are the field's, or the card's: "+" types a plus and never
        // reaches the editor's shortcuts, a key nobody uses reaches no shortcut either,
        // and Escape closes the card.
        auto* peer = window.getPeer();
        const auto typeThere = [&](const juce::KeyPress& key) {
            target.grabKeyboardFocus();
            const bool used = peer->handleKeyPress(key);
            EXPECT_TRUE(target.hasKeyboardFocus(false)) << key.getTextDescription() << " moved the focus";
            return used;
        };
        editor.keys.clear();
        EXPECT_EQ(typeThere(juce::KeyPress('+', {}, '+')), ! c.onTheCard);
        EXPECT_EQ(card.field.getText(), c.onTheCard ? "" : "+");
        EXPECT_FALSE(typeThere(juce::KeyPress(juce::KeyPress::F5Key)));
        EXPECT_TRUE(editor.keys.empty()) << "the editor got a key typed there";
        EXPECT_FALSE(card.closed);
        EXPECT_TRUE(typeThere(juce::KeyPress(juce::KeyPress::escapeKey)));
        EXPECT_TRUE(pumpUntil([&] { return card.closed; })) << "Escape did not close the card";
        window.removeFromDesktop();
    }
}
