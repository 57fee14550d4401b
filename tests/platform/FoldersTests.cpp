#include "platform/Folders.h"
#include "platform/System.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
struct TempRoots
{
    juce::TemporaryFile userTmp, machineTmp;
    juce::File user = userTmp.getFile(), machine = machineTmp.getFile();
    platform::ScopedFolderRoots roots { user, machine };
};
} // namespace

TEST(PlatformFolders, MakerFoldersLiveUnderTheOverriddenRoots)
{
    TempRoots t;
    EXPECT_EQ(platform::getMakerFolder(platform::Scope::user), t.user.getChildFile("Halvik"));
    EXPECT_EQ(platform::getMakerFolder(platform::Scope::machine), t.machine.getChildFile("Halvik"));
    EXPECT_EQ(platform::getPropertyFile("plugin-preferences"),
              t.user.getChildFile("Halvik").getChildFile("plugin-preferences.xml"));
}

TEST(PlatformFolders, UserRootFollowsXdgConfigHomeWhenItIsAnAbsolutePath)
{
    const char* before = std::getenv("XDG_CONFIG_HOME");
    const juce::String saved = before != nullptr ? juce::String(before) : juce::String();
    const auto home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    const struct
    {
        const char* value;
        juce::File expected;
    } cases[] = {
        { "/tmp/qvx-config-home", juce::File("/tmp/qvx-config-home") },
        { "relative/config", home.getChildFile(".config") },
        { "", home.getChildFile(".config") },
    };
    for (const auto& c : cases)
    {
        ::setenv("XDG_CONFIG_HOME", c.value, 1);
        EXPECT_EQ(platform::getMakerFolder(platform::Scope::user), c.expected.getChildFile(platform::makerFolderName)) << c.value;
    }
    if (before != nullptr)
        ::setenv("XDG_CONFIG_HOME", saved.toRawUTF8(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

TEST(PlatformFolders, OverridesNestAndRestore)
{
    const auto original = platform::getApplicationDataRoot(platform::Scope::user);
    {
        TempRoots outer;
        {
            TempRoots inner;
            EXPECT_EQ(platform::getApplicationDataRoot(platform::Scope::user), inner.user);
        }
        EXPECT_EQ(platform::getApplicationDataRoot(platform::Scope::user), outer.user);
    }
    EXPECT_EQ(platform::getApplicationDataRoot(platform::Scope::user), original);
}

TEST(PlatformFolders, PropertyFileIsWrittenAsXmlWhereItWasAskedFor)
{
    TempRoots t;
    {
        auto props = platform::openPropertiesFile("plugin-preferences", 3000);
        props->setValue("oversamplingLocked", true);
        ASSERT_TRUE(props->saveIfNeeded());
    }
    const auto file = t.user.getChildFile("Halvik/plugin-preferences.xml");
    ASSERT_TRUE(file.existsAsFile());
    auto xml = juce::parseXML(file);
    ASSERT_NE(xml, nullptr);

    auto reopened = platform::openPropertiesFile("plugin-preferences", 3000);
    EXPECT_TRUE(reopened->getBoolValue("oversamplingLocked"));
    EXPECT_FALSE(reopened->containsKey("OVERSAMPLINGLOCKED")) << "keys are case-sensitive";
}

TEST(PlatformSystem, EnvironmentAndComputerName)
{
    ::setenv("QVX_TEST_VARIABLE", "value", 1);
    EXPECT_EQ(platform::getEnvironmentVariable("QVX_TEST_VARIABLE"), "value");
    ::unsetenv("QVX_TEST_VARIABLE");
    EXPECT_TRUE(platform::getEnvironmentVariable("QVX_TEST_VARIABLE").isEmpty());
    EXPECT_FALSE(platform::getComputerName().isEmpty());
}

TEST(PlatformSystem, ClockCanBeReplacedAndRestored)
{
    double fake = 1000.0;
    {
        platform::ScopedClock clock([&] { return fake; });
        EXPECT_DOUBLE_EQ(platform::getMillisecondCounterHiRes(), 1000.0);
        fake += 8.5;
        EXPECT_DOUBLE_EQ(platform::getMillisecondCounterHiRes(), 1008.5);
    }
    const double a = platform::getMillisecondCounterHiRes();
    const double b = platform::getMillisecondCounterHiRes();
    EXPECT_GE(b, a);
    EXPECT_NE(a, 1008.5);
}
