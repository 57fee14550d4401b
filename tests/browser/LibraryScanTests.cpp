// The library's background scan: a reindex walks and reads on a worker thread
// and the message thread installs the result; destruction mid-scan cancels it.
#include "browser/LocalBrowserSource.h"
#include "browser/PresetBrowserController.h"
#include "browser/views/PresetBrowserPanel.h"
#include "tests/browser/BrowserTestSupport.h"
#include "tests/browser/LibraryScanTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace Service;
using namespace browser_test;

namespace
{
// `count` small presets spread over nested folders below `root`, written long
// ago as a library that is opened again is.
juce::StringArray writeNestedPresets(const juce::File& root, int count, juce::int64 writtenAt = 1600000000000)
{
    juce::StringArray names;
    for (int i = 0; i < count; ++i)
    {
        const auto name = "Scanned " + juce::String(i);
        const auto file = root.getChildFile("Level " + juce::String(i % 4) + "/Sub " + juce::String(i % 7) + "/" + name
                                            + ".qvxpreset");
        writeFullPatch(file, { name, "Tape", "", "", "" }, 1);
        file.setLastModificationTime(juce::Time(writtenAt));
        names.add(name);
    }
    return names;
}

juce::StringArray sorted(juce::StringArray names)
{
    names.sort(true);
    return names;
}

} // namespace

TEST(LibraryScan, AddedFolderIsScannedInTheBackgroundAndListsEveryFile)
{
    LibraryRig rig;
    rig.library.setBackgroundScanning(true);
    rig.patch(rig.patchUser, "Own.qvxpreset", { "Own", "", "", "", "" }, 1);
    PresetBrowserController controller(&rig.library, &rig.patches, &rig.curves, 0);

    // The first opening has nothing yet: the panel shows the scan under way.
    controller.open();
    Gui::PresetBrowserPanel panel(controller);
    panel.setBounds(0, 0, 900, 640);
    EXPECT_TRUE(controller.isScanning());
    EXPECT_TRUE(controller.results.empty());
    EXPECT_EQ(panel.getStatusLine(), "Scanning presets...");
    EXPECT_TRUE(panel.getSpinner().isActive());
    EXPECT_EQ(panel.getSpinner().getText(), "Scanning presets...");
    ASSERT_TRUE(pumpUntil([&] { return !controller.isScanning(); }));
    EXPECT_EQ(namesOf(controller.results), juce::StringArray { "Own" });
    EXPECT_EQ(panel.getStatusLine(), "1 result");
    EXPECT_FALSE(panel.getSpinner().isActive());

    // A folder added through the panel lists nothing new until its scan
    // ends, then every file, in the browser and in the manager's steps.
    const auto folder = rig.roots.temp["Big Library"];
    auto expected = writeNestedPresets(folder, 120);
    panel.addScanFolder(false, folder);
    EXPECT_TRUE(controller.isScanning());
    EXPECT_EQ(namesOf(controller.results), juce::StringArray { "Own" });
    EXPECT_FALSE(panel.getSpinner().isActive());  // the list stays usable
    // Typed while the worker runs: the rows it prepared for the empty text
    // are not the ones listed.
    controller.setSearchText("own");
    ASSERT_TRUE(pumpUntil([&] { return !controller.isScanning(); }));
    EXPECT_EQ(namesOf(controller.results), juce::StringArray { "Own" });
    controller.setSearchText({});

    expected.add("Own");
    EXPECT_EQ(namesOf(controller.results), sorted(expected));
    EXPECT_EQ(rig.patches.getPresetList().size(), expected.size());
    EXPECT_EQ(panel.getStatusLine(), "121 results");
    EXPECT_TRUE(rig.library.hasFolder(0, "Big Library/Level 3/Sub 6"));
}

TEST(LibraryScan, ReopeningAnUnchangedLibraryKeepsItsRowsAndAChangedFileIsReadAgain)
{
    LibraryRig rig;
    rig.library.setBackgroundScanning(true);
    writeNestedPresets(rig.patchUser, 30);
    PresetBrowserController controller(&rig.library, &rig.patches, &rig.curves, 0);
    std::vector<bool> changes;
    struct Watch : LocalBrowserSource::Listener
    {
        std::vector<bool>& out;
        explicit Watch(std::vector<bool>& o) : out(o) {}
        void libraryScanFinished(bool rowsChanged) override { out.push_back(rowsChanged); }
    } watch { changes };
    rig.library.addListener(&watch);

    controller.open();
    ASSERT_TRUE(pumpUntil([&] { return !controller.isScanning(); }));
    ASSERT_EQ(controller.results.size(), 30u);

    // Reopened over the same files: the rows are there at once and stay.
    controller.close();
    controller.setSelectedIndex(-1);
    controller.open();
    EXPECT_EQ(controller.results.size(), 30u);
    ASSERT_TRUE(pumpUntil([&] { return !controller.isScanning(); }));
    EXPECT_EQ(changes, (std::vector<bool> { true, false }));

    // One file rewritten (same moment, other size) and one added: both seen.
    const auto changed = rig.patchUser.getChildFile("Level 1/Sub 1/Scanned 1.qvxpreset");
    writeFullPatch(changed, { "Renamed Outside", "Tape", "A longer description than before", "", "" }, 1);
    changed.setLastModificationTime(juce::Time(juce::int64(1600000000000)));
    rig.patch(rig.patchUser, "New.qvxpreset", { "New", "", "", "", "" }, 1);
    controller.open();
    ASSERT_TRUE(pumpUntil([&] { return !controller.isScanning(); }));
    EXPECT_EQ(changes.back(), true);
    EXPECT_EQ(controller.results.size(), 31u);
    EXPECT_TRUE(namesOf(controller.results).contains("Renamed Outside"));
    EXPECT_FALSE(namesOf(controller.results).contains("Scanned 1"));
    rig.library.removeListener(&watch);
}

