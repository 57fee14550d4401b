/*
 * Tests that the artist name and the `doNotAskAgain` flag share one property file under the user
 * root. Writes reach disk at once, and every read goes back to the file, so changes made by
 * another process show up. A file that cannot be parsed reads as defaults.
 */
#include "presets/ArtistSettings.h"
#include "tests/presets/PresetTestSupport.h"

#include <gtest/gtest.h>

using namespace Service;

TEST(ArtistSettings, NameIsStoredInItsOwnPropertyFile)
{
    preset_test::TempRoots roots;
    EXPECT_EQ(ArtistSettings::getArtistName(), "");
    // With no file yet, the name is empty and the flag defaults to false.
    EXPECT_FALSE(ArtistSettings::open()->getBoolValue("doNotAskAgain", false));

    {
        auto settings = ArtistSettings::open();
        settings->setValue("doNotAskAgain", true);
    }
    // Setting the name must keep the flag written earlier through a separate handle, since both
    // share the file.
    ArtistSettings::setArtistName("Ann Example");
    const auto file = roots.user.getChildFile("Halvik/artist-settings.xml");
    ASSERT_TRUE(file.existsAsFile()) << "saved at once";
    EXPECT_EQ(ArtistSettings::getArtistName(), "Ann Example");
    EXPECT_TRUE(ArtistSettings::open()->getBoolValue("doNotAskAgain", false));

    // Another instance's change is seen on the next read.
    {
        // A separate `PropertiesFile` on the same path acts as another instance, and the next read
        // must see its value.
        juce::PropertiesFile other(file, {});
        other.setValue("artistName", "Bo");
        ASSERT_TRUE(other.save());
    }
    EXPECT_EQ(ArtistSettings::getArtistName(), "Bo");

    ArtistSettings::setArtistName("");
    EXPECT_EQ(ArtistSettings::getArtistName(), "");
}

TEST(ArtistSettings, UnreadableFileReadsAsEmpty)
{
    preset_test::TempRoots roots;
    const auto file = roots.user.getChildFile("Halvik/artist-settings.xml");
    file.getParentDirectory().createDirectory();
    // The XML is cut off mid-attribute, so the name must read as empty and the flag as its
    // default.
    file.replaceWithText("<PROPERTIES><VALUE name=\"artistName\" val=");
    EXPECT_EQ(ArtistSettings::getArtistName(), "");
    EXPECT_FALSE(ArtistSettings::open()->getBoolValue("doNotAskAgain", false));
}
