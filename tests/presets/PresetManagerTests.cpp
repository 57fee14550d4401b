/*
 * Exercises the preset manager against real temporary folders through a fixture that wires its
 * four hooks (save, load, read current path, set current path) to plain fields. Each test can
 * force a save or load to fail, choose which file counts as current, and then read back what was
 * loaded, written and listed. Covered are listing and filtering of the factory, user and extra
 * folders, and saving with redirection out of the factory folder. Also covered are loading with
 * metadata, stepping with wrap-around and failure handling, single-entry refresh, and how lists
 * are filled and shared between threads and between managers over the same folders.
 */
#include "presets/FactoryOverrideStore.h"
#include "presets/PresetManager.h"
#include "presets/PresetSerializer.h"
#include "tests/presets/PresetTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using namespace Service;
using namespace preset_test;

namespace
{
// Every test file carries a real encoded transfer function of 16384 samples at 0.5, tagged with
// the given artist, so the manager's curve metadata reader finds an artist when the file is
// loaded.
juce::MemoryBlock curveFile(const juce::String& artist)
{
    return PresetSerializer::encodeTransferFunction(std::vector<double>(16384, 0.5), artist).data;
}

// Members are initialised in declaration order, so the roots and both folder paths exist before
// the manager below is built from them; the factory folder sits under the machine root and the
// user folder under the user root.
struct ManagerFixture
{
    TempRoots roots;
    juce::File factory = roots.machine.getChildFile("Halvik/Transfer Functions");
    juce::File user = roots.user.getChildFile("Halvik/Transfer Functions");
    juce::String currentPath;
    juce::StringArray loaded;
    juce::StringArray refused; // file names the load hook fails
    juce::MemoryBlock bytesToSave = curveFile("Saver");
    int setterCalls = 0;

    // The hooks keep all state in the fixture: saving copies bytesToSave out, loading records the
    // file name and makes the file current unless its name is in refused, and the getter and
    // setter read and write currentPath.
    PresetManager manager {
        [this](juce::MemoryBlock& bytes, const juce::File&)
        {
            // With bytesToSave emptied the hook leaves the buffer as the manager passed it, which
            // is how the failure test produces a save with no bytes.
            if (!bytesToSave.isEmpty())
                bytes = bytesToSave;
        },
        [this](const void*, int, const juce::File& file)
        {
            if (refused.contains(file.getFileName()))
                return false;
            loaded.add(file.getFileName());
            currentPath = file.getFullPathName();
            return true;
        },
        [this] { return currentPath; },
        [this](const juce::String& path)
        {
            // Counted so the failure tests can prove a failed save never touched the current path.
            ++setterCalls;
            currentPath = path;
        },
        "tfunc",
        factory,
        user
    };

    // Writes a valid curve file at the given path below folder and returns it so tests can refer
    // to it later.
    juce::File add(const juce::File& folder, const juce::String& path, const juce::String& artist = {})
    {
        auto file = folder.getChildFile(path);
        writeBytes(file, curveFile(artist));
        return file;
    }

    // Each entry becomes F: or U: plus its path below the temporary root, so one comparison checks
    // kind, folder and order together.
    juce::StringArray listed()
    {
        juce::StringArray names;
        for (const auto& e : manager.getPresetList())
            names.add((e.isFactory ? "F:" : "U:") + e.file.getRelativePathFrom(roots.temp.folder));
        return names;
    }
};

// Builds the override store key for a factory preset from its path relative to the factory folder;
// for example, Hidden.tfunc gives Transfer Functions/Hidden.tfunc.
juce::String key(const juce::String& relative)
{
    return "Transfer Functions/" + relative;
}
} // namespace

// Building the manager makes only the user folder, and with nothing on disk the first listing is
// empty.
TEST(PresetManager, ConstructorCreatesTheUserFolder)
{
    ManagerFixture f;
    EXPECT_TRUE(f.user.isDirectory());
    EXPECT_FALSE(f.factory.exists()) << "the factory folder is never created";
    EXPECT_TRUE(f.listed().isEmpty());
}

