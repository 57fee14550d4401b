/*
 * Builds the plain and highlighted variants of the options pages' combo and number box styles,
 * plus a helper that sets up a number box in one call.
 */
#include "panels/OptionsWidgetStyles.h"

#include "widgets/StyleMakers.h"
#include "widgets/ThemeSettings.h"

namespace ui_panels
{
ComboStyles makeOptionsComboStyles()
{
    ComboStyles styles;
    auto plain = ui_core::makeInlineComboBoxStyle();
    plain.paddingX = 2;
    // The highlighted copy changes only colours, so both variants measure the same in packedWidth.
    auto highlighted = plain;
    highlighted.textColour = ui_core::getThemePalette()[8];
    styles.variants[0] = plain;
    styles.variants[1] = highlighted;
    return styles;
}

NumberBoxStyles makeOptionsNumberBoxStyles(const juce::String& suffix)
{
    NumberBoxStyles styles;
    auto plain = ui_core::makeNumberBoxStyle();
    plain.suffix = suffix;
    auto highlighted = plain;
    const auto accent = ui_core::getThemePalette()[8];
    highlighted.valueColour = accent;
    highlighted.activeOutlineColour = accent;
    styles.variants[0] = plain;
    styles.variants[1] = highlighted;
    return styles;
}

void setUpNumberBox(ui_core::NumberBox& box, double min, double max, double interval, double initial,
                    const juce::String& tooltip, const ui_core::ValueFormat& format)
{
    box.setRange(min, max, interval);
    // The initial value is set without a change notification, so value callbacks do not run during
    // setup.
    box.setValue(initial, juce::dontSendNotification);
    box.setTooltip(tooltip);
    box.setValueFormat(format);
}
} // namespace ui_panels
