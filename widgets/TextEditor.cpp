/*
 * Wraps the framework's text editor. The constructor takes the editor off the desktop's global
 * mouse listeners, hides the caret and applies the default style. setStyle turns a changed style
 * record into framework colours, font, justification, line mode, read-only flag and indents.
 * keyPressed sends plain Return, Escape, Up and Down to the owner's callbacks, and the focus
 * handlers show the caret only while the editor is focused and report focus loss.
 */
#include "widgets/TextEditor.h"

#include "widgets/TextEditorMouseWatch.h"

namespace ui_core
{
// The zero second argument is the password character, so typed text is shown as is.
TextEditor::TextEditor(const juce::String& name) : juce::TextEditor(name, 0)
{
    stopDesktopMouseWatch(*this);
    // The framework's caret blinks on a timer of its own for as long as it exists,
    // focused or not, waking the process three times a second at rest: an editor
    // keeps one only while it has the keyboard focus.
    setCaretVisible(false);
    applyStyle();
}

TextEditor::~TextEditor()
{
    onReturnPressed = nullptr;
    onEscapePressed = nullptr;
    onUpPressed = nullptr;
    onDownPressed = nullptr;
    onFocusOut = nullptr;
}

void TextEditor::setStyle(const Style& newStyle)
{
    if (newStyle == style)
        return;
    style = newStyle;
    applyStyle();
}

void TextEditor::applyStyle()
{
    // The true argument also makes this the font for text typed from now on.
    applyFontToAllText(style.font, true);

    const juce::Justification justification(style.justification);
    if (getJustificationType() != justification)
        setJustification(justification);

    setColour(juce::CaretComponent::caretColourId, style.caretColour);
    setColour(juce::TextEditor::textColourId, style.textColour);
    setColour(juce::TextEditor::backgroundColourId, withAlpha(style.backgroundColour, style.backgroundAlpha));
    setColour(juce::TextEditor::highlightColourId, withAlpha(style.highlightColour, style.highlightAlpha));
    setColour(juce::TextEditor::outlineColourId, withAlpha(style.outlineColour, style.outlineAlpha));
    setColour(juce::TextEditor::focusedOutlineColourId, withAlpha(style.focusedOutlineColour, style.focusedOutlineAlpha));
    setColour(juce::TextEditor::shadowColourId, withAlpha(style.shadowColour, style.shadowAlpha));
    setColour(juce::ScrollBar::thumbColourId, style.scrollBarThumbColour);
    // Sets the colour on every scroll bar nested inside the editor, not only on the editor itself.
    setScrollBarThumbColour(*this, style.scrollBarThumbColour);

    if (isMultiLine() != style.multiLine)
        setMultiLine(style.multiLine, style.multiLine);
    if (isReadOnly() != style.readOnly)
        setReadOnly(style.readOnly);

    if (getLeftIndent() != style.leftIndent || getTopIndent() != style.topIndent)
        setIndents(style.leftIndent, style.topIndent);

    repaint();
}

bool TextEditor::keyPressed(const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Only keys pressed without Shift, Ctrl or Alt are routed. A callback that is set consumes the
    // key, and a missing one leaves the key to the framework's own handling.
    const bool plain = !(mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown());
    if (plain)
    {
        const int code = key.getKeyCode();
        std::function<void()>* callback = nullptr;
        if (code == juce::KeyPress::returnKey)
            callback = &onReturnPressed;
        else if (code == juce::KeyPress::escapeKey)
            callback = &onEscapePressed;
        else if (code == juce::KeyPress::upKey)
            callback = &onUpPressed;
        else if (code == juce::KeyPress::downKey)
            callback = &onDownPressed;

        if (callback != nullptr && *callback)
        {
            auto copy = *callback; // the callback may replace itself or destroy the editor
            copy();
            return true;
        }
    }
    return juce::TextEditor::keyPressed(key);
}

void TextEditor::focusGained(FocusChangeType cause)
{
    // The caret, and the blink timer that comes with it, exist only from here until focus is lost.
    setCaretVisible(true);
    juce::TextEditor::focusGained(cause);
}

void TextEditor::focusLost(FocusChangeType cause)
{
    juce::TextEditor::focusLost(cause);
    // Unless the editor went on losing it took the focus back.
    if (! hasKeyboardFocus(false))
        setCaretVisible(false);
    // A copy is called so the callback may reset onFocusOut or destroy the editor without
    // destroying the function that is running.
    if (onFocusOut)
    {
        auto copy = onFocusOut;
        copy();
    }
}

void setScrollBarThumbColour(juce::Component& component, juce::Colour colour)
{
    // Depth first: each child is checked, then its own children, so bars nested at any depth are
    // reached.
    for (auto* child : component.getChildren())
    {
        if (auto* bar = dynamic_cast<juce::ScrollBar*>(child))
        {
            bar->setColour(juce::ScrollBar::thumbColourId, colour); // tells the bar only when it changed
        }
        setScrollBarThumbColour(*child, colour);
    }
}
} // namespace ui_core
