#include "editor/KeyboardFocusKeeper.h"

#include "editor/ModalStateEnd.h"

void KeyboardFocusKeeper::attachTo(juce::Component& editor, Reach reach, KeyHandler keys)
{
    if (! keys)
        keys = [&editor](const juce::KeyPress& key) { return editor.keyPressed(key); };
    new KeyboardFocusKeeper(editor, reach, std::move(keys)); // deletes itself with the editor
}

KeyboardFocusKeeper::KeyboardFocusKeeper(juce::Component& e, Reach r, KeyHandler k)
    : editor(e), reach(r), keys(std::move(k))
{
    editor.addComponentListener(this);
    juce::Desktop::getInstance().addFocusChangeListener(this);
    listenAtTheTop();
}

KeyboardFocusKeeper::~KeyboardFocusKeeper()
{
    juce::Desktop::getInstance().removeFocusChangeListener(this);
    editor.removeComponentListener(this);
    if (top != nullptr)
        top->removeKeyListener(this);
}

void KeyboardFocusKeeper::componentBeingDeleted(juce::Component&)
{
    delete this;
}

void KeyboardFocusKeeper::componentParentHierarchyChanged(juce::Component&)
{
    // An editor put into a window whose focus rests elsewhere in it (a Standalone window
    // whose content was made anew by its own menu) takes it from there.
    listenAtTheTop();
    reclaimLater();
}

void KeyboardFocusKeeper::listenAtTheTop()
{
    auto* now = editor.getTopLevelComponent();
    if (now == top.getComponent())
        return;
    if (top != nullptr)
        top->removeKeyListener(this);
    top = now;
    if (top != nullptr && top != &editor)
        top->addKeyListener(this);
}

bool KeyboardFocusKeeper::keyPressed(const juce::KeyPress& key, juce::Component*)
{
    // The key went to where the focus rests (to the window itself when it rests
    // nowhere) and came up from there unused. Only from where the editor would take
    // the focus anyway does it go to the editor: never twice through the editor,
    // never from a host's own component. What the editor leaves goes on up as before,
    // and a key nobody uses stays the host's.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused != nullptr && ! mayTakeFrom(*focused))
        return false;
    if (! editor.isShowing() || editor.isCurrentlyBlockedByAnotherModalComponent())
        return false;
    editor.grabKeyboardFocus();
    return keys(key);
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

namespace
{
// A text field (a juce::TextEditor, or anything else that takes typed text), or a card
// or dialog that holds a visible one: what is typed there is theirs, the keys they leave
// included (Escape closes such a card its own way; no shortcut of the editor hears them).
bool takesTypedText(const juce::Component& component)
{
    if (dynamic_cast<const juce::TextInputTarget*>(&component) != nullptr)
        return true;
    for (auto* child : component.getChildren())
        if (child->isVisible() && takesTypedText(*child))
            return true;
    return false;
}
} // namespace

bool KeyboardFocusKeeper::mayTakeFrom(const juce::Component& focused) const
{
    if (&focused == &editor || editor.isParentOf(&focused))
        return false;
    if (focused.isParentOf(&editor))
        return true;
    // Anywhere else in a window of the editor's own, the window's controls give it back;
    // a field over the editor (a dialog's, a card's) never does.
    return reach == Reach::wholeWindow && focused.getTopLevelComponent() == editor.getTopLevelComponent()
           && ! takesTypedText(focused);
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