// The expected list shows the filtering rules: notes.txt, the dot-prefixed temporary file and the
// .tmp leftover are dropped, while the upper-case .TFUNC is kept. The factory Hidden.tfunc is
// dropped by its override while the user file of the same name stays, and entries from an extra
// folder count as user entries. Order follows the full path without regard to case, so Extra comes
// before machine, and apple before b and Hidden.
TEST(PresetManager, ScanListsEveryFolderSortedWithoutHiddenOrDuplicateEntries)
{
    ManagerFixture f;
    f.add(f.factory, "Warm.tfunc");
    f.add(f.factory, "Drive/Hot.TFUNC");
    f.add(f.factory, "Hidden.tfunc");
    f.add(f.factory, "notes.txt");
    f.add(f.user, "Hidden.tfunc");
    f.add(f.user, "b/Foo.mytfunc");
    f.add(f.user, "apple.tfunc");
    f.add(f.user, ".Leftover_temp5f3a9c.tfunc");
    f.add(f.user, "Mine.tfunc.1a2b3c4d5e6f7a8b.tmp");
    const auto extra = f.roots.temp["Extra"];
    f.add(extra, "Zed.tfunc");
    // An override with its first field true removes the factory file with that key from the list.
    ASSERT_TRUE(FactoryOverrideStore::set(key("Hidden.tfunc"), { true, {}, {}, {} }));

    // The extra folder added twice and the user folder added again as an extra still give one
    // entry per file, and the missing folder adds nothing.
    f.manager.extraScanFolders.add(extra);
    f.manager.extraScanFolders.add(extra);
    f.manager.extraScanFolders.add(f.user);
    f.manager.extraScanFolders.add(f.roots.temp["Missing"]);

    const juce::StringArray expected {
        "U:Extra/Zed.tfunc",
        "F:machine/Halvik/Transfer Functions/Drive/Hot.TFUNC",
        "F:machine/Halvik/Transfer Functions/Warm.tfunc",
        "U:user/Halvik/Transfer Functions/apple.tfunc",
        "U:user/Halvik/Transfer Functions/b/Foo.mytfunc",
        "U:user/Halvik/Transfer Functions/Hidden.tfunc",
    };
    // No rescan was called before this: the first listing fills the list.
    EXPECT_EQ(f.listed(), expected);

    // The list stays until a rescan.
    f.add(f.user, "Later.tfunc");
    EXPECT_EQ(f.listed().size(), expected.size());
    // Only an explicit rescan picks up the file written after the first listing.
    f.manager.rescan();
    EXPECT_EQ(f.listed().size(), expected.size() + 1);
}

TEST(PresetManager, SaveWritesIntoTheUserFolderAndBecomesCurrent)
{
    ManagerFixture f;
    // Saving writes the hook's bytes to the target, makes it current through the setter hook and
    // adds it to the list.
    const auto target = f.user.getChildFile("Mine.tfunc");
    ASSERT_TRUE(f.manager.savePreset(target));
    EXPECT_EQ(readBytes(target), f.bytesToSave);
    EXPECT_EQ(f.currentPath, target.getFullPathName());
    EXPECT_EQ(f.listed(), juce::StringArray { "U:user/Halvik/Transfer Functions/Mine.tfunc" });

    // A factory path is redirected below the user folder.
    f.factory.createDirectory();
    // The path below the factory folder, here Drive/Hot.tfunc, is kept and rebased onto the user
    // folder, and the factory folder gets no Drive subfolder.
    ASSERT_TRUE(f.manager.savePreset(f.factory.getChildFile("Drive/Hot.tfunc")));
    const auto redirected = f.user.getChildFile("Drive/Hot.tfunc");
    EXPECT_TRUE(redirected.existsAsFile());
    EXPECT_FALSE(f.factory.getChildFile("Drive").exists());
    EXPECT_EQ(f.currentPath, redirected.getFullPathName());
    EXPECT_TRUE(otherFiles(f.user, { "Mine.tfunc" }).isEmpty());

    // Without a save hook there are no bytes to write and the save fails.
    f.manager.saveHook = nullptr;
    EXPECT_FALSE(f.manager.savePreset(target));
}

