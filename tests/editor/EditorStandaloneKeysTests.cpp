// The Standalone app on an X server of its own with a window manager, as on a user's
// desktop: the window's shortcuts answer after the window's own buttons, menus and
// dialogs have closed. Each key's effect is read from the state the app saves when it
// is closed: "=" adds a lane.
#include "StandaloneSession.h"
#include "support/SkipOrFail.h"

#include <gtest/gtest.h>

#include <functional>

using namespace editor_test;
using namespace standalone_test;

namespace
{
struct Case
{
    const char* name;
    // Before the key; false (with a message) when a step could not be done.
    std::function<void(const StandaloneSession&)> steps;
    // Lanes added to the default state's by the steps and the key.
    int lanesAdded;
};
} // namespace

TEST(EditorStandaloneKeys, AKeyReachesTheEditorAfterTheWindowsOwnButtonsMenusAndDialogsClosed)
{
    QVX_REQUIRE_DISPLAY();
    const int lanes = defaultLanes();

    const Case cases[] = {
        { "before any click", [](const StandaloneSession&) {}, 1 },
        { "after the options menu was closed with Escape",
          [](const StandaloneSession& s) {
              ASSERT_TRUE(s.openOptions()) << "no options menu";
              ASSERT_TRUE(s.app.waitUntilIdle());
              ASSERT_TRUE(s.escapeUntilWindowCount(1)) << "the menu stayed";
          },
          1 },
        { "after the settings dialog was closed",
          [](const StandaloneSession& s) {
              ASSERT_TRUE(s.click(s.settingsButton()));
              // Under AddressSanitizer on a loaded machine, one such click once opened no
              // dialog in 20 s; a user who sees nothing happen clicks again.
              if (! s.waitForWindowCount(2, 8000))
                  ASSERT_TRUE(s.click(s.settingsButton()));
              ASSERT_TRUE(s.waitForWindowCount(2)) << "no settings dialog";
              ASSERT_TRUE(s.app.waitUntilIdle());
              // The dialog has the focus; Escape closes it, and the window manager gives
              // the focus back to the app's window.
              ASSERT_TRUE(s.escapeUntilWindowCount(1)) << "the dialog stayed";
              ASSERT_TRUE(s.waitForFocus());
          },
          1 },
        { "after the options menu's reset to the default state",
          [](const StandaloneSession& s) {
              // A lane more first, which the reset takes away again.
              ASSERT_TRUE(test_support::typeXKey('='));
              ASSERT_TRUE(s.app.waitUntilIdle());
              // Under AddressSanitizer on a loaded machine the menu once stayed up after
              // these keys: as a user would, the menu is closed and the pick made again
              // (a reset made twice leaves the same default state).
              bool picked = false;
              for (int attempt = 0; attempt < 3 && ! picked; ++attempt)
              {
                  ASSERT_TRUE(s.openOptions()) << "no options menu";
                  ASSERT_TRUE(s.app.waitUntilIdle());
                  // Up from the top (or from none) picks the last item, "Reset to default state".
                  ASSERT_TRUE(test_support::typeXKeySym(upKey));
                  ASSERT_TRUE(test_support::typeXKeySym(returnKey));
                  picked = s.waitForWindowCount(1, 8000);
                  if (! picked)
                  {
                      ASSERT_TRUE(test_support::typeXKeySym(escapeKey));
                      s.waitForWindowCount(1);
                      ASSERT_TRUE(s.app.waitUntilIdle());
                  }
              }
              ASSERT_TRUE(picked) << "the menu stayed";
          },
          1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        StandaloneDesktop desktop;
        ASSERT_TRUE(desktop.start()) << desktop.error;
        auto& app = *desktop.app;
        const auto window = desktop.window;
        const auto session = desktop.session();

        c.steps(session);
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(app.waitUntilIdle());
        ASSERT_TRUE(test_support::typeXKey('='));
        ASSERT_TRUE(app.waitUntilIdle());
        test_support::saveScreenshotImage(test_support::grabXWindow(window),
                                          "standalone-key-" + juce::String(&c - cases) + ".png");
        ASSERT_TRUE(app.closeAndWait(window)) << "the app did not quit when its window was closed";
        EXPECT_EQ(RestoredState(app.savedPluginState()).lanes(), lanes + c.lanesAdded) << "\"=\" added no lane";
    }
}
