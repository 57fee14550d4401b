// The logo menu, the theme overlay and the update dialog in a real window, read back from the X server.
#include "EditorScreenshotSupport.h"
#include "EditorWindowSupport.h"
#include "community/StandInServer.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include "support/ScopedEnvironmentVariable.h"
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
    ASSERT_TRUE(showOnDesktop(editor, 700, 600));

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

TEST(EditorMenuScreens, AWindowLyingOverTheEditorNeverEndsUpInItsScreenshot)
{
    QVX_REQUIRE_DISPLAY();
    EditorRig rig;
    auto& editor = rig.open();
    ASSERT_TRUE(showOnDesktop(editor, 500, 400));

    // The server shows another test's window, green with coloured stripes, where this one is:
    // for the first reads only, or all the time.
    int reads = 0, coveredReads = 0;
    const auto coveredFor = [&](int count)
    {
        return [&, count](unsigned long window)
        {
            ++reads;
            auto real = test_support::grabXWindow(window);
            if (! real.isValid() || reads > count)
                return real;
            ++coveredReads;
            juce::Graphics g(real);
            g.fillAll(juce::Colour(0xff00c000));
            for (int y = 0; y < real.getHeight(); y += 20)
            {
                g.setColour(juce::Colour::fromHSV((float) y / (float) real.getHeight(), 0.7f, 0.9f, 1.0f));
                g.fillRect(0, y, real.getWidth(), 3 + y % 7);
            }
            return real;
        };
    };
    const auto greenSamples = [](const juce::Image& shot)
    {
        int green = 0;
        for (int y = 0; y < shot.getHeight(); y += 10)
            for (int x = 0; x < shot.getWidth(); x += 10)
                green += shot.getPixelAt(x, y).getARGB() == 0xff00c000u ? 1 : 0;
        return green;
    };
    // Covered for a while: the picture is read again until it is this window's. Covered all the
    // time (a short wait is enough here): the picture is the window's own painting, which
    // is a failure under CI and a printed note elsewhere.
    struct Case
    {
        int count, maxMs;
        const char* ci;
        bool fails;
    };
    for (const auto& c : { Case { 3, 10000, "true", false }, Case { 1000000, 300, nullptr, false },
                           Case { 1000000, 300, "true", true } })
    {
        SCOPED_TRACE(juce::String(c.count) + (c.ci != nullptr ? " under CI" : ""));
        const test_support::ScopedEnvironmentVariable ci("CI", c.ci);
        reads = coveredReads = 0;
        juce::Image shot;
        if (c.fails)
            EXPECT_NONFATAL_FAILURE(shot = grabPaintedEditorWindow(editor, {}, coveredFor(c.count), c.maxMs),
                                    "own painting");
        else
            shot = grabPaintedEditorWindow(editor, {}, coveredFor(c.count), c.maxMs);
        EXPECT_GT(coveredReads, 0) << "the covered picture was read";
        EXPECT_EQ(greenSamples(shot), 0) << "the covering window shows in the picture";
        EXPECT_GE(pictureAgreement(shot, editor.createComponentSnapshot(editor.getLocalBounds())), 0.97);
    }
    editor.removeFromDesktop();
}
