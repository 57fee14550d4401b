/*
 * Unit tests for the browser row: its defaults, its lower-cased search text, how query text splits
 * into words, the type, folder, tag and text filters, case rules beyond ASCII, the sort modes with
 * their tie rules, and what a move leaves behind. Table-driven cases print their label or inputs
 * on failure.
 */
#include "browser/BrowserItem.h"

#include <gtest/gtest.h>

using namespace Service;

namespace
{
// Sets only the fields a case needs and derives searchText from them with makeSearchText, so the
// row's search text agrees with the fields set here.
BrowserItem makeRow(const juce::String& name, PresetType type, const juce::String& folder,
                    const juce::StringArray& tags = {}, const juce::StringArray& derived = {})
{
    BrowserItem item;
    item.name = name;
    item.type = type;
    item.folder = folder;
    item.tags = tags;
    item.derivedTags = derived;
    item.searchText = makeSearchText(item);
    return item;
}

// Names in row order, so a whole sort result compares in one EXPECT_EQ and prints in full on
// failure.
juce::StringArray namesOf(const std::vector<BrowserItem>& rows)
{
    juce::StringArray out;
    for (const auto& row : rows)
        out.add(row.name);
    return out;
}
} // namespace

TEST(BrowserItem, DefaultAndSearchText)
{
    // A default row is of type any and neither factory nor online. Its time, size and download
    // count add up to zero.
    const BrowserItem item;
    EXPECT_EQ(item.type, PresetType::any);
    EXPECT_FALSE(item.isFactory || item.isOnline);
    EXPECT_EQ(item.createdAt + item.fileSize + item.downloadCount, 0);

    // The expected text below holds name, artist, description, tags and derived tags in that
    // order, lower-cased and joined by single spaces. The tags within one field are space-joined
    // as well.
    BrowserItem row;
    row.name = juce::String::fromUTF8("Warm \xc3\x84RGER");
    row.description = "Gentle";
    row.tags = { "Tube", "Clean Boost" };
    row.derivedTags = { "QVX" };
    // Four separating spaces also around an empty artist.
    EXPECT_EQ(makeSearchText(row), juce::String::fromUTF8("warm \xc3\xa4rger  gentle tube clean boost qvx"));
    // With all five fields empty, only the four separators remain.
    EXPECT_EQ(makeSearchText(BrowserItem()), "    ");
}

TEST(BrowserItem, QueryWordsSplitAtWhiteSpaceOnly)
{
    const struct
    {
        const char* text;
        juce::StringArray words;
    } cases[] = {
        { "", {} },
        { "   ", {} },
        { "  Tube   DRIVE  ", { "tube", "drive" } },
        { "a\tb\nc\rd", { "a", "b", "c", "d" } },
        { "\"clean boost\"", { "\"clean", "boost\"" } },
    };
    // Tabs, newlines and carriage returns split like spaces, and runs of white space give no empty
    // words. Quotes group nothing and stay on the words they touch.
    for (const auto& c : cases)
        EXPECT_EQ(makeQueryWords(c.text), c.words) << c.text;
}

