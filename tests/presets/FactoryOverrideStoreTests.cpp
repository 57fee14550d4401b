/*
 * Tests the store of user overrides for factory presets. makeKey turns a file under a factory
 * folder into a key, and set, get, isHidden and restoreAll edit or read entries kept in one XML
 * file under the temporary user root. load returns the parsed entries. Each test builds its own
 * TempRoots so the store starts from a fresh root, then checks both the API results and the bytes
 * on disk. The tests also pin down that an unreadable or foreign file is left byte-identical,
 * while every write to it fails.
 */
#include "presets/FactoryOverrideStore.h"
#include "tests/presets/PresetTestSupport.h"

#include <gtest/gtest.h>

using namespace Service;
using namespace preset_test;

namespace
{
using Entry = FactoryOverrideStore::Entry;

// Reads the entry back through get and compares all four fields, tagging each failure with the
// context text so a table-driven test shows which step broke.
void expectEntry(const juce::String& key, const Entry& expected, const char* context)
{
    const auto e = FactoryOverrideStore::get(key);
    EXPECT_EQ(e.hidden, expected.hidden) << context;
    EXPECT_EQ(e.name, expected.name) << context;
    EXPECT_EQ(e.description, expected.description) << context;
    EXPECT_EQ(e.tags, expected.tags) << context;
}
} // namespace

