// Theme tokens, makers, the theme file, restyling, and opening and closing the window.
#include "EditorTestSupport.h"
#include "../widgets/WidgetTestSupport.h"
#include "engine/VisualizerUpdateDispatcher.h"

#include "PresetFixtures.h"
#include "community/dialogs/ManageAccountDialog.h"
#include "curve_editor/PresetTool.h"
#include "editor/UpdateChecker.h"
#include "presets/PresetPanel.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/XWindowGrab.h"
#include "widgets/DesignTokens.h"
#include "widgets/FallbackTypeface.h"
#include "widgets/StyleMakers.h"
#include "widgets/Typography.h"

#include <gtest/gtest.h>

#include <malloc.h>

using namespace editor_test;

TEST(EditorTheme, TokensFollowTheSaturationScale)
{
    // The theme settings are global and are changed below; the guard is held for the whole test,
    // as in the other theme tests here.
    widget_test::DefaultThemeGuard guard;
    // Expected colours all use the primary hue 0.011 at full alpha, so each check below fixes only
    // a token's saturation and brightness.
    const auto hsb = [](float s, float b) { return juce::Colour::fromHSV(0.011f, s, b, 1.0f); };
    struct Case
    {
        float scale, s1, s2, logoHover;
    };
    // Doubling the primary saturation scale doubles every expected saturation while the brightness
    // stays put: 0.027 becomes 0.054, 0.041 becomes 0.082, and the logo hover's 0.474 becomes
    // 0.948, still below 1.
    for (const auto& c : { Case { 1.0f, 0.027f, 0.041f, 0.474f }, Case { 2.0f, 0.054f, 0.082f, 0.948f } })
    {
        // The hues 0.011 and 0.086 and the glow 0.716 are the defaults that readThemeSettings
        // falls back to in the file test below; only the primary saturation scale differs between
        // the two cases.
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
    // Index 10 is the highest tone type with a name; 11 and -1 both fall outside the table and
    // read as "?", as 5 does for the overflow modes, whose last name is at 4.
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
    // Every layer of the logo button must exist, or painting the button would meet a null layer.
    for (const auto& layer : logo->layers)
        EXPECT_NE(layer, nullptr);
    EXPECT_EQ(makeCharacterChip()->getHeight(), 40);
    EXPECT_GT(makePreToneChip()->getWidth(), 2 * 6);
    // 40 plus 6 on each side gives a minimum width of 52 pixels for the envelope slot chip.
    EXPECT_GE(makeEnvSlotChip()->getWidth(), 40 + 2 * 6);
}

TEST(EditorTheme, ThemeOverlayAndMixerDisplayStylesFollowTheirTables)
{
    widget_test::DefaultThemeGuard guard;
    // Two hues far apart: colours taken from the palette move with the hue, while the fixed
    // metrics (radius 12, padding 24, width 320 and the rest) must read the same in both passes.
    for (const float hue : { 0.011f, 0.6f })
    {
        setThemeSettings(themeSettings, hue, 0.3f, 1.4f, 0.8f, true, 0.5f);
        const auto& p = ui_core::getThemePalette();
        const auto s = makeThemeOverlayStyle();
        EXPECT_EQ(s.backdropColour, p[5]);
        EXPECT_FLOAT_EQ(s.backdropAlpha, 0.7f);
        EXPECT_EQ(s.cardColour, p[1]);
        EXPECT_EQ(s.borderColour, p[17]);
        EXPECT_FLOAT_EQ(s.cornerRadius, 12.0f);
        EXPECT_FLOAT_EQ(s.borderWidth, 1.0f);
        EXPECT_EQ(s.padding, 24);
        EXPECT_EQ(s.cardWidth, 320);
        EXPECT_EQ(s.titleColour, p[8]);
        EXPECT_EQ(s.titleFont, ui_core::makeTextStyle(ui_core::typeTitle).font);
        EXPECT_EQ(s.labelColour, p[11]);
        EXPECT_EQ(s.labelFont, ui_core::makeTextStyle(ui_core::typeBody).font);
        EXPECT_EQ(s.valueColour, p[8]);
        EXPECT_EQ(s.valueFont, ui_core::makeTextStyle(ui_core::typeBody).font);
        EXPECT_EQ(s.trackColour, p[16]);
        EXPECT_EQ(s.thumbColour, p[8]);
        EXPECT_EQ(s.rowHeight, 20);
        EXPECT_EQ(s.gap, 8);
        EXPECT_EQ(s.swatchSize, 20);
        EXPECT_FLOAT_EQ(s.smallRadius, 2.0f);
        EXPECT_TRUE(s.buttonStyle == ui_core::makeTextButtonStyle());
        EXPECT_EQ(s.buttonHeight, 28);
        EXPECT_EQ(s.buttonGap, 4);

        // The mixer display's pressed background is its own token, not the hover one.
        const auto& t = getEditorTokens();
        const auto m = makeMixerDisplayStyle();
        EXPECT_EQ(m.background, t.mixerBackground);
        EXPECT_EQ(m.hoverBackground, t.mixerHoverBackground);
        // Pressed uses the mixerLabel token; the check after it also fails if that token ever
        // equals the hover colour.
        EXPECT_EQ(m.pressedBackground, t.mixerLabel);
        EXPECT_NE(m.pressedBackground, m.hoverBackground);
    }
}

TEST(EditorTheme, ThemeFileRoundTripAndBadValues)
{
    // The roots keep the theme file under temporary folders, so the save below does not touch a
    // real settings file.
    processor_test::TempRoots roots;
    ThemeValues v;
    v.primaryHue = 0.3f;
    v.secondaryHue = 0.6f;
    v.primarySaturationScale = 1.5f;
    v.secondarySaturationScale = 0.5f;
    v.glowEnabled = false;
    v.glowIntensity = 0.25f;
    saveThemeSettings(v);

    // The file is XML in which each value is a child element named by its "name" attribute, with
    // the value in "val"; false is written as "0".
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
        // The file is reopened and written in a scope of its own, so it is saved and released
        // before readThemeSettings reads it.
        auto file = openThemeSettingsFile();
        file->setValue("primaryHue", "nan");
        file->setValue("glowIntensity", "inf");
        file->setValue("secondaryHue", "blue");
        file->saveIfNeeded();
    }
    // A bad value falls back only for its own key: nan, inf and "blue" give 0.011, 0.716 and
    // 0.086, while the primary saturation scale keeps the 1.5 saved above.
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
    // The theme is saved before the window exists; the check after open() shows that opening the
    // window loads it into the global themeSettings.
    saveThemeSettings(v);
    auto& editor = rig.open();
    EXPECT_FLOAT_EQ(themeSettings.primaryHue, 0.55f);

    // Each entry pairs a component with whether its current style equals what the makers give for
    // the theme now in force.
    const auto parts = editor.checkThemedStyles();
    EXPECT_GE(parts.size(), 8u);
    for (const auto& [component, matches] : parts)
        EXPECT_TRUE(matches) << component->getName();

    // Changing the settings without restyling must leave at least one part stale; this proves the
    // check can see a difference and does not report a match for everything.
    setThemeSettings(themeSettings, 0.8f, 0.2f, 2.0f, 0.5f, false, 0.3f);
    int stale = 0;
    for (const auto& [component, matches] : editor.checkThemedStyles())
        stale += matches ? 0 : 1;
    EXPECT_GT(stale, 0);
    // After the restyle every part must match again, and the chips and pop-ups checked below must
    // equal freshly made styles.
    editor.applyThemeToEditor();
    for (const auto& [component, matches] : editor.checkThemedStyles())
        EXPECT_TRUE(matches) << component->getName();

    // The settings row and its pop-ups follow too.
    for (auto side : { PluginProcessorEditor::pre, PluginProcessorEditor::post })
        EXPECT_TRUE(editor.getToneChip(side)->getStyle() == makeToneChipStyle());
    EXPECT_TRUE(editor.getCharacterChip()->getHighlightStyle() == makeToneChipHighlightStyle());
    for (int slot = 0; slot < 2; ++slot)
    {
        EXPECT_TRUE(editor.getSlotChip(slot)->getStyle() == makeModSourceChipStyle()) << slot;
        EXPECT_EQ(editor.getSlotAmountPanel(slot)->getStyle().fillColour, makeControlPanelStyle().fillColour) << slot;
    }
    EXPECT_TRUE(editor.getMixerIndicator()->getStyle() == makeDcPillStyle());
    EXPECT_EQ(editor.getToneControlsPanel()->getStyle().fillColour, makeControlPanelStyle().fillColour);
    EXPECT_EQ(editor.getCharacterControlsPanel()->getStyle().fillColour, makeControlPanelStyle().fillColour);
    EXPECT_EQ(editor.getMixerControlsPanel()->getStyle().fillColour, makeControlPanelStyle().fillColour);
}

