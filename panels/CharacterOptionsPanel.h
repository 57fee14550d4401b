#pragma once

#include "panels/OptionsWidgetStyles.h"
#include "widgets/InlineToggleButton.h"

namespace ui_panels
{
// The character options page: overflow mode, surge time, Bias, the hysteresis
// switch and its loop width, in one packed row. It paints nothing of its own.
class CharacterOptionsPanel : public juce::Component
{
public:
    CharacterOptionsPanel();
    ~CharacterOptionsPanel() override;

    void setOverflowMode(int mode);
    int getOverflowMode() const noexcept { return overflowMode; }

    void setHysteresisEnabled(bool on);

    void setHighlighted(bool shouldBeHighlighted);
    bool isHighlighted() const noexcept { return highlighted; }

    void makeWidgetStyles();
    void refreshStyles();

    ui_core::InlineComboBox overflowCombo { "Overflow" };
    ui_core::InlineToggleButton hysteresisToggle { "Hysteresis" };
    ui_core::NumberBox coercivityBox { "Coercivity" };
    ui_core::NumberBox biasBox { "Bias" };
    ui_core::NumberBox surgeBox { "Surge" };

    void resized() override;

private:
    void applyVariant();

    ComboStyles comboStyles;
    NumberBoxStyles boxStyles;
    ui_core::InlineToggleButton::Style toggleStyle;
    bool highlighted = false;
    int overflowMode = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CharacterOptionsPanel)
};
} // namespace ui_panels