TEST(FactoryOverrideStore, KeysNameTheFileInsideItsFactoryFolder)
{
    const juce::File factory("/data/Halvik/Transfer Functions");
    struct Case
    {
        juce::File file;
        const char* expected;
    };
    // A key is the factory folder's own name plus the relative path. The folder itself, a sibling
    // folder, and a folder whose name only starts with the factory name ("Transfer Functions2")
    // all give an empty key, so matching works on whole path components, not string prefixes.
    const Case cases[] = {
        { factory.getChildFile("Warm.tfunc"), "Transfer Functions/Warm.tfunc" },
        { factory.getChildFile("Drive/Hot.tfunc"), "Transfer Functions/Drive/Hot.tfunc" },
        { factory, "" },
        { juce::File("/data/Halvik/Other/Warm.tfunc"), "" },
        { juce::File("/data/Halvik/Transfer Functions2/Warm.tfunc"), "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(FactoryOverrideStore::makeKey(c.file, factory, "Transfer Functions"), c.expected)
            << c.file.getFullPathName();
    // A default-constructed factory folder also yields an empty key.
    EXPECT_EQ(FactoryOverrideStore::makeKey(factory.getChildFile("x.tfunc"), juce::File(), "x"), "");
}

TEST(FactoryOverrideStore, StoringKeepsOnlyWhatOverridesSomething)
{
    TempRoots roots;
    const auto k = "Transfer Functions/Warm.tfunc";

    struct Step
    {
        const char* name;
        Entry store;
        Entry expected;
    };
    // Each step stores a full entry over the same key and expects exactly that entry back. For
    // example, "clear description" drops "soft" while the tags stay, because the stored entry
    // still carries them.
    const Step steps[] = {
        { "rename", { false, "Warmer", "", "" }, { false, "Warmer", "", "" } },
        { "hide keeps the name", { true, "Warmer", "", "" }, { true, "Warmer", "", "" } },
        { "describe and tag", { true, "Warmer", "soft", "a, b" }, { true, "Warmer", "soft", "a, b" } },
        { "clear description", { true, "Warmer", "", "a, b" }, { true, "Warmer", "", "a, b" } },
        { "unhide", { false, "Warmer", "", "a, b" }, { false, "Warmer", "", "a, b" } },
        { "nothing left", { false, "", "", "" }, { false, "", "", "" } },
    };
    for (const auto& s : steps)
    {
        ASSERT_TRUE(FactoryOverrideStore::set(k, s.store)) << s.name;
        expectEntry(k, s.expected, s.name);
    }
    // After the last step, hidden is false and all texts are empty, so the entry overrides nothing
    // and is removed rather than kept.
    EXPECT_EQ(FactoryOverrideStore::load().getNumChildren(), 0) << "the last step removed the entry";
    EXPECT_TRUE(FactoryOverrideStore::getFile().existsAsFile()) << "the root element stays";

    FactoryOverrideStore::set(k, { true, "", "", "" });
    EXPECT_TRUE(FactoryOverrideStore::isHidden(k));
    // Lookup compares keys exactly, so the lowercased path misses. An empty key is never hidden,
    // and set refuses it.
    EXPECT_FALSE(FactoryOverrideStore::isHidden("transfer functions/warm.tfunc")) << "keys are case-sensitive";
    EXPECT_FALSE(FactoryOverrideStore::isHidden(""));
    EXPECT_FALSE(FactoryOverrideStore::set("", { true, "", "", "" }));
}

TEST(FactoryOverrideStore, FileIsXmlWithEntriesInCreationOrder)
{
    TempRoots roots;
    FactoryOverrideStore::set("Quorvex/B.qvxpreset", { true, "", "", "" });
    FactoryOverrideStore::set("Quorvex/A.qvxpreset", { false, "Named", "", "x" });

    // The store lives at a fixed path under the user root supplied by TempRoots, and getFile must
    // report that same path.
    const auto file = roots.user.getChildFile("Halvik/factory-overrides.xml");
    EXPECT_EQ(FactoryOverrideStore::getFile(), file);
    const auto text = file.loadFileAsString();
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text;
    // Only attributes that carry a value are written: the hidden-only entry has just key and
    // hidden="1".
    EXPECT_TRUE(text.contains("<Entry key=\"Quorvex/B.qvxpreset\" hidden=\"1\"/>")) << text;
    // Entries appear in the order they were first set, not sorted by key.
    EXPECT_LT(text.indexOf("B.qvxpreset"), text.indexOf("A.qvxpreset"));

    const auto xml = juce::parseXML(file);
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "FactoryOverrides");
    const auto* second = xml->getChildElement(1);
    ASSERT_NE(second, nullptr);
    // key is the first attribute. A false hidden flag and an empty description are left out, while
    // non-empty tags are written.
    EXPECT_EQ(second->getAttributeName(0), "key");
    EXPECT_FALSE(second->hasAttribute("hidden"));
    EXPECT_FALSE(second->hasAttribute("description"));
    EXPECT_EQ(second->getStringAttribute("tags"), "x");
}

TEST(FactoryOverrideStore, HandWrittenHiddenValues)
{
    TempRoots roots;
    const auto file = FactoryOverrideStore::getFile();
    file.getParentDirectory().createDirectory();
    // Hand-edited hidden values: "true", " Yes " and "2" must read as hidden, while "0", "no" and
    // a missing attribute must not. The second "a" entry is a duplicate key.
    file.replaceWithText("<FactoryOverrides>"
                         "<Entry key=\"a\" hidden=\"true\"/><Entry key=\"b\" hidden=\"0\"/>"
                         "<Entry key=\"c\" hidden=\" Yes \"/><Entry key=\"d\" hidden=\"2\"/>"
                         "<Entry key=\"e\" hidden=\"no\"/><Entry key=\"f\"/>"
                         "<Entry key=\"a\" name=\"second a is never found\"/>"
                         "</FactoryOverrides>");
    const std::pair<const char*, bool> cases[] = { { "a", true }, { "b", false }, { "c", true },
                                                   { "d", true }, { "e", false }, { "f", false } };
    for (const auto& [key, hidden] : cases)
        EXPECT_EQ(FactoryOverrideStore::isHidden(key), hidden) << key;
    // get returns the first entry for "a", so the name on the duplicate is never seen.
    EXPECT_EQ(FactoryOverrideStore::get("a").name, "");
}

TEST(FactoryOverrideStore, RestoreAllRemovesOneRootOnly)
{
    TempRoots roots;
    // Only keys whose first path component is exactly the given root are removed, at any depth. A
    // longer root name and a different case survive.
    for (const auto* k : { "Transfer Functions/a.tfunc", "Quorvex/b.qvxpreset", "Transfer FunctionsX/c.tfunc",
                           "Transfer Functions/d/e.tfunc", "transfer functions/f.tfunc" })
        FactoryOverrideStore::set(k, { true, "", "", "" });

    ASSERT_TRUE(FactoryOverrideStore::restoreAll("Transfer Functions"));
    juce::StringArray left;
    for (const auto& e : FactoryOverrideStore::load())
        left.add(e["key"].toString());
    EXPECT_EQ(left, (juce::StringArray { "Quorvex/b.qvxpreset", "Transfer FunctionsX/c.tfunc", "transfer functions/f.tfunc" }));

    // When no key matches, restoreAll still reports success but does not rewrite the file, so its
    // modification time is unchanged.
    const auto before = FactoryOverrideStore::getFile().getLastModificationTime();
    EXPECT_TRUE(FactoryOverrideStore::restoreAll("Nothing"));
    EXPECT_EQ(FactoryOverrideStore::getFile().getLastModificationTime(), before);
}

TEST(FactoryOverrideStore, UnreadableFileIsNeverReplaced)
{
    TempRoots roots;
    const auto file = FactoryOverrideStore::getFile();
    file.getParentDirectory().createDirectory();

    // Three ways the file can be unusable: cut off mid-tag, a different root element, and bytes
    // that are not XML.
    const char* contents[] = {
        "<FactoryOverrides><Entry key=\"a\" hidden=\"1\"/",  // truncated
        "<OtherRoot><Entry key=\"a\" hidden=\"1\"/></OtherRoot>",
        "\x01\x02 not xml",
    };
    for (const auto* content : contents)
    {
        file.replaceWithText(content);
        const auto before = readBytes(file);
        // An unreadable file reads as empty, yet every write fails and the bytes stay identical.
        // This keeps data the store cannot parse from being overwritten by a fresh file.
        EXPECT_EQ(FactoryOverrideStore::load().getNumChildren(), 0) << content;
        EXPECT_FALSE(FactoryOverrideStore::isHidden("a")) << content;
        EXPECT_FALSE(FactoryOverrideStore::set("b", { true, "", "", "" })) << content;
        EXPECT_FALSE(FactoryOverrideStore::restoreAll("Quorvex")) << content;
        EXPECT_EQ(readBytes(file), before) << content;
    }
    // No temporary or backup file is left beside the store after the failed writes.
    EXPECT_TRUE(otherFiles(file.getParentDirectory(), { "factory-overrides.xml" }).isEmpty());
}
