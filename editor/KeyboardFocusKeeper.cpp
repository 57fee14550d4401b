#include "editor/KeyboardFocusKeeper.h"

#include "editor/ModalStateEnd.h"

void KeyboardFocusKeeper::attachTo(juce::Component& editor, Reach reach)
{
    new KeyboardFocusKeeper(editor, reach); // deletes itself with the editor
}

KeyboardFocusKeeper::KeyboardFocusKeeper(juce::Component& e, Reach r) : editor(e), reach(r)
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

void KeyboardFocusKeeper::componentParentHierarchyChanged(juce::Component&)
{
    // An editor put into a window whose focus rests elsewhere in it (a Standalone window
    // whose content was made anew by its own menu) takes it from there.
    reclaimLater();
}

void KeyboardFocusKeeper::componentVisibilityChanged(juce::Component&)
{
    reclaimLater();
}

void KeyboardFocusKeeper::globalFocusChanged(juce::Component* focused)
{
    // Heard from a posted message: the focus may have moved on since.
    if (focused == nullptr || focused != juce::Component::getCurrentlyFocusedComponent())
        return;
    reclaim();
}

void KeyboardFocusKeeper::reclaimLater()
{
    juce::MessageManager::callAsync([keeper = juce::WeakReference<KeyboardFocusKeeper>(this)] {
        if (keeper != nullptr)
            keeper->reclaim();
    });
}

bool KeyboardFocusKeeper::mayTakeFrom(const juce::Component& focused) const
{
    if (&focused == &editor || editor.isParentOf(&focused))
        return false;
    if (focused.isParentOf(&editor))
        return true;
    return reach == Reach::wholeWindow && focused.getTopLevelComponent() == editor.getTopLevelComponent();
}

void KeyboardFocusKeeper::reclaim()
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused == nullptr || ! editor.isShowing() || ! mayTakeFrom(*focused))
        return;
    if (editor.isCurrentlyBlockedByAnotherModalComponent())
    {
        // The focus stays where it is while the menu or dialog is up, and the menu's end
        // moves it nowhere: looked at again once the last one has ended.
        if (! waitingForModalEnd)
        {
            waitingForModalEnd = true;
            callWhenModalStateEnds([keeper = juce::WeakReference<KeyboardFocusKeeper>(this)] {
                if (keeper == nullptr)
                    return;
                keeper->waitingForModalEnd = false;
                keeper->reclaim();
            });
        }
        return;
    }
    editor.grabKeyboardFocus();
}
