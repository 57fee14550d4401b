/*
 * Draws a card over its whole parent with two fields that edit one lane's base value (clamped to
 * 0..1) and depth (clamped to -1..1). showForLane stores the values, fills the fields, places the
 * card beside the anchor and focuses a field. Return commits that field and closes the card when
 * the value is accepted, focus loss commits without closing, and Escape closes without committing.
 * Values leave only through onBaseCommitted and onDepthCommitted. readBase and readDepth, when
 * set, refresh the stored value before it is compared. Refused text shows a note over its field
 * and keeps the card open.
 */
#include "curve_editor/LaneValueEditCard.h"

#include "panels/DialValueEditCard.h"
#include "widgets/ThemeSettings.h"
#include "widgets/TypingFilter.h"
#include "widgets/ValueFormat.h"

namespace transfer_function_editor
{
namespace
{
// Long enough for any value with its unit; the reader refuses what it cannot read.
constexpr int maxFieldLength = 24;
} // namespace

LaneValueEditCard::LaneValueEditCard()
{
    // The flag ties each field's Return and focus-loss handlers to committing only its own value.
    setUpField(baseField, baseNote, true);
    setUpField(depthField, depthNote, false);
    setInterceptsMouseClicks(true, true);
    setWantsKeyboardFocus(true);
    setVisible(false);
}

LaneValueEditCard::~LaneValueEditCard()
{
    // The callbacks are cleared so that focus changes while the children are torn down cannot
    // commit into a card that is being destroyed.
    baseField.onFocusOut = nullptr;
    depthField.onFocusOut = nullptr;
    baseField.onTextChange = nullptr;
    depthField.onTextChange = nullptr;
}

void LaneValueEditCard::setUpField(ui_core::TextEditor& field, ui_core::RefusalNote& note, bool isBase)
{
    field.setStyle(ui_components::makeValueCardFieldStyle(juce::Font(13.0f)));
    field.setSelectAllWhenFocused(true);
    // Nothing typed is dropped on the way in: the reader takes what it can read and
    // the card says why it refuses the rest.
    ui_core::TypingFilter::install(field, maxFieldLength);

    field.onReturnPressed = [this, isBase, &field, &note]
    {
        // An accepted value closes the card, and a refused one stays selected for retyping. The
        // note's fresh mark is consumed here, so a later click outside does not treat this refusal
        // as new.
        if (commitFields(isBase, !isBase))
            dismiss();
        else
            field.selectAll();
        note.takeFresh();
    };
    field.onEscapePressed = [this] { dismiss(); };
    field.onFocusOut = [this, isBase] { commitFields(isBase, !isBase); };
    note.hideOnTyping(field);
    addChildComponent(field);
}

juce::String LaneValueEditCard::formatValue(double value)
{
    // Three decimals, so 0.5 shows as "0.500".
    return juce::String(value, 3);
}

std::optional<double> LaneValueEditCard::parseValue(const juce::String& text)
{
    return ui_components::DialValueEditCard::parseDepth(text);
}

void LaneValueEditCard::showForLane(int laneIndex, bool focusDepth, juce::Rectangle<int> anchorArea,
                                     const juce::String& labelText, double baseValue, double depthValue,
                                     bool depthIsEnabled)
{
    lane = laneIndex;
    label = labelText;
    base = baseValue;
    depth = depthValue;
    anchor = anchorArea;
    depthEnabled = depthIsEnabled;

    baseNote.hide();
    depthNote.hide();
    {
        // The focus-loss handlers are held aside while the texts are replaced and the depth field
        // is disabled. Otherwise a focused field could commit old text into the lane just stored.
        auto baseFocusOut = std::move(baseField.onFocusOut);
        auto depthFocusOut = std::move(depthField.onFocusOut);
        baseField.onFocusOut = nullptr;
        depthField.onFocusOut = nullptr;
        ui_core::TypingFilter::show(baseField, formatValue(base));
        ui_core::TypingFilter::show(depthField, formatValue(depth));
        depthField.setEnabled(depthEnabled);
        depthField.setReadOnly(!depthEnabled);
        depthField.setAlpha(depthEnabled ? 1.0f : 0.5f);
        baseField.onFocusOut = std::move(baseFocusOut);
        depthField.onFocusOut = std::move(depthFocusOut);
    }

    if (auto* parent = getParentComponent())
        setBounds(parent->getLocalBounds());
    const int w = getWidth(), h = getHeight();

    // The card opens 110 px above the anchor when there are at least 112 px above it, otherwise 6
    // px below. It is centred on the anchor, then kept 2 px inside the parent. For example, an
    // anchor at x 10 that is 20 wide gives left = 10 + 10 − 94 = −74, which is clamped to 2.
    int top = anchor.getY() >= 112 ? anchor.getY() - 110 : anchor.getBottom() + 6;
    int left = anchor.getX() + anchor.getWidth() / 2 - 94;
    left = left < 2 ? 2 : juce::jmin(left, juce::jmax(w - 190, 2));
    top = top < 2 ? 2 : juce::jmin(top, juce::jmax(h - 106, 2));

    cardArea = { left, top, cardWidth, cardHeight };
    closeArea = { left + 162, top + 12, 14, 14 };
    baseField.setBounds(left + 12, top + 48, 78, 28);
    depthField.setBounds(left + 98, top + 48, 78, 28);

    setVisible(true);
    toFront(false);
    baseField.setVisible(true);
    depthField.setVisible(true);

    // The depth field is focused only when it was asked for and is editable; otherwise the base
    // field is focused.
    auto& focusField = focusDepth && depthEnabled ? depthField : baseField;
    if (focusField.isShowing())
        focusField.grabKeyboardFocus();
    focusField.selectAll();
    repaint();
}

void LaneValueEditCard::dismiss()
{
    // A hidden card does nothing, so repeated dismissals are harmless.
    if (!isVisible())
        return;
    // The lane ends first: hiding a focused field makes it lose focus, and a
    // dismissed card must not commit what was typed.
    lane = -1;
    setVisible(false);
    baseField.setVisible(false);
    depthField.setVisible(false);
    baseNote.hide();
    depthNote.hide();
}

bool LaneValueEditCard::commitOne(ui_core::TextEditor& field, ui_core::RefusalNote& note, double& stored, double low,
                                  double high, const std::function<void(int, double)>& callback,
                                  const std::function<double(int)>& read)
{
    // A field nobody typed into commits nothing: closing the card never rounds a
    // value to the three decimals it shows, nor puts back one automation moved.
    if (!ui_core::TypingFilter::wasTypedInto(field))
        return true;
    // The live value replaces the stored one, so the comparison and the fallback text use the
    // current lane state.
    if (read)
        stored = read(lane);
    const auto text = field.getText();
    const auto parsed = parseValue(text);
    if (!parsed.has_value())
    {
        // Unreadable text puts the stored value back into the field; empty text is accepted
        // without any change.
        ui_core::TypingFilter::show(field, formatValue(stored));
        // An emptied field is simply left; other text is refused aloud.
        if (text.trim().isEmpty())
            return true;
        note.showOver(field, ui_core::refusalReason(text));
        return false;
    }
    // Out-of-range input is clamped, so a base of 1.7 becomes 1.0. The callback runs only when the
    // value differs from the stored one.
    const double v = juce::jlimit(low, high, *parsed);
    if (v != stored && callback)
    {
        callback(lane, v);
        stored = v;
    }
    ui_core::TypingFilter::show(field, formatValue(v));
    return true;
}

bool LaneValueEditCard::commitFields(bool commitBase, bool commitDepth)
{
    // A dismissed card, with lane −1, commits nothing and reports success.
    if (lane < 0)
        return true;
    bool accepted = true;
    if (commitBase)
        accepted = commitOne(baseField, baseNote, base, 0.0, 1.0, onBaseCommitted, readBase);
    if (commitDepth && depthEnabled && lane >= 0)
        accepted = commitOne(depthField, depthNote, depth, -1.0, 1.0, onDepthCommitted, readDepth) && accepted;
    return accepted;
}

void LaneValueEditCard::closeCommitting()
{
    // The field that had the focus may have been refused as it lost it to this click.
    const bool accepted = commitFields(true, true);
    // Both marks are taken before testing, so each is cleared. The card stays open when either
    // field was refused just now.
    const bool baseFresh = baseNote.takeFresh(), depthFresh = depthNote.takeFresh();
    if (accepted && !baseFresh && !depthFresh)
        dismiss();
}

void LaneValueEditCard::mouseDown(const juce::MouseEvent& e)
{
    const auto pos = e.getEventRelativeTo(this).getPosition();
    // A click on the close mark or outside the card commits both fields before closing. A click
    // inside the card moves the focus to the card, so the focused field loses focus and commits
    // its value.
    if (closeArea.contains(pos) || !cardArea.contains(pos))
        closeCommitting();
    else if (isShowing())
        grabKeyboardFocus();
}

bool LaneValueEditCard::keyPressed(const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Only a bare Escape closes without committing; modified Escape and all other keys are passed
    // on.
    if (key.getKeyCode() == juce::KeyPress::escapeKey && !mods.isShiftDown() && !mods.isCtrlDown() && !mods.isAltDown())
    {
        dismiss();
        return true;
    }
    return false;
}

void LaneValueEditCard::paint(juce::Graphics& g)
{
    const auto& p = ui_core::getThemePalette();
    {
        juce::Graphics::ScopedSaveState state(g);
        // Everything outside the card is dimmed, and the card itself is painted over the cleared
        // area.
        g.excludeClipRegion(cardArea);
        g.fillAll(juce::Colour(0x59000000));
    }
    const auto card = cardArea.toFloat();
    g.setColour(p[6]);
    g.fillRoundedRectangle(card, 8.0f);
    g.setColour(p[18]);
    g.drawRoundedRectangle(card.getX() + 0.5f, card.getY() + 0.5f, 187.0f, 103.0f, 8.0f, 1.0f);

    const int x = cardArea.getX(), y = cardArea.getY();
    g.setColour(p[8]);
    g.setFont(juce::Font(12.0f));
    g.drawText(label.isEmpty() ? juce::String("Lane") : label, juce::Rectangle<int>(x + 12, y + 12, 146, 16),
               juce::Justification::centredLeft, true);

    g.setColour(p[11]);
    g.setFont(juce::Font(14.0f));
    g.drawText("x", closeArea, juce::Justification::centred, false);

    g.setFont(juce::Font(11.0f));
    g.drawText("Base", juce::Rectangle<int>(x + 12, y + 32, 78, 14), juce::Justification::centred, false);
    // The depth title is drawn in a dimmer colour when depth editing is disabled.
    g.setColour(depthEnabled ? p[11] : p[12]);
    g.drawText("Depth", juce::Rectangle<int>(x + 98, y + 32, 78, 14), juce::Justification::centred, false);
}
} // namespace transfer_function_editor
