/*
 * Derives the editor's look from the current theme. Each style maker fills a style struct from the
 * palette and the spacing, radius, stroke, control and button tokens. Each widget factory creates
 * a component, applies those styles, sets its tooltip and sizes it from measured text.
 * getEditorTokens caches colours built from the primary hue and saturation scale, and recomputes
 * them when the theme generation moves. The closing part reads, saves and applies theme values
 * through a properties file and the global themeSettings.
 */
#include "editor/EditorStyles.h"

#include "editor/EditorIcons.h"
#include "presets/PresetPanel.h"
#include "platform/Folders.h"
#include "widgets/DesignTokens.h"
#include "widgets/StyleMakers.h"
#include "widgets/ThemeSettings.h"
#include "widgets/Typography.h"

#include <cmath>

namespace
{
using ui_core::getThemePalette;

// Scales a base saturation by the theme's primary scale and clamps the result to 0..1. For
// example, 0.041 at scale 2 gives 0.082, while 0.474 at scale 3 gives 1.422 and clamps to 1.
float saturation(float factor) { return juce::jlimit(0.0f, 1.0f, factor * themeSettings.primarySaturationScale); }
// Every derived colour uses the primary hue at full opacity; only saturation and brightness vary.
juce::Colour hsb(float s, float b) { return juce::Colour::fromHSV(themeSettings.primaryHue, s, b, 1.0f); }
// The two low saturation levels the tokens use. At scale 1 they are 0.027 and 0.041.
float s1() { return saturation(0.027f); }
float s2() { return saturation(0.041f); }

// Assigns only the colour fields. Radii, alphas and widths read elsewhere here keep whatever a
// default-constructed EditorTokens holds.
EditorTokens computeEditorTokens()
{
    EditorTokens t;
    t.topBarFill = hsb(s1(), 0.10f);
    t.topBarText = hsb(s1(), 0.83f);
    t.topBarRaised = hsb(s2(), 0.14f);
    t.mixerBackground = hsb(s2(), 0.14f);
    t.mixerHoverBackground = hsb(s2(), 0.18f);
    t.mixerLabel = hsb(s1(), 0.10f);
    t.mixerValue = hsb(s1(), 0.83f);
    t.mixerOutline = hsb(s2(), 0.14f);
    t.mixerHoverOutline = hsb(s2(), 0.18f);
    t.panelFill = hsb(s2(), 0.18f);
    t.panelBorder = hsb(s2(), 0.18f);
    return t;
}

// Alpha is given as a 0..255 byte rather than a 0..1 float.
juce::Colour withAlphaByte(juce::Colour c, juce::uint8 alpha) { return c.withAlpha(alpha); }

// Rounds the measured width up, so text measuring 23.2 gets 24 pixels.
int textWidth(const juce::Font& font, const juce::String& text) { return (int) std::ceil(font.getStringWidthFloat(text)); }
} // namespace

// Both statics persist across calls. builtFor starts at -1 and is passed to themeGenerationMoved,
// which decides when to recompute. The returned reference stays valid because the tokens are
// static.
const EditorTokens& getEditorTokens()
{
    static EditorTokens tokens;
    static int builtFor = -1;
    if (ui_core::themeGenerationMoved(builtFor))
        tokens = computeEditorTokens();
    return tokens;
}

//==============================================================================
ui_panels::HorizontalStrip::Style makeTopStripStyle()
{
    const auto& p = getThemePalette();
    const auto& spacing = ui_core::getSpacingTokens();
    ui_panels::HorizontalStrip::Style s;
    s.fillColour = p[0];
    s.fillAlpha = 1.0f;
    s.borderColour = p[18];
    s.borderAlpha = 0.3f;
    s.borderWidth = 1.0f;
    s.cornerRadius = getEditorTokens().topBarCornerRadius;
    s.shadowAlpha = 0.06f;
    s.shadowOffsetY = 1;
    s.shadowRadius = 3;
    s.itemGap = spacing[6];
    s.paddingX = spacing[0];
    s.paddingY = spacing[6];
    s.separatorColour = juce::Colours::white;
    // With alpha 0 the separators stay invisible, even though their width and inset are set.
    s.separatorAlpha = 0.0f;
    s.separatorWidth = 1.0f;
    s.separatorInset = 0.25f;
    return s;
}