// Each case must leave the existing file byte for byte, never call the setter, keep the unrelated
// current path and leave no other files in the user folder.
TEST(PresetManager, FailedSaveKeepsTheExistingPresetAndReportsFailure)
{
    ManagerFixture f;
    const auto target = f.add(f.user, "Keep.tfunc", "Original");
    const auto before = readBytes(target);
    f.currentPath = "/elsewhere/other.tfunc";

    struct Case
    {
        const char* name;
        size_t bytesToSave;
        rlim_t writeLimit;
    };
    // The first case has the hook hand back no bytes; the second writes 300000 bytes under a
    // 1024-byte file size limit so that the write itself fails.
    const Case cases[] = {
        { "hook gives no bytes", 0, RLIM_INFINITY },
        { "write fails", 300000, 1024 },
    };
    for (const auto& c : cases)
    {
        // Resizing with zeroing gives an empty block for the first case, so the save hook leaves
        // the buffer untouched, and 300000 zero bytes for the second.
        f.bytesToSave.setSize(c.bytesToSave, true);
        bool saved;
        {
            // The limit is scoped to the save call alone, so the reads and checks that follow run
            // without it.
            ScopedFileSizeLimit limit(c.writeLimit);
            saved = f.manager.savePreset(target);
        }
        EXPECT_FALSE(saved) << c.name;
        EXPECT_EQ(readBytes(target), before) << c.name;
        EXPECT_EQ(f.setterCalls, 0) << c.name;
        EXPECT_EQ(f.currentPath, "/elsewhere/other.tfunc") << c.name;
        EXPECT_TRUE(otherFiles(f.user, { "Keep.tfunc" }).isEmpty()) << c.name;
    }
}

TEST(PresetManager, LoadReadsMetadataAndCallsTheHook)
{
    ManagerFixture f;
    const auto file = f.add(f.user, "Warm.tfunc", "Ann");

    // Loading reads the artist from the curve file and calls the load hook, and the file becomes
    // current.
    ASSERT_TRUE(f.manager.loadPreset(file));
    EXPECT_EQ(f.loaded, juce::StringArray { "Warm.tfunc" });
    EXPECT_EQ(f.manager.currentArtist, "Ann");
    EXPECT_EQ(f.manager.getCurrentPresetFile(), file);

    // The current file again: nothing is read or applied.
    ASSERT_TRUE(f.manager.loadPreset(file));
    EXPECT_EQ(f.loaded.size(), 1);

    // A missing file, a folder and an empty file object all fail.
    EXPECT_FALSE(f.manager.loadPreset(f.user.getChildFile("missing.tfunc")));
    EXPECT_FALSE(f.manager.loadPreset(f.user));
    EXPECT_FALSE(f.manager.loadPreset({}));

    // An installed metadata hook replaces the curve reader; without a load hook
    // the texts still update but the load fails.
    const auto other = f.add(f.user, "Other.tfunc", "Bo");
    // The metadata hook receives the raw bytes and their size; returning the size as the
    // description lets the test confirm it saw the whole file.
    f.manager.loadMetadataHook = [](const void*, int size) { return PresetManager::LoadMetadata { "Hook", juce::String(size) }; };
    f.manager.loadHook = nullptr;
    EXPECT_FALSE(f.manager.loadPreset(other));
    EXPECT_EQ(f.manager.currentArtist, "Hook");
    EXPECT_EQ(f.manager.currentDescription, juce::String(other.getSize()));
}

