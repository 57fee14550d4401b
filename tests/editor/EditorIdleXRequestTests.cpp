// The Standalone window at rest, counted at the X server: an idle window asks the server
// no more than an empty JUCE window does while the pointer is elsewhere, and at most once
// a display tick while it rests over the window.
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
constexpr int spanMs = 6000;

// Requests in the quietest of a few spans, once the window had a chance to settle: a
// loaded machine settles later, and a window that polls shows its requests in every span.
// Spans end early once one is as quiet as the reference.
std::map<int, int> requestsAtRest(test_support::XRequestCounter& counter, int enough)
{
    auto fewest = counter.countFor(spanMs);
    for (int waited = spanMs; waited < 36000 && test_support::XRequestCounter::total(fewest) > enough; waited += spanMs)
    {
        auto next = counter.countFor(spanMs);
        if (test_support::XRequestCounter::total(next) < test_support::XRequestCounter::total(fewest))
            fewest = next;
    }
    return fewest;
}

// The pointer in a corner of the screen away from every window given.
juce::Point<int> cornerAwayFrom(std::initializer_list<juce::Rectangle<int>> windows)
{
    const auto screen = test_support::getXScreenBounds();
    for (auto corner : { screen.getBottomRight() - juce::Point<int>(2, 2), screen.getTopLeft() + juce::Point<int>(1, 1),
                         juce::Point<int>(screen.getRight() - 2, 1), juce::Point<int>(1, screen.getBottom() - 2) })
    {
        bool away = true;
        for (const auto& w : windows)
            away = away && ! w.expanded(4).contains(corner);
        if (away)
            return corner;
    }
    return {};
}
} // namespace

TEST(EditorIdleXRequests, AnIdleWindowAsksTheXServerNoMoreThanAnEmptyWindowWithThePointerElsewhere)
{
    QVX_REQUIRE_DISPLAY();
    ASSERT_TRUE(test_support::standaloneBinary().existsAsFile());
    ASSERT_TRUE(test_support::emptyWindowBinary().existsAsFile());
    // A server of its own: on the shared display other tests move the pointer.
    test_support::PrivateXServer server;
    ASSERT_TRUE(server.isRunning()) << server.getError();

    // The reference: an empty JUCE window of the same kind, alone on the server. The
    // framework's own top-level window timer asks for a window property every 1.7 s or so,
    // whatever the window shows.
    std::map<int, int> empty;
    {
        test_support::StandaloneApp reference(test_support::emptyWindowBinary());
        const auto window = reference.waitForWindow();
        ASSERT_NE(window, 0u) << "no empty window appeared";
        test_support::XRequestCounter counter(window);
        ASSERT_TRUE(counter.isReady()) << counter.getError();
        ASSERT_TRUE(test_support::warpXPointer(cornerAwayFrom({ test_support::getXWindowScreenBounds(window) })));
        // Its busiest span after it settled counts.
        counter.countFor(2000);
        empty = counter.countFor(spanMs);
        for (int i = 0; i < 2; ++i)
            if (auto next = counter.countFor(spanMs); test_support::XRequestCounter::total(next) > test_support::XRequestCounter::total(empty))
                empty = next;
    }

    test_support::StandaloneApp app;
    const auto window = app.waitForWindow();
    ASSERT_NE(window, 0u) << "no window of the app appeared";
    test_support::XRequestCounter counter(window);
    ASSERT_TRUE(counter.isReady()) << counter.getError();
    const auto bounds = test_support::getXWindowScreenBounds(window);
    ASSERT_FALSE(bounds.isEmpty());

    // The pointer in a corner of the screen away from the window: what an empty window
    // asks, and one request more for a timer whose phase fell the other way.
    const auto outside = cornerAwayFrom({ bounds });
    ASSERT_FALSE(bounds.expanded(4).contains(outside));
    ASSERT_TRUE(test_support::warpXPointer(outside));
    const int allowed = test_support::XRequestCounter::total(empty) + 1;
    const auto away = requestsAtRest(counter, allowed);
    EXPECT_LE(test_support::XRequestCounter::total(away), allowed)
        << "requests in " << spanMs << " ms with the pointer outside: " << test_support::XRequestCounter::describe(away)
        << "; an empty window: " << test_support::XRequestCounter::describe(empty);

    // The pointer resting over the middle of the window (the curve view): at most one
    // request a display tick (16 ms).
    ASSERT_TRUE(test_support::warpXPointer(bounds.getCentre()));
    const auto over = requestsAtRest(counter, spanMs / 16);
    EXPECT_LE(test_support::XRequestCounter::total(over), spanMs / 16)
        << "requests in " << spanMs << " ms with the pointer over the window: " << test_support::XRequestCounter::describe(over);
    std::cout << "[ idle X requests in " << spanMs << " ms ] empty window: " << test_support::XRequestCounter::describe(empty)
              << "; pointer outside: " << test_support::XRequestCounter::describe(away)
              << "; pointer over the window: " << test_support::XRequestCounter::describe(over) << std::endl;
}
