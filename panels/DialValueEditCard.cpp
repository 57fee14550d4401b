/*
 * An overlay card that edits one dial's value and the depths of its two modulation slots in three
 * text fields. open fills the fields from a ValueBinding and two ModSlots, places the card next to
 * the anchor and focuses the value field. The card covers its whole parent, and the area around it
 * is painted as a veil. Each field commits on Return or on focus loss through commitField, which
 * parses only typed text, reports changes through onValueCommit or onModDepthCommit, and refuses
 * unreadable text with a note. dismiss clears isOpen before hiding, while closeCommitting and
 * clicks on the veil or close mark commit first.
 */
#include "panels/DialValueEditCard.h"

#include "widgets/ColourHelpers.h"
#include "widgets/StyleMakers.h"
#include "widgets/ThemeSettings.h"
#include "widgets/Typography.h"
#include "widgets/TypingFilter.h"
#include "widgets/ValueFormat.h"

namespace ui_components
{
namespace
{
// Long enough for any value with its unit; the text itself is read by the
// value's parser, which refuses what it cannot read instead of the field
// silently dropping characters (a Unicode minus, a decimal comma).
constexpr int maxFieldLength = 24;

// Used for the mod depths, and for the value when the binding has no formatter.
juce::String threeDecimals(double v) { return juce::String(v, 3); }
} // namespace

// minimumHeight 28 matches the height layoutCard gives every field.
ui_core::TextEditor::Style makeValueCardFieldStyle(const juce::Font& font)
{
    const auto& p = ui_core::getThemePalette();
    ui_core::TextEditor::Style s;
    s.font = font;
    s.justification = juce::Justification::centred;
    s.textColour = p[30];
    s.backgroundColour = p[29];
    s.backgroundAlpha = 1.0f;
    s.highlightColour = p[34];
    s.caretColour = p[7];
    s.outlineColour = p[32];
    s.outlineAlpha = 1.0f;
    s.focusedOutlineColour = p[33];
    s.focusedOutlineAlpha = 1.0f;
    s.cornerRadius = 4.0f;
    s.leftIndent = 6;
    s.topIndent = 4;
    s.minimumHeight = 28;
    return s;
}

DialValueEditCard::DialValueEditCard()
{
    // Children take clicks too, so the fields stay editable while the card catches clicks on the
    // veil.
    setInterceptsMouseClicks(true, true);
    setWantsKeyboardFocus(true);
    const auto style = makeValueCardFieldStyle(ui_core::makeUiFont(ui_core::FontWeight::Regular, 13.0f));
    for (int i = 0; i < 3; ++i)
    {
        auto& field = getField(i);
        field.setStyle(style);
        // The filter caps the length and records whether the user typed, which isEdited reads.
        ui_core::TypingFilter::install(field, maxFieldLength);
        // A refused text keeps the card open, the field saying why.
        field.onReturnPressed = [this, i] {
            if (commitField(i))
                dismiss();
            else
                getField(i).selectAll();
            // Takes the note's fresh mark here, so a refusal on Return does not also hold the card
            // open at the next click on the veil.
            refusals[i].takeFresh();
        };
        // Escape cancels: nothing typed is committed, not even by the focus loss.
        field.onEscapePressed = [this] { dismiss(); };
        // Focus loss commits but leaves the card open; a refusal shows its note.
        field.onFocusOut = [this, i] { commitField(i); };
        refusals[i].hideOnTyping(field);
        field.addKeyListener(&historyKeys);
        // Fields start hidden; open shows them.
        addChildComponent(field);
    }
    setVisible(false);
}

DialValueEditCard::~DialValueEditCard()
{
    for (int i = 0; i < 3; ++i)
    {
        auto& field = getField(i);
        // Unhooked first, so fields that lose focus while the card is destroyed call no commit
        // into it.
        field.onFocusOut = nullptr;
        field.onTextChange = nullptr;
        field.removeKeyListener(&historyKeys);
    }
}

bool DialValueEditCard::HistoryKeys::keyPressed(const juce::KeyPress& key, juce::Component*)
{
    const auto mods = key.getModifiers();
    // Upper-cased so either letter case of the key code matches.
    const auto letter = juce::CharacterFunctions::toUpperCase((juce::juce_wchar) key.getKeyCode());
    // Only Command+Z or Command+Y without Alt is passed on; every other key goes to the field.
    if (!mods.isCommandDown() || mods.isAltDown() || (letter != 'Z' && letter != 'Y') || !card.onHistoryKey)
        return false;
    auto handler = card.onHistoryKey; // the owner may close the card and replace it
    return handler(key);
}

ui_core::TextEditor& DialValueEditCard::getField(int index) noexcept
{
    // Indexes 1 and 2 are the mod slots; any other index gives the value field.
    if (index == 1)
        return modField1;
    if (index == 2)
        return modField2;
    return valueField;
}

juce::String DialValueEditCard::valueText(double value) const
{
    // Without a formatter, the value is shown with three decimals.
    return binding.toText ? binding.toText(value) : threeDecimals(value);
}

void DialValueEditCard::setFieldText(int index, const juce::String& text)
{
    ui_core::TypingFilter::show(getField(index), text);
}

bool DialValueEditCard::isEdited(int index)
{
    return ui_core::TypingFilter::wasTypedInto(getField(index));
}

void DialValueEditCard::open(juce::Rectangle<int> anchorBounds, const juce::String& titleText, ValueBinding valueBinding,
                             ModSlot slot1, ModSlot slot2)
{
    title = titleText;
    binding = std::move(valueBinding);
    modSlots[0] = slot1;
    modSlots[1] = slot2;
    anchor = anchorBounds;

    for (auto& note : refusals)
        note.hide();
    // Focus-out handlers are held aside while fields are refilled and enabled or disabled.
    // Disabling a focused field takes its focus away, which would otherwise commit stale text.
    std::function<void()> heldAside[3];
    for (int i = 0; i < 3; ++i)
        heldAside[i] = std::exchange(getField(i).onFocusOut, nullptr);

    setFieldText(0, valueText(binding.value));
    setFieldText(1, threeDecimals(modSlots[0].depth));
    setFieldText(2, threeDecimals(modSlots[1].depth));
    for (int s = 0; s < 2; ++s)
    {
        auto& field = getField(s + 1);
        const bool enabled = modSlots[s].enabled;
        field.setEnabled(enabled);
        field.setReadOnly(!enabled);
        // Disabled slots stay visible, read-only at half opacity.
        field.setAlpha(enabled ? 1.0f : 0.5f);
    }

    for (int i = 0; i < 3; ++i)
        getField(i).onFocusOut = std::move(heldAside[i]);

    if (auto* parent = getParentComponent())
        setBounds(parent->getLocalBounds());
    layoutCard();

    // Set before the focus grab, so commits work from here on.
    isOpen = true;
    setVisible(true);
    toFront(false);
    for (int i = 0; i < 3; ++i)
        getField(i).setVisible(true);
    valueField.grabKeyboardFocus();
    valueField.selectAll();
    repaint();
}

void DialValueEditCard::resized() { layoutCard(); }

void DialValueEditCard::layoutCard()
{
    const int W = getWidth();
    const int H = getHeight();
    // Centred on the anchor, 174 px above it when its top is at least 176, otherwise 6 px below.
    // Example: anchor (300, 400, 40, 40) gives x = 300 + 20 - 110 = 210 and y = 400 - 174 = 226.
    // An anchor at y 100 puts the card at its bottom plus 6.
    int x = anchor.getX() + anchor.getWidth() / 2 - 110;
    int y = anchor.getY() >= 176 ? anchor.getY() - 174 : anchor.getBottom() + 6;
    // Kept 2 px inside the parent. In a 300-wide parent, x = 210 becomes min(210, 78) = 78; a
    // parent narrower than 224 pins x at 2.
    x = x < 2 ? 2 : std::min(x, std::max(W - 222, 2));
    y = y < 2 ? 2 : std::min(y, std::max(H - 170, 2));

    cardRect = { x, y, cardWidth, cardHeight };
    closeRect = { x + 194, y + 12, 14, 14 };
    valueField.setBounds(x + 12, y + 48, 196, 28);
    modField1.setBounds(x + 12, y + 100, 94, 28);
    modField2.setBounds(x + 114, y + 100, 94, 28);
}

std::optional<double> DialValueEditCard::parseDepth(const juce::String& raw)
{
    // The depth is shown as a plain number ("0.250"); a percentage reads as one.
    const auto text = raw.trim();
    // Text with a percent sign goes to a percent format; anything else is read as a plain number.
    if (text.containsChar('%'))
        return ui_core::ValueFormat::percentOf(100.0).parse(text, 0.0, -1.0, 1.0);
    return ui_core::ValueFormat::plainNumber(3).parse(text, 0.0, -1.0, 1.0);
}

bool DialValueEditCard::refuse(int index, const juce::String& shown)
{
    const auto typed = getField(index).getText();
    // The field gets the last accepted text back in either case.
    setFieldText(index, shown);
    // An emptied field is simply left; other text is refused aloud.
    if (typed.trim().isEmpty())
        return true;
    refusals[index].showOver(getField(index), ui_core::refusalReason(typed));
    return false;
}

bool DialValueEditCard::commitField(int index)
{
    // A closed card or an untouched field has nothing to commit and nothing to refuse.
    if (!isOpen || !isEdited(index))
        return true;

    if (index == 0)
    {
        // Without a parser the value cannot be typed, so the text is left as it is.
        if (!binding.fromText)
            return true;
        // Compared with the value now, not the one the card opened with: typing
        // back the opening value after automation moved it is a change too.
        if (binding.current)
            binding.value = binding.current();
        const auto parsed = binding.fromText(valueField.getText());
        if (!parsed.has_value())
            return refuse(0, valueText(binding.value));
        // Only a real change is reported, and binding.value moves only when onValueCommit received
        // it.
        if (*parsed != binding.value && onValueCommit)
        {
            onValueCommit(*parsed);
            binding.value = *parsed;
        }
        // Rewritten as the formatter prints it, whatever form was typed.
        setFieldText(0, valueText(binding.value));
        return true;
    }

    auto& slot = modSlots[index - 1];
    if (!slot.enabled)
        return true;
    if (slot.current)
        slot.depth = slot.current();
    const auto parsed = parseDepth(getField(index).getText());
    if (!parsed.has_value())
        return refuse(index, threeDecimals(slot.depth));
    // The depth is held to -1..1, whatever the parser returned.
    const double depth = juce::jlimit(-1.0, 1.0, *parsed);
    if (depth != slot.depth && onModDepthCommit)
    {
        onModDepthCommit(index - 1, depth);
        slot.depth = depth;
    }
    // Rewritten with three decimals, like the depth text open shows.
    setFieldText(index, threeDecimals(depth));
    return true;
}

void DialValueEditCard::dismiss()
{
    if (!isVisible())
        return;
    // Closed before hiding: the focus the fields lose on the way commits nothing.
    // Whoever closes the card with a commit (Return, the close mark, the veil)
    // commits first.
    isOpen = false;
    setVisible(false);
    for (int i = 0; i < 3; ++i)
    {
        getField(i).setVisible(false);
        refusals[i].hide();
    }
    if (onDismiss)
        onDismiss();
}

void DialValueEditCard::closeCommitting()
{
    if (!isOpen)
        return;
    for (int i = 0; i < 3; ++i)
        commitField(i);
    dismiss();
}

void DialValueEditCard::mouseDown(const juce::MouseEvent& e)
{
    const auto p = e.getEventRelativeTo(this).getPosition();
    // A click on the close mark or on the veil closes the card with a commit.
    if (closeRect.contains(p) || !cardRect.contains(p))
    {
        // Open while a field refused what was typed, so that the user sees why; the
        // field that had the focus may have been refused as it lost it to this click.
        bool accepted = true;
        for (int i = 0; i < 3; ++i)
            accepted = commitField(i) && accepted;
        bool fresh = false;
        for (auto& note : refusals)
            fresh = note.takeFresh() || fresh;
        if (accepted && !fresh)
            dismiss();
        return;
    }
    // A click on the card body takes focus from the fields, and the focused one commits through
    // its onFocusOut.
    grabKeyboardFocus();
}

bool DialValueEditCard::keyPressed(const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Escape with Shift, Ctrl or Alt held is left for others to handle.
    if (key.getKeyCode() == juce::KeyPress::escapeKey && !(mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown()))
    {
        dismiss();
        return true;
    }
    return false;
}

void DialValueEditCard::paint(juce::Graphics& g)
{
    const auto& p = ui_core::getThemePalette();
    const auto small = ui_core::makeUiFont(ui_core::FontWeight::Regular, 11.0f);

    juce::RectangleList<int> veil(getLocalBounds());
    veil.subtract(cardRect);
    // Everything except the card is darkened with black at an alpha of 89 out of 255.
    g.setColour(juce::Colour(0xff000000).withAlpha(static_cast<juce::uint8>(89)));
    g.fillRectList(veil);

    const auto card = cardRect.toFloat();
    g.setColour(p[6]);
    g.fillRoundedRectangle(card, 8.0f);
    g.setColour(p[18]);
    g.drawRoundedRectangle(card.reduced(0.5f), 8.0f, 1.0f);

    g.setColour(p[8]);
    g.setFont(ui_core::makeUiFont(ui_core::FontWeight::SemiBold, 12.0f));
    // An empty title falls back to "Dial".
    g.drawText(title.isEmpty() ? juce::String("Dial") : title,
               juce::Rectangle<int>(cardRect.getX() + 12, cardRect.getY() + 12, cardWidth - 42, 16),
               juce::Justification::centredLeft, true);

    g.setColour(p[11]);
    g.setFont(ui_core::makeUiFont(ui_core::FontWeight::Regular, 14.0f));
    g.drawText("x", closeRect, juce::Justification::centred, false);

    g.setFont(small);
    g.drawText("Value", juce::Rectangle<int>(cardRect.getX() + 12, cardRect.getY() + 32, 196, 14),
               juce::Justification::centred, true);

    for (int s = 0; s < 2; ++s)
    {
        const bool enabled = modSlots[s].enabled;
        g.setColour(enabled ? p[11] : p[12]);
        // Disabled slots say "(empty)" and use the dimmer colour.
        g.drawText("Mod " + juce::String(s + 1) + (enabled ? "" : " (empty)"),
                   juce::Rectangle<int>(cardRect.getX() + 12 + s * 102, cardRect.getY() + 84, 94, 14),
                   juce::Justification::centred, true);
    }
}
} // namespace ui_components
