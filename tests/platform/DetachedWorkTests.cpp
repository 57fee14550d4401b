// JUCE's shut-down waits for detached work still running: the work runs code
// of the module, which goes right after. Checked in a child run of this runner
// that leaves JUCE uninitialised, so that this test initialises and shuts it
// down itself while a detached read is blocked.
#include "platform/DetachedWork.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>

TEST(DetachedWorkShutdown, ShutDownReturnsOnlyOnceADetachedReadHasEnded)
{
    if (std::getenv("QVX_TEST_WITHOUT_MESSAGE_MANAGER") == nullptr)
    {
        const auto runner = juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFullPathName();
        juce::ChildProcess child;
        ASSERT_TRUE(child.start(juce::StringArray { "/usr/bin/env", "QVX_TEST_WITHOUT_MESSAGE_MANAGER=1", runner,
                                                    "--gtest_filter=DetachedWorkShutdown.*" }));
        const auto output = child.readAllProcessOutput();
        ASSERT_TRUE(child.waitForProcessToFinish(120000));
        EXPECT_EQ(child.getExitCode(), 0u) << output;
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output;
        return;
    }

    ASSERT_EQ(juce::MessageManager::getInstanceWithoutCreating(), nullptr);
    juce::initialiseJuce_GUI();

    // A read from a pipe nothing has written to yet: it returns only when the
    // other end is written.
    int ends[2] = { -1, -1 };
    ASSERT_EQ(::pipe(ends), 0);
    auto ended = std::make_shared<std::atomic<bool>>(false);
    platform::runDetached([readEnd = ends[0], ended]
    {
        char byte = 0;
        [[maybe_unused]] const auto got = ::read(readEnd, &byte, 1);
        ended->store(true);
    });

    // The read is let go when the shut-down has returned, or after a second
    // (a shut-down that waits for it is still waiting then).
    std::mutex lock;
    std::condition_variable changed;
    bool returned = false;
    std::thread releaser([&]
    {
        {
            std::unique_lock guard(lock);
            changed.wait_for(guard, std::chrono::seconds(1), [&] { return returned; });
        }
        [[maybe_unused]] const auto wrote = ::write(ends[1], "x", 1);
    });

    juce::shutdownJuce_GUI();
    const bool endedBeforeReturn = ended->load();
    {
        const std::scoped_lock guard(lock);
        returned = true;
    }
    changed.notify_all();
    releaser.join();

    EXPECT_TRUE(endedBeforeReturn) << "the shut-down returned while a detached read was still running";
    EXPECT_TRUE(platform::waitForDetachedWork(60000));
    ::close(ends[0]);
    ::close(ends[1]);
}

// A thread goes on after its work has returned: its thread-local objects are
// destroyed then, in code of the module, which a host may unload once JUCE has
// shut down. Waiting for detached work (as the shut-down does) waits for that too.
TEST(DetachedWork, AWaitReturnsOnlyOnceTheThreadOfTheWorkHasLeft)
{
    struct SlowToLeave
    {
        std::shared_ptr<std::atomic<bool>> left;
        ~SlowToLeave()
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            if (left != nullptr)
                left->store(true);
        }
    };
    auto left = std::make_shared<std::atomic<bool>>(false);
    platform::runDetached([left]
    {
        thread_local SlowToLeave leaving;
        leaving.left = left;
    });

    ASSERT_TRUE(platform::waitForDetachedWork(120000));
    EXPECT_TRUE(left->load()) << "the wait returned while the work's thread was still leaving";
    EXPECT_EQ(platform::countDetachedWork(), 0);
}
