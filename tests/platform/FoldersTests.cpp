/*
 * Tests how the per-user and machine-wide data roots are found and overridden, and the property
 * files and system helpers built on them. `FolderRoots` redirects both roots to temporary paths
 * for its lifetime, and each maker folder is resolved beneath whichever root is current. Overrides
 * stack, so each one's end brings back the value that was active before it. The environment cases
 * change variables only within one loop pass, and the clock test swaps the millisecond counter for
 * a lambda.
 */
#include "platform/Folders.h"
#include "platform/System.h"
#include "support/ScopedEnvironmentVariable.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// The `TemporaryFile` members come first so that their paths exist before `user` and `machine`
// copy them and `roots` takes them over.
struct FolderRoots
{
    juce::TemporaryFile userTmp, machineTmp;
    juce::File user = userTmp.getFile(), machine = machineTmp.getFile();
    platform::ScopedFolderRoots roots { user, machine };
};
} // namespace

TEST(PlatformFolders, MakerFoldersLiveUnderTheOverriddenRoots)
{
    FolderRoots t;
    EXPECT_EQ(platform::getMakerFolder(platform::Scope::user), t.user.getChildFile("Halvik"));
    EXPECT_EQ(platform::getMakerFolder(platform::Scope::machine), t.machine.getChildFile("Halvik"));
    // A property file is named `<name>.xml` and lives in the user-scope maker folder.
    EXPECT_EQ(platform::getPropertyFile("plugin-preferences"),
              t.user.getChildFile("Halvik").getChildFile("plugin-preferences.xml"));
}

// The per-user root follows XDG_CONFIG_HOME, the machine-wide one (the factory
// library) QVX_FACTORY_ROOT, as scripts/install-factory does; a relative or empty
// value leaves the system's folder.
TEST(PlatformFolders, RootsFollowTheirEnvironmentVariableWhenItIsAnAbsolutePath)
{
    const auto home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    const auto opt = juce::File::getSpecialLocation(juce::File::commonApplicationDataDirectory);
    // A null `value` stands for an unset variable. The trailing-slash case must resolve to the
    // same folder as the one without it.
    const struct
    {
        platform::Scope scope;
        const char* variable;
        const char* value;
        juce::File expected;
    } cases[] = {
        { platform::Scope::user, "XDG_CONFIG_HOME", "/tmp/qvx-config-home", juce::File("/tmp/qvx-config-home") },
        { platform::Scope::user, "XDG_CONFIG_HOME", "relative/config", home.getChildFile(".config") },
        { platform::Scope::user, "XDG_CONFIG_HOME", "", home.getChildFile(".config") },
        { platform::Scope::machine, "QVX_FACTORY_ROOT", "/tmp/qvx-factory-root", juce::File("/tmp/qvx-factory-root") },
        { platform::Scope::machine, "QVX_FACTORY_ROOT", "/tmp/qvx-factory-root/", juce::File("/tmp/qvx-factory-root") },
        { platform::Scope::machine, "QVX_FACTORY_ROOT", "relative/root", juce::File("/opt") },
        { platform::Scope::machine, "QVX_FACTORY_ROOT", "", juce::File("/opt") },
        { platform::Scope::machine, "QVX_FACTORY_ROOT", nullptr, juce::File("/opt") },
    };
    // The machine-wide fallback cases below assume the common application data folder is `/opt`.
    EXPECT_EQ(opt, juce::File("/opt")) << "where scripts/install-factory installs without the variable";
    for (const auto& c : cases)
    {
        const test_support::ScopedEnvironmentVariable variable(c.variable, c.value);
        // The other scope's variable is set to an absolute path in every case, so a root that read
        // the wrong variable would land in `/tmp/qvx-other-scope`.
        const test_support::ScopedEnvironmentVariable other(c.scope == platform::Scope::user ? "QVX_FACTORY_ROOT" : "XDG_CONFIG_HOME",
                                                            "/tmp/qvx-other-scope");
        EXPECT_EQ(platform::getMakerFolder(c.scope), c.expected.getChildFile(platform::makerFolderName))
            << c.variable << "=" << (c.value != nullptr ? c.value : "(unset)");
    }
}

// Overrides nest: the inner one wins while alive, leaving it brings back the outer one, and
// leaving that brings back the real root.
TEST(PlatformFolders, OverridesNestAndRestore)
{
    const auto original = platform::getApplicationDataRoot(platform::Scope::user);
    {
        FolderRoots outer;
        {
            FolderRoots inner;
            EXPECT_EQ(platform::getApplicationDataRoot(platform::Scope::user), inner.user);
        }
        EXPECT_EQ(platform::getApplicationDataRoot(platform::Scope::user), outer.user);
    }
    EXPECT_EQ(platform::getApplicationDataRoot(platform::Scope::user), original);
}

TEST(PlatformFolders, PropertyFileIsWrittenAsXmlWhereItWasAskedFor)
{
    FolderRoots t;
    {
        // The inner block destroys `props` before the file is inspected, so the check sees what
        // was written, not an open handle.
        auto props = platform::openPropertiesFile("plugin-preferences", 3000);
        props->setValue("oversamplingLocked", true);
        ASSERT_TRUE(props->saveIfNeeded());
    }
    const auto file = t.user.getChildFile("Halvik/plugin-preferences.xml");
    ASSERT_TRUE(file.existsAsFile());
    // Parsing as XML checks the format on disk, not just that some file was written.
    auto xml = juce::parseXML(file);
    ASSERT_NE(xml, nullptr);

    // A second handle reads the value back from disk, not from the first object.
    auto reopened = platform::openPropertiesFile("plugin-preferences", 3000);
    EXPECT_TRUE(reopened->getBoolValue("oversamplingLocked"));
    EXPECT_FALSE(reopened->containsKey("OVERSAMPLINGLOCKED")) << "keys are case-sensitive";
}

TEST(PlatformSystem, EnvironmentAndComputerName)
{
    ::setenv("QVX_TEST_VARIABLE", "value", 1);
    EXPECT_EQ(platform::getEnvironmentVariable("QVX_TEST_VARIABLE"), "value");
    ::unsetenv("QVX_TEST_VARIABLE");
    // Once unset, the variable reads as an empty string.
    EXPECT_TRUE(platform::getEnvironmentVariable("QVX_TEST_VARIABLE").isEmpty());
    EXPECT_FALSE(platform::getComputerName().isEmpty());
}

TEST(PlatformSystem, ClockCanBeReplacedAndRestored)
{
    double fake = 1000.0;
    {
        // The lambda captures `fake` by reference, so each counter read sees the latest value
        // until the scope ends.
        platform::ScopedClock clock([&] { return fake; });
        EXPECT_DOUBLE_EQ(platform::getMillisecondCounterHiRes(), 1000.0);
        fake += 8.5;
        EXPECT_DOUBLE_EQ(platform::getMillisecondCounterHiRes(), 1008.5);
    }
    // After the scope the real counter is back: two reads must not go backwards and must not
    // return the fake value.
    const double a = platform::getMillisecondCounterHiRes();
    const double b = platform::getMillisecondCounterHiRes();
    EXPECT_GE(b, a);
    EXPECT_NE(a, 1008.5);
}
