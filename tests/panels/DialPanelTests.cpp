// The dial pop-ups: tone dial modes, captions, ranges and tooltips; the
// character knobs; the mixer knobs with their link connectors; the modulation
// amount knob.
#include "PanelTestSupport.h"

#include "panels/CharacterControlsPanel.h"
#include "panels/KnobStyles.h"
#include "panels/MixerControlsPanel.h"
#include "panels/ModulatorAmountPanel.h"
#include "panels/ToneControlsPanel.h"
#include "widgets/ThemeSettings.h"

#include <gtest/gtest.h>

using namespace ui_panels;

TEST(ToneControlsPanel, DialModesSetCaptionsRangesAndShownDials)
{
    widget_test::DefaultThemeGuard theme;
    // Modes 0, 1 and 9 pair Cutoff with Res, modes 3, 4 and 6 pair it with a -24 to 24 Gain, and
    // modes 7 and 10 show one dial alone.
    const struct
    {
        int mode;
        const char* mainCaption;
        double mainMin, mainMax;
        bool secondShown;
        const char* secondCaption;
        double secondMin, secondMax;
    } cases[] = {
        { 0, "Cutoff", 20, 20000, true, "Res", 0, 1 },   { 1, "Cutoff", 20, 20000, true, "Res", 0, 1 },
        { 3, "Cutoff", 20, 20000, true, "Gain", -24, 24 }, { 4, "Cutoff", 20, 20000, true, "Gain", -24, 24 },
        { 6, "Cutoff", 20, 20000, true, "Gain", -24, 24 }, { 7, "Width", 0, 1, false, "", 0, 0 },
        { 9, "Cutoff", 20, 20000, true, "Res", 0, 1 },   { 10, "Mix", 0, 1, false, "", 0, 0 },
    };
    ToneControlsPanel panel;
    // At 160 by 110, a lone dial is centred at x 80 and every main dial's bottom is at 98.
    panel.setSize(160, 110);
    for (const auto& c : cases)
    {
        // Each mode change resets captions, ranges and visibility on the same panel, so the cases
        // also test switching from one mode to the next in this order.
        panel.setDialMode(c.mode);
        EXPECT_EQ(panel.getMainCaption().getText(), c.mainCaption) << c.mode;
        EXPECT_DOUBLE_EQ(panel.getMainDial().getMinimum(), c.mainMin) << c.mode;
        EXPECT_DOUBLE_EQ(panel.getMainDial().getMaximum(), c.mainMax) << c.mode;
        EXPECT_EQ(panel.getSecondDial().isVisible(), c.secondShown) << c.mode;
        EXPECT_EQ(panel.getSecondCaption().isVisible(), c.secondShown) << c.mode;
        if (c.secondShown)
        {
            EXPECT_EQ(panel.getSecondCaption().getText(), c.secondCaption) << c.mode;
            EXPECT_DOUBLE_EQ(panel.getSecondDial().getMinimum(), c.secondMin) << c.mode;
            EXPECT_DOUBLE_EQ(panel.getSecondDial().getMaximum(), c.secondMax) << c.mode;
            // Two dials side by side, 12 apart, centred.
            EXPECT_EQ(panel.getSecondDial().getX() - panel.getMainDial().getRight(), 12) << c.mode;
        }
        else
        {
            // A lone dial sits at the panel's horizontal centre, 160 / 2.
            EXPECT_EQ(panel.getMainDial().getBounds().getCentreX(), 80) << c.mode;
        }
        // The bottom margin is 12 in every mode.
        EXPECT_EQ(panel.getMainDial().getBottom(), 110 - 12) << c.mode;
    }

    // The cutoff dial's range is logarithmic: the middle is 20 x 1000^0.5.
    panel.setDialMode(1);
    // On the 20 to 20000 range, proportion p gives 20 x 1000^p; p = 0.5 is about 632.5 Hz.
    EXPECT_NEAR(panel.getMainDial().proportionOfLengthToValue(0.5), 20.0 * std::sqrt(1000.0), 1e-6);
    // 2000 Hz is 20 x 100, so its proportion is log 100 / log 1000 = 2/3.
    EXPECT_NEAR(panel.getMainDial().valueToProportionOfLength(2000.0), std::log(100.0) / std::log(1000.0), 1e-9);
}