// Each case sets the current file directly through the fixture, steps once and expects exactly one
// load of the expected index. With no current file, or a current file that is not in the list (the
// deleted gone.tfunc), next starts at index 0 and previous at the last, 2. From index 2 next wraps
// to 0, and from 0 previous wraps to 2.
TEST(PresetManager, SteppingWrapsAround)
{
    ManagerFixture f;
    const juce::File files[] = { f.add(f.user, "a.tfunc"), f.add(f.user, "b.tfunc"), f.add(f.user, "c.tfunc") };

    struct Case
    {
        int current; // -1: none, 3: a deleted file
        bool next;
        int expected;
    };
    const Case cases[] = {
        { -1, true, 0 }, { -1, false, 2 }, { 0, true, 1 }, { 0, false, 2 },
        { 1, true, 2 },  { 1, false, 0 },  { 2, true, 0 }, { 2, false, 1 },
        { 3, true, 0 },  { 3, false, 2 },
    };
    const auto deleted = f.user.getChildFile("gone.tfunc");
    for (const auto& c : cases)
    {
        f.currentPath = c.current < 0    ? juce::String()
                      : c.current == 3 ? deleted.getFullPathName()
                                       : files[c.current].getFullPathName();
        // Cleared so each case checks only the load its own step caused.
        f.loaded.clear();
        const int index = c.next ? f.manager.loadNextPreset() : f.manager.loadPreviousPreset();
        EXPECT_EQ(index, c.expected) << c.current << (c.next ? " next" : " previous");
        EXPECT_EQ(f.loaded, juce::StringArray { files[c.expected].getFileName() });
    }
}

// b.tfunc is refused by the load hook, so stepping from a tries b, reports it and keeps a as
// current.
TEST(PresetManager, SteppingPassesOverAPresetThatFailsAndNamesIt)
{
    ManagerFixture f;
    const juce::File files[] = { f.add(f.user, "a.tfunc", "A"), f.add(f.user, "b.tfunc", "B"), f.add(f.user, "c.tfunc", "C"),
                                 f.add(f.user, "d.tfunc", "D") };
    f.refused.add("b.tfunc");
    ASSERT_TRUE(f.manager.loadPreset(files[0]));
    EXPECT_EQ(f.manager.getLastFailedFile(), juce::File());

    // b fails: the step says so, and a stays current with its texts.
    EXPECT_EQ(f.manager.loadNextPreset(), 1);
    EXPECT_EQ(f.manager.getLastFailedFile(), files[1]);
    EXPECT_EQ(f.manager.getCurrentPresetFile(), files[0]);
    EXPECT_EQ(f.manager.currentArtist, "A");

    // The next step moves past b instead of landing on it again.
    EXPECT_EQ(f.manager.loadNextPreset(), 2);
    EXPECT_EQ(f.manager.getCurrentPresetFile(), files[2]);
    EXPECT_EQ(f.manager.getLastFailedFile(), juce::File());

    // Backwards the same.
    EXPECT_EQ(f.manager.loadPreviousPreset(), 1);
    EXPECT_EQ(f.manager.getLastFailedFile(), files[1]);
    EXPECT_EQ(f.manager.loadPreviousPreset(), 0);
    EXPECT_EQ(f.manager.getCurrentPresetFile(), files[0]);
    EXPECT_EQ(f.loaded, (juce::StringArray { "a.tfunc", "c.tfunc", "a.tfunc" }));

    // A file that cannot be read at all fails the same way.
    ASSERT_TRUE(files[3].deleteFile());
    ASSERT_TRUE(files[3].createDirectory());
    f.refused.clear();
    EXPECT_FALSE(f.manager.loadPreset(files[3]));
    EXPECT_EQ(f.manager.getLastFailedFile(), files[3]);
}

TEST(PresetManager, SteppingEdgeLists)
{
    ManagerFixture f;
    // With no presets both directions return -1.
    EXPECT_EQ(f.manager.loadNextPreset(), -1);
    EXPECT_EQ(f.manager.loadPreviousPreset(), -1);

    // A list scanned empty stays so until the next rescan.
    const auto only = f.add(f.user, "only.tfunc");
    // The first step filled the list empty, so the new file stays unlisted until the rescan.
    EXPECT_EQ(f.manager.loadNextPreset(), -1);
    f.manager.rescan();
    f.currentPath = only.getFullPathName();
    // With the only preset current, both directions land on index 0 and load nothing.
    EXPECT_EQ(f.manager.loadNextPreset(), 0);
    EXPECT_EQ(f.manager.loadPreviousPreset(), 0);
    EXPECT_TRUE(f.loaded.isEmpty()) << "the only preset is already current";
}