// Uses the same item gap and horizontal padding as the top strip. Fill, border and shadow are all
// zero, and vertical padding is 0.
ui_panels::HorizontalStrip::Style makeSettingsStripStyle()
{
    const auto& p = getThemePalette();
    const auto& spacing = ui_core::getSpacingTokens();
    ui_panels::HorizontalStrip::Style s;
    s.fillColour = p[1];
    s.fillAlpha = 0.0f;
    s.borderColour = p[18];
    s.borderAlpha = 0.0f;
    s.borderWidth = 0.0f;
    s.cornerRadius = 0.0f;
    s.shadowAlpha = 0.0f;
    s.shadowOffsetY = 0;
    s.shadowRadius = 0;
    s.itemGap = spacing[6];
    s.paddingX = spacing[0];
    s.paddingY = 0;
    s.separatorColour = juce::Colours::white;
    s.separatorAlpha = 0.0f;
    s.separatorWidth = 1.0f;
    s.separatorInset = 0.0f;
    return s;
}

ui_panels::ControlPanelStyle makeControlPanelStyle()
{
    const auto& p = getThemePalette();
    const auto& t = getEditorTokens();
    ui_panels::ControlPanelStyle s;
    // Fill, border and corner values come from the editor tokens. The link line uses p[45] at full
    // alpha when active and p[8] at 0.25 when idle.
    s.fillColour = t.panelFill;
    s.fillAlpha = 0.7f;
    s.borderColour = t.panelBorder;
    s.borderAlpha = t.panelBorderAlpha;
    s.borderWidth = t.panelBorderWidth;
    s.cornerRadius = t.panelCornerRadius;
    s.shadowAlpha = 0.14f;
    s.shadowOffsetY = 4;
    s.shadowRadius = 9;
    s.itemGap = 4;
    s.labelGap = t.panelLabelGap;
    s.padding = ui_core::getSpacingTokens()[4];
    s.linkLineWidth = 1.5f;
    s.linkLineCornerRadius = 6.0f;
    s.linkLineGap = 3.0f;
    s.linkActiveColour = p[45];
    s.linkActiveAlpha = 1.0f;
    s.linkIdleColour = p[8];
    s.linkIdleAlpha = 0.25f;
    return s;
}

// The second colour p[18], corner radius and shadow values match the top strip, but the background
// uses p[1] instead of p[0].
transfer_function_editor::TransferFunctionPanel::Style makeTransferFunctionPanelStyle()
{
    const auto& p = getThemePalette();
    const auto& spacing = ui_core::getSpacingTokens();
    transfer_function_editor::TransferFunctionPanel::Style s;
    s.backgroundColour = p[1];
    s.backgroundAlpha = 1.0f;
    s.secondColour = p[18];
    s.float4 = 0.3f;
    s.float5 = 1.0f;
    s.cornerRadius = getEditorTokens().topBarCornerRadius;
    s.shadowAlpha = 0.06f;
    s.shadowOffset = 1;
    s.shadowRadius = 3;
    s.inset = spacing[4];
    s.int11 = 32;
    s.int12 = 4;
    s.curveViewGap = 0;
    s.int14 = 0;
    s.int15 = 28;
    s.laneMixerHeight = 115;
    s.compactLaneMixerHeight = 70;
    s.int18 = 28;
    s.float19 = (float) spacing[6];
    return s;
}

