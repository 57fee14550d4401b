/*
 * Tests the plugin preferences: where the file lives, how the oversampling lock and grid strength
 * are read and written with clamping, and how the factory impulse-response folder is scanned. Each
 * test builds a TempRoots first, so the preferences file and factory files land in throwaway user
 * and machine roots. A PluginAudioProcessor built afterwards reads whatever the test wrote before
 * it. writePreferences writes raw values through the same PropertiesFile the code under test
 * opens.
 */
#include "processor/PluginAudioProcessor.h"
#include "processor/PluginPreferences.h"
#include "processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Opens the preferences, lets the caller set raw keys, and saves to disk. The static getters
// reopen the file, so the save must happen before they are called.
void writePreferences(const std::function<void(juce::PropertiesFile&)>& fill)
{
    auto prefs = PluginPreferences::openPluginPreferences();
    fill(*prefs);
    ASSERT_TRUE(prefs->saveIfNeeded());
}

void touch(const juce::File& file)
{
    ASSERT_TRUE(file.getParentDirectory().createDirectory());
    // The bytes are not audio, yet the listing is expected to include these files, so only names
    // and extensions matter to it.
    ASSERT_TRUE(file.replaceWithText("RIFF"));
}
} // namespace

TEST(PluginPreferences, FileLivesInTheUserMakerFolder)
{
    processor_test::TempRoots roots;
    EXPECT_EQ(PluginPreferences::openPluginPreferences()->getFile(),
              roots.user.getChildFile("Halvik").getChildFile("plugin-preferences.xml"));
    EXPECT_EQ(PluginPreferences::getFactoryImpulseResponseFolder(), roots.factoryImpulseResponses());
}

TEST(PluginPreferences, WithoutAFileNothingIsLockedAndConstructionKeepsIndexZero)
{
    processor_test::TempRoots roots;
    EXPECT_FALSE(PluginPreferences::isOversamplingLocked());
    EXPECT_EQ(PluginPreferences::getGridStrength(), 0);
    PluginAudioProcessor processor;
    EXPECT_EQ(processor.getOversamplingIndex(), 0);
    EXPECT_FALSE(PluginPreferences::openPluginPreferences()->getFile().exists()) << "reading must not create the file";
}

TEST(PluginPreferences, LockedIndexIsClampedAndOnlyAppliedWhileLocked)
{
    struct Case
    {
        bool locked;
        int stored;
        int expected;
    };
    // While locked, a stored 7 clamps to 4 and -1 clamps to 0, and 3 passes unchanged. When
    // unlocked, the stored 3 is ignored and construction keeps index 0.
    const Case cases[] = { { true, 7, 4 }, { true, -1, 0 }, { true, 3, 3 }, { false, 3, 0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.locked ? "locked " : "unlocked ") + juce::String(c.stored));
        // Fresh roots per case, so no case sees the file an earlier one wrote.
        processor_test::TempRoots roots;
        writePreferences([&](juce::PropertiesFile& p)
                         {
                             p.setValue(PluginPreferences::oversamplingLockedKey, c.locked);
                             p.setValue(PluginPreferences::oversamplingLockedIndexKey, c.stored);
                         });
        EXPECT_EQ(PluginPreferences::isOversamplingLocked(), c.locked);
        PluginAudioProcessor processor;
        EXPECT_EQ(processor.getOversamplingIndex(), c.expected);
    }
}

TEST(PluginPreferences, WritersSaveAtOnceAndClamp)
{
    processor_test::TempRoots roots;
    PluginPreferences::setOversamplingLock(true, 9);
    PluginPreferences::setGridStrength(7);
    auto reread = PluginPreferences::openPluginPreferences();
    // These read the raw key names, so renaming a key would break files already saved. Index 9 is
    // stored as 4 and strength 7 as 2.
    EXPECT_TRUE(reread->getBoolValue("oversamplingLocked"));
    EXPECT_EQ(reread->getIntValue("oversamplingLockedIndex"), 4);
    EXPECT_EQ(reread->getIntValue("Quorvex.gridStrength"), 2);

    // A value written outside the setter is clamped on read as well: a stored 5 comes back as 2.
    writePreferences([](juce::PropertiesFile& p) { p.setValue("Quorvex.gridStrength", 5); });
    EXPECT_EQ(PluginPreferences::getGridStrength(), 2);
}

TEST(PluginPreferences, FactoryImpulseResponsesInNaturalOrder)
{
    processor_test::TempRoots roots;
    const auto folder = roots.factoryImpulseResponses();
    for (const char* name : { "b.WAV", "a 10.wav", "a 2.wav", "notes.txt", "Cabs/x1.wav", "Cabs/deep/z.Wav" })
        touch(folder.getChildFile(name));
    ASSERT_TRUE(folder.getChildFile("folder.wav").createDirectory());

    juce::StringArray relative;
    for (const auto& f : PluginPreferences::getFactoryImpulseResponseFiles())
        relative.add(f.getRelativePathFrom(folder));
    // Digit runs compare by value (a 2 before a 10), and case is ignored both in the order and in
    // the .wav extension. notes.txt and the directory folder.wav are left out. Whole relative
    // paths are sorted, so Cabs/deep/z.Wav comes before Cabs/x1.wav.
    EXPECT_EQ(relative.joinIntoString("|"), "a 2.wav|a 10.wav|b.WAV|Cabs/deep/z.Wav|Cabs/x1.wav");
}

TEST(PluginPreferences, LinkedFactoryFoldersAreScannedOnceAndCyclesEnd)
{
    processor_test::TempRoots roots;
    const auto folder = roots.factoryImpulseResponses();
    for (const char* name : { "a.wav", "Cabs/x1.wav", "Rooms/hall.wav" })
        touch(folder.getChildFile(name));
    // A link back to the top (a cycle), one into itself, and a second way into Cabs.
    ASSERT_TRUE(folder.createSymbolicLink(folder.getChildFile("Cabs/up"), false));
    // Rooms/self points at Rooms and Alias points at Cabs, while Cabs/up leads back to the top.
    // The scan must still end and list each file once, under its real folder path.
    ASSERT_TRUE(folder.getChildFile("Rooms").createSymbolicLink(folder.getChildFile("Rooms/self"), false));
    ASSERT_TRUE(folder.getChildFile("Cabs").createSymbolicLink(folder.getChildFile("Alias"), false));

    juce::StringArray relative;
    for (const auto& f : PluginPreferences::getFactoryImpulseResponseFiles())
        relative.add(f.getRelativePathFrom(folder));
    EXPECT_EQ(relative.joinIntoString("|"), "a.wav|Cabs/x1.wav|Rooms/hall.wav")
        << "each file once, under its own folder";
}

TEST(PluginPreferences, ProcessorStartsWithTheFirstFactoryResponseOrNone)
{
    {
        processor_test::TempRoots roots;
        PluginAudioProcessor processor;
        EXPECT_EQ(processor.getImpulseResponseFile(), juce::File());
    }
    {
        processor_test::TempRoots roots;
        ASSERT_TRUE(processor_test::writeWav(roots.factoryImpulseResponses().getChildFile("b.wav"), 0.5f));
        ASSERT_TRUE(processor_test::writeWav(roots.factoryImpulseResponses().getChildFile("a.wav"), 0.5f));
        PluginAudioProcessor processor;
        // b.wav is written first, so the pick follows name order, not creation order.
        EXPECT_EQ(processor.getImpulseResponseFile(), roots.factoryImpulseResponses().getChildFile("a.wav"));
    }
}
