// A named pipe with a preset's name in a scanned folder: opening it for reading
// waits for a writer that never comes. The library's scan and a step of the
// preset bar must pass it over as unreadable instead of waiting on it.
#include "presets/PresetPanel.h"
#include "tests/browser/BrowserTestSupport.h"
#include "tests/browser/LibraryScanTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace browser_test;

namespace
{
// Lets go of a read stuck on the pipe when the code under test has not come back
// within a generous bound: it opens the writing end once, which ends the stuck
// open with an empty read. The test then fails instead of hanging the runner.
class PipeWatchdog
{
public:
    PipeWatchdog(juce::File pipeFile, int boundSeconds)
        : pipe(std::move(pipeFile)), watcher([this, boundSeconds] { watch(boundSeconds); })
    {
    }

    ~PipeWatchdog() { disarm(); }

    // The code under test came back; true when the watchdog had to free it.
    bool disarm()
    {
        {
            const std::scoped_lock guard(lock);
            done = true;
        }
        changed.notify_all();
        if (watcher.joinable())
            watcher.join();
        return released;
    }

private:
    void watch(int boundSeconds)
    {
        std::unique_lock guard(lock);
        if (changed.wait_for(guard, std::chrono::seconds(boundSeconds), [this] { return done; }))
            return;
        // Only a reader waiting on the pipe lets a non-blocking writer open it.
        while (!done)
        {
            const int fd = ::open(pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
            {
                ::close(fd);
                released = true;
            }
            changed.wait_for(guard, std::chrono::milliseconds(20), [this] { return done; });
        }
    }

    juce::File pipe;
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
    bool released = false;
    std::thread watcher;
};

constexpr int boundSeconds = 20;
} // namespace

TEST(PresetPipes, ThePipeIsListedAsUnreadableAndPassedOverWithoutAnyReadWaitingOnIt)
{
    LibraryRig rig;
    const auto folder = rig.roots.temp["Scan Folder"];
    ASSERT_TRUE(folder.createDirectory().wasOk());
    rig.patches.extraScanFolders.add(folder);
    const auto pipe = folder.getChildFile("A Pipe.qvxpreset");
    ASSERT_EQ(::mkfifo(pipe.getFullPathName().toRawUTF8(), 0600), 0);
    rig.patch(folder, "B Patch.qvxpreset", { "B Patch", "", "", "", "" }, 1);

    // The library's scan, on its worker: it ends, and lists the pipe as unreadable.
    rig.library.setBackgroundScanning(true);
    {
        PipeWatchdog watchdog(pipe, boundSeconds);
        rig.library.reindex();
        const bool ended = pumpUntil([&] { return !rig.library.isScanning(); }, boundSeconds * 2);
        EXPECT_FALSE(watchdog.disarm()) << "the scan waited on the pipe";
        ASSERT_TRUE(ended) << "the scan never ended";
    }
    const auto* listed = rig.find("A Pipe");
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(listed->unreadable, "Not a regular file");
    ASSERT_NE(rig.find("B Patch"), nullptr);
    EXPECT_TRUE(rig.find("B Patch")->unreadable.isEmpty());

    // The preset bar's next button on the window's thread: the pipe comes first, is
    // passed over without a load, and the next press loads the patch after it.
    juce::StringArray loaded;
    rig.patches.loadHook = [&](const void*, int, const juce::File& file)
    {
        loaded.add(file.getFileName());
        return true;
    };
    rig.patches.rescan();
    Gui::PresetPanel bar(rig.patches);
    for (const auto* expected : { "", "B Patch.qvxpreset" })
    {
        PipeWatchdog watchdog(pipe, boundSeconds);
        bar.getNextButton().onClick();
        EXPECT_FALSE(watchdog.disarm()) << "the preset bar waited on the pipe";
        EXPECT_EQ(loaded.joinIntoString(","), juce::String(expected));
    }
    EXPECT_EQ(rig.patches.getLastFailedFile(), juce::File());
}
