// Style makers: which palette and token entry each field takes, records made
// before a theme change keep their colours, alpha bytes, fonts, and the preset
// navigation buttons.
#include "WidgetTestSupport.h"

#include "widgets/DesignTokens.h"
#include "widgets/StyleMakers.h"
#include "widgets/ThemeSettings.h"
#include "widgets/Typography.h"

#include <gtest/gtest.h>

using namespace ui_core;
using widget_test::hsb;

namespace
{
// Every test here uses this fixture, so each one gets its own DefaultThemeGuard member, built
// before the test body and destroyed after it. The tests that call setThemeSettings change shared
// theme state inside that span.
struct StyleMakerTest : ::testing::Test
{
    widget_test::DefaultThemeGuard guard;
};

// Reads the palette when it is called, so an expectation built after setThemeSettings sees the new
// theme. n must be a valid index into the array that getThemePalette returns.
juce::Colour pal(int n)
{
    return getThemePalette()[static_cast<size_t>(n)];
}

// Sets an exact alpha byte through the uint8 overload, so expectations such as at(pal(45), 0xb8)
// compare whole bytes with no float-to-byte rounding.
juce::Colour at(juce::Colour c, int alphaByte)
{
    return c.withAlpha(static_cast<juce::uint8>(alphaByte));
}

// One expectation row. name is streamed into the failure message, so a mismatch among dozens of
// rows says which field it was.
struct ColourField
{
    const char* name;
    juce::Colour actual;
    juce::Colour expected;
};

// Uses EXPECT rather than ASSERT, so checking continues after a failure and one run reports every
// wrong field.
void expectFields(std::initializer_list<ColourField> fields)
{
    for (const auto& f : fields)
        EXPECT_EQ(f.actual, f.expected) << f.name;
}

// Compares typeface pointers, so it passes only when the font holds that very typeface object, not
// merely one with an equal name.
bool sameTypeface(const juce::Font& font, juce::Typeface::Ptr face)
{
    return font.getTypefacePtr().get() == face.get();
}
} // namespace

// Pins which palette index or button-token entry each of the four icon-button makers copies into
// each colour field, and pins their fixed metrics.
TEST_F(StyleMakerTest, IconButtonMakersTakeTheirEntries)
{
    const auto transparent = juce::Colour(0x00000000);
    // buttons[k].colours[j] are token entries. The toolbar takes entry 1 for its hover and down
    // backgrounds, the subtle style takes entry 5 and the tool style takes entry 3.
    const auto& buttons = getButtonTokens();
    const auto toolbar = makeToolbarIconButtonStyle();
    const auto subtle = makeSubtleIconButtonStyle();
    const auto nav = makeNavIconButtonStyle();
    const auto tool = makeToolIconButtonStyle();
    expectFields({
        { "toolbar icon", toolbar.iconColour, pal(49) }, { "toolbar hover", toolbar.iconHoverColour, pal(50) },
        { "toolbar down", toolbar.iconDownColour, pal(57) }, { "toolbar disabled", toolbar.iconDisabledColour, pal(58) },
        { "toolbar background", toolbar.backgroundColour, transparent },
        { "toolbar bg hover", toolbar.backgroundHoverColour, buttons[1].colours[1] },
        { "toolbar bg down", toolbar.backgroundDownColour, buttons[1].colours[2] },
        { "toolbar focus", toolbar.focusColour, pal(19) }, { "toolbar on", toolbar.iconOnColour, pal(49) },
        { "toolbar on outline", toolbar.onOutlineColour, pal(25) },
        { "subtle icon", subtle.iconColour, pal(55) }, { "subtle hover", subtle.iconHoverColour, pal(54) },
        { "subtle bg hover", subtle.backgroundHoverColour, buttons[5].colours[1] },
        { "subtle on", subtle.iconOnColour, pal(54) }, { "subtle on outline", subtle.onOutlineColour, pal(19) },
        { "nav icon", nav.iconColour, pal(55) }, { "nav hover", nav.iconHoverColour, pal(49) },
        { "nav on outline", nav.onOutlineColour, pal(25) },
        { "tool icon", tool.iconColour, pal(55) }, { "tool hover", tool.iconHoverColour, pal(55) },
        { "tool bg hover", tool.backgroundHoverColour, buttons[3].colours[1] },
        { "tool on", tool.iconOnColour, pal(49) }, { "tool on outline", tool.onOutlineColour, transparent },
    });
    // The toolbar icon equals pal(49), so this pins the default-theme value of that palette entry.
    // A palette change shows up here even if the maker still reads index 49.
    EXPECT_EQ(toolbar.iconColour, hsb(0.086f, 0.822f, 0.90f));

    // Holds a reference to each style, which stays valid because the referenced locals live until
    // the test ends.
    struct Numbers
    {
        const IconButton::Style& s;
        float hover, down, radius;
        int padding, size;
    };
    // The floats are compared with exact equality, so the makers must produce these values bit for
    // bit.
    const Numbers numbers[] = { { toolbar, 0.2f, 0.3f, 8.0f, 3, 18 },
                                { subtle, 0.0f, 0.3f, 8.0f, 0, 15 },
                                { nav, 0.0f, 0.3f, 8.0f, 0, 15 },
                                { tool, 0.6f, 0.6f, 8.0f, 2, 20 } };
    for (const auto& n : numbers)
    {
        EXPECT_EQ(n.s.hoverAlpha, n.hover);
        EXPECT_EQ(n.s.downAlpha, n.down);
        EXPECT_EQ(n.s.cornerRadius, n.radius);
        EXPECT_EQ(n.s.iconPadding, n.padding);
        EXPECT_EQ(n.s.iconSize, n.size);
        // None of the four makers turns the focus ring on.
        EXPECT_FALSE(n.s.showFocusRing);
    }
}

