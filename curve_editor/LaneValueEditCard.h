#pragma once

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
    // open: a typed value is committed whenever it differs from what the lane holds
    // then, so typing the opening value back takes effect. Without them the card
    // compares with what it last showed.
    std::function<double(int lane)> readBase;
    std::function<double(int lane)> readDepth;

    // The owner has made the card a child of the component it should cover;
    // the anchor is in that component's coordinates.
    void showForLane(int lane, bool focusDepth, juce::Rectangle<int> anchor, const juce::String& label, double base,
                     double depth, bool depthEnabled);
    // Closes without committing.
    void dismiss();
    void commitFields(bool base, bool depth);

    int getLane() const noexcept { return lane; }
    bool isOpen() const noexcept { return lane >= 0; }
    double getBase() const noexcept { return base; }
    double getDepth() const noexcept { return depth; }
    bool isDepthEnabled() const noexcept { return depthEnabled; }
    juce::Rectangle<int> getCardArea() const noexcept { return cardArea; }
    juce::Rectangle<int> getCloseArea() const noexcept { return closeArea; }
    ui_core::TextEditor& getBaseField() noexcept { return baseField; }
    ui_core::TextEditor& getDepthField() noexcept { return depthField; }

    // Three decimals, fixed.
    static juce::String formatValue(double value);
    // A typed number; nothing for empty text or text that is not a number.
    static std::optional<double> parseValue(const juce::String& text);

    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;
    bool keyPressed(const juce::KeyPress& key) override;

private:
    void setUpField(ui_core::TextEditor& field, bool isBase);
    void commitOne(ui_core::TextEditor& field, double& stored, double low, double high,
                   const std::function<void(int, double)>& callback, const std::function<double(int)>& read);

    int lane = -1;
    juce::String label;
    double base = 0.0;
    double depth = 0.0;
    bool depthEnabled = true;
    juce::Rectangle<int> anchor, cardArea, closeArea;
    ui_core::TextEditor baseField { "LaneCardBase" };
    ui_core::TextEditor depthField { "LaneCardDepth" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LaneValueEditCard)
};
} // namespace transfer_function_editor