TEST(ToneControlsPanel, TooltipsFollowValueAndMode)
{
    widget_test::DefaultThemeGuard theme;
    ToneControlsPanel panel;
    panel.setDialMode(1);
    panel.getMainDial().setValue(1234.5, juce::sendNotificationSync);
    EXPECT_EQ(panel.getMainDial().getTooltip(), "Cutoff Frequency: 1.2 kHz"); // as the entry shows it
    panel.getMainDial().setValue(892.5, juce::sendNotificationSync);
    EXPECT_EQ(panel.getMainDial().getTooltip(), "Cutoff Frequency: 892 Hz"); // halves to even
    panel.getSecondDial().setValue(0.125, juce::sendNotificationSync);
    // 12.5 % shows as 12 and about 13.5 % as 14, the even neighbour each time, as 892.5 Hz does
    // above.
    EXPECT_EQ(panel.getSecondDial().getTooltip(), "Resonance: 12 %");
    panel.getSecondDial().setValue(0.135, juce::sendNotificationSync);
    EXPECT_EQ(panel.getSecondDial().getTooltip(), "Resonance: 14 %");

    panel.setDialMode(4);
    panel.getSecondDial().setValue(-3.25, juce::sendNotificationSync);
    // -3.25 rounds to -3.2 by the same rule; positive gains carry an explicit plus sign.
    EXPECT_EQ(panel.getSecondDial().getTooltip(), "Gain: -3.2 dB");
    panel.getSecondDial().setValue(6.0, juce::sendNotificationSync);
    EXPECT_EQ(panel.getSecondDial().getTooltip(), "Gain: +6.0 dB");

    panel.setDialMode(10);
    panel.getMainDial().setValue(0.25, juce::sendNotificationSync);
    // In mode 10 the main dial is the IR mix on 0 to 1.
    EXPECT_EQ(panel.getMainDial().getTooltip(), "IR Mix: 25 %");
    panel.setDialMode(7);
    // Switching to mode 7 keeps the value 0.25, both ranges being 0 to 1, and only relabels the
    // tooltip.
    EXPECT_EQ(panel.getMainDial().getTooltip(), "Hysteresis Width: 25 %");
}

TEST(ToneControlsPanel, ActiveFlagSwitchesDialStylesAndHeldButtonsOnlyCountAsBusy)
{
    widget_test::DefaultThemeGuard theme;
    const auto& palette = ui_core::getThemePalette();
    ToneControlsPanel panel;
    // Inactive, the value arc takes palette entry 11; active, it takes entry 8, on both dials.
    EXPECT_EQ(panel.getMainDial().getStyle().valueArcColour, palette[11]);
    panel.setActive(true);
    EXPECT_EQ(panel.getMainDial().getStyle().valueArcColour, palette[8]);
    EXPECT_EQ(panel.getSecondDial().getStyle().accentColour, palette[8]);

    // The same flag again leaves the dial styles alone.
    auto marker = panel.getMainDial().getStyle();
    marker.arcWidth = 9.0f;
    panel.getMainDial().setStyle(marker);
    panel.setActive(true);
    // Had setActive reapplied the style, the hand-set arc width would be gone.
    EXPECT_FLOAT_EQ(panel.getMainDial().getStyle().arcWidth, 9.0f);

    // No button is held during the test, so the panel does not count as busy.
    EXPECT_FALSE(panel.isMouseOverOrDraggingDial());
}