// Checks that a style record is a value snapshot: a theme change alters what a new maker call
// returns, but not a record already made.
TEST_F(StyleMakerTest, ARecordMadeBeforeAThemeChangeKeepsItsColours)
{
    const auto before = makeToolbarIconButtonStyle();
    // Compared with the call in the curve-view test, only the second argument differs (0.5 instead
    // of 0.086), and the new icon hue must land within 0.003 of it.
    setThemeSettings(themeSettings, 0.011f, 0.5f, 1.0f, 1.0f, true, 0.716f);
    const auto after = makeToolbarIconButtonStyle();
    EXPECT_NEAR(after.iconColour.getHue(), 0.5f, 0.003f);
    EXPECT_EQ(before.iconColour, hsb(0.086f, 0.822f, 0.90f));
    // Uses the style's operator==, so at least one field must differ once the hue has moved.
    EXPECT_FALSE(before == after);
    // Nothing primary moved.
    EXPECT_EQ(after.focusColour, before.focusColour);
}

// Pins the palette index each control maker uses per state, the fixed alpha bytes on some fills,
// and the geometry constants of the slider, text entry, ring and knob.
TEST_F(StyleMakerTest, ControlMakersTakeTheirEntries)
{
    const auto slider = makeVerticalSliderStyle();
    const auto entry = makeSliderTextEntryStyle();
    const auto ring = makeModDepthRingStyle();
    const auto knob = makeRotary3DKnobStyle();
    // The knob track is at(pal(11), 51). 51 is the byte a 0.2 fraction rounds to (0.2 × 255 = 51),
    // which the alpha test checks again.
    expectFields({
        { "slider border", slider.borderColour, pal(20) }, { "slider border hover", slider.borderHoverColour, pal(21) },
        { "slider border drag", slider.borderDragColour, pal(22) }, { "slider border disabled", slider.borderDisabledColour, pal(12) },
        { "slider fill", slider.fillColour, at(pal(45), 0xb8) }, { "slider fill hover", slider.fillHoverColour, at(pal(46), 0xe0) },
        { "slider fill drag", slider.fillDragColour, pal(47) }, { "slider fill disabled", slider.fillDisabledColour, at(pal(12), 0x4c) },
        { "slider focus", slider.focusColour, pal(24) }, { "slider label", slider.labelColour, pal(11) },
        { "slider label hover", slider.labelHoverColour, pal(8) }, { "slider label drag", slider.labelDragColour, pal(9) },
        { "entry text", entry.textColour, pal(7) }, { "entry caret", entry.caretColour, pal(49) },
        { "entry backdrop", entry.backdropColour, at(pal(4), 0xd9) },
        { "ring track", ring.trackColour, pal(18) }, { "ring depth", ring.depthColour, pal(8) }, { "ring dot", ring.dotColour, pal(8) },
        { "knob track", knob.trackColour, at(pal(11), 51) }, { "knob arc", knob.valueArcColour, pal(45) },
        { "knob body", knob.bodyColour, pal(3) }, { "knob accent", knob.accentColour, pal(45) },
    });
    EXPECT_EQ(slider.borderWidth, 1.0f);
    EXPECT_EQ(slider.inset, 1);
    EXPECT_EQ(slider.cornerRadius, 6.0f);
    EXPECT_EQ(slider.fillGap, 2.0f);
    EXPECT_EQ(slider.thumbMix, 0.15f);
    // The entry font must hold the shared Space Mono regular typeface object itself; a separately
    // loaded copy would fail sameTypeface.
    EXPECT_TRUE(sameTypeface(entry.font, getSpaceMonoRegularTypeface()));
    EXPECT_FLOAT_EQ(entry.font.getHeight(), 13.0f);
    EXPECT_EQ(entry.cornerRadius, 6.0f);
    // A half sweep of 3π/4 on each side gives a total ring sweep of 3π/2.
    EXPECT_FLOAT_EQ(ring.halfSweep, 3.0f * juce::MathConstants<float>::pi / 4.0f);
    EXPECT_EQ(knob.arcWidth, 3.0f);
    EXPECT_EQ(knob.pointerWidth, 2.0f);
    // startAngle is 3π/4 (≈ 2.3561945) and endAngle is 9π/4 (≈ 7.0685835), so the knob arc also
    // spans 3π/2 radians.
    EXPECT_FLOAT_EQ(knob.startAngle, 2.3561945f);
    EXPECT_FLOAT_EQ(knob.endAngle, 7.0685835f);
}