ui_core::ToneChip::Style makeToneChipStyle()
{
    const auto& p = getThemePalette();
    const auto& c = ui_core::getControlTokens();
    const auto& spacing = ui_core::getSpacingTokens();
    ui_core::ToneChip::Style s;
    s.textColour = p[11];
    s.valueColour = p[12];
    s.activeValueColour = p[45];
    s.rowGap = 2;
    // The resting background is transparent. Hover fill and outline come from control token
    // colours 1 and 2, with their alphas and width.
    s.backgroundColour = juce::Colours::transparentBlack;
    s.hoverFillColour = c.colours[1];
    s.hoverFillAlpha = c.fillAlpha;
    s.hoverOutlineColour = c.colours[2];
    s.hoverOutlineAlpha = c.outlineAlpha;
    s.hoverOutlineWidth = c.outlineWidth;
    s.cornerRadius = c.cornerRadius;
    s.valueFont = ui_core::makeUiFont(ui_core::SemiBold, 13.0f);
    s.labelFont = ui_core::withKerning(ui_core::makeUiFont(ui_core::Medium, 11.0f), 0.1f);
    s.paddingX = spacing[0];
    s.paddingY = spacing[4];
    return s;
}

// Differs from the base style only in activeValueColour, taken from p[8].
ui_core::ToneChip::Style makeToneChipHighlightStyle()
{
    auto s = makeToneChipStyle();
    s.activeValueColour = getThemePalette()[8];
    return s;
}

// Copies every ToneChip style field one by one and then adds the bar. Edits to the tone chip look
// reach these chips only through the fields copied here.
ui_core::ModSourceChip::Style makeModSourceChipStyle()
{
    const auto& p = getThemePalette();
    const auto tone = makeToneChipStyle();
    ui_core::ModSourceChip::Style s;
    s.textColour = tone.textColour;
    s.valueColour = tone.valueColour;
    s.activeValueColour = tone.activeValueColour;
    s.rowGap = tone.rowGap;
    s.backgroundColour = tone.backgroundColour;
    s.hoverFillColour = tone.hoverFillColour;
    s.hoverFillAlpha = tone.hoverFillAlpha;
    s.hoverOutlineColour = tone.hoverOutlineColour;
    s.hoverOutlineAlpha = tone.hoverOutlineAlpha;
    s.hoverOutlineWidth = tone.hoverOutlineWidth;
    s.cornerRadius = tone.cornerRadius;
    s.valueFont = tone.valueFont;
    s.labelFont = tone.labelFont;
    s.paddingX = tone.paddingX;
    s.paddingY = tone.paddingY;
    s.showBar = true;
    s.barHeight = 10.0f;
    s.barOutlineWidth = ui_core::getStrokeTokens()[1];
    s.barInset = (float) ui_core::getSpacingTokens()[4];
    s.barCornerRadius = ui_core::getRadiusTokens()[3];
    s.barColour = p[12];
    s.barOnColour = p[45];
    // The bar outlines reuse the bar and on colours at byte alpha 0xB8.
    s.barOutlineColour = withAlphaByte(p[12], 0xB8);
    s.barOutlineOnColour = withAlphaByte(p[45], 0xB8);
    s.barTrackColour = p[4];
    return s;
}

// Moves the value colour, bar fill and bar outline for the on state to p[8], and keeps the rest.
ui_core::ModSourceChip::Style makeModSourceChipActiveStyle()
{
    const auto& p = getThemePalette();
    auto s = makeModSourceChipStyle();
    s.activeValueColour = p[8];
    s.barOnColour = p[8];
    s.barOutlineOnColour = withAlphaByte(p[8], 0xB8);
    return s;
}

