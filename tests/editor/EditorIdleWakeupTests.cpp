// The window at rest, counted in wake-ups of the message thread: every timer of the
// process wakes it once a period, and a window's own display refresh wakes it whatever
// the window shows. A window at rest costs no more wake-ups than an empty window does,
// and asks the X server for the pointer no more often.
#include "EditorWindowSupport.h"
#include "support/SkipOrFail.h"
#include "support/XRequestCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <thread>
#include <vector>

namespace
{
// The framework's timer thread: it wakes when the next timer of the process is due and
// hands every due timer to the message thread at once. (The message thread itself
// polls every millisecond while a test runs its loop, so its own count says nothing.)
juce::File timerThreadStatus()
{
    for (const auto& task : juce::File("/proc/self/task").findChildFiles(juce::File::findDirectories, false))
        if (task.getChildFile("comm").loadFileAsString().trim() == "JUCE Timer")
            return task.getChildFile("status");
    return {};
}

long voluntarySwitches(const juce::File& status)
{
    juce::StringArray lines;
    lines.addLines(status.loadFileAsString());
    for (const auto& line : lines)
        if (line.startsWith("voluntary_ctxt_switches:"))
            return line.fromFirstOccurrenceOf(":", false, false).trim().getLargeIntValue();
    return -1;
}

struct Second
{
    long wakeups = 0;
    int pointerQueries = 0; // the window's requests to the X server for the pointer
};

// Wake-ups of the timer thread and the window's pointer queries, counted at the X server,
// in each of some seconds of running the message loop.
std::vector<Second> secondsOfRunning(const juce::File& status, juce::Component& window, int seconds)
{
    test_support::XRequestCounter counter((unsigned long) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle());
    EXPECT_TRUE(counter.isReady()) << counter.getError();
    std::vector<Second> counts;
    for (int i = 0; i < seconds; ++i)
    {
        Second second;
        std::map<int, int> requests;
        std::thread counting([&] { requests = counter.countFor(1000); });
        const long before = voluntarySwitches(status);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1000);
        second.wakeups = voluntarySwitches(status) - before;
        counting.join();
        constexpr int queryPointer = 38;
        second.pointerQueries = requests[queryPointer];
        counts.push_back(second);
    }
    return counts;
}

struct EmptyContent : juce::Component
{
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::black); }
};
} // namespace

