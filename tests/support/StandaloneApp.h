#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

namespace test_support
{
// The built Standalone app on the display in DISPLAY, with a private home, ended
// (politely, then for good) when this goes. pid stays -1 when it could not start.
struct StandaloneApp
{
    StandaloneApp();
    ~StandaloneApp();

    // The app's window if it is up at its full size now; 0 when not (yet).
    unsigned long fullSizeWindow() const;
    // The app's window once it is up at its full size; 0 when it never came.
    unsigned long waitForWindow() const;

    juce::TemporaryFile home;
    pid_t pid = -1;
};
} // namespace test_support