ui_core::MultiLayerLogoButton::Style makeLogoButtonStyle()
{
    const auto& p = getThemePalette();
    const auto light = hsb(s1(), 0.83f), dark = hsb(s1(), 0.07f), bright = hsb(s1(), 0.94f);
    ui_core::MultiLayerLogoButton::Style s;
    // Holds one colour per layer, in the order of editor_icons::logoLayers. On hover, layers 0, 1
    // and 3 brighten, dark layers 2 and 4 stay the same, and the last layer takes p[45].
    s.layerColours = { light, light, dark, light, dark, light };
    s.hoverLayerColours = { bright, hsb(saturation(0.474f), 0.99f), dark, bright, dark, p[45] };
    s.logoSize = 54;
    s.logoPadding = 2;
    s.cornerRadius = 6.0f;
    s.reservedColour = juce::Colours::transparentBlack;
    s.hoverBackgroundColour = juce::Colours::transparentBlack;
    s.hoverBackgroundAlpha = 0.0f;
    return s;
}

ui_core::IconButton::Style makeEditorIconButtonStyle()
{
    // The preset bar's icon look, with the icon tokens' on colour and the top row's smaller icons.
    auto s = Gui::makeIconButtonStyle();
    s.iconOnColour = ui_core::getIconButtonTokens().colours[2];
    s.iconSize = 14;
    return s;
}

ui_core::TooltipDisplayPanel::Style makeTooltipPanelStyle()
{
    const auto& p = getThemePalette();
    ui_core::TooltipDisplayPanel::Style s;
    s.backgroundColour = p[1];
    // The text colour comes from the theme hue rather than the palette.
    s.textColour = hsb(s2(), 0.64f);
    auto nunito = ui_core::makeTextStyle(ui_core::typeInput).font;
    // The height is 15 scaled by 1.07, or 16.05, before kerning is applied.
    s.font = ui_core::withKerning(nunito.withHeight(15.0f * 1.07f), 0.05f);
    s.padding = ui_core::getSpacingTokens()[1];
    s.cornerRadius = 0.0f;
    s.borderColour = juce::Colours::transparentBlack;
    s.borderWidth = 0.0f;
    s.backgroundAlpha = 1.0f;
    return s;
}

// Keeps the tooltip font and padding but uses surface colours, with background alpha 0 so nothing
// is filled.
ui_core::TooltipDisplayPanel::Style makeStatusLineStyle()
{
    const auto& surfaces = ui_core::getSurfaceTokens();
    auto s = makeTooltipPanelStyle();
    s.backgroundColour = surfaces[0];
    s.borderColour = surfaces[3];
    s.cornerRadius = 0.0f;
    s.borderWidth = 0.0f;
    s.backgroundAlpha = 0.0f;
    return s;
}

// Compares the eight style fields one by one, including exact float comparison of padding, radius,
// width and alpha.
bool sameStyle(const ui_core::TooltipDisplayPanel::Style& a, const ui_core::TooltipDisplayPanel::Style& b)
{
    return a.backgroundColour == b.backgroundColour && a.textColour == b.textColour && a.font == b.font
           && a.padding == b.padding && a.cornerRadius == b.cornerRadius && a.borderColour == b.borderColour
           && a.borderWidth == b.borderWidth && a.backgroundAlpha == b.backgroundAlpha;
}

ui_core::InlineComboBox::Style makeOversamplingComboStyle()
{
    auto s = ui_core::makeInlineComboBoxStyle();
    s.textColour = getThemePalette()[8];
    return s;
}

Gui::PresetPanel::Style makePresetBarStyle()
{
    const auto& p = getThemePalette();
    Gui::PresetPanel::Style s;
    s.background = p[0];
    s.backgroundAlpha = 1.0f;
    s.border = p[18];
    // Alpha 0 hides the border even though its width is 1.
    s.borderAlpha = 0.0f;
    s.borderWidth = 1.0f;
    s.cornerRadius = 6.0f;
    s.shadowAlpha = 0.06f;
    s.shadowOffsetY = 1;
    s.shadowRadius = 3;
    s.saveColumnWidth = 28;
    s.gap = ui_core::getSpacingTokens()[6];
    return s;
}

