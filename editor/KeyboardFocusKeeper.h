#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Keeps the keyboard focus with the editor, so that its shortcuts answer
// without a click first. A window that gains the system's focus hands it to
// its own frame (the top-level component of the window), which then holds it
// instead of the editor inside: whenever the focus lands on one of the
// editor's parents, the editor takes it back. Focus anywhere else (inside the
// editor, in another window, in a host's own component) is left where it is.
class KeyboardFocusKeeper : private juce::FocusChangeListener, private juce::ComponentListener
{
public:
    // Keeps the focus for the editor from now on; the keeper goes with the editor.
    static void attachTo(juce::Component& editor);

private:
    explicit KeyboardFocusKeeper(juce::Component& editor);
    ~KeyboardFocusKeeper() override;

    void globalFocusChanged(juce::Component* focused) override;
    void componentBeingDeleted(juce::Component& component) override;

    juce::Component& editor;

    JUCE_DECLARE_NON_COPYABLE(KeyboardFocusKeeper)
};
