#pragma once

#include "widgets/RefusalNote.h"
#include "widgets/TextEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

namespace transfer_function_editor
{
// A small floating card on which the user types a lane's base value and its
// depth. It covers its parent, dims everything around it and closes on a
// click outside; typed values reach the owner through two callbacks.
class LaneValueEditCard : public juce::Component
{
public:
    static constexpr int cardWidth = 188;
    static constexpr int cardHeight = 104;

    LaneValueEditCard();
    ~LaneValueEditCard() override;

    std::function<void(int lane, double value)> onBaseCommitted;
    std::function<void(int lane, double value)> onDepthCommitted;
    // The lane's values as they are now. Automation can move them while the card is
    // open: a field commits only when the user typed into it, and then whenever its
    // value differs from what the lane holds then, so typing the opening value back
    // takes effect while a field left alone never puts back what the card showed.
    // Without them the card compares with what it last showed.
    std::function<double(int lane)> readBase;
    std::function<double(int lane)> readDepth;

    // The owner has made the card a child of the component it should cover;
    // the anchor is in that component's coordinates.
    void showForLane(int lane, bool focusDepth, juce::Rectangle<int> anchor, const juce::String& label, double base,
                     double depth, bool depthEnabled);
    // Closes without committing.
    void dismiss();
    // Commits the chosen fields the user typed into. False when one of them was
    // refused: that field shows why for a moment, then the lane's value, and the
    // card stays open.
    bool commitFields(bool base, bool depth);

    int getLane() const noexcept { return lane; }
    bool isOpen() const noexcept { return lane >= 0; }
    double getBase() const noexcept { return base; }
    double getDepth() const noexcept { return depth; }
    bool isDepthEnabled() const noexcept { return depthEnabled; }
    juce::Rectangle<int> getCardArea() const noexcept { return cardArea; }
    juce::Rectangle<int> getCloseArea() const noexcept { return closeArea; }
    ui_core::TextEditor& getBaseField() noexcept { return baseField; }
    ui_core::TextEditor& getDepthField() noexcept { return depthField; }
    const ui_core::RefusalNote& getRefusalNote(bool ofBase) const noexcept { return ofBase ? baseNote : depthNote; }

    // Three decimals, fixed.
    static juce::String formatValue(double value);
    // A typed number, read as every entry of the window reads one (a decimal comma,
    // the typographic minus, a percentage; a comma that may group thousands is
    // refused); nothing for empty text or text that is not a number.
    static std::optional<double> parseValue(const juce::String& text);

    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;
    bool keyPressed(const juce::KeyPress& key) override;

private:
    void setUpField(ui_core::TextEditor& field, ui_core::RefusalNote& note, bool isBase);
    bool commitOne(ui_core::TextEditor& field, ui_core::RefusalNote& note, double& stored, double low, double high,
                   const std::function<void(int, double)>& callback, const std::function<double(int)>& read);
    // The close mark and the dimmed surround: commit, then close, unless this very
    // click refused a field, which the user must see first.
    void closeCommitting();

    int lane = -1;
    juce::String label;
    double base = 0.0;
    double depth = 0.0;
    bool depthEnabled = true;
    juce::Rectangle<int> anchor, cardArea, closeArea;
    ui_core::TextEditor baseField { "LaneCardBase" };
    ui_core::TextEditor depthField { "LaneCardDepth" };
    ui_core::RefusalNote baseNote, depthNote;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LaneValueEditCard)
};
} // namespace transfer_function_editor