ui_core::TextButton::Style makeNormButtonStyle()
{
    const auto& p = getThemePalette();
    const auto& variant = ui_core::getButtonTokens()[3];
    ui_core::TextButton::Style s;
    s.font = ui_core::withKerning(ui_core::makeUiFont(ui_core::Medium, 11.0f), 0.1f);
    s.justification = juce::Justification::centred;
    s.uppercase = true;
    s.textColour = p[8];
    s.textHoverColour = p[7];
    s.textDownColour = p[10];
    s.textDisabledColour = p[12];
    s.textOnColour = p[7];
    s.backgroundColour = variant.colours[0];
    s.backgroundHoverColour = variant.colours[1];
    s.backgroundDownColour = variant.colours[2];
    s.backgroundOnColour = variant.colours[0];
    s.borderOnColour = p[19];
    // With resting alpha 0, only the hover, down and on states draw a fill. The five alphas for
    // those states come from alphas 1 to 5 of button variant 3.
    s.backgroundAlpha = 0.0f;
    s.backgroundHoverAlpha = variant.alphas[1];
    s.backgroundDownAlpha = variant.alphas[2];
    s.backgroundOnAlpha = variant.alphas[3];
    s.backgroundOnHoverAlpha = variant.alphas[4];
    s.backgroundOnDownAlpha = variant.alphas[5];
    s.cornerRadius = 8.0f;
    s.paddingX = 4;
    s.paddingY = 1;
    s.minWidth = 0;
    s.minHeight = 0;
    return s;
}

//==============================================================================
namespace
{
// Undo, redo and menu share this 24 by 24 size and the preset bar's icon style. The gain link
// instead uses makeEditorIconButtonStyle at 18 by 18.
std::unique_ptr<ui_core::IconButton> makeTopRowButton(const char* name, const char* svg)
{
    auto button = std::make_unique<ui_core::IconButton>(name);
    button->setStyle(Gui::makeIconButtonStyle());
    button->setIcon(svg);
    button->setSize(24, 24);
    return button;
}
} // namespace

std::unique_ptr<ui_core::MultiLayerLogoButton> makeLogoButton()
{
    auto logo = std::make_unique<ui_core::MultiLayerLogoButton>("logo");
    // Each layer is parsed from its SVG first. Layers and style are both set before
    // rebuildTintedLayers is called.
    for (int i = 0; i < ui_core::MultiLayerLogoButton::numLayers; ++i)
        logo->layers[(size_t) i] = ui_core::parseSvg(editor_icons::logoLayers[i]);
    logo->setStyle(makeLogoButtonStyle());
    logo->rebuildTintedLayers();
    logo->setTooltip("Halvik");
    return logo;
}

// Undo and redo get no tooltip here, unlike the menu button.
std::unique_ptr<ui_core::IconButton> makeUndoButton() { return makeTopRowButton("undo", editor_icons::undoArrow); }
std::unique_ptr<ui_core::IconButton> makeRedoButton() { return makeTopRowButton("redo", editor_icons::redoArrow); }

std::unique_ptr<ui_core::IconButton> makeMenuButton()
{
    auto button = makeTopRowButton("menu", editor_icons::menuBars);
    button->setTooltip("Menu");
    return button;
}

std::unique_ptr<ui_core::TextButton> makeNormButton()
{
    auto button = std::make_unique<ui_core::TextButton>("autoNormalize");
    button->setText("NORM");
    // A toggle, so a click flips its state and the style's on colours apply.
    button->setClickingTogglesState(true);
    button->setStyle(makeNormButtonStyle());
    button->setTooltip("Normalize input and apply inverse to output to restore the dynamics. Allows hitting the "
                       "waveshaper at a consistent level regardless of input dynamics.");
    return button;
}