// withAlpha(colour, fraction) turns a fraction into a byte by multiplying by 255, rounding to
// nearest and clamping to 0..255.
TEST_F(StyleMakerTest, AlphaBytesAreRoundedFractions)
{
    struct Case
    {
        float alpha;
        int byte;
    };
    // Worked cases: 0.3 × 255 = 76.5 rounds to 77, 0.85 × 255 = 216.75 rounds to 217 and 0.5 × 255
    // = 127.5 rounds to 128. -1 clamps to 0 and 1.5 clamps to 255.
    const Case cases[] = { { 0.2f, 51 }, { 0.4f, 102 }, { 0.6f, 153 }, { 0.3f, 77 }, { 0.5f, 128 }, { 0.0f, 0 }, { -1.0f, 0 },
                           { 1.0f, 255 }, { 1.5f, 255 }, { 0.85f, 217 } };
    for (const auto& c : cases)
        EXPECT_EQ(withAlpha(juce::Colours::red, c.alpha).getAlpha(), c.byte) << c.alpha;

    // Both the knob track and the dropdown popup shadow come out at 51, the byte for 0.2.
    EXPECT_EQ(makeRotary3DKnobStyle().trackColour.getAlpha(), 51);
    const auto dropdown = makeDropdownStyle();
    EXPECT_EQ(dropdown.popup.shadowColour.getAlpha(), 51);
    // Putting full alpha back must give surface token 3, so the shadow keeps that token's RGB and
    // changes only its alpha.
    EXPECT_EQ(dropdown.popup.shadowColour.withAlpha(1.0f), getSurfaceTokens()[3]);
}

