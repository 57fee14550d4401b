#pragma once

#include "widgets/RefusalNote.h"
#include "widgets/TextEditor.h"

#include <functional>
#include <optional>

namespace ui_components
{
// The look of the typed-value fields of the value cards: centred text on a
// filled, outlined field 28 px high.
ui_core::TextEditor::Style makeValueCardFieldStyle(const juce::Font& font);

// The card on which the user types a knob's value and its two modulation
// depths. It covers its parent with a veil and sits next to the knob. It does
// not know the parameter: the owner passes the value with its conversions and
// receives accepted results through the callbacks.
class DialValueEditCard : public juce::Component
{
public:
    static constexpr int cardWidth = 220;
    static constexpr int cardHeight = 168;

    struct ValueBinding
    {
        double value = 0.0;
        std::function<juce::String(double)> toText;
        std::function<std::optional<double>(const juce::String&)> fromText;
        // The value now: automation may move it while the card is open. A typed
        // value is taken when it differs from this one (from `value` when empty).
        std::function<double()> current;
    };

    struct ModSlot
    {
        bool enabled = false;
        double depth = 0.0; // -1..1
        // The depth now, as `ValueBinding::current`.
        std::function<double()> current;
    };

    DialValueEditCard();
    ~DialValueEditCard() override;

    void open(juce::Rectangle<int> anchorBounds, const juce::String& titleText, ValueBinding valueBinding,
              ModSlot slot1, ModSlot slot2);
    // Closes the card without committing anything (Escape).
    void dismiss();
    // Commits every field the user edited, then closes the card: the close mark and
    // the veil, and whatever closes it from outside (the window closing, the knob
    // bound to another parameter, an undo or redo).
    void closeCommitting();

    bool isCardOpen() const noexcept { return isOpen; }
    juce::Rectangle<int> getCardBounds() const noexcept { return cardRect; }
    juce::Rectangle<int> getCloseBounds() const noexcept { return closeRect; }
    double getValue() const noexcept { return binding.value; }
    double getDepth(int slot) const noexcept { return modSlots[slot == 0 ? 0 : 1].depth; }
    const ui_core::RefusalNote& getRefusalNote(int field) const noexcept { return refusals[field == 1 ? 1 : (field == 2 ? 2 : 0)]; }

    ui_core::TextEditor& getField(int index) noexcept;

    std::function<void(double)> onValueCommit;
    std::function<void(int, double)> onModDepthCommit;
    std::function<void()> onDismiss;
    // The undo and redo keys typed in a field go to the owner's history, not to the
    // field's own text history: the owner closes the card (committing what was
    // typed) and undoes or redoes. Returns whether the key was used.
    std::function<bool(const juce::KeyPress&)> onHistoryKey;

    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void resized() override;

    // Reads a depth text as the boxes read a plain number ("0.25", "-.5", with
    // a Unicode minus or a decimal comma), or a percentage ("25 %"); text with
    // no number or another unit gives nothing.
    static std::optional<double> parseDepth(const juce::String& text);

private:
    struct HistoryKeys : juce::KeyListener
    {
        explicit HistoryKeys(DialValueEditCard& c) : card(c) {}
        bool keyPressed(const juce::KeyPress& key, juce::Component*) override;
        DialValueEditCard& card;
    };

    // Commits a field the user typed into; false when its text was refused (the
    // field then shows why for a moment, then the value).
    bool commitField(int index);
    bool refuse(int index, const juce::String& shown);
    void layoutCard();
    void setFieldText(int index, const juce::String& text);
    bool isEdited(int index);
    juce::String valueText(double value) const;

    juce::String title;
    ValueBinding binding;
    ModSlot modSlots[2];
    bool isOpen = false;
    juce::Rectangle<int> anchor;
    juce::Rectangle<int> cardRect { 0, 0, cardWidth, cardHeight };
    juce::Rectangle<int> closeRect { 0, 0, 14, 14 };
    ui_core::TextEditor valueField { "DialCardValue" };
    ui_core::TextEditor modField1 { "DialCardMod1" };
    ui_core::TextEditor modField2 { "DialCardMod2" };
    ui_core::RefusalNote refusals[3];
    HistoryKeys historyKeys { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DialValueEditCard)
};
} // namespace ui_components