std::unique_ptr<ui_core::IconButton> makeGainLinkButton()
{
    auto button = std::make_unique<ui_core::IconButton>("gainLink");
    button->setStyle(makeEditorIconButtonStyle());
    button->setIcon(editor_icons::chainLink);
    button->setClickingTogglesState(true);
    button->setTooltip("Link: input gain changes are compensated by output gain. Output remains independently "
                       "adjustable.");
    button->setSize(18, 18);
    return button;
}

ui_core::MixerDisplay::Style makeMixerDisplayStyle()
{
    const auto& p = getThemePalette();
    const auto& t = getEditorTokens();
    const auto& spacing = ui_core::getSpacingTokens();
    ui_core::MixerDisplay::Style s;
    s.valueFont = ui_core::makeMonoFont(14.0f);
    s.labelFont = ui_core::withKerning(ui_core::makeUiFont(ui_core::Medium, 11.0f), 0.1f);
    s.unitFont = ui_core::makeUiFont(ui_core::Medium, 11.0f);
    s.labelColour = p[11];
    s.valueColour = p[45];
    s.unitColour = p[45].withAlpha((juce::uint8) 0xB8);
    s.background = t.mixerBackground;
    s.hoverBackground = t.mixerHoverBackground;
    // The pressed background takes the mixerLabel token. With backgroundAlpha 0, the resting
    // display has no fill.
    s.pressedBackground = t.mixerLabel;
    s.backgroundAlpha = 0.0f;
    s.hoverBackgroundAlpha = t.mixerHoverAlpha;
    s.pressedBackgroundAlpha = t.mixerPressedAlpha;
    s.outlineColour = t.mixerHoverOutline;
    s.outlineAlpha = t.mixerOutlineAlpha;
    s.outlineWidth = t.mixerOutlineWidth;
    s.cornerRadius = t.mixerCornerRadius;
    s.paddingX = spacing[4];
    s.paddingY = spacing[4];
    return s;
}

ui_core::TogglePillbox::Style makeDcPillStyle()
{
    const auto& p = getThemePalette();
    ui_core::TogglePillbox::Style s;
    s.font = ui_core::withKerning(ui_core::makeUiFont(ui_core::SemiBold, 10.0f), 0.1f);
    s.textColour = p[12];
    s.textOnColour = p[1];
    s.borderColour = p[12].withAlpha((juce::uint8) 0xB8);
    s.borderOnColour = p[45].withAlpha((juce::uint8) 0xB8);
    s.fillOnColour = p[45];
    s.dividerColour = p[12].withAlpha((juce::uint8) 0xB8);
    s.borderWidth = ui_core::getStrokeTokens()[1];
    s.cornerRadius = ui_core::getRadiusTokens()[3];
    s.paddingX = ui_core::getSpacingTokens()[6];
    s.paddingY = 1;
    return s;
}

std::unique_ptr<ui_core::InlineComboBox> makeOversamplingCombo()
{
    auto combo = std::make_unique<ui_core::InlineComboBox>("OS");
    // Item ids start at 1, so 1x is id 1 and 16x is id 5.
    int id = 1;
    for (auto* text : { "1x", "2x", "4x", "8x", "16x" })
        combo->addItem(text, id++);
    const auto style = makeOversamplingComboStyle();
    combo->setStyle(style);
    combo->setTooltip("Oversampling: Increase internal sampling rate to mitigate aliasing artifacts.");
    // Fits the wider of the label "OS" and the longest item "16x", plus twice spacing token 0 plus
    // 6. With widths 14 and 22 and a spacing of 8, that gives 22 + 16 + 6 = 44.
    const int inner = juce::jmax(textWidth(style.labelFont, "OS"), textWidth(style.textFont, "16x"));
    combo->setSize(inner + 2 * ui_core::getSpacingTokens()[0] + 6, 40);
    return combo;
}

