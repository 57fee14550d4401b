// Options pages: which widgets each tone type shows and enables, the value
// texts, the packed row, highlighting; the modulator source pages' enablement
// rules, value texts and slot highlighting.
#include "PanelTestSupport.h"

#include "panels/CharacterOptionsPanel.h"
#include "panels/ModulatorSlotPanel.h"
#include "panels/PackedRow.h"
#include "panels/ToneOptionsPanel.h"
#include "widgets/ThemeSettings.h"

#include <gtest/gtest.h>

using namespace ui_panels;

TEST(ToneOptionsPanel, VisibilityAndEnablementPerToneType)
{
    widget_test::DefaultThemeGuard theme;
    ToneOptionsPanel panel;
    // The panel positions and shows whatever component it is handed, so handing it a bare
    // component lets the test read the visibility the panel chooses for the impulse-response slot.
    juce::Component ir;
    panel.setImpulseResponseControl(&ir);
    panel.setSize(600, 44);

    // Columns: res, fat, freq, gain, low, q, choke, mix, ir visible; fat enabled.
    const struct
    {
        int type;
        const char* visible;
        bool fatEnabled;
    } cases[] = {
        { 0, "111000000", false }, { 1, "111000100", true },  { 2, "111000100", true },  { 3, "001100000", false },
        { 4, "001100000", false }, { 5, "001110000", false }, { 6, "001101000", false }, { 7, "111000000", false },
        { 8, "111000100", false }, { 9, "111000100", false }, { 10, "000000011", false },
    };
    // One panel is reused through every case, so each setToneType must set the visibility of all
    // nine widgets; anything left over from the previous type would show up in the string, e.g.
    // type 10 after type 9 must hide res, freq and choke again.
    for (const auto& c : cases)
    {
        panel.setToneType(c.type);
        // The order here matches the column order of the expected strings, so type 5's "001110000"
        // reads as freq, gain and low shown and all others hidden.
        const juce::Component* widgets[] = { &panel.resBox, &panel.fatBox, &panel.freqBox, &panel.gainBox, &panel.lowBox,
                                             &panel.qBox,   &panel.chokeBox, &panel.mixBox, &ir };
        juce::String shown;
        for (auto* w : widgets)
            shown << (w->isVisible() ? "1" : "0");
        EXPECT_EQ(shown, c.visible) << "type " << c.type;
        EXPECT_EQ(panel.fatBox.isEnabled(), c.fatEnabled) << "type " << c.type;
        // The type combo is never hidden, whatever the tone type.
        EXPECT_TRUE(panel.typeCombo.isVisible());
    }
}

// Type 10 lays out one row: the combo sits at the 2 px margin, the mix box ends 12 px short of the
// right edge, and the impulse-response control fills exactly the gap between them at the full
// inner height of 44 minus 2 px top and bottom.
TEST(ToneOptionsPanel, ImpulseResponseRowAndPackedRows)
{
    widget_test::DefaultThemeGuard theme;
    ToneOptionsPanel panel;
    juce::Component ir;
    panel.setImpulseResponseControl(&ir);
    panel.setSize(600, 44);

    panel.setToneType(10);
    EXPECT_EQ(panel.typeCombo.getX(), 2);
    EXPECT_EQ(panel.mixBox.getRight(), 600 - 12);
    EXPECT_EQ(ir.getX(), panel.typeCombo.getRight());
    EXPECT_EQ(ir.getRight(), panel.mixBox.getX());
    EXPECT_EQ(ir.getHeight(), 40);

    // Packed rows: no gaps, centred, 2 px from the top.
    panel.setToneType(1);
    // Type 1 shows res, fat, freq and choke ("111000100"), packed after the combo in this order
    // with each box starting where the previous one ends.
    const juce::Component* row[] = { &panel.typeCombo, &panel.freqBox, &panel.resBox, &panel.fatBox, &panel.chokeBox };
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(row[i]->getX(), row[i - 1]->getRight()) << i;
    const int total = row[4]->getRight() - row[0]->getX();
    // The row is centred in the inner width of 600 minus 2 px on each side; for a total of 400 px
    // the combo starts at 2 + (596 - 400) / 2 = 100.
    EXPECT_EQ(row[0]->getX(), 2 + (600 - 4 - total) / 2);
    EXPECT_EQ(row[0]->getY(), 2);

    // Type 6 shows freq, gain and q, so gain follows freq and q follows gain with no gap.
    panel.setToneType(6);
    EXPECT_EQ(panel.gainBox.getX(), panel.freqBox.getRight());
    EXPECT_EQ(panel.qBox.getX(), panel.gainBox.getRight());

    // A second control replaces the first.
    juce::Component other;
    // Handing over a second control takes the first one out of the panel and parents the new one,
    // but its visibility still follows the current tone type (6 here) until the type changes.
    panel.setImpulseResponseControl(&other);
    EXPECT_EQ(ir.getParentComponent(), nullptr);
    EXPECT_EQ(other.getParentComponent(), &panel);
    EXPECT_FALSE(other.isVisible()); // shown only for impulse responses
    panel.setToneType(10);
    EXPECT_TRUE(other.isVisible());
}