TEST(CharacterControlsPanel, TooltipsStylesAndCaptionWidths)
{
    widget_test::DefaultThemeGuard theme;
    const auto& palette = ui_core::getThemePalette();
    CharacterControlsPanel panel;
    // The panel sets its own default size at construction.
    EXPECT_EQ(panel.getWidth(), 172);
    EXPECT_EQ(panel.getHeight(), 100);

    const struct
    {
        double bias;
        const char* text;
    } biasCases[] = { { -0.5, "Bias: -50 %" }, { 0.0, "Bias: +0 %" }, { 0.125, "Bias: +12 %" }, { 1.0, "Bias: +100 %" } };
    // Bias shows a signed percentage: zero as +0 %, and 0.125 rounded half to even to +12 %.
    for (const auto& c : biasCases)
    {
        panel.getBiasKnob().setValue(c.bias, juce::sendNotificationSync);
        EXPECT_EQ(panel.getBiasKnob().getTooltip(), c.text);
    }
    panel.getCoercivityKnob().setValue(0.5, juce::sendNotificationSync);
    EXPECT_EQ(panel.getCoercivityKnob().getTooltip(), "Hysteresis Loop Width: 50 %");

    EXPECT_EQ(panel.getCoercivityKnob().getStyle().valueArcColour, palette[11]);
    panel.setCoercivityActive(true);
    // Activating coercivity switches both knobs to palette entry 45.
    EXPECT_EQ(panel.getCoercivityKnob().getStyle().valueArcColour, palette[45]);
    EXPECT_EQ(panel.getBiasKnob().getStyle().valueArcColour, palette[45]);

    // Double-click (or Alt-click) returns Bias to 0.
    EXPECT_TRUE(panel.getBiasKnob().isDoubleClickReturnEnabled());
    EXPECT_DOUBLE_EQ(panel.getBiasKnob().getDoubleClickReturnValue(), 0.0);

    // Captions wider than the knobs widen both columns to the caption + 8.
    panel.setKnobSize(20);
    panel.setSize(200, 100);
    // The wider caption decides both column widths.
    const int widest = std::max(panel.getBiasCaption().getPreferredWidth(), panel.getCoercivityCaption().getPreferredWidth());
    // The caption must be wider than the 20 px knob, or the widening rule is not what gets tested.
    ASSERT_GT(widest + 8, 20);
    EXPECT_EQ(panel.getBiasCaption().getWidth(), widest + 8);
    EXPECT_EQ(panel.getCoercivityCaption().getWidth(), widest + 8);
    // The columns stay 12 apart after widening.
    EXPECT_EQ(panel.getCoercivityCaption().getX() - panel.getBiasCaption().getRight(), 12);
    // Each knob stays centred on its caption's column.
    EXPECT_EQ(panel.getBiasKnob().getBounds().getCentreX(), panel.getBiasCaption().getBounds().getCentreX());
}

TEST(MixerControlsPanel, KnobDiameterNeverBelowMinimumAndLayout)
{
    widget_test::DefaultThemeGuard theme;
    MixerControlsPanel panel;
    EXPECT_EQ(panel.getWidth(), 282);
    panel.setSize(400, 200);
    // By width (400 - 24 - 16) / 3 = 120; by height 176 - 3 - caption.
    const int ch = panel.inCaption.getPreferredHeight();
    // The smaller of the two limits wins.
    EXPECT_EQ(panel.getKnobDiameter(), std::min(120, 176 - 3 - ch));
    // The knobs end 12 above the bottom, at 200 - 12.
    EXPECT_EQ(panel.inKnob.getBottom(), 188);
    EXPECT_EQ(panel.mixKnob.getWidth(), panel.getKnobDiameter());

    panel.setSize(60, 40);
    // At 60 by 40 both limits fall under the floor, so the diameter stays at its minimum of 52,
    // taller than the panel itself.
    EXPECT_EQ(panel.getKnobDiameter(), 52);
    EXPECT_EQ(panel.inKnob.getWidth(), 52);
    EXPECT_EQ(panel.outKnob.getHeight(), 52);

    // Value ranges and tooltips.
    EXPECT_DOUBLE_EQ(panel.inKnob.getInterval(), 0.01);
    EXPECT_DOUBLE_EQ(panel.mixKnob.getMaximum(), 100.0);
    EXPECT_TRUE(panel.mixKnob.getTooltip().startsWith("Dry/wet mix balance.\n0% = fully dry"));

    // Nothing held: no tooltip for the status line, even while hovered.
    EXPECT_EQ(panel.getHoveredTooltip(), "");
}