std::unique_ptr<ui_core::ModSourceChip> makeSlotChip(const juce::String& name, const juce::String& tooltip)
{
    auto chip = std::make_unique<ui_core::ModSourceChip>(name);
    const auto style = makeModSourceChipStyle();
    chip->setStyle(style);
    chip->setActiveStyle(makeModSourceChipActiveStyle());
    chip->setTooltip(tooltip);
    // Both ENV and LFO are measured whatever name is passed, so the two slot chips get the same
    // width. With ENV at 26 and paddingX 8, the width is max(40, 26) + 16 = 56.
    const int words = juce::jmax(textWidth(style.labelFont, "ENV"), textWidth(style.labelFont, "LFO"));
    chip->setSize(juce::jmax(40, words) + 2 * style.paddingX, 40);
    return chip;
}

std::unique_ptr<ui_core::ModSourceChip> makeEnvSlotChip()
{
    return makeSlotChip("Env", "Click to configure modulator. Right-click for type and reset options.");
}

std::unique_ptr<ui_core::ModSourceChip> makeLfoSlotChip()
{
    return makeSlotChip("LFO", "Click to configure modulator. Right-click for type and reset options.");
}

std::unique_ptr<ui_core::ToneChip> makeToneChip(const juce::String& name)
{
    auto chip = std::make_unique<ui_core::ToneChip>(name);
    const auto style = makeToneChipStyle();
    chip->setStyle(style);
    chip->setHighlightStyle(makeToneChipHighlightStyle());
    chip->setTooltip("Click for tone options; hover for dials. Right-click for type.");
    // Measures "POST" and all 11 short type names in both fonts, so the chip's width fits any type
    // name it may show.
    int widest = juce::jmax(textWidth(style.labelFont, "POST"), textWidth(style.valueFont, "POST"));
    for (int type = 0; type <= 10; ++type)
        widest = juce::jmax(widest, textWidth(style.valueFont, toneTypeShortName(type)),
                            textWidth(style.labelFont, toneTypeShortName(type)));
    chip->setSize(widest + 2 * ui_core::getSpacingTokens()[0], 40);
    return chip;
}

std::unique_ptr<ui_core::ToneChip> makePreToneChip() { return makeToneChip("Pre"); }
std::unique_ptr<ui_core::ToneChip> makePostToneChip() { return makeToneChip("Post"); }

std::unique_ptr<ui_core::ToneChip> makeCharacterChip()
{
    auto chip = std::make_unique<ui_core::ToneChip>("Character");
    const auto style = makeToneChipStyle();
    chip->setStyle(style);
    chip->setHighlightStyle(makeToneChipHighlightStyle());
    chip->setTooltip("Character: clipping mode, hysteresis, and bias. Click for options.");
    // Sized from the "CHARACTER" label alone, plus padding on both sides.
    chip->setSize(textWidth(style.labelFont, "CHARACTER") + 2 * style.paddingX, 40);
    return chip;
}

//==============================================================================
juce::String toneTypeShortName(int type)
{
    static const char* const names[] = { "Off", "LP 12", "LP 24", "LS", "HS", "Smile", "Bell", "Hyst", "HP 12", "HP 24", "IR" };
    // Holds 11 names for types 0..10. Negative or larger values give "?".
    return type >= 0 && type < (int) std::size(names) ? names[type] : "?";
}

juce::String overflowModeShortName(int mode)
{
    static const char* const names[] = { "Hard", "Soft", "Lin", "Mir", "Sur" };
    // Holds 5 names for modes 0..4. Anything else gives "?".
    return mode >= 0 && mode < (int) std::size(names) ? names[mode] : "?";
}

//==============================================================================
namespace
{
// Passed to openPropertiesFile as the save delay.
constexpr int themeSaveDelayMs = 3000;

float readNumber(const juce::PropertiesFile& file, const char* key, float fallback)
{
    if (! file.containsKey(key))
        return fallback;
    const auto value = file.getValue(key).trim();
    // Falls back when the trimmed text is empty or holds anything but digits, '.', signs and e/E.
    // For example, " 0.5 " is accepted as 0.5, while "abc" gives the fallback.
    if (! value.containsOnly("0123456789.-+eE") || value.isEmpty())
        return fallback;
    const double number = value.getDoubleValue();
    // A non-finite parse also gives the fallback rather than reaching a colour.
    return std::isfinite(number) ? (float) number : fallback;
}
} // namespace

