#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

namespace test_support
{
// An X server of the test's own (Xvfb on a display number it picks itself),
// for a test whose window must keep the keyboard focus: on the display the
// whole suite shares, another test's window may take it at any moment.
// While it lives, DISPLAY names it, so child processes and the X helpers here
// talk to it; the previous DISPLAY comes back when it goes.
class PrivateXServer
{
public:
    PrivateXServer();
    ~PrivateXServer();

    bool isRunning() const noexcept { return display.isNotEmpty(); }
    // Why it could not start, when it did not.
    const juce::String& getError() const noexcept { return error; }

    // Starts a window manager (openbox) on the server and waits until it manages the
    // screen, as on a user's desktop: it frames, places and focuses new windows and
    // gives the focus back to a window whose dialog closed. False when it could not.
    bool startWindowManager();

private:
    pid_t pid = -1, windowManager = -1;
    juce::String display, previous, error;
    bool hadPrevious = false;

    JUCE_DECLARE_NON_COPYABLE(PrivateXServer)
};
} // namespace test_support