// Pins the colour sources, font heights and faces, and fixed metrics of the text button, editor
// and label makers.
TEST_F(StyleMakerTest, TextMakersTakeTheirEntriesAndFonts)
{
    const auto& surface = getSurfaceTokens();
    const auto button = makeTextButtonStyle();
    const auto editor = makeTextEditorStyle();
    const auto label = makeTextLabelStyle();
    expectFields({
        { "button text", button.textColour, getButtonTokens()[3].colours[3] }, { "button text hover", button.textHoverColour, pal(8) },
        { "button text down", button.textDownColour, pal(9) }, { "button text disabled", button.textDisabledColour, pal(12) },
        { "button text on", button.textOnColour, pal(7) }, { "button bg", button.backgroundColour, surface[0] },
        { "button bg on", button.backgroundOnColour, surface[0] }, { "button border", button.borderColour, surface[3] },
        { "button border hover", button.borderHoverColour, pal(16) }, { "button border down", button.borderDownColour, pal(18) },
        { "button border on", button.borderOnColour, surface[4] },
        { "editor text", editor.textColour, surface[1] }, { "editor highlight", editor.highlightColour, surface[5] },
        { "editor caret", editor.caretColour, pal(49) }, { "editor bg", editor.backgroundColour, surface[0] },
        { "editor outline", editor.outlineColour, surface[3] }, { "editor focused", editor.focusedOutlineColour, surface[4] },
        { "label text", label.textColour, pal(11) }, { "label disabled", label.disabledTextColour, pal(12) },
    });
    // Checked within 1e-4 rather than exactly, because these heights are not whole numbers.
    EXPECT_NEAR(button.font.getHeight(), 17.12f, 1e-4f);
    // Here the typeface is identified by its name and style strings, not by pointer as
    // sameTypeface does.
    EXPECT_EQ(button.font.getTypefacePtr()->getName(), "Nunito");
    EXPECT_EQ(button.font.getTypefacePtr()->getStyle(), "SemiBold");
    EXPECT_EQ(button.backgroundAlpha, 0.4f);
    EXPECT_EQ(button.backgroundHoverAlpha, 0.6f);
    EXPECT_EQ(button.backgroundOnAlpha, 0.4f);
    EXPECT_EQ(button.cornerRadius, 8.0f);
    EXPECT_EQ(button.paddingX, 16);
    EXPECT_EQ(button.paddingY, 8);
    EXPECT_EQ(button.minWidth, 72);
    EXPECT_EQ(button.minHeight, 32);

    EXPECT_NEAR(editor.font.getHeight(), 16.05f, 1e-4f);
    EXPECT_EQ(editor.backgroundAlpha, 0.4f);
    EXPECT_EQ(editor.focusedOutlineAlpha, 0.9f);
    EXPECT_EQ(editor.cornerRadius, 6.0f);

    // The label font must hold the same typeface object that getTypefaceForWeight returns for
    // FontWeight::Medium.
    EXPECT_TRUE(sameTypeface(label.font, getTypefaceForWeight(FontWeight::Medium)));
    EXPECT_FLOAT_EQ(label.font.getHeight(), 11.0f);
    EXPECT_FLOAT_EQ(label.font.getExtraKerningFactor(), 0.1f);
    EXPECT_TRUE(label.uppercase);
    EXPECT_EQ(label.minimumHeight, 14);
    // The kerning is set on the label's own font copy, not on shared fonts.
    EXPECT_FLOAT_EQ(makeUiFont(FontWeight::Medium, 11.0f).getExtraKerningFactor(), 0.0f);
}

// The dropdown style has two packed arrays, a colour accessor indexed from 1, and a nested popup
// style that shares the dropdown's font.
TEST_F(StyleMakerTest, DropdownStyleTakesItsMetricsColoursAndPopup)
{
    const auto& surface = getSurfaceTokens();
    const auto s = makeDropdownStyle();
    // These are whole-array comparisons, so both the values and their order inside ints and alphas
    // are fixed by this test.
    EXPECT_EQ(s.ints, (std::array<int, 5> { 16, 8, 12, 72, 32 }));
    EXPECT_EQ(s.cornerRadius, 6.0f);
    EXPECT_EQ(s.alphas, (std::array<float, 5> { 0.4f, 0.6f, 0.8f, 0.2f, 1.0f }));
    // Entry k-1 here is what s.colour(k) must return. Colour 15, for example, is pal(12) at byte
    // 0x66, which is 102 = 0.4 × 255.
    const juce::Colour expectedColours[] = { pal(8), pal(8), pal(9), pal(8), pal(12), surface[2], surface[0], surface[0],
                                             surface[0], surface[0], surface[3], pal(16), pal(18), surface[3],
                                             at(pal(12), 0x66), pal(55), pal(54), pal(54), pal(58) };
    // colour is 1-based: n runs from 1 to 19 and reads expectedColours[n - 1]. Index 0 is never
    // tried.
    for (int n = 1; n <= 19; ++n)
        EXPECT_EQ(s.colour(n), expectedColours[n - 1]) << "colour " << n;

    const auto& popup = s.popup;
    EXPECT_EQ(popup.font, s.font);
    EXPECT_EQ(popup.backgroundColour, pal(4));
    EXPECT_EQ(popup.borderColour, surface[3]);
    EXPECT_EQ(popup.textColour, pal(8));
    EXPECT_EQ(popup.highlightedTextColour, pal(7));
    // The popup bytes match alpha fractions: 153 = 0.6 × 255, 204 = 0.8 × 255 and 102 = 0.4 × 255.
    EXPECT_EQ(popup.highlightedBackgroundColour, at(surface[0], 153));
    EXPECT_EQ(popup.pressedBackgroundColour, at(surface[0], 204));
    EXPECT_EQ(popup.separatorColour, at(surface[3], 102));
    EXPECT_EQ(popup.cornerRadius, 6.0f);
    EXPECT_EQ(popup.itemPaddingX, 16);
    EXPECT_EQ(popup.itemPaddingY, 8);
    EXPECT_EQ(popup.borderWidth, 1);
}

