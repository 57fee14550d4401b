/*
 * Builds the Style records for the shared widgets from the theme palette and token tables, reading
 * them on each call rather than keeping copies. The icon-button makers share one mapping from a
 * button variant, then set icon colours and sizes. The drop-down maker fills indexed colour, alpha
 * and integer slots and then derives its popup from them. The two preset buttons combine the nav
 * icon style with inline SVG chevrons.
 */
#include "widgets/StyleMakers.h"

#include "widgets/DesignTokens.h"
#include "widgets/ThemeSettings.h"
#include "widgets/Typography.h"

#include <cmath>

namespace ui_core
{
namespace
{
// One zero-alpha colour shared by every background, well, outline and track meant to stay
// invisible.
const juce::Colour transparent { colours::transparent };

// Adds 0.1 kerning; used for the small medium-weight label fonts.
juce::Font kerned(juce::Font font)
{
    return withKerning(std::move(font), 0.1f);
}

IconButton::Style iconStyleFromVariant(const ButtonVariantTokens& variant)
{
    // The resting background stays transparent whatever the variant. Variant colours 1, 2 and 0
    // become the hover, down and on backgrounds, and alphas 1 to 5 the matching state alphas.
    // alphas[0] and later colour slots are not read.
    IconButton::Style s;
    s.backgroundColour = transparent;
    s.backgroundHoverColour = variant.colours[1];
    s.backgroundDownColour = variant.colours[2];
    s.backgroundOnColour = variant.colours[0];
    s.hoverAlpha = variant.alphas[1];
    s.downAlpha = variant.alphas[2];
    s.onAlpha = variant.alphas[3];
    s.onHoverAlpha = variant.alphas[4];
    s.onDownAlpha = variant.alphas[5];
    s.cornerRadius = getIconButtonTokens().cornerRadius;
    // No icon style made in this file turns the focus ring back on.
    s.showFocusRing = false;
    return s;
}
} // namespace

IconButton::Style makeToolbarIconButtonStyle()
{
    const auto& p = getThemePalette();
    auto s = iconStyleFromVariant(getButtonTokens()[1]);
    s.iconColour = p[49];
    s.iconHoverColour = p[50];
    s.iconDownColour = p[57];
    s.iconDisabledColour = p[58];
    s.focusColour = p[19];
    s.iconOnColour = p[49];
    s.onOutlineColour = p[25];
    // Padding and icon size differ per maker: toolbar 3 and 18, subtle and nav 0 and 15, tool 2
    // and 20.
    s.iconPadding = 3;
    s.iconSize = 18;
    return s;
}

IconButton::Style makeSubtleIconButtonStyle()
{
    const auto& p = getThemePalette();
    auto s = iconStyleFromVariant(getButtonTokens()[5]);
    s.iconColour = p[55];
    // Subtle and nav differ only in hover colour, on colour and on outline; both use variant 5.
    s.iconHoverColour = p[54];
    s.iconDownColour = p[57];
    s.iconDisabledColour = p[58];
    s.focusColour = p[19];
    s.iconOnColour = p[54];
    s.onOutlineColour = p[19];
    s.iconPadding = 0;
    s.iconSize = 15;
    return s;
}

IconButton::Style makeNavIconButtonStyle()
{
    const auto& p = getThemePalette();
    auto s = iconStyleFromVariant(getButtonTokens()[5]);
    s.iconColour = p[55];
    s.iconHoverColour = p[49];
    s.iconDownColour = p[57];
    s.iconDisabledColour = p[58];
    s.focusColour = p[19];
    s.iconOnColour = p[49];
    s.onOutlineColour = p[25];
    s.iconPadding = 0;
    s.iconSize = 15;
    return s;
}

IconButton::Style makeToolIconButtonStyle()
{
    const auto& p = getThemePalette();
    const auto& variant = getButtonTokens()[3];
    auto s = iconStyleFromVariant(variant);
    s.iconColour = p[55];
    s.iconHoverColour = p[55];
    s.iconDownColour = p[57];
    s.iconDisabledColour = p[58];
    s.focusColour = p[19];
    s.iconOnColour = p[49];
    // With a transparent on outline and onAlpha 0, a toggled-on tool button shows no background
    // until hovered or pressed, where the variant's alphas still apply.
    s.onOutlineColour = transparent;
    s.onAlpha = 0.0f;
    s.onHoverAlpha = variant.alphas[4];
    s.onDownAlpha = variant.alphas[5];
    s.iconPadding = 2;
    s.iconSize = 20;
    return s;
}

VerticalSlider::Style makeVerticalSliderStyle()
{
    const auto& p = getThemePalette();
    VerticalSlider::Style s;
    s.borderColour = p[20];
    s.borderHoverColour = p[21];
    s.borderDragColour = p[22];
    s.borderDisabledColour = p[12];
    // Fill opacity rises from rest to hover to drag. The disabled fill reuses the disabled
    // border's palette slot at low opacity.
    s.fillColour = p[45].withAlpha(static_cast<juce::uint8>(0xb8));
    s.fillHoverColour = p[46].withAlpha(static_cast<juce::uint8>(0xe0));
    s.fillDragColour = p[47].withAlpha(static_cast<juce::uint8>(0xff));
    s.fillDisabledColour = p[12].withAlpha(static_cast<juce::uint8>(0x4c));
    s.wellColour = transparent;
    s.focusColour = p[24];
    s.borderWidth = getStrokeTokens()[1];
    s.inset = 1;
    s.cornerRadius = getRadiusTokens()[3];
    s.fillGap = static_cast<float>(getSpacingTokens()[4]);
    s.thumbHeight = 0.0f;
    s.thumbMix = 0.15f;
    s.thumbAlphaScale = 1.2f;
    s.gradientStrength = 0.1f;
    s.showFocusOutline = false;
    // No label text by default.
    s.label = {};
    s.labelColour = p[11];
    s.labelHoverColour = p[8];
    s.labelDragColour = p[9];
    s.labelOffsetY = 3;
    return s;
}

SliderTextEntry::Style makeSliderTextEntryStyle()
{
    const auto& p = getThemePalette();
    SliderTextEntry::Style s;
    // Replaces the entry's built-in defaults of white text on a dark backdrop with the mono text
    // style and palette colours.
    s.font = makeTextStyle(typeMono).font;
    s.textColour = p[7];
    s.caretColour = p[49];
    s.backdropColour = p[4].withAlpha(static_cast<juce::uint8>(0xd9));
    s.cornerRadius = getRadiusTokens()[3];
    return s;
}

ModDepthRing::Style makeModDepthRingStyle()
{
    const auto& p = getThemePalette();
    ModDepthRing::Style s;
    s.trackColour = p[18];
    s.trackAlpha = 0.18f;
    s.trackWidth = 2.0f;
    s.depthColour = p[8];
    s.depthAlpha = 0.85f;
    s.depthWidth = 2.5f;
    s.dotColour = p[8];
    s.dotAlpha = 1.0f;
    s.dotRadius = 4.5f;
    s.minRadius = 22.0f;
    s.hitTolerance = 8.0f;
    // 3π/4 radians is 135 degrees.
    s.halfSweep = 3.0f * juce::MathConstants<float>::pi / 4.0f;
    return s;
}

Rotary3DKnob::Style makeRotary3DKnobStyle()
{
    const auto& p = getThemePalette();
    Rotary3DKnob::Style s;
    s.rimColour = p[3];
    s.shadowColour = p[4];
    s.highlightColour = p[7];
    s.backdropColour = p[5];
    s.highlightAlpha = 0.14f;
    s.glowColour = p[7];
    s.glowAlpha = 0.22f;
    s.bodyScale = 0.9f;
    s.trackColour = withAlpha(p[11], getOpacityTokens()[13]);
    s.valueArcColour = p[45];
    s.arcWidth = 3.0f;
    s.pointerColour = p[7];
    s.pointerLength = 8.0f;
    s.pointerWidth = 2.0f;
    s.outlineColour = p[16];
    s.outlineWidth = 1.0f;
    s.showFocusRing = false;
    s.focusColour = p[19];
    s.focusBackColour = p[0];
    // The body shares palette slot 3 with the rim, and the accent matches the value arc.
    s.bodyColour = p[3];
    s.accentColour = p[45];
    s.labelColour = p[11];
    s.labelGap = 1;
    s.labelHeight = 18.0f;
    return s;
}

TextButton::Style makeTextButtonStyle()
{
    const auto& p = getThemePalette();
    const auto& variant = getButtonTokens()[3];
    const auto& surface = getSurfaceTokens();
    const auto& opacity = getOpacityTokens();
    const auto text = makeTextStyle(typeButtonLabel);

    TextButton::Style s;
    s.font = text.font;
    s.justification = juce::Justification::centred;
    // Uppercasing follows the flag of the button-label text style, not a fixed value.
    s.uppercase = text.flag;
    s.textColour = variant.colours[3];
    s.textHoverColour = variant.colours[4];
    s.textDownColour = p[9];
    s.textDisabledColour = p[12];
    s.textOnColour = p[7];
    // All four background states share one colour. They differ only through the six alphas taken
    // from opacity slots 6 to 11 below.
    s.backgroundColour = surface[0];
    s.backgroundHoverColour = surface[0];
    s.backgroundDownColour = surface[0];
    s.backgroundOnColour = surface[0];
    s.borderColour = surface[3];
    s.borderHoverColour = p[16];
    s.borderDownColour = p[18];
    s.borderOnColour = surface[4];
    s.borderOnHoverColour = surface[4];
    s.backgroundAlpha = opacity[6];
    s.backgroundHoverAlpha = opacity[7];
    s.backgroundDownAlpha = opacity[8];
    s.backgroundOnAlpha = opacity[9];
    s.backgroundOnHoverAlpha = opacity[10];
    s.backgroundOnDownAlpha = opacity[11];
    s.cornerRadius = variant.cornerRadius;
    s.paddingX = variant.paddingX;
    s.paddingY = variant.paddingY;
    s.minWidth = variant.minWidth;
    s.minHeight = variant.minHeight;
    s.reservedFlag = true;
    return s;
}

TextEditor::Style makeTextEditorStyle()
{
    const auto& p = getThemePalette();
    const auto& surface = getSurfaceTokens();
    TextEditor::Style s;
    s.font = makeTextStyle(typeInput).font;
    s.justification = juce::Justification::centredLeft;
    s.textColour = surface[1];
    s.placeholderColour = p[12];
    s.disabledTextColour = surface[2];
    s.highlightColour = surface[5];
    s.caretColour = p[49];
    s.backgroundColour = surface[0];
    s.outlineColour = surface[3];
    s.focusedOutlineColour = surface[4];
    s.shadowColour = surface[6];
    // Uses the same opacity slot as the text button's resting background.
    s.backgroundAlpha = getOpacityTokens()[6];
    s.highlightAlpha = 0.3f;
    s.outlineAlpha = 0.7f;
    s.focusedOutlineAlpha = 0.9f;
    s.shadowAlpha = 0.5f;
    s.cornerRadius = getRadiusTokens()[3];
    s.leftIndent = 8;
    s.topIndent = 4;
    s.minimumHeight = 28;
    s.multiLine = false;
    s.readOnly = false;
    s.reservedFlag = true;
    return s;
}

TextLabel::Style makeTextLabelStyle()
{
    const auto& p = getThemePalette();
    TextLabel::Style s;
    s.font = kerned(makeUiFont(FontWeight::Medium, 11.0f));
    s.justification = juce::Justification::centred;
    s.uppercase = true;
    s.textColour = p[11];
    s.disabledTextColour = p[12];
    s.paddingX = 0;
    s.paddingY = 0;
    s.minimumHeight = 14;
    return s;
}

void syncDropdownPopupStyle(DropdownStyle& style)
{
    const auto& p = getThemePalette();
    auto& popup = style.popup;
    // The popup reads the style's own font, radius and colour, alpha and integer slots. Call this
    // only after those slots are filled; makeDropdownStyle calls it last.
    popup.font = style.font;
    popup.backgroundColour = p[4];
    popup.borderColour = style.colour(11);
    popup.textColour = p[8];
    popup.highlightedTextColour = p[7];
    popup.secondaryTextColour = style.colour(4);
    popup.disabledTextColour = style.colour(5);
    const auto border = style.colour(11);
    // Shadow alpha is a fifth of the border's, so an opaque border gives 0.2.
    popup.shadowColour = withAlpha(border, border.getFloatAlpha() * 0.2f);
    // Stored alphas are clamped to [0, 1] before use.
    popup.highlightedBackgroundColour = withAlpha(style.colour(8), std::clamp(style.alpha(2), 0.0f, 1.0f));
    popup.pressedBackgroundColour = withAlpha(style.colour(9), std::clamp(style.alpha(3), 0.0f, 1.0f));
    // Separator alpha is 0.4 of the border's but never under 0.05. An opaque border gives 0.4, and
    // a transparent one still leaves a faint 0.05 separator.
    popup.separatorColour = withAlpha(border, std::max(border.getFloatAlpha() * 0.4f, 0.05f));
    popup.cornerRadius = style.cornerRadius;
    popup.itemPaddingX = style.integer(1);
    popup.itemPaddingY = style.integer(2);
    popup.borderWidth = 1;
}

namespace
{
// The drop-down metric group, cached by the theme generation like the tokens.
struct DropdownMetrics
{
    std::array<int, 6> ints {};
    std::array<float, 3> floats {};
};

const DropdownMetrics& getDropdownMetrics()
{
    // Built once, then rebuilt only when themeGenerationMoved reports a change for builtFor;
    // otherwise callers get the same record back. The values are constants, so each rebuild yields
    // the same numbers.
    static DropdownMetrics record;
    static int builtFor = -1;
    if (themeGenerationMoved(builtFor))
    {
        DropdownMetrics fresh;
        fresh.ints = { 14, 24, 26, 32, 72, 18 };
        fresh.floats = { 2.0f, 3.75f, 3.0f };
        record = fresh;
    }
    return record;
}
} // namespace

DropdownStyle makeDropdownStyle()
{
    const auto& p = getThemePalette();
    const auto& variant = getButtonTokens()[3];
    const auto& surface = getSurfaceTokens();
    const auto& opacity = getOpacityTokens();
    const auto& spacing = getSpacingTokens();
    const auto& metrics = getDropdownMetrics();
    const auto text = makeTextStyle(typeInput);

    DropdownStyle s;
    s.font = text.font;
    s.uppercase = text.flag;
    s.justification = juce::Justification::centredLeft;

    // Metric slot 3 goes to style slot 4, and slot 4 to slot 3. With these metrics, height is 32
    // and width 72.
    const int height = metrics.ints[3];
    const int width = metrics.ints[4];
    s.ints[4] = height;
    s.ints[3] = width;
    // Worked example: 32 × 0.35 = 11.2, which rounds to 11 and is then raised to the floor of 12.
    s.ints[2] = std::max(12, static_cast<int>(std::lround(static_cast<double>(height) * 0.35)));
    s.ints[0] = spacing[1];
    s.ints[1] = spacing[2];
    s.cornerRadius = getRadiusTokens()[3];
    s.alphas[4] = 1.0f;

    // The order of these nineteen colours matters, because syncDropdownPopupStyle reads slots 4,
    // 5, 8, 9 and 11 by index.
    s.colours = { variant.colours[3], variant.colours[4], p[9], variant.colours[3], p[12], surface[2],
                  surface[0], surface[0], surface[0], surface[0],
                  surface[3], p[16], p[18], surface[3], p[12].withAlpha(static_cast<juce::uint8>(0x66)),
                  p[55], p[54], p[54], p[58] };

    s.alphas[0] = opacity[0];
    s.alphas[1] = opacity[1];
    s.alphas[2] = opacity[2];
    // Half of opacity slot 0, so 0.6 gives 0.3.
    s.alphas[3] = opacity[0] * 0.5f;

    // Must come last, since the popup copies the font, radius and slots set above.
    syncDropdownPopupStyle(s);
    return s;
}

InlineComboBox::Style makeInlineComboBoxStyle()
{
    const auto& p = getThemePalette();
    const auto& control = getControlTokens();
    const auto& surface = getSurfaceTokens();
    const auto& spacing = getSpacingTokens();

    InlineComboBox::Style s;
    s.textFont = makeUiFont(FontWeight::SemiBold, 13.0f);
    s.labelFont = kerned(makeUiFont(FontWeight::Medium, 11.0f));
    s.justification = juce::Justification::centred;
    s.labelColour = p[11];
    s.textColour = p[45];
    s.labelGap = 2;
    s.hoverFillColour = control.colours[1];
    s.hoverFillAlpha = control.fillAlpha;
    s.hoverOutlineColour = control.colours[2];
    s.hoverOutlineAlpha = control.outlineAlpha;
    s.hoverOutlineWidth = control.outlineWidth;
    s.cornerRadius = control.cornerRadius;
    s.paddingX = spacing[0];
    s.paddingY = spacing[4];

    // This popup is filled directly from control and surface tokens, not through
    // syncDropdownPopupStyle.
    auto& popup = s.popup;
    popup.font = s.textFont;
    popup.backgroundColour = p[4];
    popup.borderColour = surface[3];
    popup.textColour = p[8];
    popup.highlightedTextColour = p[7];
    popup.secondaryTextColour = control.colours[0];
    popup.disabledTextColour = p[12];
    popup.shadowColour = surface[3].withAlpha(static_cast<juce::uint8>(0x33));
    popup.highlightedBackgroundColour = withAlpha(surface[0], control.fillAlpha);
    // The pressed fill is 1.5 times the hover fill alpha, capped at 1: 0.4 gives 0.6, and 0.8
    // gives 1.
    popup.pressedBackgroundColour = withAlpha(surface[0], std::min(1.5f * control.fillAlpha, 1.0f));
    popup.separatorColour = surface[3].withAlpha(static_cast<juce::uint8>(0x66));
    popup.cornerRadius = control.cornerRadius;
    popup.itemPaddingX = control.itemPaddingX;
    popup.itemPaddingY = control.itemPaddingY;
    popup.borderWidth = 1;
    return s;
}

ui_panels::EditorPanelStyle makeEditorPanelStyle()
{
    const auto& p = getThemePalette();
    const auto& spacing = getSpacingTokens();
    ui_panels::EditorPanelStyle s;
    s.titleItemSpacing = spacing[0];
    s.buttonSpacing = spacing[4];
    s.actionsGap = spacing[7];
    s.horizontalPadding = spacing[0];
    s.fillColour = p[5];
    // Fill, border and shadow alphas, the border width and the shadow offset are all zero here.
    s.fillAlpha = 0.0f;
    s.borderColour = p[17];
    s.borderAlpha = 0.0f;
    s.borderWidth = 0.0f;
    s.cornerRadius = getRadiusTokens()[5];
    s.shadowAlpha = 0.0f;
    s.shadowOffsetY = 0;
    return s;
}

CustomScrollBarLookAndFeel::Style makeScrollBarStyle()
{
    const auto& p = getThemePalette();
    CustomScrollBarLookAndFeel::Style s;
    // Thumb opacity rises from rest to hover to press. The track is transparent except while
    // hovered, and even then only faintly.
    s.thumbColour = p[55].withAlpha(static_cast<juce::uint8>(0x40));
    s.thumbOverColour = p[55].withAlpha(static_cast<juce::uint8>(0x66));
    s.thumbDownColour = p[55].withAlpha(static_cast<juce::uint8>(0x99));
    s.trackColour = transparent;
    s.trackOverColour = p[3].withAlpha(static_cast<juce::uint8>(0x0d));
    s.width = 8.0f;
    s.cornerRadius = 2.0f;
    s.reservedFlag = false;
    return s;
}

WaveformVisualizerStyle makeWaveformVisualizerStyle()
{
    const auto& p = getThemePalette();
    const auto& cv = getCurveViewTokens();
    const auto& spacing = getSpacingTokens();

    WaveformVisualizerStyle s;
    s.backgroundColour = p[5];
    s.curveColour = cv.colour(5);
    s.curveWidth = cv.number(21);
    // Glow follows the shared theme settings as they are when this is called.
    s.glowEnabled = themeSettings.glowEnabled;
    s.glowIntensity = themeSettings.glowIntensity;
    s.glowSpreadScale = 1.0f;
    s.glowSpread = 24.0f;
    s.curveCoreColour = cv.colour(6);
    s.curveCoreWidth = 1.0f;
    s.laneCurveColour = cv.colour(7);
    s.laneCurveCoreColour = cv.colour(8);
    s.laneCurveWidth = 1.75f;
    s.laneCurveAlpha = 0.7f;
    s.inputRangeColour = neutralShade(9);
    s.gridColour = cv.colour(9);
    s.gridLineWidth = cv.number(22);
    s.gridEnabled = false;
    s.gridDivisions = 8;
    s.crosshairColour = cv.colour(10);
    s.biasDotColour = neutralShade(9);
    s.paddingLeft = static_cast<float>(spacing[7]);
    s.paddingRight = static_cast<float>(spacing[7]);
    s.paddingTop = 0.0f;
    s.paddingBottom = 0.0f;

    auto& anchor = s.anchorStyle;
    anchor.fillColour = neutralShade(9);
    anchor.outlineColour = neutralShade(0);
    anchor.radius = cv.number(31) * 1.25f;
    anchor.outlineWidth = 0.0f;
    // A hit radius of 7 makes each SplineAnchor component 16 pixels square. Zero outline width
    // means no outline is drawn, and the halo is 1.5 times the body radius.
    anchor.hitRadius = 7.0f;
    anchor.haloColour = neutralShade(6);
    anchor.haloAlpha = 0.4f;
    anchor.selectedHaloAlpha = 0.8f;
    anchor.haloRadius = anchor.radius * 1.5f;
    // Any non-zero alpha here switches gesture and morph-highlighted anchors to this colour
    // instead of fillColour.
    anchor.markedFillColour = p[45];

    s.fineGridEnabled = true;
    s.fineGridMajorEvery = 2;
    s.fineGridMinorColour = cv.colour(11);
    s.fineGridMinorAlpha = cv.number(15);
    s.fineGridMajorColour = cv.colour(12);
    s.fineGridMajorAlpha = cv.number(16);
    s.fineGridCentreColour = cv.colour(13);
    s.fineGridCentreAlpha = cv.number(17);
    s.frameColour = cv.colour(14);
    s.frameAlpha = cv.number(18);
    s.frameWidth = cv.number(26);
    s.cornerRadius = cv.number(27);
    s.edgeFadeEnabled = true;
    s.edgeFadeColour = p[1];
    s.innerShadowEnabled = true;
    s.innerShadowDepth = static_cast<float>(spacing[7]);
    s.innerShadowStrength = 0.5f;
    return s;
}

InlineToggleButton::Style makeInlineToggleButtonStyle()
{
    const auto& p = getThemePalette();
    const auto& control = getControlTokens();
    const auto& spacing = getSpacingTokens();
    InlineToggleButton::Style s;
    s.textColour = p[11];
    s.indicatorOffColour = p[12];
    s.indicatorOnColour = p[45];
    // The indicator outlines are the off and on fill colours at reduced opacity.
    s.indicatorOutlineOffColour = p[12].withAlpha(static_cast<juce::uint8>(0xb8));
    s.indicatorOutlineOnColour = p[45].withAlpha(static_cast<juce::uint8>(0xb8));
    s.showIndicator = true;
    s.indicatorSize = 10.0f;
    s.indicatorOutlineWidth = getStrokeTokens()[1];
    s.indicatorInset = static_cast<float>(spacing[4]);
    s.rowGap = 2;
    s.backgroundColour = transparent;
    s.backgroundOnColour = transparent;
    s.hoverFillColour = control.colours[1];
    s.hoverFillAlpha = control.fillAlpha;
    s.hoverOutlineColour = control.colours[2];
    s.hoverOutlineAlpha = control.outlineAlpha;
    s.hoverOutlineWidth = control.outlineWidth;
    s.valueFont = makeUiFont(FontWeight::SemiBold, 14.0f);
    s.labelFont = kerned(makeUiFont(FontWeight::Medium, 11.0f));
    s.paddingX = spacing[0];
    s.paddingY = spacing[4];
    s.cornerRadius = control.cornerRadius;
    return s;
}

NumberBox::Style makeNumberBoxStyle()
{
    const auto& p = getThemePalette();
    const auto& spacing = getSpacingTokens();
    NumberBox::Style s;
    s.valueFont = makeMonoFont(15.0f);
    s.labelFont = kerned(makeUiFont(FontWeight::Medium, 11.0f));
    s.justification = juce::Justification::centred;
    s.labelColour = p[11];
    s.valueColour = p[45];
    s.editTextColour = p[9];
    s.rowGap = 2;
    s.backgroundColour = transparent;
    // Background alpha steps from 0 at rest to 0.3 when hovered, 0.5 while dragging and 0.8 while
    // editing. The outline likewise stays transparent until active or editing.
    s.backgroundAlpha = 0.0f;
    s.hoverBackgroundColour = p[2];
    s.hoverBackgroundAlpha = 0.3f;
    s.dragBackgroundColour = p[2];
    s.dragBackgroundAlpha = 0.5f;
    s.editBackgroundColour = p[0];
    s.editBackgroundAlpha = 0.8f;
    s.outlineColour = transparent;
    s.outlineAlpha = 0.0f;
    s.activeOutlineColour = p[17];
    s.activeOutlineAlpha = 0.6f;
    s.editOutlineColour = p[45];
    s.editOutlineAlpha = 0.8f;
    s.outlineWidth = 1.0f;
    s.cornerRadius = 4.0f;
    s.paddingX = spacing[4];
    s.paddingY = spacing[4];
    s.dragSensitivity = 4.0f;
    s.suffix = {};
    return s;
}

ErrorOverlayPanel::Style makeErrorOverlayStyle()
{
    const auto& p = getThemePalette();
    ErrorOverlayPanel::Style s;
    s.overlayColour = p[5];
    s.cardColour = p[1];
    s.borderColour = p[17];
    s.cornerRadius = getRadiusTokens()[7];
    s.borderWidth = getStrokeTokens()[1];
    s.maxWidth = 420;
    s.padding = 24;
    s.gap = getSpacingTokens()[7];
    s.titleColour = p[8];
    s.titleFont = makeTextStyle(typeTitle).font;
    // The title and message fonts are forced to fixed heights. Each font is rebuilt only when the
    // text style's height is not already approximately that value.
    if (!approximatelyEqual(s.titleFont.getHeight(), 19.26f))
        s.titleFont = s.titleFont.withHeight(19.26f);
    s.messageColour = p[11];
    s.messageFont = makeTextStyle(typeBody).font;
    if (!approximatelyEqual(s.messageFont.getHeight(), 14.98f))
        s.messageFont = s.messageFont.withHeight(14.98f);
    return s;
}

// An upward chevron. The viewBox reaches half a pixel beyond the path's ends so the one-pixel
// round-capped stroke is not clipped.
const char* const previousPresetChevronSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="12" height="6" viewBox="5.5 8.5 13 7" fill="none">)"
    R"(<path d="M6 15 L12 9 L18 15" stroke="#000000" stroke-width="1" stroke-linecap="round" stroke-linejoin="round" fill="none"/></svg>)";

// The same frame with the path flipped, so it points down.
const char* const nextPresetChevronSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="12" height="6" viewBox="5.5 8.5 13 7" fill="none">)"
    R"(<path d="M6 9 L12 15 L18 9" stroke="#000000" stroke-width="1" stroke-linecap="round" stroke-linejoin="round" fill="none"/></svg>)";

std::unique_ptr<IconButton> newPreviousPresetButton()
{
    return std::make_unique<IconButton>("previous preset");
}

std::unique_ptr<IconButton> makePreviousPresetButton()
{
    // Built through newPreviousPresetButton, while the next button below is constructed directly.
    // Both then get the nav style, their chevron and a tooltip.
    auto button = newPreviousPresetButton();
    button->setStyle(makeNavIconButtonStyle());
    button->setIcon(previousPresetChevronSvg);
    button->setTooltip("Previous preset");
    return button;
}

std::unique_ptr<IconButton> makeNextPresetButton()
{
    auto button = std::make_unique<IconButton>("next preset");
    button->setStyle(makeNavIconButtonStyle());
    button->setIcon(nextPresetChevronSvg);
    button->setTooltip("Next preset");
    return button;
}
} // namespace ui_core
