#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

namespace test_support
{
// The built Standalone app on the display in DISPLAY, with a private home, ended
// (politely, then for good) when this goes. pid stays -1 when it could not start.
struct StandaloneApp
{
    // The Standalone app, or another app built alongside (the empty reference window).
    StandaloneApp();
    explicit StandaloneApp(const juce::File& binary);
    ~StandaloneApp();

    // The app's window if it is up at its full size now; 0 when not (yet).
    unsigned long fullSizeWindow() const;
    // The app's window once it is up at its full size; 0 when it never came.
    unsigned long waitForWindow() const;

    // Waits (capped) until the app's message thread has nothing left to do: it sleeps
    // waiting for events, seen so several times in a row. What the app was sent before
    // (a key, a click, a closed dialog's focus) has then been handled. False when it
    // stayed busy or is gone.
    bool waitUntilIdle() const;
    // Closes the app's window as a user does (the app then saves its state and quits),
    // and waits (capped) for the app to end. False when it did not end.
    bool closeAndWait(unsigned long window);
    // The plug-in state the app saved when it last quit; empty when none.
    juce::MemoryBlock savedPluginState() const;

    juce::TemporaryFile home;
    pid_t pid = -1;
};
} // namespace test_support
