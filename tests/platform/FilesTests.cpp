/*
 * Tests file creation times and moving files to a trash folder. Each test builds a `TempTree`,
 * which points the trash at a folder inside a fresh temp folder. Trashing can then be checked by
 * reading the `files` and `info` folders it writes there. The last test sets `XDG_DATA_HOME`
 * itself and puts it back afterwards.
 */
#include "platform/Files.h"
#include "platform/System.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
// Members initialise in declaration order: the temp folder first, then the trash path inside it,
// then the scope that sends trashing there. The destructor body deletes the folder while that
// scope is still alive.
struct TempTree
{
    juce::File folder = test_support::createUniqueTempFolder("qvx_files");
    juce::File trash = folder.getChildFile("Trash");
    platform::ScopedTrashFolder scopedTrash { trash };
    ~TempTree() { folder.deleteRecursively(); }
};
} // namespace

TEST(PlatformFiles, CreationTimeSurvivesChmodAndRename)
{
    TempTree t;
    auto file = t.folder.getChildFile("a.tfunc");
    ASSERT_TRUE(file.replaceWithText("x"));
    const auto created = platform::getFileCreationTime(file);
    EXPECT_GT(created.toMilliseconds(), 0);
    // The creation time must be set and lie within ten minutes (600000 ms) of the clock.
    EXPECT_LE(std::abs(created.toMilliseconds() - juce::Time::currentTimeMillis()), 600000);

    // The pause lets a changed timestamp differ from the first reading. A chmod and a rename both
    // update the inode's status-change time, so the two later reads must come from another field
    // to match `created`.
    juce::Thread::sleep(20);
    ASSERT_EQ(::chmod(file.getFullPathName().toRawUTF8(), 0600), 0);
    const auto renamed = t.folder.getChildFile("b.tfunc");
    ASSERT_TRUE(file.moveFileTo(renamed));
    EXPECT_EQ(platform::getFileCreationTime(renamed), created);

    // A missing file and a default `juce::File` both give a default `juce::Time` rather than
    // failing.
    EXPECT_EQ(platform::getFileCreationTime(t.folder.getChildFile("missing")), juce::Time());
    EXPECT_EQ(platform::getFileCreationTime(juce::File()), juce::Time());
}

TEST(PlatformFiles, TrashKeepsRestoreInformationAndUniqueNames)
{
    TempTree t;
    const auto folder = t.folder.getChildFile("My Presets");
    const auto first = folder.getChildFile("Lead 100%.qvxpreset");
    ASSERT_TRUE(folder.createDirectory());
    ASSERT_TRUE(first.replaceWithText("one"));

    ASSERT_TRUE(platform::moveToTrash(first));  // creates the trash folders
    EXPECT_FALSE(first.exists());
    const auto files = t.trash.getChildFile("files");
    const auto info = t.trash.getChildFile("info");
    EXPECT_EQ(files.getChildFile("Lead 100%.qvxpreset").loadFileAsString(), "one");
    juce::StringArray lines;
    lines.addLines(info.getChildFile("Lead 100%.qvxpreset.trashinfo").loadFileAsString());
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], "[Trash Info]");
    // The path is percent-encoded: each space becomes %20 and the literal % becomes %25, so "Lead
    // 100%" reads as Lead%20100%25.
    EXPECT_EQ(lines[1], "Path=" + folder.getFullPathName().replace(" ", "%20") + "/Lead%20100%25.qvxpreset");
    EXPECT_TRUE(lines[2].startsWith("DeletionDate=" + juce::Time::getCurrentTime().formatted("%Y-%m-%dT")));
    // Only the length of the timestamp is checked, so it must be seconds-precise with no fraction
    // or zone suffix.
    EXPECT_EQ(lines[2].length(), juce::String("DeletionDate=2024-01-01T10:00:00").length());

    // A second file of the same name gets its own entry.
    ASSERT_TRUE(first.replaceWithText("two"));
    ASSERT_TRUE(platform::moveToTrash(first));
    // The clash is settled by a numbered suffix before the extension. The info entry takes the
    // same new name, so data and restore information stay paired.
    EXPECT_EQ(files.getChildFile("Lead 100% (2).qvxpreset").loadFileAsString(), "two");
    EXPECT_TRUE(info.getChildFile("Lead 100% (2).qvxpreset.trashinfo").existsAsFile());
    EXPECT_EQ(files.getNumberOfChildFiles(juce::File::findFiles), 2);

    // `first` has just been moved away, so trashing it again fails, as do an empty file and the
    // trash folder itself.
    EXPECT_FALSE(platform::moveToTrash(first));
    EXPECT_FALSE(platform::moveToTrash(juce::File()));
    EXPECT_FALSE(platform::moveToTrash(t.trash));
}

TEST(PlatformFiles, TrashThatCannotBeMadeLeavesTheFile)
{
    TempTree t;
    // A plain file stands where the trash folder must go, so the folders cannot be created. The
    // move must then fail without touching the source.
    ASSERT_TRUE(t.trash.replaceWithText("a file where the trash folder should be"));
    const auto file = t.folder.getChildFile("keep.tfunc");
    ASSERT_TRUE(file.replaceWithText("keep"));
    EXPECT_FALSE(platform::moveToTrash(file));
    EXPECT_EQ(file.loadFileAsString(), "keep");
}

TEST(PlatformFiles, TrashFolderFollowsXdgDataHome)
{
    // `getEnvironmentVariable` gives an empty string for an unset variable, so `getenv` is used to
    // tell unset from empty when restoring.
    const auto previous = platform::getEnvironmentVariable("XDG_DATA_HOME");
    const bool hadValue = std::getenv("XDG_DATA_HOME") != nullptr;
    ::setenv("XDG_DATA_HOME", "/somewhere/data", 1);
    EXPECT_EQ(platform::getTrashFolder(), juce::File("/somewhere/data/Trash"));
    ::setenv("XDG_DATA_HOME", "relative/data", 1);
    // A relative `XDG_DATA_HOME` is ignored and the default `.local/share/Trash` under the home
    // folder is used.
    EXPECT_EQ(platform::getTrashFolder(),
              juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile(".local/share/Trash"));
    if (hadValue)
        ::setenv("XDG_DATA_HOME", previous.toRawUTF8(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
}