TEST(PresetManager, ASaveListsItsFileWithoutWalkingTheFoldersAndTellsTheListeners)
{
    // A save inserts its own entry and notifies listeners instead of rescanning, so the file
    // written directly into the folder stays unlisted.
    ManagerFixture f;
    f.add(f.user, "Old.tfunc");
    f.manager.rescan();
    struct Watch : PresetManager::Listener
    {
        juce::Array<juce::File> written;
        void presetFileWritten(const juce::File& file) override { written.add(file); }
    } watch;
    f.manager.addListener(&watch);

    // Written behind the manager's back: not listed, since nothing walks the folders.
    f.add(f.user, "Outside.tfunc");
    f.factory.createDirectory();
    // Listeners receive the redirected user path, not the requested factory path, in save order.
    ASSERT_TRUE(f.manager.savePreset(f.factory.getChildFile("Drive/Hot.tfunc")));
    ASSERT_TRUE(f.manager.savePreset(f.user.getChildFile("A First.tfunc")));
    // The two saved entries are placed in sorted order among the existing one.
    EXPECT_EQ(f.listed(), (juce::StringArray { "U:user/Halvik/Transfer Functions/A First.tfunc",
                                               "U:user/Halvik/Transfer Functions/Drive/Hot.tfunc",
                                               "U:user/Halvik/Transfer Functions/Old.tfunc" }));
    EXPECT_EQ(watch.written, (juce::Array<juce::File> { f.user.getChildFile("Drive/Hot.tfunc"),
                                                        f.user.getChildFile("A First.tfunc") }));
    f.manager.removeListener(&watch);
}

// A rescan before the files exist leaves the list filled and empty, so every later entry comes
// from refreshEntry alone. Of the eight files, three pass the scan rules: the factory Warm.tfunc,
// the user b/Foo.mytfunc and the extra Zed.tfunc. Comparing with a real rescan shows refreshEntry
// drops the overridden, non-matching, dot-prefixed, out-of-folder and deleted files by the same
// rules.
TEST(PresetManager, RefreshingOneEntryListsItAsAScanWould)
{
    ManagerFixture f;
    const auto extra = f.roots.temp["Extra"];
    f.manager.extraScanFolders.add(extra);
    f.manager.rescan();
    ASSERT_TRUE(FactoryOverrideStore::set(key("Hidden.tfunc"), { true, {}, {}, {} }));

    const juce::File files[] = {
        f.add(f.factory, "Warm.tfunc"),  f.add(f.factory, "Hidden.tfunc"), f.add(f.user, "b/Foo.mytfunc"),
        f.add(extra, "Zed.tfunc"),       f.add(f.user, "notes.txt"),        f.add(f.user, ".Leftover_temp5f.tfunc"),
        f.add(f.roots.temp["Elsewhere"], "Stray.tfunc"),                    f.add(f.user, "Gone.tfunc"),
    };
    for (const auto& file : files)
        f.manager.refreshEntry(file);
    ASSERT_TRUE(files[7].deleteFile());
    f.manager.refreshEntry(files[7]);
    f.manager.refreshEntry(files[0]);  // twice: still once

    const auto refreshed = f.listed();
    f.manager.rescan();
    EXPECT_EQ(refreshed, f.listed());
    EXPECT_EQ(refreshed.size(), 3);
}

