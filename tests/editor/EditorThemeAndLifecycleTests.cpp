// Theme tokens, makers, the theme file, restyling, and opening and closing the window.
#include "EditorTestSupport.h"
#include "../widgets/WidgetTestSupport.h"
#include "engine/VisualizerUpdateDispatcher.h"

#include <gtest/gtest.h>

using namespace editor_test;

TEST(EditorTheme, TokensFollowTheSaturationScale)
{
    widget_test::DefaultThemeGuard guard;
    const auto hsb = [](float s, float b) { return juce::Colour::fromHSV(0.011f, s, b, 1.0f); };
    struct Case
    {
        float scale, s1, s2, logoHover;
    };
    for (const auto& c : { Case { 1.0f, 0.027f, 0.041f, 0.474f }, Case { 2.0f, 0.054f, 0.082f, 0.948f } })
    {
        setThemeSettings(themeSettings, 0.011f, 0.086f, c.scale, 1.0f, true, 0.716f);
        const auto& t = getEditorTokens();
        EXPECT_EQ(t.topBarFill, hsb(c.s1, 0.10f)) << c.scale;
        EXPECT_EQ(t.topBarText, hsb(c.s1, 0.83f)) << c.scale;
        EXPECT_EQ(t.topBarRaised, hsb(c.s2, 0.14f)) << c.scale;
        EXPECT_EQ(t.mixerHoverBackground, hsb(c.s2, 0.18f)) << c.scale;
        EXPECT_EQ(t.panelFill, hsb(c.s2, 0.18f)) << c.scale;
        EXPECT_EQ(makeLogoButtonStyle().hoverLayerColours[1], hsb(c.logoHover, 0.99f)) << c.scale;
        EXPECT_EQ(makeStatusLineStyle().textColour, hsb(c.s2, 0.64f)) << c.scale;
    }
}

TEST(EditorTheme, ShortNamesAndWidgetMakers)
{
    EXPECT_EQ(toneTypeShortName(0), "Off");
    EXPECT_EQ(toneTypeShortName(10), "IR");
    EXPECT_EQ(toneTypeShortName(11), "?");
    EXPECT_EQ(toneTypeShortName(-1), "?");
    EXPECT_EQ(overflowModeShortName(4), "Sur");
    EXPECT_EQ(overflowModeShortName(5), "?");

    const auto norm = makeNormButton();
    EXPECT_EQ(norm->getTooltip(), "Normalize input and apply inverse to output to restore the dynamics. Allows hitting "
                                  "the waveshaper at a consistent level regardless of input dynamics.");
    EXPECT_EQ(makeMenuButton()->getTooltip(), "Menu");
    EXPECT_EQ(makeUndoButton()->getName(), "undo");
    const auto logo = makeLogoButton();
    for (const auto& layer : logo->layers)
        EXPECT_NE(layer, nullptr);
    EXPECT_EQ(makeCharacterChip()->getHeight(), 40);
    EXPECT_GT(makePreToneChip()->getWidth(), 2 * 6);
    EXPECT_GE(makeEnvSlotChip()->getWidth(), 40 + 2 * 6);
}

TEST(EditorTheme, ThemeFileRoundTripAndBadValues)
{
    processor_test::TempRoots roots;
    ThemeValues v;
    v.primaryHue = 0.3f;
    v.secondaryHue = 0.6f;
    v.primarySaturationScale = 1.5f;
    v.secondarySaturationScale = 0.5f;
    v.glowEnabled = false;
    v.glowIntensity = 0.25f;
    saveThemeSettings(v);

    auto xml = juce::parseXML(openThemeSettingsFile()->getFile());
    ASSERT_NE(xml, nullptr);
    const auto* glow = xml->getChildByAttribute("name", "glowEnabled");
    ASSERT_NE(glow, nullptr);
    EXPECT_EQ(glow->getStringAttribute("val"), "0");

    const auto back = readThemeSettings();
    EXPECT_FLOAT_EQ(back.primaryHue, 0.3f);
    EXPECT_FLOAT_EQ(back.secondaryHue, 0.6f);
    EXPECT_FLOAT_EQ(back.primarySaturationScale, 1.5f);
    EXPECT_FLOAT_EQ(back.secondarySaturationScale, 0.5f);
    EXPECT_FALSE(back.glowEnabled);
    EXPECT_FLOAT_EQ(back.glowIntensity, 0.25f);

    // Non-finite and non-numeric values read as the defaults.
    {
        auto file = openThemeSettingsFile();
        file->setValue("primaryHue", "nan");
        file->setValue("glowIntensity", "inf");
        file->setValue("secondaryHue", "blue");
        file->saveIfNeeded();
    }
    const auto bad = readThemeSettings();
    EXPECT_FLOAT_EQ(bad.primaryHue, 0.011f);
    EXPECT_FLOAT_EQ(bad.glowIntensity, 0.716f);
    EXPECT_FLOAT_EQ(bad.secondaryHue, 0.086f);
    EXPECT_FLOAT_EQ(bad.primarySaturationScale, 1.5f);
}

TEST(EditorTheme, WindowReadsTheThemeFileAndRestylesEveryThemedPart)
{
    widget_test::DefaultThemeGuard guard;
    EditorRig rig;
    ThemeValues v;
    v.primaryHue = 0.55f;
    saveThemeSettings(v);
    auto& editor = rig.open();
    EXPECT_FLOAT_EQ(themeSettings.primaryHue, 0.55f);

    const auto parts = editor.checkThemedStyles();
    EXPECT_GE(parts.size(), 8u);
    for (const auto& [component, matches] : parts)
        EXPECT_TRUE(matches) << component->getName();

    setThemeSettings(themeSettings, 0.8f, 0.2f, 2.0f, 0.5f, false, 0.3f);
    int stale = 0;
    for (const auto& [component, matches] : editor.checkThemedStyles())
        stale += matches ? 0 : 1;
    EXPECT_GT(stale, 0);
    editor.applyThemeToEditor();
    for (const auto& [component, matches] : editor.checkThemedStyles())
        EXPECT_TRUE(matches) << component->getName();
}

TEST(EditorLifecycle, RepeatedOpenAndCloseWithMessagesPending)
{
    EditorRig rig;
    auto& engine = rig.processor->getEngine();
    auto& controller = *rig.processor->getController();
    for (int cycle = 0; cycle < 20; ++cycle)
    {
        auto& editor = rig.open();
        pump(5);
        // Leave work in flight: a display dispatch, settings and history broadcasts, a lane change.
        if (auto* dispatcher = engine.getDispatcher())
            dispatcher->triggerAsyncUpdate();
        rig.processor->setOversamplingIndexWithUndo(cycle % 5);
        controller.addLane(-1);
        controller.selectLane(cycle % 2 == 0 ? -1 : 0);
        editor.beginBiasDrag();
        rig.editor.reset();

        EXPECT_FALSE(rig.processor->onPresetStateChanged);
        EXPECT_FALSE(rig.processor->onMixerModeChanged);
        pump(5);
    }
    // Messages that arrive after the last window closed find nothing to call.
    if (auto* dispatcher = engine.getDispatcher())
        dispatcher->dispatchNow();
    pump(50);
    SUCCEED();
}
