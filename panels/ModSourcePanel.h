/*
 * Declares the envelope follower's options panel. setInputIndex toggles its number boxes, and the
 * highlight flag selects between the two style variants that makeWidgetStyles builds.
 */
#pragma once

#include "panels/ControlPanelStyle.h"
#include "panels/OptionsWidgetStyles.h"
#include "panels/PackedRow.h"

namespace ui_panels
{
// The envelope follower's page of a modulator slot: input bus, side-chain
// high-pass, gain, rise and fall, in one packed row.
class ModSourcePanel : public juce::Component
{
public:
    ModSourcePanel();
    ~ModSourcePanel() override;

    void setInputIndex(int index);
    int getInputIndex() const noexcept { return inputIndex; }

    int getPreferredWidth() const;
    void makeWidgetStyles();
    void setHighlighted(bool shouldBeHighlighted);
    void applyStyles();
    bool isHighlighted() const noexcept { return highlighted; }

    void setStyle(const ControlPanelStyle& newStyle);

    ui_core::InlineComboBox inputCombo { "Input" };
    ui_core::NumberBox hpfBox { "HPF" };
    ui_core::NumberBox gainBox { "Gain" };
    ui_core::NumberBox riseBox { "Rise" };
    ui_core::NumberBox fallBox { "Fall" };

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    std::vector<PackedEntry> rowEntries() const;

    ControlPanelStyle style;
    // -1 is not a valid index, so the first setInputIndex call is never skipped as unchanged.
    int inputIndex = -1;
    // Used as the bool index into each style set: false picks variant 0, true picks variant 1.
    bool highlighted = false;
    ComboStyles comboStyles;
    // Rise and fall share one set; only the gain set carries a dB suffix.
    NumberBoxStyles gainStyles;
    NumberBoxStyles timeStyles;
    NumberBoxStyles hpfStyles;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ModSourcePanel)
};
} // namespace ui_panels
