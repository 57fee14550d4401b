// The system typefaces for characters the embedded ones lack: a paint that needs a
// script waits for the look-ups ahead of time only while they load that script.
#include "widgets/FallbackTypefaceFaces.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

using ui_core::fallback::SystemFaces;

namespace
{
constexpr juce::juce_wchar hanAhead = 0x6f22, cyrillicAhead = 0x0416;

// Holds the look-ups ahead of time inside one character until released; gives up
// after a long time so that a wait on it shows as a failure, not a hang.
struct StepGate
{
    std::mutex lock;
    std::condition_variable changed;
    juce::juce_wchar held = 0;
    bool inside = false, released = false;
    std::vector<juce::juce_wchar> steps;

    void step(juce::juce_wchar c)
    {
        std::unique_lock guard(lock);
        steps.push_back(c);
        if (c != held)
            return;
        inside = true;
        changed.notify_all();
        changed.wait_for(guard, std::chrono::seconds(60), [this] { return released; });
    }

    bool waitUntilInside()
    {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(60), [this] { return inside; });
    }

    void release()
    {
        {
            const std::scoped_lock guard(lock);
            released = true;
        }
        changed.notify_all();
    }
};
} // namespace

TEST(FallbackTypeface, APaintWaitsOnlyWhileItsOwnScriptIsLookedUp)
{
    StepGate gate;
    gate.held = hanAhead;
    SystemFaces faces({ hanAhead, cyrillicAhead }, [&gate](juce::juce_wchar c) { gate.step(c); });
    faces.warmUp();
    ASSERT_TRUE(gate.waitUntilInside());

    // Cyrillic is still to come: a Cyrillic name is drawn at once, whatever the Han look-up does.
    auto cyrillic = std::async(std::launch::async, [&] { return faces.familyFor(0x0436); });
    const bool drawnAtOnce = cyrillic.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    // A Han name arriving now waits for the Han look-up under way and takes its answer.
    const int lookupsBefore = faces.lookupsWhilePainting();
    auto han = std::async(std::launch::async, [&] { return faces.familyFor(0x6696); });
    gate.release();
    ASSERT_TRUE(drawnAtOnce) << "the Cyrillic paint waited for the Han look-up";
    EXPECT_TRUE(cyrillic.get().isNotEmpty());
    EXPECT_TRUE(han.get().isNotEmpty());
    EXPECT_EQ(faces.lookupsWhilePainting(), lookupsBefore) << "the Han paint asked fontconfig itself";

    // The look-ups ahead of time pass over what a paint found already.
    faces.stopWarmUp();
    EXPECT_EQ(gate.steps, std::vector<juce::juce_wchar> { hanAhead });
}