TEST(BrowserItem, MatchingTable)
{
    // patch has one own tag and two derived tags. curve shares only the derived tag Single.
    // unknown has no tags, and its folder holds a space.
    const auto patch = makeRow("Warm Drive", PresetType::plugin, "User/Live", { "Clean Boost" }, { "QVX", "Single" });
    const auto curve = makeRow("Soft Knee", PresetType::transferFunction, "Users", { "Tube" }, { "Single" });
    const auto unknown = makeRow("Odd", PresetType::any, "Bass Heavy");

    struct Case
    {
        const char* what;
        const BrowserItem& row;
        BrowserQuery query;
        bool expected;
    };
    // Builds a default query and lets the lambda change one field, so each case differs from the
    // empty query in exactly one setting.
    auto q = [](auto&& edit)
    {
        BrowserQuery query;
        edit(query);
        return query;
    };
    // typeFilter 1 keeps plugin rows and drops curves and any, 2 keeps only curves, and 5 keeps an
    // any row too. A folder filter matches the folder or a parent ending at a slash, ignoring
    // case. Every query tag must equal an own or derived tag. Every query word must appear, even
    // as a fragment, in any order.
    const Case cases[] = {
        { "empty query keeps a full patch", patch, {}, true },
        { "empty query keeps a row of any kind", unknown, {}, true },
        { "typeFilter 1 keeps full patches", patch, q([](auto& x) { x.typeFilter = 1; }), true },
        { "typeFilter 1 drops curves", curve, q([](auto& x) { x.typeFilter = 1; }), false },
        { "typeFilter 1 drops any", unknown, q([](auto& x) { x.typeFilter = 1; }), false },
        { "typeFilter 2 keeps curves", curve, q([](auto& x) { x.typeFilter = 2; }), true },
        { "typeFilter 2 drops full patches", patch, q([](auto& x) { x.typeFilter = 2; }), false },
        { "typeFilter 5 keeps all", unknown, q([](auto& x) { x.typeFilter = 5; }), true },
        { "folderType 0 drops curves", curve, q([](auto& x) { x.folderType = 0; }), false },
        { "folderType 1 keeps curves", curve, q([](auto& x) { x.folderType = 1; }), true },
        { "folder equal ignoring case", patch, q([](auto& x) { x.folder = "user/live"; }), true },
        { "folder parent", patch, q([](auto& x) { x.folder = "User"; }), true },
        { "folder parent with slash", patch, q([](auto& x) { x.folder = "User/"; }), false },
        { "folder 'User' does not keep 'Users'", curve, q([](auto& x) { x.folder = "User"; }), false },
        { "folder 'Bass' does not keep 'Bass Heavy'", unknown, q([](auto& x) { x.folder = "Bass"; }), false },
        { "folder deeper than the row", patch, q([](auto& x) { x.folder = "User/Live/Guitar"; }), false },
        { "own tag ignoring case", patch, q([](auto& x) { x.tags = { "clean boost" }; }), true },
        { "derived tag", patch, q([](auto& x) { x.tags = { "QVX" }; }), true },
        { "derived tag ignoring case", patch, q([](auto& x) { x.tags = { "single" }; }), true },
        { "all tags needed", patch, q([](auto& x) { x.tags = { "QVX", "Tube" }; }), false },
        { "tag fragment is no tag", patch, q([](auto& x) { x.tags = { "Clean" }; }), false },
        { "words with several spaces", patch, q([](auto& x) { x.text = "  WARM   drive "; }), true },
        { "fragment inside a word", patch, q([](auto& x) { x.text = "arm oost"; }), true },
        { "word from derived tags", patch, q([](auto& x) { x.text = "qvx"; }), true },
        { "every word needed", patch, q([](auto& x) { x.text = "warm tube"; }), false },
        { "words in any order and part", patch, q([](auto& x) { x.text = "drive clean"; }), true },
    };
    for (const auto& c : cases)
    {
        // matches takes the words apart from the query, so each case splits its own text first. An
        // empty text gives no words.
        const auto words = makeQueryWords(c.query.text);
        EXPECT_EQ(c.row.matches(c.query, words), c.expected) << c.what;
    }
}

TEST(BrowserItem, CaseRulesHoldBeyondAscii)
{
    // Whatever the process locale: umlauts and other letters match in any case.
    const auto upper = juce::String::fromUTF8("\xc3\x84RGER \xc3\x89T\xc3\x89");   // ÄRGER ÉTÉ
    const auto lower = juce::String::fromUTF8("\xc3\xa4rger \xc3\xa9t\xc3\xa9");   // ärger été
    // Name, folder and tag hold the upper-case form. Word queries use both forms, and the tag and
    // folder queries use the lower-case form.
    auto row = makeRow(upper, PresetType::plugin, upper, { upper });
    EXPECT_TRUE(row.matches({}, makeQueryWords(upper)));
    EXPECT_TRUE(row.matches({}, makeQueryWords(lower)));
    BrowserQuery byTag;
    byTag.tags = { lower };
    EXPECT_TRUE(row.matches(byTag, {}));
    BrowserQuery byFolder;
    byFolder.folder = lower;
    EXPECT_TRUE(row.matches(byFolder, {}));

    std::vector<BrowserItem> items { makeRow(lower, PresetType::plugin, ""), makeRow("Zebra", PresetType::plugin, ""),
                                     makeRow("apple", PresetType::plugin, "") };
    sortBrowserItems(items, sortAtoZ);
    // Upper-case mappings in code point order: A < Z < Ä.
    EXPECT_EQ(namesOf(items), (juce::StringArray { "apple", "Zebra", lower }));
}

