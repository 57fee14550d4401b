// The Standalone window at rest, counted at the X server: an idle window asks the server
// nothing while the pointer is elsewhere, and at most once a display tick while it rests
// over the window.
#include "support/PrivateXServer.h"
#include "support/SkipOrFail.h"
#include "support/StandaloneApp.h"
#include "support/XRequestCounter.h"
#include "support/TestPaths.h"
#include "support/XWindowGrab.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// Requests in the quietest of a few seconds, once the window had a chance to settle: a
// loaded machine settles later, and a window that polls shows its requests in every second.
std::map<int, int> requestsPerSecondAtRest(test_support::XRequestCounter& counter)
{
    for (int waited = 0; waited < 30000; waited += 1000)
        if (test_support::XRequestCounter::total(counter.countFor(1000)) == 0)
            break;
    auto fewest = counter.countFor(1000);
    for (int i = 0; i < 2 && test_support::XRequestCounter::total(fewest) > 0; ++i)
    {
        auto next = counter.countFor(1000);
        if (test_support::XRequestCounter::total(next) < test_support::XRequestCounter::total(fewest))
            fewest = next;
    }
    return fewest;
}
} // namespace

TEST(EditorIdleXRequests, AnIdleWindowAsksTheXServerNothingWithThePointerElsewhere)
{
    QVX_REQUIRE_DISPLAY();
    ASSERT_TRUE(test_support::standaloneBinary().existsAsFile());
    // A server of its own: on the shared display other tests move the pointer.
    test_support::PrivateXServer server;
    ASSERT_TRUE(server.isRunning()) << server.getError();
    test_support::StandaloneApp app;
    const auto window = app.waitForWindow();
    ASSERT_NE(window, 0u) << "no window of the app appeared";
    test_support::XRequestCounter counter(window);
    ASSERT_TRUE(counter.isReady()) << counter.getError();

    const auto bounds = test_support::getXWindowScreenBounds(window);
    const auto screen = test_support::getXScreenBounds();
    ASSERT_FALSE(bounds.isEmpty());
    ASSERT_FALSE(screen.isEmpty());

    // The pointer in a corner of the screen away from the window.
    juce::Point<int> outside;
    for (auto corner : { screen.getBottomRight() - juce::Point<int>(2, 2), screen.getTopLeft() + juce::Point<int>(1, 1),
                         juce::Point<int>(screen.getRight() - 2, 1), juce::Point<int>(1, screen.getBottom() - 2) })
        if (! bounds.expanded(4).contains(corner))
            outside = corner;
    ASSERT_FALSE(bounds.expanded(4).contains(outside));
    ASSERT_TRUE(test_support::warpXPointer(outside));
    const auto away = requestsPerSecondAtRest(counter);
    EXPECT_EQ(test_support::XRequestCounter::total(away), 0)
        << "requests a second with the pointer outside: " << test_support::XRequestCounter::describe(away);

    // The pointer resting over the middle of the window (the curve view): at most one
    // request a display tick (16 ms).
    ASSERT_TRUE(test_support::warpXPointer(bounds.getCentre()));
    const auto over = requestsPerSecondAtRest(counter);
    EXPECT_LE(test_support::XRequestCounter::total(over), 1000 / 16)
        << "requests a second with the pointer over the window: " << test_support::XRequestCounter::describe(over);
    std::cout << "[ idle X requests ] pointer outside: " << test_support::XRequestCounter::describe(away)
              << "; pointer over the window: " << test_support::XRequestCounter::describe(over) << " (per second)"
              << std::endl;
}