// Pins the inline combo, toggle and number box makers. Some fills come from neutralShade rather
// than the palette.
TEST_F(StyleMakerTest, ComboToggleAndNumberBoxMakersTakeTheirEntries)
{
    const auto& surface = getSurfaceTokens();
    const auto combo = makeInlineComboBoxStyle();
    const auto toggle = makeInlineToggleButtonStyle();
    const auto box = makeNumberBoxStyle();
    // The combo popup's pressed background uses byte 230, not the 204 of the dropdown popup, so it
    // is not a copy of that popup.
    expectFields({
        { "combo label", combo.labelColour, pal(11) }, { "combo text", combo.textColour, pal(45) },
        { "combo hover fill", combo.hoverFillColour, neutralShade(3) },
        { "combo popup bg", combo.popup.backgroundColour, pal(4) }, { "combo popup text", combo.popup.textColour, pal(8) },
        { "combo popup highlight text", combo.popup.highlightedTextColour, pal(7) },
        { "combo popup highlight bg", combo.popup.highlightedBackgroundColour, at(surface[0], 153) },
        { "combo popup 9", combo.popup.pressedBackgroundColour, at(surface[0], 230) },
        { "combo popup 7", combo.popup.shadowColour, at(surface[3], 0x33) },
        { "toggle text", toggle.textColour, pal(11) }, { "toggle off", toggle.indicatorOffColour, pal(12) },
        { "toggle on", toggle.indicatorOnColour, pal(45) }, { "toggle outline off", toggle.indicatorOutlineOffColour, at(pal(12), 0xb8) },
        { "box label", box.labelColour, pal(11) }, { "box value", box.valueColour, pal(45) }, { "box edit text", box.editTextColour, pal(9) },
        { "box hover", box.hoverBackgroundColour, pal(2) }, { "box edit bg", box.editBackgroundColour, pal(0) },
        { "box active outline", box.activeOutlineColour, pal(17) }, { "box edit outline", box.editOutlineColour, pal(45) },
    });
    EXPECT_TRUE(sameTypeface(combo.textFont, getTypefaceForWeight(FontWeight::SemiBold)));
    // As with the dropdown, the popup font must equal the combo's text font.
    EXPECT_EQ(combo.popup.font, combo.textFont);
    EXPECT_FLOAT_EQ(combo.labelFont.getExtraKerningFactor(), 0.1f);
    EXPECT_EQ(combo.paddingX, 6);
    EXPECT_EQ(combo.paddingY, 2);
    EXPECT_EQ(combo.popup.itemPaddingX, 16);
    EXPECT_EQ(toggle.indicatorSize, 10.0f);
    EXPECT_EQ(toggle.indicatorInset, 2.0f);
    EXPECT_TRUE(sameTypeface(box.valueFont, getSpaceMonoRegularTypeface()));
    EXPECT_FLOAT_EQ(box.valueFont.getHeight(), 15.0f);
    EXPECT_EQ(box.paddingX, 2);
    // The number box suffix must be empty once the maker has run.
    EXPECT_TRUE(box.suffix.isEmpty()) << "the default suffix \" samples\" must be cleared";
    // Pins the non-empty default, so the empty-suffix check above can only pass if the maker
    // clears it.
    EXPECT_EQ(NumberBox::Style {}.suffix, " samples");
}

