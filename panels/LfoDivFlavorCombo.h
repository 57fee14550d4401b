#pragma once

#include "widgets/InlineComboBox.h"

#include <functional>

namespace ui_components
{
// One inline box for two choices: the LFO's note division and, in a "Flavor"
// submenu, straight, triplet or dotted. The box shows the division followed by
// the flavour's suffix (1/8T, 1/4.).
class LfoDivFlavorCombo : public ui_core::InlineComboBox
{
public:
    static constexpr int numDivisions = 7;
    static constexpr int numFlavors = 3;
    static constexpr int flavorMenuBase = 100;
    static constexpr int divisionMenuBase = 200;

    explicit LfoDivFlavorCombo(const juce::String& labelText = {});
    ~LfoDivFlavorCombo() override;

    static juce::String divisionText(int id);
    static juce::String flavorText(int id);
    static juce::String flavorSuffix(int id);

    void setDivisionId(int id);
    void setFlavorId(int id);
    int getDivisionId() const noexcept { return divisionId; }
    int getFlavorId() const noexcept { return flavorId; }

    juce::String getShownText() const override;
    void mouseDown(const juce::MouseEvent& e) override;

    // The two-level menu with its entries' actions (what a click opens).
    juce::PopupMenu buildHierarchicalMenu();

    std::function<void(int)> onDivisionChanged;
    std::function<void(int)> onFlavorChanged;

private:
    void showHierarchicalPopup();
    void divisionPicked(int id);
    void flavorPicked(int id);

    int divisionId = 3;
    int flavorId = 1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LfoDivFlavorCombo)
};
} // namespace ui_components
