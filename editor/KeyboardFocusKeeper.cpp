#include "editor/KeyboardFocusKeeper.h"

void KeyboardFocusKeeper::attachTo(juce::Component& editor)
{
    new KeyboardFocusKeeper(editor); // deletes itself with the editor
}

KeyboardFocusKeeper::KeyboardFocusKeeper(juce::Component& e) : editor(e)
{
    editor.addComponentListener(this);
    juce::Desktop::getInstance().addFocusChangeListener(this);
}

KeyboardFocusKeeper::~KeyboardFocusKeeper()
{
    juce::Desktop::getInstance().removeFocusChangeListener(this);
    editor.removeComponentListener(this);
}

void KeyboardFocusKeeper::componentBeingDeleted(juce::Component&)
{
    delete this;
}

void KeyboardFocusKeeper::globalFocusChanged(juce::Component* focused)
{
    // Heard from a posted message: the focus may have moved on since.
    if (focused == nullptr || focused != juce::Component::getCurrentlyFocusedComponent())
        return;
    if (focused == &editor || ! focused->isParentOf(&editor) || ! editor.isShowing())
        return;
    if (editor.isCurrentlyBlockedByAnotherModalComponent())
        return;
    editor.grabKeyboardFocus();
}