TEST(EditorIdleWakeups, AWindowAtRestWakesTheProcessAndAsksForThePointerAsOftenAsAnEmptyWindow)
{
    QVX_REQUIRE_DISPLAY();
    constexpr int width = 700, height = 600;

    // The reference: an empty window of the same size, measured alone. Its busiest
    // second counts, so that a loaded machine delaying its refreshes does not make it
    // look cheaper than it is.
    long empty = 0;
    int emptyPointerQueries = 0;
    juce::File status;
    {
        EmptyContent content;
        content.setSize(width, height);
        content.addToDesktop(juce::ComponentPeer::windowHasTitleBar);
        content.setVisible(true);
        ASSERT_TRUE(editor_test::pumpUntil([&] { return content.isShowing(); }));
        editor_test::pump(1000);
        status = timerThreadStatus();
        ASSERT_GE(voluntarySwitches(status), 0) << "no wake-up count of the timer thread in /proc";
        for (auto second : secondsOfRunning(status, content, 3))
        {
            empty = std::max(empty, second.wakeups);
            emptyPointerQueries = std::max(emptyPointerQueries, second.pointerQueries);
        }
    }

    editor_test::EditorRig rig;
    auto& editor = rig.open();
    ASSERT_TRUE(editor_test::showOnDesktop(editor, width, height));
    // The first paints, the glow's build-up and the processor's pollers coming to rest
    // (a second without work) take a while.
    editor_test::pump(3000);
    // Its quietest second counts: a polling timer shows in every second, while the
    // pointer of the shared display crossing the window now and then does not.
    const auto seconds = secondsOfRunning(status, editor, 5);
    std::vector<long> counts;
    int pointerQueries = std::numeric_limits<int>::max();
    for (auto second : seconds)
    {
        counts.push_back(second.wakeups);
        pointerQueries = std::min(pointerQueries, second.pointerQueries);
    }
    const long atRest = *std::min_element(counts.begin(), counts.end());

    // What the process adds at rest: the parameter tree's own flush (twice a second
    // at rest) and the processor's pollers on their shared rest grid (four times a
    // second), against the empty window's hundred or so refreshes a second. A timer
    // of 33 ms adds 30 wake-ups of the timer thread a second, each counted about three
    // times here (wait, hand-over, next wait). The allowance is two thirds of that: on two
    // loaded cores the window at rest was seen at 41 over an empty window measured before it.
    const long allowance = 60;
    EXPECT_LE(atRest, empty + allowance) << "wake-ups a second: the window at rest " << atRest
                                         << ", an empty window " << empty;
    // A timer asking where the pointer is (the framework's desktop does so ten times a
    // second while anything listens to every mouse event) hides in the wake-ups of a
    // loaded machine, but not at the X server: an idle window asks no more often than an
    // empty one, in its quietest second (the shared display's pointer crossing the
    // window now and then may add a few in others).
    EXPECT_LE(pointerQueries, emptyPointerQueries + 1)
        << "pointer queries a second: the window at rest " << pointerQueries << ", an empty window " << emptyPointerQueries;
    std::cout << "[ idle wake-ups ] window at rest " << atRest << "/s (seconds:";
    for (auto c : counts)
        std::cout << " " << c;
    std::cout << "), empty window " << empty << "/s; pointer queries " << pointerQueries << "/s, empty window "
              << emptyPointerQueries << "/s" << std::endl;
}

TEST(EditorIdleWakeups, AtRestChangesFromOtherThreadsStillShow)
{
    QVX_REQUIRE_DISPLAY();
    editor_test::EditorRig rig;
    auto& editor = rig.open();
    ASSERT_TRUE(editor_test::showOnDesktop(editor));
    auto& controller = *rig.processor->getController();
    auto* view = editor.getCurveArea()->getCurveView();
    // Long enough for the processor's pollers to come to rest.
    editor_test::pump(2500);

    // Host automation and a modulated morph, as the audio thread leaves them: in atomics.
    auto* bias = rig.tree().getParameter("bias");
    std::thread([&] {
        bias->setValueNotifyingHost(0.8f);
        controller.setMorphPosition(0.7);
    }).join();
    const auto shownBias = [&] {
        return view->getBias() == (double) rig.tree().getRawParameterValue("bias")->load();
    };
    EXPECT_TRUE(editor_test::pumpUntil(shownBias)) << "the bias dot kept " << view->getBias();
    EXPECT_TRUE(editor_test::pumpUntil([&] { return controller.getMorphPosition() == 0.7; }))
        << "the morph position stayed " << controller.getMorphPosition();
}

// With no window, nothing else looks for a morph moved on the audio thread, and its
// equation lanes (so the sound) would follow it only a rest period late: the pick-up
// rests only while a window's tick looks for it.
TEST(EditorIdleWakeups, TheMorphPickupRestsOnlyWhileAWindowLooksForTheMorph)
{
    QVX_REQUIRE_DISPLAY();
    editor_test::EditorRig rig;
    auto& controller = *rig.processor->getController();
    editor_test::pump(2500);
    EXPECT_FALSE(controller.isMorphPickupResting()) << "rested with no window open";

    {
        auto& editor = rig.open();
        ASSERT_TRUE(editor_test::showOnDesktop(editor));
        EXPECT_TRUE(editor_test::pumpUntil([&] { return controller.isMorphPickupResting(); }))
            << "never rested with a window open";
        editor.removeFromDesktop();
        rig.editor.reset();
    }
    EXPECT_FALSE(controller.isMorphPickupResting()) << "still resting once the window closed";
    editor_test::pump(2500);
    EXPECT_FALSE(controller.isMorphPickupResting()) << "came to rest again with no window open";
}
