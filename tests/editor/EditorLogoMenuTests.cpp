/*
 * Tests the logo menu that the editor's menu button opens, and the theme overlay reached from it,
 * on a real editor built by EditorRig. Work that a click triggers can finish after the click
 * returns, so the tests pump the message loop until the result shows. Helpers in the anonymous
 * namespace find menu items by component name, open the menu and click items. They also copy the
 * palette and the theme settings file's text so a test can compare before and after. Every theme
 * test creates a widget_test::DefaultThemeGuard before the rig.
 */
#include "editor/EditorTestSupport.h"
#include "widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

using editor_test::EditorRig;
using editor_test::pumpUntil;

namespace
{
// Searches only the open logo menu's direct children by component name. It returns nullptr when no
// menu is open, when no child matches, or when the match is not a ui_core::TextButton.
ui_core::TextButton* menuItem(PluginProcessorEditor& editor, const juce::String& name)
{
    if (auto* menu = editor.getLogoMenu())
        for (auto* child : menu->getChildren())
            if (child->getName() == name)
                return dynamic_cast<ui_core::TextButton*>(child);
    return nullptr;
}

// Calls the button's onClick directly, without a mouse event. The ASSERT only ends this void
// helper, so callers that must stop on failure wrap the call in ASSERT_NO_FATAL_FAILURE.
void openMenu(PluginProcessorEditor& editor)
{
    editor.getMenuButton()->onClick();
    ASSERT_TRUE(editor.isLogoMenuOpen());
}

// Clicks the button the way a mouse does: from a message, inside the button's own click handling.
void click(juce::Button& button) { button.triggerClick(); }

// "Customize Colors..." from the menu.
void openThemeOverlay(PluginProcessorEditor& editor)
{
    openMenu(editor);
    click(*menuItem(editor, "logoMenuTheme"));
    // The overlay can appear only after queued messages run, so the loop is pumped until it
    // exists.
    ASSERT_TRUE(pumpUntil([&] { return editor.getThemeOverlay() != nullptr; }));
}

// Copies the whole current palette, so a later comparison sees any change made in between.
std::array<juce::Colour, ui_core::ThemePalette::numEntries> paletteNow() { return ui_core::getThemePalette().entries; }

juce::String themeFileText()
{
    const auto file = openThemeSettingsFile()->getFile();
    return file.existsAsFile() ? file.loadFileAsString() : juce::String("<none>");
}
} // namespace

TEST(EditorLogoMenu, MenuHoldsFourItemsBelowTheMenuButtonAndToggles)
{
    EditorRig rig;
    auto& editor = rig.open();
    openMenu(editor);
    auto* menu = editor.getLogoMenu();
    ASSERT_NE(menu, nullptr);
    // The height is four items of 28 px each: 4 * 28 = 112.
    EXPECT_EQ(menu->getBounds().getWidth(), 200);
    EXPECT_EQ(menu->getBounds().getHeight(), 112);
    // Converts the button's bounds from its parent's coordinates into the editor's, where the menu
    // is placed. The menu's top-left must sit at the button's bottom-left.
    const auto button = editor.getLocalArea(editor.getMenuButton()->getParentComponent(), editor.getMenuButton()->getBounds());
    EXPECT_EQ(menu->getPosition(), button.getBottomLeft());

    const std::pair<const char*, const char*> items[] = { { "logoMenuInit", "Init Preset" },
                                                          { "logoMenuTheme", "Customize Colors..." },
                                                          { "logoMenuUpdate", "Check for Updates..." },
                                                          { "logoMenuAccount", "Manage Account..." } };
    for (int i = 0; i < 4; ++i)
    {
        auto* item = menuItem(editor, items[i].first);
        ASSERT_NE(item, nullptr) << items[i].first;
        EXPECT_EQ(item->getText(), items[i].second);
        // Item i sits at y = 28 * i. For example, "Check for Updates..." (i = 2) sits at y = 56.
        EXPECT_EQ(item->getBounds(), juce::Rectangle<int>(0, 28 * i, 200, 28));
    }

    // The menu button closes an open menu.
    editor.getMenuButton()->onClick();
    EXPECT_FALSE(editor.isLogoMenuOpen());
    EXPECT_EQ(editor.getLogoMenu(), nullptr);
    editor_test::pump(30);
}

TEST(EditorLogoMenu, EveryItemClosesTheMenuBeforeItsAction)
{
    widget_test::DefaultThemeGuard guard;
    EditorRig rig;
    auto& editor = rig.open();
    // No service answers the update check here.
    update_check::ScopedUpdateAddress address("http://127.0.0.1:1/api/plugins/quorvex/version");

    // Pairs each item name with a check that its action ran. The init item leaves "Initialize
    // Preset" as the undo description; the other three items open their overlays.
    struct Case
    {
        const char* item;
        std::function<bool()> actionRan;
    };
    const Case cases[] = {
        { "logoMenuInit", [&] { return rig.history().getUndoDescription() == "Initialize Preset"; } },
        { "logoMenuTheme", [&] { return editor.getThemeOverlay() != nullptr; } },
        { "logoMenuUpdate", [&] { return editor.getUpdateOverlay() != nullptr; } },
        { "logoMenuAccount", [&] { return editor.getManageAccountOverlay() != nullptr; } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.item);
        openMenu(editor);
        // The SafePointer turns null once the menu component is deleted, so the loop can watch for
        // the deferred deletion without touching freed memory.
        juce::Component::SafePointer<juce::Component> menu(editor.getLogoMenu());
        auto* item = menuItem(editor, c.item);
        ASSERT_NE(item, nullptr);
        click(*item);
        ASSERT_TRUE(pumpUntil([&] { return ! editor.isLogoMenuOpen(); }));
        EXPECT_EQ(editor.getLogoMenu(), nullptr);
        EXPECT_TRUE(c.actionRan());
        // The menu was taken off the window at once and deleted after the click finished.
        ASSERT_TRUE(pumpUntil([&] { return menu == nullptr; }));
        EXPECT_EQ(editor.getIndexOfChildComponent(menu.getComponent()), -1);
    }
    // Waits for the check started by the update item to finish before the rig and the address
    // override go out of scope. That check targets a local port where nothing answers.
    ASSERT_TRUE(pumpUntil([&] { return ! editor.isUpdateCheckRunning(); }));
}