std::unique_ptr<juce::PropertiesFile> openThemeSettingsFile()
{
    return platform::openPropertiesFile("theme-settings", themeSaveDelayMs);
}

ThemeValues readThemeSettings()
{
    ThemeValues v;
    auto file = openThemeSettingsFile();
    // When the file cannot be opened, the default ThemeValues are returned unchanged.
    if (file == nullptr)
        return v;
    v.primaryHue = readNumber(*file, "primaryHue", v.primaryHue);
    v.secondaryHue = readNumber(*file, "secondaryHue", v.secondaryHue);
    // The shared key saturationScale, default 1, is the fallback for both per-colour scale keys.
    const float scale = readNumber(*file, "saturationScale", 1.0f);
    v.primarySaturationScale = readNumber(*file, "primarySaturationScale", scale);
    v.secondarySaturationScale = readNumber(*file, "secondarySaturationScale", scale);
    v.glowEnabled = file->getBoolValue("glowEnabled", v.glowEnabled);
    v.glowIntensity = readNumber(*file, "glowIntensity", v.glowIntensity);
    return v;
}

void saveThemeSettings(const ThemeValues& values)
{
    auto file = openThemeSettingsFile();
    if (file == nullptr)
        return;
    file->setValue("primaryHue", values.primaryHue);
    file->setValue("secondaryHue", values.secondaryHue);
    file->setValue("primarySaturationScale", values.primarySaturationScale);
    file->setValue("secondarySaturationScale", values.secondarySaturationScale);
    file->setValue("glowEnabled", values.glowEnabled);
    file->setValue("glowIntensity", values.glowIntensity);
    // Every value is set first. The save then runs under the file's lock, and only when the file
    // reports pending changes.
    const juce::ScopedLock lock(file->getLock());
    if (file->needsToBeSaved())
        file->saveIfNeeded();
}

void applyThemeValues(const ThemeValues& v)
{
    // Writes into the global themeSettings, the same object that saturation and hsb above read.
    setThemeSettings(themeSettings, v.primaryHue, v.secondaryHue, v.primarySaturationScale, v.secondarySaturationScale,
                     v.glowEnabled, v.glowIntensity);
}

ui_core::ThemeOverlayPanel::Style makeThemeOverlayStyle()
{
    const auto& p = getThemePalette();
    const auto& spacing = ui_core::getSpacingTokens();
    const auto& radius = ui_core::getRadiusTokens();
    ui_core::ThemeOverlayPanel::Style s;
    s.backdropColour = p[5];
    s.backdropAlpha = 0.7f;
    s.cardColour = p[1];
    s.borderColour = p[17];
    s.cornerRadius = radius[7];
    s.borderWidth = ui_core::getStrokeTokens()[1];
    // The card is 320 wide with 24 padding, and its buttons use the default text button style at
    // height 28.
    s.padding = 24;
    s.cardWidth = 320;
    s.titleColour = p[8];
    s.titleFont = ui_core::makeTextStyle(ui_core::typeTitle).font;
    s.labelColour = p[11];
    s.labelFont = ui_core::makeTextStyle(ui_core::typeBody).font;
    s.valueColour = p[8];
    s.valueFont = ui_core::makeTextStyle(ui_core::typeBody).font;
    s.trackColour = p[16];
    s.thumbColour = p[8];
    s.rowHeight = 20;
    s.gap = spacing[7];
    s.swatchSize = 20;
    s.smallRadius = radius[1];
    s.buttonStyle = ui_core::makeTextButtonStyle();
    s.buttonHeight = 28;
    s.buttonGap = spacing[6];
    return s;
}