TEST(PresetManager, AListNeverFilledIsScannedOnlyOnTheMessageThreadAndOnlyOnce)
{
    ManagerFixture f;
    f.add(f.user, "One.tfunc");

    // A host thread takes the list as it is and never reads the folders.
    juce::Array<PresetManager::ListEntry> fromHost;
    // Filling the list needs the message thread: getPresetList from another thread returns the
    // empty list and leaves hasList false.
    std::thread host([&] { fromHost = f.manager.getPresetList(); });
    host.join();
    EXPECT_TRUE(fromHost.isEmpty());
    EXPECT_FALSE(f.manager.hasList());

    // A listener that scans in the background takes the first scan over.
    struct Scanner : PresetManager::Listener
    {
        int asked = 0;
        void presetFileWritten(const juce::File&) override {}
        // Always returns true, so the manager leaves the first scan to this listener and hands
        // back the still-empty list, asking once.
        bool takeOverFirstScan() override { return ++asked > 0; }
    } scanner;
    f.manager.addListener(&scanner);
    EXPECT_TRUE(f.manager.getPresetList().isEmpty());
    EXPECT_EQ(scanner.asked, 1);
    f.manager.removeListener(&scanner);

    // With the listener gone, the next listing scans the folders itself.
    EXPECT_EQ(f.listed().size(), 1);
    // Emptied by a delete, it is not walked again on every question.
    const auto one = f.user.getChildFile("One.tfunc");
    ASSERT_TRUE(one.deleteFile());
    // Refreshing the deleted file removes it; the list is then empty but still counts as filled,
    // so Two.tfunc is not found without a rescan.
    f.manager.refreshEntry(one);
    f.add(f.user, "Two.tfunc");
    EXPECT_TRUE(f.listed().isEmpty());
}

TEST(PresetManager, EveryManagerOfTheProcessFollowsAnotherInstancesChangesButNoListIsFilledByThem)
{
    // Three instances over the same folders: one listed, one never listed, one listened to.
    ManagerFixture f;
    f.add(f.user, "Old.tfunc");
    // Built with empty hooks, since only listing and change notification are used here.
    PresetManager listed({}, {}, {}, {}, "tfunc", f.factory, f.user);
    PresetManager never({}, {}, {}, {}, "tfunc", f.factory, f.user);
    PresetManager followed({}, {}, {}, {}, "tfunc", f.factory, f.user);
    for (auto* m : { &f.manager, &listed, &followed })
        m->rescan();
    struct Follower : PresetManager::Listener
    {
        juce::Array<juce::File> changed;
        int foldersChanged = 0;
        void presetFileWritten(const juce::File&) override {}
        void presetFileChanged(const juce::File& file) override { changed.add(file); }
        // Returning true tells the manager this listener will rescan on its own, so its list is
        // kept.
        bool presetFoldersChanged() override { return ++foldersChanged > 0; }
    } follower;
    followed.addListener(&follower);
    const auto names = [](PresetManager& m)
    {
        juce::StringArray out;
        for (const auto& entry : m.getPresetList())
            out.add(entry.file.getFileName());
        return out.joinIntoString("|");
    };

    // A save in one manager reaches every manager of the process: the scanned one gains the entry,
    // and the follower's listener hears of the file.
    ASSERT_TRUE(f.manager.savePreset(f.user.getChildFile("Saved.tfunc")));
    EXPECT_EQ(names(listed), "Old.tfunc|Saved.tfunc");
    EXPECT_EQ(names(never), "Old.tfunc|Saved.tfunc") << "a list never filled lists only the save";
    EXPECT_EQ(follower.changed, (juce::Array<juce::File> { f.user.getChildFile("Saved.tfunc") }));

    // The folders changed as a whole: the follower is asked and keeps its
    // list for its own scan; a list nobody follows is listed afresh when next wanted.
    f.add(f.user, "Behind.tfunc");
    // A folder-wide change drops the list of each manager whose listeners do not take it over;
    // listed has none and rescans on its next getPresetList, which now finds Behind.tfunc.
    PresetManager::announceFoldersChanged(nullptr);
    EXPECT_EQ(follower.foldersChanged, 1);
    EXPECT_TRUE(followed.hasList());
    EXPECT_FALSE(listed.hasList());
    EXPECT_EQ(names(listed), "Behind.tfunc|Old.tfunc|Saved.tfunc");
    followed.removeListener(&follower);
}