TEST(EditorThemeOverlay, CancelRestoresTheFormerThemeAndLeavesTheFileAlone)
{
    widget_test::DefaultThemeGuard guard;
    EditorRig rig;
    ThemeValues saved;
    // Stores a theme that differs from the defaults (hue 0.4, glow off), so the overlay has to
    // start from the stored values.
    saved.primaryHue = 0.4f;
    saved.glowEnabled = false;
    saveThemeSettings(saved);
    auto& editor = rig.open();
    const auto before = paletteNow();
    const auto fileBefore = themeFileText();

    ASSERT_NO_FATAL_FAILURE(openThemeOverlay(editor));
    auto* overlay = editor.getThemeOverlay();
    EXPECT_EQ(overlay->getBounds(), editor.getLocalBounds());
    EXPECT_FLOAT_EQ(overlay->getValues().primaryHue, 0.4f);
    EXPECT_FALSE(overlay->getValues().glowEnabled);

    // Moving a slider previews the colours in the whole window at once.
    overlay->getSlider(0).setValue(0.8, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(themeSettings.primaryHue, 0.8f);
    EXPECT_NE(paletteNow(), before);
    for (const auto& [component, matches] : editor.checkThemedStyles())
        EXPECT_TRUE(matches) << component->getName();

    juce::Component::SafePointer<juce::Component> safe(overlay);
    click(overlay->getCancelButton());
    ASSERT_TRUE(pumpUntil([&] { return safe == nullptr; }));
    EXPECT_EQ(editor.getThemeOverlay(), nullptr);
    EXPECT_EQ(paletteNow(), before);
    EXPECT_FLOAT_EQ(themeSettings.primaryHue, 0.4f);
    // Pumps first, so a deferred write would have had its chance to run; the file's text must
    // still be what it was.
    editor_test::pump(50);
    EXPECT_EQ(themeFileText(), fileBefore);
}

TEST(EditorThemeOverlay, OkStoresAllSixValuesAndTheNextOpeningStartsFromThem)
{
    widget_test::DefaultThemeGuard guard;
    EditorRig rig;
    auto& editor = rig.open();

    ASSERT_NO_FATAL_FAILURE(openThemeOverlay(editor));
    auto* overlay = editor.getThemeOverlay();
    // Five slider values for indices 0 to 4; the glow switch is the sixth value.
    const double chosen[5] = { 0.25, 0.75, 1.5, 0.5, 0.3 };
    for (int i = 0; i < 5; ++i)
        overlay->getSlider(i).setValue(chosen[i], juce::sendNotificationSync);
    overlay->getGlowSwitch().setToggleState(false, juce::sendNotificationSync);
    // The expected values are read back from the overlay, so the comparison does not depend on how
    // the sliders map the numbers set.
    const auto expected = overlay->getValues();
    EXPECT_FALSE(expected.glowEnabled);

    juce::Component::SafePointer<juce::Component> safe(overlay);
    click(overlay->getOkButton());
    ASSERT_TRUE(pumpUntil([&] { return safe == nullptr; }));

    const auto stored = readThemeSettings();
    EXPECT_FLOAT_EQ(stored.primaryHue, expected.primaryHue);
    EXPECT_FLOAT_EQ(stored.secondaryHue, expected.secondaryHue);
    EXPECT_FLOAT_EQ(stored.primarySaturationScale, expected.primarySaturationScale);
    EXPECT_FLOAT_EQ(stored.secondarySaturationScale, expected.secondarySaturationScale);
    EXPECT_EQ(stored.glowEnabled, expected.glowEnabled);
    EXPECT_FLOAT_EQ(stored.glowIntensity, expected.glowIntensity);
    EXPECT_FLOAT_EQ(themeSettings.secondaryHue, expected.secondaryHue);

    // Reopening must start from the stored values, including glow still off.
    ASSERT_NO_FATAL_FAILURE(openThemeOverlay(editor));
    const auto again = editor.getThemeOverlay()->getValues();
    EXPECT_FLOAT_EQ(again.primaryHue, expected.primaryHue);
    EXPECT_FLOAT_EQ(again.glowIntensity, expected.glowIntensity);
    EXPECT_FALSE(again.glowEnabled);
}

TEST(EditorThemeOverlay, ClosingTheWindowWithMenuAndOverlayOpen)
{
    widget_test::DefaultThemeGuard guard;
    EditorRig rig;
    auto& editor = rig.open();
    ASSERT_NO_FATAL_FAILURE(openThemeOverlay(editor));
    openMenu(editor);
    // The editor is destroyed with the overlay open and the menu open above it. The test passes
    // when the teardown and the pumping after it complete.
    rig.editor.reset();
    editor_test::pump(50);
    SUCCEED();
}
