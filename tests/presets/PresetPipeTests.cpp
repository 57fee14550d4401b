// A named pipe with a preset's name in a scanned folder: opening it for reading
// waits for a writer that never comes. The library's scan and a step of the
// preset bar must pass it over as unreadable instead of waiting on it.
#include "presets/PresetPanel.h"
#include "support/PipeWatchdog.h"
#include "tests/browser/BrowserTestSupport.h"
#include "tests/browser/LibraryScanTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace browser_test;
using test_support::PipeWatchdog;

namespace
{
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
