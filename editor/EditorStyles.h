#pragma once

#include "curve_editor/TransferFunctionPanel.h"
#include "panels/ControlPanelStyle.h"
#include "panels/HorizontalStrip.h"
#include "presets/PresetPanel.h"
#include "widgets/Chips.h"
#include "widgets/IconButton.h"
#include "widgets/InlineComboBox.h"
#include "widgets/MixerDisplay.h"
#include "widgets/MultiLayerLogoButton.h"
#include "widgets/TogglePillbox.h"
#include "widgets/TextButton.h"
#include "widgets/ThemeOverlayPanel.h"
#include "widgets/TooltipDisplayPanel.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <memory>

// The editor's own design tokens, derived from the theme's primary hue and saturation.
// Recomputed whenever the theme's generation moves; read on the message thread only.
struct EditorTokens
{
    // Top bar.
    juce::Colour topBarFill, topBarText, topBarRaised;
    float topBarFillAlpha = 1.0f, topBarTextAlpha = 0.8f;
    int topBarPaddingX = 16, topBarGap = 16;
    float topBarCornerRadius = 6.0f; // also the curve editor panel's
    int topBarBorderWidth = 1;
    float topBarShadowAlpha = 0.06f;
    int topBarShadowOffsetY = 1, topBarShadowRadius = 3;

    // Mixer display.
    juce::Colour mixerBackground, mixerHoverBackground, mixerLabel, mixerValue, mixerOutline, mixerHoverOutline;
    float mixerBackgroundAlpha = 1.0f, mixerHoverAlpha = 0.6f, mixerPressedAlpha = 0.6f, mixerOutlineAlpha = 0.8f;
    float mixerCornerRadius = 6.0f;
    int mixerPaddingX = 8, mixerPaddingY = 4;
    float mixerOutlineWidth = 1.0f;
    int mixerRowGap = 2, mixerReserved = 0;

    // Panels.
    std::int64_t panelReserved = 0;
    juce::Colour panelFill, panelBorder;
    float panelFillAlpha = 0.3f, panelBorderAlpha = 0.8f, panelCornerRadius = 6.0f;
    int panelPaddingX = 16, panelPaddingY = 8, panelLabelGap = 4;
    float panelBorderWidth = 1.0f;
    int panelShadowOffsetY = 3;
    float panelShadowAlpha = 0.14f;
    int panelShadowOffset = 4, panelShadowRadius = 9;
};

const EditorTokens& getEditorTokens();

// Style makers: each reads the current tokens and returns a record by value.
ui_panels::HorizontalStrip::Style makeTopStripStyle();
ui_panels::HorizontalStrip::Style makeSettingsStripStyle();
ui_panels::ControlPanelStyle makeControlPanelStyle();
transfer_function_editor::TransferFunctionPanel::Style makeTransferFunctionPanelStyle();
ui_core::ToneChip::Style makeToneChipStyle();
ui_core::ToneChip::Style makeToneChipHighlightStyle();
ui_core::ModSourceChip::Style makeModSourceChipStyle();
ui_core::ModSourceChip::Style makeModSourceChipActiveStyle();
ui_core::MultiLayerLogoButton::Style makeLogoButtonStyle();
ui_core::IconButton::Style makeEditorIconButtonStyle();
ui_core::TooltipDisplayPanel::Style makeTooltipPanelStyle();
// The status line as the window shows it: no background or border of its own.
ui_core::TooltipDisplayPanel::Style makeStatusLineStyle();
ui_core::InlineComboBox::Style makeOversamplingComboStyle();
Gui::PresetPanel::Style makePresetBarStyle();
ui_core::TextButton::Style makeNormButtonStyle();
ui_core::MixerDisplay::Style makeMixerDisplayStyle();
// The DC pill and the N/L indicator pill share this look.
ui_core::TogglePillbox::Style makeDcPillStyle();

// Whether two status-line styles draw the same.
bool sameStyle(const ui_core::TooltipDisplayPanel::Style& a, const ui_core::TooltipDisplayPanel::Style& b);
template <typename Style>
bool sameStyle(const Style& a, const Style& b)
{
    return a == b;
}

// Widget makers.
std::unique_ptr<ui_core::MultiLayerLogoButton> makeLogoButton();
std::unique_ptr<ui_core::IconButton> makeUndoButton();
std::unique_ptr<ui_core::IconButton> makeRedoButton();
std::unique_ptr<ui_core::IconButton> makeMenuButton();
std::unique_ptr<ui_core::TextButton> makeNormButton();
std::unique_ptr<ui_core::IconButton> makeGainLinkButton();
std::unique_ptr<ui_core::InlineComboBox> makeOversamplingCombo();
std::unique_ptr<ui_core::ModSourceChip> makeSlotChip(const juce::String& name, const juce::String& tooltip);
std::unique_ptr<ui_core::ModSourceChip> makeEnvSlotChip();
std::unique_ptr<ui_core::ModSourceChip> makeLfoSlotChip();
std::unique_ptr<ui_core::ToneChip> makeToneChip(const juce::String& name);
std::unique_ptr<ui_core::ToneChip> makePreToneChip();
std::unique_ptr<ui_core::ToneChip> makePostToneChip();
std::unique_ptr<ui_core::ToneChip> makeCharacterChip();

// Short names shown on the chips; "?" outside the known values.
juce::String toneTypeShortName(int type);
juce::String overflowModeShortName(int mode);

// The six theme values as stored in the "theme-settings" file: the theme overlay's own record.
using ThemeValues = ui_core::ThemeOverlayPanel::Values;

std::unique_ptr<juce::PropertiesFile> openThemeSettingsFile();
// Missing, unreadable or non-finite values read as their defaults.
ThemeValues readThemeSettings();
void saveThemeSettings(const ThemeValues& values);
void applyThemeValues(const ThemeValues& values);
// The "Customize Colors" overlay's look.
ui_core::ThemeOverlayPanel::Style makeThemeOverlayStyle();
