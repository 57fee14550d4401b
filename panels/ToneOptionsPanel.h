#pragma once

#include "panels/OptionsWidgetStyles.h"

namespace ui_panels
{
// The tone options page: the filter type of one side and the boxes that type
// uses, in one packed row. It paints nothing of its own.
class ToneOptionsPanel : public juce::Component
{
public:
    ToneOptionsPanel();
    ~ToneOptionsPanel() override;

    void setToneType(int toneType);
    int getToneType() const noexcept { return toneType; }

    // The impulse-response control shown for type 10; not owned.
    void setImpulseResponseControl(juce::Component* control);
    juce::Component* getImpulseResponseControl() const noexcept { return impulseResponseControl; }

    void setHighlighted(bool shouldBeHighlighted);
    bool isHighlighted() const noexcept { return highlighted; }

    void makeWidgetStyles();
    void refreshStyles();

    ui_core::InlineComboBox typeCombo { "Type" };
    ui_core::NumberBox resBox { "Res" };
    ui_core::NumberBox fatBox { "Fat" };
    ui_core::NumberBox freqBox { "Freq" };
    ui_core::NumberBox gainBox { "Gain" };
    ui_core::NumberBox lowBox { "LOW" };
    ui_core::NumberBox qBox { "Q" };
    ui_core::NumberBox mixBox { "Mix" };
    ui_core::NumberBox chokeBox { "Choke" };

    void resized() override;

private:
    std::vector<ui_core::NumberBox*> numberBoxes();
    void applyVariant();

    ComboStyles comboStyles;
    NumberBoxStyles boxStyles;
    bool highlighted = false;
    int toneType = 0;
    juce::Component* impulseResponseControl = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ToneOptionsPanel)
};
} // namespace ui_panels
