#include <gtest/gtest.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <juce_events/juce_events.h>

#include "support/BareXServer.h"
#include "support/XWindowGrab.h"

// JUCE is initialised once for the whole run, and this thread becomes the
// message thread; tests that need posted messages delivered pump the loop with
// juce::MessageManager::getInstance()->runDispatchLoopUntil.
int main(int argc, char** argv)
{
    // A socket or pipe closed under the runner (the X server's connection, a child
    // process's input) is a write error that the code reports, not a silent death
    // with everything still unflushed: CI reads what a test printed before it failed.
    std::signal(SIGPIPE, SIG_IGN);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    ::testing::InitGoogleTest(&argc, argv);
    // A child run for what happens before any message manager exists (a test
    // starts it): nothing of JUCE is initialised.
    if (std::getenv("QVX_TEST_WITHOUT_MESSAGE_MANAGER") != nullptr)
        return RUN_ALL_TESTS();
    prepareBareXServer();
    juce::ScopedJuceInitialiser_GUI juce;
    // Tests running in parallel share one X server, and a request can name a window
    // or property another test's window just took away. The Standalone ignores such
    // errors (JUCE installs handlers that do); this runner is not a JUCE application,
    // so without this Xlib's default handler would end the whole run on the first.
    test_support::ignoreXErrors();
    return RUN_ALL_TESTS();
}
