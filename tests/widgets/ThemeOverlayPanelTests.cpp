/*
 * Tests ThemeOverlayPanel, a card holding five sliders, a glow switch and Reset, Cancel and OK
 * buttons, through its getters and callbacks. Layout is checked as exact rectangles around a card
 * centred in the panel. Rig wires onValuesChanged and onApply, each of which receives four slider
 * values plus the glow flag and intensity, and onCancel into one ordered log, so each test can see
 * which callback fired and with what values. triggerClick posts its click, so each click is
 * followed by a short dispatch loop before the log is read.
 */
#include "widgets/ThemeOverlayPanel.h"

#include "CurveViewTestSupport.h"

#include <gtest/gtest.h>

using curve_view_tests::mouseAt;
using ui_core::ThemeOverlayPanel;

namespace
{
// One logged callback. what names the callback; for cancel the values stay zero and glow stays
// false.
struct Call
{
    std::string what;
    float values[4] {};
    bool glow = false;
    float intensity = 0.0f;
};

struct Rig
{
    Rig()
    {
        panel.setSize(500, 600);
        // Builds a logger for one callback name. what points to a string literal, so it outlives
        // the returned lambda.
        const auto record = [this](const char* what) {
            return [this, what](float a, float b, float c, float d, bool glow, float intensity) {
                calls.push_back({ what, { a, b, c, d }, glow, intensity });
            };
        };
        panel.onValuesChanged = record("changed");
        panel.onApply = record("apply");
        panel.onCancel = [this] { calls.push_back({ "cancel" }); };
    }
    ThemeOverlayPanel panel;
    std::vector<Call> calls;
};
} // namespace

TEST(ThemeOverlayPanel, DefaultLayoutRowsAndButtons)
{
    ThemeOverlayPanel panel;
    panel.setSize(400, 600);
    const auto card = panel.getCardBounds();
    // The card is centred: (400 − 320) / 2 = 40 and (600 − 454) / 2 = 73.
    EXPECT_EQ(card, juce::Rectangle<int>(40, 73, 320, 454));
    const int top = card.getY();
    const int sliderTops[] = { 82, 140, 198, 256, 350 };
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(panel.getSlider(i).getY() - top, sliderTops[i]) << i;
        EXPECT_EQ(panel.getSlider(i).getHeight(), 20);
        // 272 is 320 minus an inset of 24 on each side; the button row starts at the same inset,
        // 64 = 40 + 24.
        EXPECT_EQ(panel.getSlider(i).getWidth(), 272);
    }
    EXPECT_EQ(panel.getGlowSwitch().getBounds(), juce::Rectangle<int>(40 + 24 + 252, top + 292, 20, 20));
    EXPECT_EQ(panel.getResetButton().getBounds(), juce::Rectangle<int>(64, top + 402, 85, 28));
    EXPECT_EQ(panel.getCancelButton().getBounds(), juce::Rectangle<int>(157, top + 402, 85, 28));
    // The buttons take 85 + 8 + 85 + 8 + 86 = 272 and end at 336 = 360 − 24, so the last button
    // takes the odd pixel.
    EXPECT_EQ(panel.getOkButton().getBounds(), juce::Rectangle<int>(250, top + 402, 86, 28));
    EXPECT_EQ(panel.getOkButton().getName(), "okBtn");
    EXPECT_EQ(panel.getOkButton().getText(), "OK");
    EXPECT_EQ(panel.getCancelButton().getText(), "Cancel");
    EXPECT_EQ(panel.getResetButton().getName(), "resetBtn");

    panel.setSize(400, 400); // taller than the panel: overflows at both ends
    // (400 − 454) / 2 = −27: centring continues when the card is taller than the panel, with no
    // clamp to 0.
    EXPECT_EQ(panel.getCardBounds().getY(), -27);
}

