/*
 * Tests CustomScanPaths, which keeps two lists of extra scan folders in one property file. Calls
 * with false use the qvxPaths value and calls with true use tfuncPaths, each stored as ';'-joined
 * text. Each test first constructs TempRoots and then checks the file from outside through
 * scanPathsFile or CustomScanPaths::open.
 */
#include "browser/CustomScanPaths.h"
#include "tests/presets/PresetTestSupport.h"

#include <gtest/gtest.h>

using namespace preset_test;

namespace
{
juce::File scanPathsFile()
{
    // Used only to read the stored file's text and modification time directly.
    return platform::getPropertyFile("custom-scan-paths");
}
} // namespace

TEST(CustomScanPaths, AddsOnceCaseSensitiveAndKeepsListsApart)
{
    TempRoots roots;
    // Nothing has been added yet, so the list reads empty.
    EXPECT_TRUE(CustomScanPaths::get(false).isEmpty());

    CustomScanPaths::add(false, "/data/Presets");
    EXPECT_TRUE(scanPathsFile().existsAsFile());
    EXPECT_EQ(CustomScanPaths::get(false), juce::StringArray("/data/Presets"));
    EXPECT_TRUE(CustomScanPaths::get(true).isEmpty());

    // Adding it again writes nothing.
    const auto before = scanPathsFile().loadFileAsString();
    // A known modification time makes any rewrite visible, even one that would produce the same
    // text.
    ASSERT_TRUE(scanPathsFile().setLastModificationTime(juce::Time(1000000000000)));
    CustomScanPaths::add(false, "/data/Presets");
    EXPECT_EQ(scanPathsFile().getLastModificationTime(), juce::Time(1000000000000));
    EXPECT_EQ(scanPathsFile().loadFileAsString(), before);

    // Another spelling is another entry.
    CustomScanPaths::add(false, "/data/presets");
    CustomScanPaths::add(true, "/data/Curves");
    EXPECT_EQ(CustomScanPaths::get(false), (juce::StringArray { "/data/Presets", "/data/presets" }));
    EXPECT_EQ(CustomScanPaths::get(true), juce::StringArray("/data/Curves"));

    // A second reader (another plug-in instance) sees the same lists.
    auto file = CustomScanPaths::open();
    // The false list is joined into qvxPaths and the true list into tfuncPaths, in the order the
    // entries were added.
    EXPECT_EQ(file->getValue("qvxPaths"), "/data/Presets;/data/presets");
    EXPECT_EQ(file->getValue("tfuncPaths"), "/data/Curves");
}

TEST(CustomScanPaths, EmptyPiecesAreSkippedAndRemoveTakesEveryCopy)
{
    TempRoots roots;
    {
        auto file = CustomScanPaths::open();
        // Leading, doubled and trailing separators produce empty pieces to skip, and /a appears
        // twice to test removal of duplicates.
        file->setValue("qvxPaths", ";/a;;/b;/a;");
        file->setValue("tfuncPaths", "/c");
        ASSERT_TRUE(file->save());
    }
    EXPECT_EQ(CustomScanPaths::get(false), (juce::StringArray { "/a", "/b", "/a" }));

    CustomScanPaths::remove(false, "/a");
    EXPECT_EQ(CustomScanPaths::get(false), juce::StringArray("/b"));
    EXPECT_EQ(CustomScanPaths::get(true), juce::StringArray("/c"));

    // Removing what is not listed leaves the file as it was.
    const auto before = scanPathsFile().loadFileAsString();
    ASSERT_TRUE(scanPathsFile().setLastModificationTime(juce::Time(1000000000000)));
    // Matching is case-sensitive, so /B does not match the stored /b.
    CustomScanPaths::remove(false, "/B");
    EXPECT_EQ(scanPathsFile().getLastModificationTime(), juce::Time(1000000000000));
    EXPECT_EQ(scanPathsFile().loadFileAsString(), before);
}

TEST(CustomScanPaths, UnreadableFileReadsAsEmptyLists)
{
    TempRoots roots;
    scanPathsFile().getParentDirectory().createDirectory();
    // Text that cannot be parsed as a property file at all.
    ASSERT_TRUE(scanPathsFile().replaceWithText("<<< not xml"));
    EXPECT_TRUE(CustomScanPaths::get(false).isEmpty());
    EXPECT_TRUE(CustomScanPaths::get(true).isEmpty());
}