TEST(MixerControlsPanel, ConnectorsOnlyWithALinkControlAndBrighterWhenLinked)
{
    widget_test::DefaultThemeGuard theme;
    MixerControlsPanel panel;
    ControlPanelStyle style;
    // With fill, border and shadow transparent, the panel paints only its connectors, if it has
    // any.
    style.fillAlpha = 0.0f;
    style.borderAlpha = 0.0f;
    style.shadowAlpha = 0.0f;
    // Distinct pure colours let a single pixel tell idle from linked.
    style.linkIdleColour = juce::Colour(0xffff0000);
    style.linkActiveColour = juce::Colour(0xff00ff00);
    panel.setStyle(style);
    panel.setSize(282, 150);
    // Hiding every child leaves only the panel's own drawing in the image.
    for (auto* c : panel.getChildren())
        c->setVisible(false);
    EXPECT_TRUE(panel_test::isBlank(widget_test::paintToImage(panel)));
    // Without a link control there is nothing to connect.
    EXPECT_TRUE(panel.makeConnectorPaths().first.isEmpty());

    const int fullHeightDiameter = panel.getKnobDiameter();
    juce::Component link, normalize, other;
    link.setSize(20, 20);
    normalize.setSize(40, 16);
    // Setting a link control adds it to the panel and shows it.
    panel.setLinkControl(&link);
    panel.setNormalizeControl(&normalize);
    EXPECT_TRUE(link.isVisible());
    // The room for the link and normalise controls comes out of the knob height.
    EXPECT_LT(panel.getKnobDiameter(), fullHeightDiameter);

    // The link control sits centred between In and Out, the normalise control
    // 2 px above it.
    const int m = (panel.inKnob.getRight() + panel.outKnob.getX()) / 2;
    EXPECT_EQ(link.getBounds().getCentreX(), m);
    EXPECT_EQ(normalize.getBottom(), link.getY() - 2);

    // The link control is hidden too, so the probe below sees the connector rather than the
    // control.
    for (auto* c : panel.getChildren())
        c->setVisible(false);
    const auto [left, right] = panel.makeConnectorPaths();
    EXPECT_FALSE(left.isEmpty());
    const auto leftEnd = left.getBounds();
    // The left connector starts at the In knob's centre, and the right one ends at the Out knob's
    // centre.
    EXPECT_NEAR(leftEnd.getX(), panel.inKnob.getBounds().toFloat().getCentreX(), 1.0);
    EXPECT_NEAR(right.getBounds().getRight(), panel.outKnob.getBounds().toFloat().getCentreX(), 1.0);

    const int y0 = link.getBounds().getCentreY();
    // Halfway between the link control's left edge and the In knob's centre, on the link's centre
    // line, the probe lies on the left connector.
    const int probeX = (link.getX() + juce::roundToInt(panel.inKnob.getBounds().toFloat().getCentreX())) / 2;
    auto idle = widget_test::paintToImage(panel).getPixelAt(probeX, y0);
    EXPECT_GT(idle.getRed(), 0);
    // Idle, the connector is drawn in the red idle colour and faint.
    EXPECT_LT(idle.getAlpha(), 80);
    panel.setGainLinked(true);
    auto linked = widget_test::paintToImage(panel).getPixelAt(probeX, y0);
    EXPECT_GT(linked.getGreen(), 0);
    // Linked, it is drawn in the green colour and more opaque than when idle.
    EXPECT_GT(linked.getAlpha(), idle.getAlpha());

    // Replacing the link control takes the old one out of the panel.
    panel.setLinkControl(&other);
    EXPECT_EQ(link.getParentComponent(), nullptr);
    EXPECT_EQ(other.getParentComponent(), &panel);
}

TEST(ModulatorAmountPanel, TooltipShowsTheEntrysTextAndCaptionSpansTheWidth)
{
    widget_test::DefaultThemeGuard theme;
    ModulatorAmountPanel panel;
    panel.amountKnob.setValue(0.125, juce::sendNotificationSync);
    // 0.125 gives 12.5 %, shown as 12 by the same half-to-even rounding as the tone dials; the
    // tooltip prefixes the knob's value text.
    EXPECT_EQ(panel.amountKnob.getTooltip(), "Modulation Amount: 12 %");
    EXPECT_EQ(panel.amountKnob.getValueText(0.125), "12 %");
    panel.amountKnob.setValue(0.5, juce::sendNotificationSync);
    EXPECT_EQ(panel.amountKnob.getTooltip(), "Modulation Amount: 50 %");
    // The amount arc uses palette entry 8.
    EXPECT_EQ(panel.amountKnob.getStyle().valueArcColour, ui_core::getThemePalette()[8]);

    panel.setSize(120, 110);
    // The caption is inset 12 on each side, so it is 120 - 24 = 96 wide.
    EXPECT_EQ(panel.amountCaption.getBounds().getX(), 12);
    EXPECT_EQ(panel.amountCaption.getWidth(), 96);
    // The 56 px knob is centred in the caption span, x = 12 + (96 - 56) / 2 = 32, and ends 12
    // above the bottom at 98, so y = 42.
    EXPECT_EQ(panel.amountKnob.getBounds(), juce::Rectangle<int>(12 + (96 - 56) / 2, 98 - 56, 56, 56));
    panel.setKnobSize(40);
    // setKnobSize resizes the knob directly.
    EXPECT_EQ(panel.amountKnob.getWidth(), 40);
}