TEST(ThemeOverlayPanel, EveryChangeNotifiesAllSixValues)
{
    Rig rig;
    // Synchronous notification means the callback has already run when setValue returns; the other
    // five reported values are the defaults.
    rig.panel.getSlider(2).setValue(1.5, juce::sendNotificationSync);
    ASSERT_EQ(rig.calls.size(), 1u);
    EXPECT_EQ(rig.calls[0].what, "changed");
    EXPECT_FLOAT_EQ(rig.calls[0].values[0], 0.011f);
    EXPECT_FLOAT_EQ(rig.calls[0].values[1], 0.086f);
    EXPECT_FLOAT_EQ(rig.calls[0].values[2], 1.5f);
    EXPECT_FLOAT_EQ(rig.calls[0].values[3], 1.0f);
    EXPECT_TRUE(rig.calls[0].glow);
    EXPECT_FLOAT_EQ(rig.calls[0].intensity, 0.716f);

    for (int i = 0; i < 5; ++i)
        rig.panel.getSlider(i).setValue(rig.panel.getSlider(i).getMinimum() + 0.1, juce::sendNotificationSync);
    EXPECT_EQ(rig.calls.size(), 6u);
    EXPECT_FLOAT_EQ(rig.calls.back().values[0], 0.1f);
    EXPECT_FLOAT_EQ(rig.calls.back().intensity, 0.1f);
}

TEST(ThemeOverlayPanel, ResetOkAndCancelCallOnlyTheirOwn)
{
    Rig rig;
    rig.panel.getResetButton().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    // Reset notifies even though the values already equal the defaults.
    ASSERT_EQ(rig.calls.size(), 1u); // once, though nothing changed
    EXPECT_EQ(rig.calls[0].what, "changed");

    rig.panel.setValues(0.5f, 0.6f, 0.7f, 0.8f, false, 0.3f); // no callback
    EXPECT_EQ(rig.calls.size(), 1u);
    rig.panel.getOkButton().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    ASSERT_EQ(rig.calls.size(), 2u);
    EXPECT_EQ(rig.calls[1].what, "apply");
    EXPECT_FLOAT_EQ(rig.calls[1].values[3], 0.8f);
    EXPECT_FALSE(rig.calls[1].glow);

    rig.panel.getCancelButton().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    ASSERT_EQ(rig.calls.size(), 3u);
    EXPECT_EQ(rig.calls[2].what, "cancel");

    // A click inside the card does nothing, one beside it cancels.
    const auto card = rig.panel.getCardBounds();
    // The card centre moved up 190 lands 37 pixels below the card top (454 / 2 − 190 = 37), above
    // the first slider at 82, so the click hits bare card.
    rig.panel.mouseDown(mouseAt(rig.panel, card.getCentre().toFloat().translated(0, -190)));
    EXPECT_EQ(rig.calls.size(), 3u);
    rig.panel.mouseDown(mouseAt(rig.panel, { 5.0f, 5.0f }));
    ASSERT_EQ(rig.calls.size(), 4u);
    EXPECT_EQ(rig.calls[3].what, "cancel");
}

TEST(ThemeOverlayPanel, GlowOffDisablesAndDimsTheAmount)
{
    Rig rig;
    auto& amount = rig.panel.getSlider(4);
    const auto thumbPixel = [&] {
        juce::Image image(juce::Image::ARGB, rig.panel.getWidth(), rig.panel.getHeight(), true);
        juce::Graphics g(image);
        rig.panel.paint(g);
        const auto b = amount.getBounds();
        // Expects the thumb 4 pixels in from each slider end, at the default intensity 0.716 of
        // the remaining width.
        const float tx = static_cast<float>(b.getX()) + 4.0f + 0.716f * static_cast<float>(b.getWidth() - 8);
        return image.getPixelAt(juce::roundToInt(tx), b.getCentreY());
    };
    EXPECT_EQ(thumbPixel(), juce::Colour(0xffaaaaaa));

    rig.panel.getGlowSwitch().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    ASSERT_EQ(rig.calls.size(), 1u);
    EXPECT_FALSE(rig.calls[0].glow);
    // Turning the switch off both reports glow as false and disables the amount slider.
    EXPECT_FALSE(amount.isEnabled());
    EXPECT_EQ(thumbPixel(), juce::Colour(0xff1a1a1a)); // no track, no thumb: the card

    rig.panel.getGlowSwitch().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    EXPECT_TRUE(amount.isEnabled());
    EXPECT_TRUE(rig.calls.back().glow);
}