// Pins the editor panel metrics, the scroll bar thumb bytes, and the waveform visualizer's colour
// sources, glow values and anchor geometry.
TEST_F(StyleMakerTest, PanelScrollBarAndCurveViewMakersTakeTheirEntries)
{
    const auto panel = makeEditorPanelStyle();
    EXPECT_EQ(panel.headerHeight, 56);
    EXPECT_EQ(panel.titleItemSpacing, 6);
    EXPECT_EQ(panel.buttonSpacing, 2);
    EXPECT_EQ(panel.actionsGap, 8);
    EXPECT_EQ(panel.horizontalPadding, 6);
    EXPECT_EQ(panel.fillColour, pal(5));
    // In the default record the fill, border and shadow alphas and the border width are all zero,
    // while their colours are still set.
    EXPECT_EQ(panel.fillAlpha, 0.0f);
    EXPECT_EQ(panel.borderColour, pal(17));
    EXPECT_EQ(panel.borderAlpha, 0.0f);
    EXPECT_EQ(panel.borderWidth, 0.0f);
    EXPECT_EQ(panel.cornerRadius, 8.0f);
    EXPECT_EQ(panel.shadowAlpha, 0.0f);
    EXPECT_EQ(panel.shadowRadius, 3);
    EXPECT_EQ(panel.shadowOffsetY, 0);

    const auto bar = makeScrollBarStyle();
    EXPECT_EQ(bar.thumbColour, at(pal(55), 0x40));
    EXPECT_EQ(bar.thumbOverColour, at(pal(55), 0x66));
    EXPECT_EQ(bar.thumbDownColour, at(pal(55), 0x99));
    // Only the track's alpha is checked, so its RGB is left free.
    EXPECT_EQ(bar.trackColour.getAlpha(), 0);
    EXPECT_EQ(bar.trackOverColour, at(pal(3), 0x0d));

    // cv.colour(n) reads curve-view token n. The visualizer takes entries 5 through 10.
    const auto& cv = getCurveViewTokens();
    const auto view = makeWaveformVisualizerStyle();
    expectFields({
        { "background", view.backgroundColour, pal(5) }, { "curve", view.curveColour, cv.colour(5) },
        { "core", view.curveCoreColour, cv.colour(6) }, { "lane", view.laneCurveColour, cv.colour(7) },
        { "lane core", view.laneCurveCoreColour, cv.colour(8) }, { "input range", view.inputRangeColour, neutralShade(9) },
        { "grid", view.gridColour, cv.colour(9) }, { "crosshair", view.crosshairColour, cv.colour(10) },
        { "anchor fill", view.anchorStyle.fillColour, neutralShade(9) }, { "anchor outline", view.anchorStyle.outlineColour, neutralShade(0) },
        { "anchor halo", view.anchorStyle.haloColour, neutralShade(6) }, { "anchor marked", view.anchorStyle.markedFillColour, pal(45) },
        { "edge fade", view.edgeFadeColour, pal(1) },
    });
    EXPECT_TRUE(view.glowEnabled);
    // 0.716 is also the intensity that the overlay panel reports in its first notification with
    // default values.
    EXPECT_FLOAT_EQ(view.glowIntensity, 0.716f);
    EXPECT_EQ(view.glowSpread, 24.0f);
    EXPECT_EQ(view.paddingLeft, 8.0f);
    EXPECT_EQ(view.paddingTop, 0.0f);
    // haloRadius is exactly 1.5 × radius: 4.6875 × 1.5 = 7.03125.
    EXPECT_FLOAT_EQ(view.anchorStyle.radius, 4.6875f);
    EXPECT_FLOAT_EQ(view.anchorStyle.haloRadius, 7.03125f);
    EXPECT_EQ(view.anchorStyle.outlineWidth, 0.0f);
    EXPECT_EQ(view.fineGridMinorAlpha, 0.05f);
    EXPECT_EQ(view.frameAlpha, 0.0f);
    EXPECT_EQ(view.cornerRadius, 6.0f);
    EXPECT_FALSE(view.gridEnabled);
    EXPECT_TRUE(view.innerShadowEnabled);
    EXPECT_EQ(view.innerShadowDepth, 8.0f);

    // Turns glow off with intensity 0.3. A fresh record must follow the new settings, while the
    // view made above must keep glowEnabled true.
    setThemeSettings(themeSettings, 0.011f, 0.086f, 1.0f, 1.0f, false, 0.3f);
    const auto off = makeWaveformVisualizerStyle();
    EXPECT_FALSE(off.glowEnabled);
    EXPECT_FLOAT_EQ(off.glowIntensity, 0.3f);
    EXPECT_TRUE(view.glowEnabled) << "an older record keeps its values";
}

