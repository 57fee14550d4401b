#pragma once

#include "panels/ControlPanelStyle.h"
#include "panels/LfoDivFlavorCombo.h"
#include "panels/OptionsWidgetStyles.h"
#include "panels/PackedRow.h"

namespace ui_panels
{
// The LFO's page of a modulator slot: shape, rate, units, division with
// flavour, and phase, in one packed row.
class LfoSourcePanel : public juce::Component
{
public:
    LfoSourcePanel();
    ~LfoSourcePanel() override;

    void setShapeIndex(int index);
    void setUnitsIndex(int index);
    int getShapeIndex() const noexcept { return shapeIndex; }
    int getUnitsIndex() const noexcept { return unitsIndex; }

    // Enables what the shape and units make meaningful; hides nothing.
    void updateControlVisibility();

    int getPreferredWidth() const;
    void makeWidgetStyles();
    void setHighlighted(bool shouldBeHighlighted);
    void applyStyles();
    bool isHighlighted() const noexcept { return highlighted; }

    void setStyle(const ControlPanelStyle& newStyle);

    ui_core::InlineComboBox shapeCombo { "Shape" };
    ui_core::NumberBox rateBox { "Rate" };
    ui_core::InlineComboBox unitsCombo { "Units" };
    ui_components::LfoDivFlavorCombo divisionCombo { "Div" };
    ui_core::NumberBox phaseBox { "Phase" };

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    std::vector<PackedEntry> rowEntries() const;

    ControlPanelStyle style;
    int unitsIndex = -1;
    int shapeIndex = -1;
    bool highlighted = false;
    ComboStyles comboStyles;
    NumberBoxStyles boxStyles;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LfoSourcePanel)
};
} // namespace ui_panels