// formatShownValue is called with values that need not be the boxes' own, so only the text rules
// are checked: positive gain gets a plus sign while zero gets none, frequency switches to kHz at
// 1000 (999.4 still shows "999 Hz"), and choke keeps two decimals.
TEST(ToneOptionsPanel, ValueTexts)
{
    widget_test::DefaultThemeGuard theme;
    ToneOptionsPanel panel;
    const struct
    {
        ui_core::NumberBox* box;
        double value;
        const char* text;
    } cases[] = {
        { &panel.gainBox, -6.5, "-6.5 dB" }, { &panel.gainBox, 12.0, "+12.0 dB" }, { &panel.gainBox, 0.0, "0.0 dB" },
        { &panel.lowBox, 0.0625, "10 %" },   { &panel.lowBox, 0.5, "100 %" },      { &panel.lowBox, 0.015, "0 %" },
        { &panel.freqBox, 8000.0, "8.0 kHz" }, { &panel.freqBox, 999.4, "999 Hz" }, { &panel.freqBox, 1000.0, "1.0 kHz" },
        { &panel.resBox, 0.125, "12 %" },   { &panel.fatBox, 50.5, "50 %" },       { &panel.qBox, 1.0, "1.00" },
        { &panel.mixBox, 1.0, "100 %" },     { &panel.chokeBox, 2.345, "2.35" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.box->formatShownValue(c.value), c.text) << c.box->getLabel() << " " << c.value;
    EXPECT_DOUBLE_EQ(panel.freqBox.getValue(), 8000.0);
    EXPECT_DOUBLE_EQ(panel.lowBox.getValue(), 0.0625);
}

TEST(ToneOptionsPanel, HighlightSwitchesVariantsOnlyWhenItChanges)
{
    widget_test::DefaultThemeGuard theme;
    // Palette entry 8 is the accent that highlighting applies to text, value and active-outline
    // colours.
    const auto accent = ui_core::getThemePalette()[8];
    ToneOptionsPanel panel;
    EXPECT_EQ(panel.typeCombo.getStyle().paddingX, 2);
    EXPECT_NE(panel.qBox.getStyle().valueColour, accent);
    // Highlighting changes only colours in the checks below; the plain combo's padding of 2 is
    // read beforehand to pin down the unhighlighted style.
    panel.setHighlighted(true);
    EXPECT_EQ(panel.typeCombo.getStyle().textColour, accent);
    EXPECT_EQ(panel.qBox.getStyle().valueColour, accent);
    EXPECT_EQ(panel.chokeBox.getStyle().activeOutlineColour, accent);
    // Turning the highlight off brings the combo's text colour back away from the accent.
    panel.setHighlighted(false);
    EXPECT_NE(panel.typeCombo.getStyle().textColour, accent);
}

TEST(CharacterOptionsPanel, OverflowAndHysteresisEnableTheirBoxes)
{
    widget_test::DefaultThemeGuard theme;
    CharacterOptionsPanel panel;
    panel.setSize(500, 44);

    // Modes 0 to 4: the surge box stays visible in every mode, but only mode 4 enables it.
    for (int mode = 0; mode < 5; ++mode)
    {
        panel.setOverflowMode(mode);
        EXPECT_TRUE(panel.surgeBox.isVisible());
        EXPECT_EQ(panel.surgeBox.isEnabled(), mode == 4) << mode;
    }

    int clicks = 0;
    panel.hysteresisToggle.onClick = [&] { ++clicks; };
    // setHysteresisEnabled sets the toggle's state without running its onClick, which is why the
    // click count stays at zero; the coercivity box's enablement follows the same flag.
    panel.setHysteresisEnabled(true);
    EXPECT_TRUE(panel.hysteresisToggle.getToggleState());
    EXPECT_TRUE(panel.coercivityBox.isEnabled());
    panel.setHysteresisEnabled(false);
    EXPECT_FALSE(panel.hysteresisToggle.getToggleState());
    EXPECT_FALSE(panel.coercivityBox.isEnabled());
    EXPECT_EQ(clicks, 0);

    // Unlike the tone gain, bias shows a plus sign even at zero ("+0 %").
    EXPECT_EQ(panel.biasBox.formatShownValue(-0.5), "-50 %");
    EXPECT_EQ(panel.biasBox.formatShownValue(0.0), "+0 %");
    EXPECT_EQ(panel.surgeBox.formatShownValue(1.0), "1.00 ms");
    EXPECT_EQ(panel.coercivityBox.formatShownValue(0.5), "50 %");

    // Row order: overflow, surge, bias, hysteresis, coercivity.
    EXPECT_EQ(panel.surgeBox.getX(), panel.overflowCombo.getRight());
    EXPECT_EQ(panel.biasBox.getX(), panel.surgeBox.getRight());
    EXPECT_EQ(panel.hysteresisToggle.getX(), panel.biasBox.getRight());
    EXPECT_EQ(panel.coercivityBox.getX(), panel.hysteresisToggle.getRight());
    // The toggle is at least as wide as its label drawn in its own label font, so "Hysteresis" is
    // never cut.
    EXPECT_GE(panel.hysteresisToggle.getWidth(),
              textWidth("Hysteresis", panel.hysteresisToggle.getStyle().labelFont));
}

TEST(PackedRow, SampleTextsFitAndNarrowRowsStartAtTheEdge)
{
    widget_test::DefaultThemeGuard theme;
    juce::Component a, b;
    // The return value is the sum of the item widths (100 + 50 = 150); as that exceeds the row
    // width of 100, the row starts at the 2 px margin instead of being centred, and the height of
    // 80 yields 40 px boxes.
    const int total = layoutPackedRow({ { &a, 100 }, { &b, 50 } }, 100, 80);
    EXPECT_EQ(total, 150);
    EXPECT_EQ(a.getBounds(), juce::Rectangle<int>(2, 2, 100, 40));
    EXPECT_EQ(b.getBounds(), juce::Rectangle<int>(102, 2, 50, 40));
    // A 10 px item in a 40 px row is centred in the 36 px inner width: 2 + (36 - 10) / 2 = 15; a
    // height of 20 leaves 16 after the 2 px margins.
    layoutPackedRow({ { &a, 10 } }, 40, 20);
    EXPECT_EQ(a.getBounds(), juce::Rectangle<int>(2 + 13, 2, 10, 16));
}

TEST(ModSourcePanel, InputOffDisablesEverythingButTheComboAndTextsRead)
{
    widget_test::DefaultThemeGuard theme;
    ModSourcePanel page;
    // Sizing the page to its preferred width is what makes the last box end exactly 2 px short of
    // the right edge, as checked at the end.
    page.setSize(page.getPreferredWidth(), 44);
    // Captures the gain and HPF boxes' bounds, so the test can show that disabling the boxes
    // leaves the layout unchanged.
    const auto positions = [&] {
        return std::vector<juce::Rectangle<int>> { page.gainBox.getBounds(), page.hpfBox.getBounds() };
    };
    const auto before = positions();
    // Input index 0 disables the four boxes but keeps them visible and in place, while the combo
    // stays usable so the input can be switched back; index 2 enables them again.
    page.setInputIndex(0);
    for (auto* box : { &page.gainBox, &page.riseBox, &page.fallBox, &page.hpfBox })
    {
        EXPECT_FALSE(box->isEnabled());
        EXPECT_TRUE(box->isVisible());
    }
    EXPECT_TRUE(page.inputCombo.isEnabled());
    EXPECT_EQ(positions(), before);
    page.setInputIndex(2);
    EXPECT_TRUE(page.riseBox.isEnabled());

    const struct
    {
        ui_core::NumberBox* box;
        double value;
        const char* text;
    } cases[] = { { &page.riseBox, 999.0, "999 ms" }, { &page.riseBox, 1500.0, "1.5 s" }, { &page.fallBox, 150.0, "150 ms" },
                  { &page.hpfBox, 0.0, "Off" },       { &page.hpfBox, 120.0, "120 Hz" }, { &page.gainBox, -6.0, "-6 dB" } };
    // Rise switches from ms to seconds between 999 and 1500, an HPF of zero reads "Off", and the
    // envelope gain has no decimal, unlike the tone panel's gain.
    for (const auto& c : cases)
        EXPECT_EQ(c.box->formatShownValue(c.value), c.text) << c.box->getLabel();

    // Packed row: the preferred width is exactly the row plus the margins.
    EXPECT_EQ(page.inputCombo.getX(), 2);
    EXPECT_EQ(page.fallBox.getRight(), page.getPreferredWidth() - 2);
}

// Before setShapeIndex or setUnitsIndex is first called, every widget is enabled; after that,
// enablement follows the shape and units pair in the table.
TEST(LfoSourcePanel, ShapeAndUnitsEnableTheirWidgets)
{
    widget_test::DefaultThemeGuard theme;
    LfoSourcePanel page;
    // Until the first index arrives everything is enabled.
    for (juce::Component* c : std::initializer_list<juce::Component*> { &page.shapeCombo, &page.rateBox, &page.unitsCombo,
                                                                        &page.divisionCombo, &page.phaseBox })
        EXPECT_TRUE(c->isEnabled());

    // Columns: rate, units, division, phase enabled.
    const struct
    {
        int shape, units;
        const char* enabled;
    } cases[] = { { 1, 1, "0111" }, { 1, 0, "1100" }, { 0, 1, "0000" }, { 0, 0, "0000" }, { 5, 0, "1100" } };
    // Cases run in order on one page, so each pair must set all four widgets: shape 0 disables
    // rate, units, division and phase alike, units 1 with a non-zero shape enables units, division
    // and phase but not rate, and units 0 enables only rate and units.
    for (const auto& c : cases)
    {
        page.setShapeIndex(c.shape);
        page.setUnitsIndex(c.units);
        juce::String enabled;
        for (juce::Component* w :
             std::initializer_list<juce::Component*> { &page.rateBox, &page.unitsCombo, &page.divisionCombo, &page.phaseBox })
            enabled << (w->isEnabled() ? "1" : "0");
        EXPECT_EQ(enabled, c.enabled) << c.shape << "/" << c.units;
        EXPECT_TRUE(page.shapeCombo.isEnabled());
        EXPECT_TRUE(page.phaseBox.isVisible());
    }

    const struct
    {
        ui_core::NumberBox* box;
        double value;
        // The text is a juce::String rather than a C string because the degree sign has to be
        // built from UTF-8.
        juce::String text;
    } cases2[] = { { &page.rateBox, 0.05, "0.050 Hz" },
                   { &page.rateBox, 1.0, "1.00 Hz" },
                   { &page.rateBox, 12.5, "12.5 Hz" },
                   { &page.phaseBox, 90.0, juce::String::fromUTF8("+90\xc2\xb0") },
                   { &page.phaseBox, -45.0, juce::String::fromUTF8("-45\xc2\xb0") },
                   { &page.phaseBox, 0.0, juce::String::fromUTF8("0\xc2\xb0") } };
    // Rate decimals shrink as the value grows (0.050, 1.00, 12.5), and phase signs positive values
    // but not zero.
    for (const auto& c : cases2)
        EXPECT_EQ(c.box->formatShownValue(c.value), c.text) << c.box->getLabel();
    // The division combo shows "1/4" here, although no division is selected anywhere in this test.
    EXPECT_EQ(page.divisionCombo.getShownText(), "1/4");
}

TEST(ModulatorSlotPanel, ShowsOnePageHighlightsBothAndReportsHeldBoxesOnly)
{
    widget_test::DefaultThemeGuard theme;
    const auto accent = ui_core::getThemePalette()[8];
    ModulatorSlotPanel slot;
    slot.setSize(400, 44);
    // The envelope page shows by default; setShowsLfo swaps the pages, and the shown page fills
    // the slot's whole bounds.
    EXPECT_TRUE(slot.envelopePanel.isVisible());
    EXPECT_FALSE(slot.lfoPanel.isVisible());
    slot.setShowsLfo(true);
    EXPECT_FALSE(slot.envelopePanel.isVisible());
    EXPECT_TRUE(slot.lfoPanel.isVisible());
    EXPECT_EQ(slot.lfoPanel.getBounds(), slot.getLocalBounds());

    // Highlighting reaches both pages, including the hidden envelope page, and it changes colours
    // without touching other style fields such as the gain box's " dB" suffix.
    slot.setHighlighted(true);
    EXPECT_EQ(slot.envelopePanel.inputCombo.getStyle().textColour, accent);
    EXPECT_EQ(slot.envelopePanel.riseBox.getStyle().valueColour, accent);
    EXPECT_EQ(slot.envelopePanel.gainBox.getStyle().suffix, " dB");
    EXPECT_EQ(slot.lfoPanel.divisionCombo.getStyle().textColour, accent);
    EXPECT_EQ(slot.lfoPanel.phaseBox.getStyle().valueColour, accent);

    // Already highlighted: nothing changes, not even a style set by hand.
    auto marked = slot.lfoPanel.rateBox.getStyle();
    marked.cornerRadius = 9.0f;
    slot.lfoPanel.rateBox.setStyle(marked);
    // Since the slot is already highlighted, this call re-applies no styles, so the hand-set
    // corner radius of 9 survives.
    slot.setHighlighted(true);
    EXPECT_FLOAT_EQ(slot.lfoPanel.rateBox.getStyle().cornerRadius, 9.0f);
    // refreshStyles rebuilds every style: the corner radius returns to 4 and the accent stays, as
    // the slot still remembers that it is highlighted.
    slot.refreshStyles();
    EXPECT_FLOAT_EQ(slot.lfoPanel.rateBox.getStyle().cornerRadius, 4.0f);
    EXPECT_EQ(slot.lfoPanel.rateBox.getStyle().valueColour, accent);

    // No button held: empty, however the pointer rests.
    EXPECT_EQ(slot.getHoveredTooltip(), "");

    // The slot pages' frames paint nothing with zero alphas.
    ControlPanelStyle invisible;
    // Zero fill, border and shadow alphas leave the frames nothing to paint.
    invisible.fillAlpha = invisible.borderAlpha = invisible.shadowAlpha = 0.0f;
    slot.setStyle(invisible);
    // The envelope page is already hidden by setShowsLfo, so hiding the LFO page's children leaves
    // only frames that could paint; the image must be fully transparent.
    for (auto* c : slot.lfoPanel.getChildren())
        c->setVisible(false);
    EXPECT_TRUE(panel_test::isBlank(widget_test::paintToImage(slot)));
}