// Pins the error overlay's font heights (to 1e-4), its face by name and style, its palette colours
// and its layout constants.
TEST_F(StyleMakerTest, ErrorOverlayFontsAreSetToTheirOverlayHeights)
{
    const auto s = makeErrorOverlayStyle();
    EXPECT_NEAR(s.titleFont.getHeight(), 19.26f, 1e-4f);
    EXPECT_NEAR(s.messageFont.getHeight(), 14.98f, 1e-4f);
    EXPECT_EQ(s.titleFont.getTypefacePtr()->getName(), "Nunito");
    EXPECT_EQ(s.titleFont.getTypefacePtr()->getStyle(), "SemiBold");
    EXPECT_EQ(s.overlayColour, pal(5));
    EXPECT_EQ(s.cardColour, pal(1));
    EXPECT_EQ(s.borderColour, pal(17));
    EXPECT_EQ(s.titleColour, pal(8));
    EXPECT_EQ(s.messageColour, pal(11));
    EXPECT_EQ(s.cornerRadius, 12.0f);
    EXPECT_EQ(s.maxWidth, 420);
    EXPECT_EQ(s.gap, 8);
}

// The plain factory gives only a name, with no tooltip and no icon. The make factories add a
// tooltip, the nav icon style and an icon.
TEST_F(StyleMakerTest, PresetButtonsCarryTheirNamesTooltipsAndChevrons)
{
    const auto plain = newPreviousPresetButton();
    EXPECT_EQ(plain->getName(), "previous preset");
    EXPECT_TRUE(plain->getTooltip().isEmpty());
    EXPECT_FALSE(plain->hasIcon());

    const auto previous = makePreviousPresetButton();
    const auto next = makeNextPresetButton();
    EXPECT_EQ(previous->getName(), "previous preset");
    EXPECT_EQ(previous->getTooltip(), "Previous preset");
    EXPECT_EQ(next->getName(), "next preset");
    EXPECT_EQ(next->getTooltip(), "Next preset");
    // Uses Style's operator==, so every compared field must match the nav icon style.
    EXPECT_TRUE(previous->getStyle() == makeNavIconButtonStyle());
    // ASSERT rather than EXPECT: without an icon the painted image has nothing to scan, so the
    // test stops here.
    ASSERT_TRUE(previous->hasIcon());
    ASSERT_TRUE(next->hasIcon());

    // The chevrons point up and down: the tip is at the top for previous.
    for (auto* button : { previous.get(), next.get() })
    {
        // 40 × 40 bounds put the middle column at x = 20, which is used below to find the tip.
        button->setBounds(0, 0, 40, 40);
        const auto image = widget_test::paintToImage(*button);
        // topRow and bottomRow end up as the first and last rows holding any pixel with alpha
        // above 100. -1 means no such pixel was found.
        int topRow = -1, bottomRow = -1;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt(x, y).getAlpha() > 100)
                {
                    if (topRow < 0)
                        topRow = y;
                    bottomRow = y;
                }
        ASSERT_GE(topRow, 0) << button->getName();
        // The middle column holds the tip.
        int tipRow = -1;
        // Scans column 20 downward and stops at its first pixel with alpha above 100.
        for (int y = 0; y < image.getHeight() && tipRow < 0; ++y)
            if (image.getPixelAt(20, y).getAlpha() > 100)
                tipRow = y;
        // For an up chevron, the middle column's first hit must be within one row of the shape's
        // top. For a down chevron, it must be within two rows of the shape's bottom, because the
        // arms reach higher than the tip.
        if (button == previous.get())
            EXPECT_LE(tipRow - topRow, 1) << "previous chevron points up";
        else
            EXPECT_GE(tipRow, bottomRow - 2) << "next chevron points down";
    }
}
