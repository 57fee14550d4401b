// The logo menu, the theme overlay and the update dialog in a real window, read back from the X server.
#include "EditorScreenshotSupport.h"
#include "community/StandInServer.h"

#include <gtest/gtest.h>
#include "support/SkipOrFail.h"

using namespace editor_test;

TEST(EditorMenuScreens, MenuThemeOverlayAndUpdateDialog)
{
    QVX_REQUIRE_DISPLAY();
    community_test::StandInServer server;
    ASSERT_TRUE(server.isRunning());
    server.admin("version", R"({"version":"1.2","downloadWindows":"https://example.invalid/get",)"
                            R"("changes":["Smoother curve morphing","Faster preset browser","Fixed a crash on drop"]})");
    update_check::ScopedUpdateAddress address(server.baseUrl() + "/api/plugins/quorvex/version");

    EditorRig rig;
    auto& editor = rig.open();
    editor.setSize(700, 600);
    editor.addToDesktop(juce::ComponentPeer::windowHasTitleBar);
    editor.setVisible(true);
    ASSERT_TRUE(pumpUntil([&] { return editor.isShowing(); }));

    editor.getMenuButton()->onClick();
    ASSERT_NE(editor.getLogoMenu(), nullptr);
    const auto menuArea = editor.getLogoMenu()->getBounds();
    auto menuShot = grabEditorWindow(editor, "editor-logo-menu.png", menuArea);
    EXPECT_GT(colourCount(menuShot, menuArea, 1), 2);
    // The picture is this window with its menu open: the menu's area is what this editor
    // paints there, and not what it paints once the menu is closed.
    const auto withMenu = editor.createComponentSnapshot(menuArea);
    EXPECT_GE(pictureAgreement(menuShot.getClippedImage(menuArea), withMenu, 24, 2), 0.97);
    editor.getMenuButton()->onClick();
    ASSERT_TRUE(pumpUntil([&] { return editor.getLogoMenu() == nullptr; }));
    const auto withoutMenu = editor.createComponentSnapshot(menuArea);
    EXPECT_LT(pictureAgreement(menuShot.getClippedImage(menuArea), withoutMenu, 24, 2), 0.8);
    editor.getMenuButton()->onClick();
    ASSERT_NE(editor.getLogoMenu(), nullptr);

    auto* themeItem = dynamic_cast<juce::Button*>(childNamed(*editor.getLogoMenu(), "logoMenuTheme"));
    ASSERT_NE(themeItem, nullptr);
    themeItem->triggerClick();
    ASSERT_TRUE(pumpUntil([&] { return editor.getThemeOverlay() != nullptr; }));
    auto themeShot = grabEditorWindow(editor, "editor-theme-overlay.png");
    EXPECT_GT(colourCount(themeShot, editor.getThemeOverlay()->getCardBounds(), 2), 4);
    editor.getThemeOverlay()->getCancelButton().triggerClick();
    ASSERT_TRUE(pumpUntil([&] { return editor.getThemeOverlay() == nullptr; }));

    editor.checkForUpdates();
    ASSERT_TRUE(pumpUntil([&] { return editor.getUpdateOverlay() != nullptr
                                       && editor.getUpdateOverlay()->getDialog().getTitle() == "Update Available"; },
                          20000));
    auto updateShot = grabEditorWindow(editor, "editor-update-available.png");
    EXPECT_GT(colourCount(updateShot, editor.getUpdateOverlay()->getDialog().getBounds(), 2), 4);

    editor.removeFromDesktop();
}
