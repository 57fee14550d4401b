#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Keeps the keyboard focus with the editor, so that its shortcuts answer
// without a click first. A window that gains the system's focus hands it to
// its own frame (the top-level component of the window), which then holds it
// instead of the editor inside: whenever the focus lands on one of the
// editor's parents, the editor takes it back. Focus anywhere else (inside the
// editor, in another window, in a host's own component) is left where it is.
//
// In a window of the editor's own (the Standalone), the window's other controls
// (its options button, its settings button) are no host's: a click on one of
// them, or a menu or dialog they opened and that has ended, leaves the focus
// there, and the editor takes it back from them too. A text field in that window
// (a dialog's or a card's laid over the editor), or such a dialog or card itself,
// keeps it: what is typed there is the field's.
//
// The framework tells of a focus change with a posted message, so the editor takes
// the focus back a moment after it moved. A key that reaches the window in that
// moment (the system gives the window its focus late, just before the key) would go
// to the frame and be lost: a key that comes up to the window's top while the focus
// rests where the editor may take it from, or nowhere, takes the focus back at once
// and goes to the editor.
class KeyboardFocusKeeper : private juce::FocusChangeListener,
                            private juce::ComponentListener,
                            private juce::KeyListener
{
public:
    enum class Reach
    {
        parents,    // a host's window: only the editor's parents give the focus back
        wholeWindow // a window of the editor's own: every component of it outside the editor does
    };

    // The editor's own handling of a key, true when it used it (by default its keyPressed).
    using KeyHandler = std::function<bool(const juce::KeyPress&)>;

    // Keeps the focus for the editor from now on; the keeper goes with the editor.
    static void attachTo(juce::Component& editor, Reach reach = Reach::parents, KeyHandler keys = {});

private:
    KeyboardFocusKeeper(juce::Component& editor, Reach reach, KeyHandler keys);
    ~KeyboardFocusKeeper() override;

    void globalFocusChanged(juce::Component* focused) override;
    void componentBeingDeleted(juce::Component& component) override;
    void componentParentHierarchyChanged(juce::Component& component) override;
    void componentVisibilityChanged(juce::Component& component) override;
    bool keyPressed(const juce::KeyPress& key, juce::Component* originatingComponent) override;

    // Listens for keys at the top of the window the editor is in now.
    void listenAtTheTop();

    // Takes the focus when it rests where the editor may take it from; while a modal
    // menu or dialog is up, once the last one has ended.
    void reclaim();
    void reclaimLater();
    bool mayTakeFrom(const juce::Component& focused) const;

    juce::Component& editor;
    const Reach reach;
    const KeyHandler keys;
    bool waitingForModalEnd = false;
    juce::Component::SafePointer<juce::Component> top;

    JUCE_DECLARE_WEAK_REFERENCEABLE(KeyboardFocusKeeper)
    JUCE_DECLARE_NON_COPYABLE(KeyboardFocusKeeper)
};
