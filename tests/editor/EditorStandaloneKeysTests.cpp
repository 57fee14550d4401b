// The Standalone app on an X server of its own with a window manager, as on a user's
// desktop: the window's shortcuts answer after the window's own buttons, menus and
// dialogs have closed. Each key's effect is read from the state the app saves when it
// is closed: "=" adds a lane.
#include "EditorTestSupport.h"
#include "support/PrivateXServer.h"
#include "support/SkipOrFail.h"
#include "support/StandaloneApp.h"
#include "support/TestPaths.h"
#include "support/XWindowGrab.h"

#include <gtest/gtest.h>

#include <functional>

using namespace editor_test;

namespace
{
constexpr unsigned long escapeKey = 0xff1b, upKey = 0xff52, returnKey = 0xff0d;

// The lanes of a saved plug-in state; -1 when there is none.
int lanesOf(const juce::MemoryBlock& state)
{
    if (state.isEmpty())
        return -1;
    processor_test::TempRoots roots;
    PluginAudioProcessor processor;
    processor.setStateInformation(state.getData(), (int) state.getSize());
    pump(50);
    return processor.getEngine().getMixer().getNumLanes();
}

int defaultLanes()
{
    processor_test::TempRoots roots;
    PluginAudioProcessor processor;
    return processor.getEngine().getMixer().getNumLanes();
}

struct StandaloneSession
{
    test_support::StandaloneApp& app;
    unsigned long window;

    // A left click at a point of the window, as a user clicks.
    bool click(juce::Point<int> at) const
    {
        return test_support::moveXPointer(window, at) && test_support::pressXButton(1, true)
               && test_support::pressXButton(1, false);
    }
    bool waitForWindowCount(int count, int maxMs = 20000) const
    {
        for (int waited = 0; waited < maxMs; waited += 20)
        {
            if (test_support::countXWindowsOfProcess((int) app.pid) == count)
                return true;
            juce::Thread::sleep(20);
        }
        return false;
    }
    bool waitForFocus() const
    {
        for (int waited = 0; waited < 20000; waited += 20)
        {
            if (test_support::xWindowHasInputFocus(window))
                return true;
            juce::Thread::sleep(20);
        }
        return false;
    }
    // The window's own buttons, where the framework's Standalone window puts them: the
    // options button at the left of its title bar, the settings button at the right of
    // the note above the editor that the audio input is muted.
    juce::Point<int> optionsButton() const { return { 38, 15 }; }
    juce::Point<int> settingsButton() const { return { test_support::getXWindowSize(window).getWidth() - 44, 45 }; }

    // Opens the options menu, and returns once it is up.
    bool openOptions() const { return click(optionsButton()) && waitForWindowCount(2); }

    // Presses Escape until the app has that many windows again. Under AddressSanitizer
    // on a loaded machine a menu and a dialog each once stayed after the key: as a user
    // whose key went unheard, once more after 8 s.
    bool escapeUntilWindowCount(int count) const
    {
        if (! test_support::typeXKeySym(escapeKey))
            return false;
        if (! waitForWindowCount(count, 8000) && ! test_support::typeXKeySym(escapeKey))
            return false;
        return waitForWindowCount(count);
    }
};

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
    ASSERT_TRUE(test_support::standaloneBinary().existsAsFile());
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
        test_support::PrivateXServer server;
        ASSERT_TRUE(server.isRunning()) << server.getError();
        ASSERT_TRUE(server.startWindowManager()) << server.getError();
        test_support::StandaloneApp app;
        ASSERT_GT(app.pid, 0);
        const auto window = app.waitForWindow();
        ASSERT_NE(window, 0u) << "no window of the app appeared";
        const StandaloneSession session { app, window };
        ASSERT_TRUE(session.waitForFocus()) << "the window manager gave the window no focus";
        ASSERT_TRUE(app.waitUntilIdle());

        c.steps(session);
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(app.waitUntilIdle());
        ASSERT_TRUE(test_support::typeXKey('='));
        ASSERT_TRUE(app.waitUntilIdle());
        test_support::saveScreenshotImage(test_support::grabXWindow(window),
                                          "standalone-key-" + juce::String(&c - cases) + ".png");
        ASSERT_TRUE(app.closeAndWait(window)) << "the app did not quit when its window was closed";
        EXPECT_EQ(lanesOf(app.savedPluginState()), lanes + c.lanesAdded) << "\"=\" added no lane";
    }
}