TEST(BrowserItem, FolderFilterBoundaries)
{
    const struct
    {
        // The filter must end at the folder's end or at a slash in it, so Users and Bass/Sub2 fail
        // while user keeps User/A. An empty filter keeps User, and an empty folder fails a
        // non-empty filter.
        const char* folder;
        const char* filter;
        bool expected;
    } cases[] = {
        { "User", "User", true },      { "User/A", "user", true },  { "Users", "User", false },
        { "Users/A", "User", false },  { "", "User", false },       { "User", "", true },
        { "Bass/Sub", "Bass/Sub", true }, { "Bass/Sub2", "Bass/Sub", false }, { "Bass", "Bass/Sub", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(folderMatches(c.folder, c.filter), c.expected) << c.folder << " / " << c.filter;
}

TEST(BrowserItem, SortOrdersAndTieRules)
{
    auto row = [](const char* name, PresetType type, const char* folder, juce::int64 created, int downloads)
    {
        auto item = makeRow(name, type, folder);
        item.createdAt = created;
        item.downloadCount = downloads;
        return item;
    };
    // Creation times and download counts repeat in pairs, so each sort also shows its tie rule.
    // Two pairs of folders differ only in case.
    const std::vector<BrowserItem> input {
        row("delta", PresetType::transferFunction, "b", 300, 0),
        row("Alpha", PresetType::plugin, "B", 0, 5),
        row("charlie", PresetType::any, "", 300, 5),
        row("Bravo", PresetType::plugin, "a", 100, 9),
        row("echo", PresetType::transferFunction, "A", 0, 0),
    };
    // Mode 0 is A–Z. Mode 1 orders by type (plugin, curve, any) then by folder ignoring case, so
    // Bravo in a comes before Alpha in B. Mode 2 is newest first and mode 3 oldest first, with
    // ties broken A–Z (charlie before delta at 300). Mode 4 is most downloads first, with Alpha
    // before charlie at 5. Modes 7 and -1 keep the input order.
    const struct
    {
        int mode;
        juce::StringArray expected;
    } cases[] = {
        { 0, { "Alpha", "Bravo", "charlie", "delta", "echo" } },
        { 1, { "Bravo", "Alpha", "echo", "delta", "charlie" } },
        { 2, { "charlie", "delta", "Bravo", "Alpha", "echo" } },
        { 3, { "Alpha", "echo", "Bravo", "charlie", "delta" } },
        { 4, { "Bravo", "Alpha", "charlie", "delta", "echo" } },
        { 7, { "delta", "Alpha", "charlie", "Bravo", "echo" } },
        { -1, { "delta", "Alpha", "charlie", "Bravo", "echo" } },
    };
    for (const auto& c : cases)
    {
        // Each mode sorts a fresh copy, so no case starts from another case's result.
        auto items = input;
        sortBrowserItems(items, c.mode);
        EXPECT_EQ(namesOf(items), c.expected) << "mode " << c.mode;
    }

    // Local rows all have 0 downloads: "Most Downloaded" is then A-Z.
    auto local = input;
    for (auto& item : local)
        item.downloadCount = 0;
    sortBrowserItems(local, sortMostDownloaded);
    EXPECT_EQ(namesOf(local), (juce::StringArray { "Alpha", "Bravo", "charlie", "delta", "echo" }));
}

TEST(BrowserItem, MoveLeavesEmptyStringsAndArrays)
{
    auto item = makeRow("Name", PresetType::plugin, "User", { "Tube" }, { "QVX" });
    item.file = juce::File("/tmp/x.qvxpreset");
    item.artist = "A";
    item.description = "D";
    item.factoryKey = "K";
    item.remoteSlug = "s";
    item.updatedAt = "2024";

    // The moved-to row keeps the values, and the checks after it look at the source.
    const BrowserItem moved(std::move(item));
    EXPECT_EQ(moved.name, "Name");
    EXPECT_EQ(moved.tags, juce::StringArray("Tube"));
    EXPECT_EQ(item.file, juce::File());
    // Every text field the row had set, plus the searchText from makeRow, must be empty in the
    // moved-from row.
    for (const auto* text : { &item.name, &item.artist, &item.description, &item.factoryKey, &item.searchText,
                              &item.folder, &item.remoteSlug, &item.updatedAt })
        EXPECT_TRUE(text->isEmpty());
    EXPECT_TRUE(item.tags.isEmpty());
    EXPECT_TRUE(item.derivedTags.isEmpty());
}