TEST(LibraryScan, DestroyingTheBrowserMidScanCancelsTheScanWithoutWaitingForIt)
{
    preset_test::TempRoots roots;
    const auto user = roots.temp["user/Presets"];
    const int fileCount = 400;
    for (int i = 0; i < fileCount; ++i)
        user.getChildFile("Folder " + juce::String(i % 9) + "/P" + juce::String(i) + ".qvxpreset").create();

    // A slow disk: each read takes a few milliseconds, the whole scan seconds.
    auto reads = std::make_shared<std::atomic<int>>(0);
    auto manager = makeManager("qvxpreset", {}, user);
    auto library = std::make_unique<LocalBrowserSource>(
        &manager, nullptr,
        [reads](const juce::File&)
        {
            ++*reads;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return BrowserMetadata {};
        },
        "Full Patch", "Transfer Function");
    library->setBackgroundScanning(true);
    auto controller = std::make_unique<PresetBrowserController>(library.get(), &manager, nullptr, 0);
    auto panel = std::make_unique<Gui::PresetBrowserPanel>(*controller);
    controller->open();

    const auto deadline = juce::Time::getMillisecondCounter() + 60000;
    while (reads->load() < 3 && juce::Time::getMillisecondCounter() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GE(reads->load(), 3);

    // Torn down in the editor's order while the worker is reading.
    panel.reset();
    controller.reset();
    library.reset();
    const int readsAtEnd = reads->load();
    EXPECT_LT(readsAtEnd, fileCount);

    // The worker ends on its own at its next file, at most one read later,
    // and lets go of its reader; its finished message (if any was posted)
    // finds nothing to act on.
    EXPECT_TRUE(pumpUntil([&] { return reads.use_count() == 1; }));
    EXPECT_LE(reads->load(), readsAtEnd + 1);
    EXPECT_FALSE(manager.hasList()) << "the cancelled scan installed nothing";
}

TEST(LibraryScanThreaded, ScanRunsWhileTheMessageThreadEditsAndAHostThreadReadsTheManager)
{
    LibraryRig rig;
    rig.library.setBackgroundScanning(true);
    writeNestedPresets(rig.patchUser, 60);
    const auto folder = rig.roots.temp["More"];
    writeNestedPresets(folder, 60);
    const auto current = rig.patchUser.getChildFile("Level 0/Sub 0/Scanned 0.qvxpreset");

    juce::String currentPath = current.getFullPathName();
    std::mutex pathLock;
    Service::PresetManager manager(
        nullptr, nullptr,
        [&] {
            const std::scoped_lock lock(pathLock);
            return currentPath;
        },
        nullptr, "qvxpreset", rig.patchFactory, rig.patchUser);
    LocalBrowserSource library(&manager, &rig.curves, readLibraryMetadata, "Full Patch", "Transfer Function");
    library.setBackgroundScanning(true);
    PresetBrowserController controller(&library, &manager, &rig.curves, 0);

    // A host thread saving state reads the current file and the list while
    // the scans run.
    std::atomic<bool> stop { false };
    std::atomic<int> hostReads { 0 };
    std::thread host([&] {
        while (!stop.load())
        {
            if (manager.getCurrentPresetFile() == current)
                ++hostReads;
            juce::ignoreUnused(manager.getPresetList().size());
            std::this_thread::yield();
        }
    });

    controller.open();
    // Edits on the message thread while the worker reads: a rewritten file,
    // a second reindex over other folders (the first scan is cancelled).
    writeFullPatch(current, { "Edited While Scanning", "", "", "", "" }, 1);
    library.updateFile(current);
    manager.extraScanFolders.add(folder);
    library.reindex();
    ASSERT_TRUE(pumpUntil([&] { return !library.isScanning(); }));
    controller.refresh();
    // Scanned again while the host keeps reading, to overlap the threads more.
    controller.open();
    ASSERT_TRUE(pumpUntil([&] { return !library.isScanning() && hostReads.load() > 0; }));
    stop = true;
    host.join();

    EXPECT_EQ(controller.results.size(), 120u);
    EXPECT_TRUE(namesOf(controller.results).contains("Edited While Scanning"));
    EXPECT_EQ(manager.getPresetList().size(), 120);
}

// File times tick coarsely: a file rewritten with the same size within the
// same tick as its last read looks unchanged, so a file that fresh is always
// read again. (Stamped in the future here, so that it stays fresh however
// slowly the test runs.)
TEST(LibraryScan, AFreshFileRewrittenWithTheSameSizeAndTimeIsReadAgain)
{
    LibraryRig rig;
    rig.library.setBackgroundScanning(true);
    const auto stamp = juce::Time::getCurrentTime() + juce::RelativeTime::hours(1);
    const auto file = rig.patch(rig.patchUser, "Fresh.qvxpreset", { "First", "", "", "", "" }, 1);
    ASSERT_TRUE(file.setLastModificationTime(stamp));
    rig.library.reindex();
    ASSERT_TRUE(pumpUntil([&] { return !rig.library.isScanning(); }));
    ASSERT_EQ(rig.names(), juce::StringArray { "First" });

    const auto size = file.getSize();
    writeFullPatch(file, { "Other", "", "", "", "" }, 1);
    ASSERT_TRUE(file.setLastModificationTime(stamp));
    ASSERT_EQ(file.getSize(), size);
    rig.library.reindex();
    ASSERT_TRUE(pumpUntil([&] { return !rig.library.isScanning(); }));
    EXPECT_EQ(rig.names(), juce::StringArray { "Other" });
}
