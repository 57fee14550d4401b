#pragma once

// The built Standalone app on an X server of its own with a window manager, worked
// as a user does: real clicks and keys through the server, its effects read from what
// the app saves.
#include "EditorTestSupport.h"
#include "support/PrivateXServer.h"
#include "support/StandaloneApp.h"
#include "support/TestPaths.h"
#include "support/XWindowGrab.h"

#include <memory>

namespace standalone_test
{
constexpr unsigned long escapeKey = 0xff1b, upKey = 0xff52, returnKey = 0xff0d, backSpaceKey = 0xff08,
                        keypadPlusKey = 0xffab;

// A plug-in state the app saved, restored into a processor of the test's own.
struct RestoredState
{
    processor_test::TempRoots roots;
    PluginAudioProcessor processor;
    bool restored = false;

    explicit RestoredState(const juce::MemoryBlock& state)
    {
        if (state.isEmpty())
            return;
        processor.setStateInformation(state.getData(), (int) state.getSize());
        editor_test::pump(50);
        restored = true;
    }
    dsp_core::LaneMixer& mixer() { return processor.getEngine().getMixer(); }
    // The lanes of the state; -1 when there was none.
    int lanes() { return restored ? mixer().getNumLanes() : -1; }
};

inline int defaultLanes()
{
    processor_test::TempRoots roots;
    PluginAudioProcessor processor;
    return processor.getEngine().getMixer().getNumLanes();
}

struct StandaloneSession
{
    test_support::StandaloneApp& app;
    unsigned long window;

    // A left click at a point of the window, as a user clicks; it returns once the
    // window manager has handed the click on to the app, so that what is typed next
    // comes after it, as it does for a user.
    bool click(juce::Point<int> at) const { return press(at) && test_support::waitUntilXButtonsDelivered(); }
    bool doubleClick(juce::Point<int> at) const { return press(at) && press(at) && test_support::waitUntilXButtonsDelivered(); }
    // Types the text's keys one after another (characters without Shift).
    bool type(const juce::String& text) const
    {
        for (auto character : text)
            if (! test_support::typeXKey(character))
                return false;
        return true;
    }
    // Presses and releases the left button at a point of the window.
    bool press(juce::Point<int> at) const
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

    // A point of the editor (at its default size) in the window: the window's border is
    // as wide at the left, right and bottom, and its title bar and the note lie above.
    juce::Point<int> inWindow(juce::Point<int> inEditor) const
    {
        const auto size = test_support::getXWindowSize(window);
        const int border = (size.getWidth() - PluginProcessorEditor::defaultSize) / 2;
        return inEditor + juce::Point<int>(border, size.getHeight() - border - PluginProcessorEditor::defaultSize);
    }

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

// An X server of the test's own with a window manager, and the app on it, its window
// up and focused and the app idle.
struct StandaloneDesktop
{
    test_support::PrivateXServer server;
    std::unique_ptr<test_support::StandaloneApp> app;
    unsigned long window = 0;
    juce::String error; // why it could not start

    bool start()
    {
        if (! test_support::standaloneBinary().existsAsFile())
            return fail("no Standalone app at " + test_support::standaloneBinary().getFullPathName());
        if (! server.isRunning() || ! server.startWindowManager())
            return fail(server.getError());
        app = std::make_unique<test_support::StandaloneApp>();
        if (app->pid <= 0)
            return fail("the app did not start");
        if ((window = app->waitForWindow()) == 0)
            return fail("no window of the app appeared");
        if (! session().waitForFocus())
            return fail("the window manager gave the window no focus");
        return app->waitUntilIdle() || fail("the app stayed busy");
    }
    StandaloneSession session() const { return { *app, window }; }

private:
    bool fail(const juce::String& why)
    {
        error = why;
        return false;
    }
};
} // namespace standalone_test