// Twenty cycles, each destroying a window while work for it is still queued, so a late message
// that reaches a freed editor would show up as a crash.
TEST(EditorLifecycle, RepeatedOpenAndCloseWithMessagesPending)
{
    EditorRig rig;
    auto& engine = rig.processor->getEngine();
    auto& controller = *rig.processor->getController();
    for (int cycle = 0; cycle < 20; ++cycle)
    {
        // open() makes a new editor each pass; the one before was destroyed at the end of the
        // previous pass, so only one exists at a time.
        auto& editor = rig.open();
        pump(5);
        // Leave work in flight: a display dispatch, settings and history broadcasts, a lane change.
        if (auto* dispatcher = engine.getDispatcher())
            dispatcher->triggerAsyncUpdate();
        // cycle % 5 walks the oversampling index through 0 to 4, and the lane selection alternates
        // between none (-1) and lane 0.
        rig.processor->setOversamplingIndexWithUndo(cycle % 5);
        controller.addLane(-1);
        controller.selectLane(cycle % 2 == 0 ? -1 : 0);
        editor.beginBiasDrag();
        // An open menu (and, every other time, the overlay chosen from it) goes with the window.
        if (cycle % 2 == 1)
            chooseLogoMenuItem(editor, "logoMenuTheme");
        editor.getMenuButton()->onClick();
        EXPECT_TRUE(editor.isLogoMenuOpen());
        // With the editor gone, the processor's two callbacks must be empty, so nothing the
        // processor calls later can reach the destroyed window.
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

namespace
{
// Bytes glibc reports as handed out: uordblks counts allocated chunks in the main heap, hblkhd the
// blocks mapped separately.
std::size_t heapInUse()
{
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
}
} // namespace

TEST(EditorLifecycle, EveryOverlayOpensAndClosesWithoutGrowingTheHeap)
{
    EditorRig rig;
    saveFullPatch(*rig.processor, "Patch");
    auto& editor = rig.open();
    editor.getProcessor().getController()->selectLane(0);
    // One round opens the logo menu three times (once here directly and once inside each
    // chooseLogoMenuItem), plus the theme and account overlays and both browsers.
    const auto cycle = [&]
    {
        // The logo menu, by its button and by an outside click's close.
        editor.getMenuButton()->onClick();
        ASSERT_NE(editor.getLogoMenu(), nullptr);
        editor.getMenuButton()->onClick();
        ASSERT_EQ(editor.getLogoMenu(), nullptr);

        chooseLogoMenuItem(editor, "logoMenuTheme");
        ASSERT_NE(editor.getThemeOverlay(), nullptr);
        editor.getThemeOverlay()->getCancelButton().triggerClick();
        ASSERT_TRUE(pumpUntil([&] { return editor.getThemeOverlay() == nullptr; }));

        chooseLogoMenuItem(editor, "logoMenuAccount");
        ASSERT_NE(editor.getManageAccountOverlay(), nullptr);
        editor.getManageAccountOverlay()->getDialog().getCloseButton().triggerClick();
        ASSERT_TRUE(pumpUntil([&] { return editor.getManageAccountOverlay() == nullptr; }));

        for (auto* browser : { editor.getTopLevelBrowserController(), editor.getLaneBrowserController() })
        {
            ASSERT_NE(browser, nullptr);
            browser->open();
            // Each browser is closed by clearing its open flag and then calling onClose, the same
            // two steps in the same order every round.
            browser->isOpen = false;
            browser->onClose();
        }
        pump(5);
    };

    // Work that goes on in the background (the library scans the browsers started, the
    // fallback typefaces loaded ahead of time) is over before the heap is read, so
    // a loaded machine finishing it later does not count as growth.
    const auto settle = [&]
    {
        pump(50);
        EXPECT_TRUE(ui_core::waitForFallbackWarmUp(30000));
        EXPECT_TRUE(pumpUntil([&]
                              {
                                  for (auto* browser : { editor.getTopLevelBrowserController(), editor.getLaneBrowserController() })
                                      if (browser != nullptr && browser->isScanning())
                                          return false;
                                  return true;
                              },
                              60000));
        pump(50);
    };
    // The first rounds make what is kept for later openings (browser panels, caches).
    for (int i = 0; i < 5; ++i)
        cycle();
    settle();
    const auto before = heapInUse();
    constexpr int rounds = 40;
    for (int i = 0; i < rounds; ++i)
        cycle();
    settle();
    const auto after = heapInUse();
    // A leaked menu keeps about 4.7 KB per opening, three openings a round; what
    // the framework keeps meanwhile (a message queue grown while the machine is
    // busy) stays far below that.
    EXPECT_LT(after, before + rounds * 2048) << "the heap grew by " << (after - before) << " bytes";
}

namespace
{
// Everything themed that a user can have open at once: the four pop-ups with their depth
// rings, the tone response line, a modulator slot's options page (slot 1 shows the
// envelope follower, slot 2 the LFO), the two search fields, the account, update and
// sign-in dialogs (side by side, their answers in: the service and the update address
// cannot be reached), the theme overlay and the logo menu above it.
void openEveryPopUpAndOverlay(PluginProcessorEditor& editor, const ThemeValues& overlayValues, int slot)
{
    // With the tick stopped, the window changes only through the calls made here, and
    // timerCallback is driven by hand just below.
    editor.getDisplayTick().stop();
    // A fixed size gives both windows of the comparison the same bounds, which the test asserts
    // before it compares pixels.
    editor.setSize(900, 800);
    editor.timerCallback(); // registers the curve view's overlays
    for (juce::Component* popup : { (juce::Component*) editor.getToneControlsPanel(), (juce::Component*) editor.getSlotAmountPanel(0),
                                    (juce::Component*) editor.getSlotAmountPanel(1), (juce::Component*) editor.getCharacterControlsPanel(),
                                    (juce::Component*) editor.getMixerControlsPanel() })
        popup->setVisible(true);
    for (auto* knob : { &editor.getToneControlsPanel()->getMainDial(), &editor.getToneControlsPanel()->getSecondDial(),
                        &editor.getSlotAmountPanel(0)->amountKnob, &editor.getSlotAmountPanel(1)->amountKnob,
                        &editor.getCharacterControlsPanel()->getBiasKnob(), &editor.getCharacterControlsPanel()->getCoercivityKnob(),
                        &editor.getMixerControlsPanel()->inKnob, &editor.getMixerControlsPanel()->outKnob,
                        &editor.getMixerControlsPanel()->mixKnob, editor.getMorphKnob() })
        knob->setDepthRingVisible(true);
    auto* view = editor.getCurveArea()->getCurveView();
    // The tone overlay must already be registered by the timer call above; otherwise making it
    // visible would have nothing to show.
    ASSERT_TRUE(view->hasCurveOverlay(PluginProcessorEditor::toneOverlayId));
    view->setCurveOverlayVisible(PluginProcessorEditor::toneOverlayId, true);

    // Setting slot index 1 to type 1 is what makes the check below expect an LFO page only when
    // the page for slot 1 is open.
    editor.setSlotTypeWithUndo(1, 1);
    editor.setOpenOptionsPage(slot);
    // The options row opens with a short animation; both windows are drawn once it ends.
    ASSERT_TRUE(pumpUntil([&] { return ! editor.getOptionsRow()->isAnimating(); }));
    // The window is laid out again once the row has stopped moving, so the page is painted at its
    // final place.
    editor.resized();
    ASSERT_TRUE(editor.getSlotPanel(slot)->isVisible());
    ASSERT_EQ(editor.getSlotPanel(slot)->getShowsLfo(), slot == 1);

    selectPresetTool(editor);
    ASSERT_TRUE(pumpUntil([&] { return ! editor.getCurveArea()->isLayoutAnimating(); }));
    auto& laneSearch = editor.getCurveArea()->getToolCoordinator().getPresetTool()->getSearchField();
    laneSearch.setVisible(true);
    ASSERT_TRUE(laneSearch.isVisible());
    auto& presetMenu = editor.getPresetBar()->getPresetMenu();
    presetMenu.setSearchMode(true);
    ASSERT_TRUE(presetMenu.getSearchField().isVisible());

    chooseLogoMenuItem(editor, "logoMenuAccount");
    ASSERT_NE(editor.getManageAccountOverlay(), nullptr);
    // Both requests go to an address where nothing answers; the pumps wait until each dialog shows
    // its failure text, so both paints see the same finished wording.
    editor.checkForUpdates();
    editor.launchDeviceAuthThen({});
    ASSERT_TRUE(pumpUntil([&] { return editor.getUpdateOverlay() != nullptr
                                       && editor.getUpdateOverlay()->getDialog().getMessage().startsWith("Unable"); }));
    ASSERT_NE(editor.getDeviceAuthOverlay(), nullptr);
    ASSERT_TRUE(pumpUntil([&] { return editor.getDeviceAuthOverlay()->getDialog().getStatusText().startsWith("Could not"); }));

    chooseLogoMenuItem(editor, "logoMenuTheme");
    ASSERT_NE(editor.getThemeOverlay(), nullptr);
    const auto& v = overlayValues;
    // The overlay shows the very values the restyle applies, so its sliders and swatches match in
    // the restyled window and the fresh one.
    editor.getThemeOverlay()->setValues(v.primaryHue, v.secondaryHue, v.primarySaturationScale,
                                        v.secondarySaturationScale, v.glowEnabled, v.glowIntensity);
    // The logo menu is opened last, so it lies above the theme overlay, and the layout is redone
    // with everything open.
    editor.getMenuButton()->onClick();
    ASSERT_NE(editor.getLogoMenu(), nullptr);
    editor.resized();
    // The dialogs side by side, so that each shows.
    editor.getManageAccountOverlay()->getDialog().setTopLeftPosition(10, 10);
    editor.getUpdateOverlay()->getDialog().setTopLeftPosition(450, 10);
    editor.getDeviceAuthOverlay()->getDialog().setTopLeftPosition(470, 200);
}
} // namespace

TEST(EditorTheme, RestyledWindowDrawsLikeAFreshOneWithEveryPopUpOpen)
{
    widget_test::DefaultThemeGuard guard;
    // Primary and secondary hue, their saturation scales, glow off.
    const ThemeValues next { 0.62f, 0.31f, 1.8f, 0.6f, false, 0.3f };
    // Answers that come at once and are the same every time: nothing listens there.
    const test_support::ScopedEnvironmentVariable service("HALVIK_BASE_URL", "http://127.0.0.1:9");
    const update_check::ScopedUpdateAddress updates("http://127.0.0.1:9/version");

    // Both slot pages are compared: slot 1's page shows the envelope follower and slot 2's the
    // LFO.
    for (int slot : { 0, 1 })
    {
        SCOPED_TRACE("slot page " + std::to_string(slot + 1));
        juce::Image restyled;
        {
            EditorRig rig;
            auto& editor = rig.open();
            ASSERT_NO_FATAL_FAILURE(openEveryPopUpAndOverlay(editor, next, slot));
            // This paint in the old colours comes first, so anything drawn and kept from it must
            // be replaced by the restyle for the two pictures to agree.
            paintEditor(editor);
            // The new values go into the global settings first, and the window then restyles
            // itself from them.
            applyThemeValues(next);
            editor.applyThemeToEditor();
            restyled = paintEditor(editor);
        }
        juce::Image fresh;
        {
            EditorRig rig;
            // The theme is saved before the window opens, since the window reads the theme file
            // when it opens.
            saveThemeSettings(next);
            auto& editor = rig.open();
            ASSERT_NO_FATAL_FAILURE(openEveryPopUpAndOverlay(editor, next, slot));
            fresh = paintEditor(editor);
        }
        // Both windows are gone by now; the default theme is put back before the next slot and
        // before the test ends.
        widget_test::DefaultThemeGuard::reset();
        ASSERT_EQ(restyled.getBounds(), fresh.getBounds());
        int differing = 0;
        juce::Rectangle<int> where;
        for (int y = 0; y < fresh.getHeight(); ++y)
            for (int x = 0; x < fresh.getWidth(); ++x)
                if (restyled.getPixelAt(x, y) != fresh.getPixelAt(x, y))
                {
                    where = differing++ == 0 ? juce::Rectangle<int>(x, y, 1, 1) : where.getUnion({ x, y, 1, 1 });
                }
        EXPECT_EQ(differing, 0) << "pixels differ within " << where.toString();
        test_support::saveScreenshotImage(restyled, "editor-restyled-" + juce::String(slot + 1) + ".png");
        // The restyled picture is always saved; the fresh one only when they differ, so the two
        // can be compared side by side.
        if (differing != 0)
            test_support::saveScreenshotImage(fresh, "editor-fresh-theme-" + juce::String(slot + 1) + ".png");
    }
}
