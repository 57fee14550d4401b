#pragma once

#include "support/DisplayKeyboard.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <cstring>

// A test that cannot run here (no display, no keyboard focus) skips on a developer's
// machine; under CI (CI=true) it fails with the same reason, so that nothing CI was
// meant to check passes unseen.
namespace test_support
{
inline bool runningUnderCi()
{
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::strcmp(ci, "true") == 0;
}

// Brings the component's window to the front and asks for the keyboard focus until the
// component has it, for at most maxMs: on a display shared with other tests' windows
// the focus can take a while to arrive, or be taken away in between.
// Two tests asking at once would take the focus from each other in step for ever: each
// waits a varying time between its asks. False at once when the component goes away
// (an entry that a focus taken elsewhere committed and closed).
inline bool waitForKeyboardFocus(juce::Component& target, int maxMs = 15000)
{
    takeDisplayKeyboard();
    const juce::Component::SafePointer<juce::Component> safe(&target);
    juce::Random random;
    for (int waited = 0; waited < maxMs;)
    {
        if (safe == nullptr)
            return false;
        if (safe->hasKeyboardFocus(false))
            return true;
        if (auto* top = safe->getTopLevelComponent())
        {
            top->toFront(true);
            if (auto* peer = top->getPeer())
                peer->grabFocus();
        }
        safe->grabKeyboardFocus();
        const int pause = 30 + random.nextInt(60);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(pause);
        waited += pause;
    }
    return safe != nullptr && safe->hasKeyboardFocus(false);
}
} // namespace test_support

#define QVX_SKIP_OR_FAIL(reason)                                                                                       \
    do                                                                                                                 \
    {                                                                                                                  \
        if (test_support::runningUnderCi())                                                                            \
            FAIL() << (reason);                                                                                        \
        GTEST_SKIP() << (reason);                                                                                      \
    } while (false)

#define QVX_REQUIRE_DISPLAY()                                                                                          \
    do                                                                                                                 \
    {                                                                                                                  \
        if (std::getenv("DISPLAY") == nullptr)                                                                         \
            QVX_SKIP_OR_FAIL("no X display; run the suite under xvfb-run");                                            \
    } while (false)
