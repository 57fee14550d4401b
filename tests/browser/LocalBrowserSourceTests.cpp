/*
 * Checks the local preset library's index built over the fixture tree. Each test starts from a
 * full rebuild; the tests then compare row fields, search results, tag facets and the folder tree
 * against fixed expectations. They also call updateFile after files are added, rewritten, moved or
 * deleted. Several tests build a second library from the same shared rows and require it to give
 * the same answers. That shows the incrementally updated library carries no state that a fresh
 * library would not have.
 */
#include "browser/LocalBrowserSource.h"
#include "tests/browser/BrowserTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

using namespace Service;
using namespace browser_test;

namespace
{
// The library reference is bound from tree when the fixture is built, so tree must stay declared
// before it; members initialise in declaration order.
struct LocalBrowserSourceTest : ::testing::Test
{
    FixtureTree tree;
    LocalBrowserSource& library = tree.library;

    // One full rebuild per test, so every test starts from the same eleven rows; tests that add
    // files call updateFile or rebuild themselves.
    void SetUp() override { library.rebuild(); }

    // Defaults give the query most cases use, and a case overrides only the leading fields it
    // needs. In the tables below, typeFilter 2 keeps only transfer-function rows and folderType 0
    // keeps only full patches.
    static BrowserQuery query(const juce::String& text = {}, const juce::StringArray& tags = {}, int typeFilter = 0,
                              const juce::String& folder = {}, int folderType = 2, int sortMode = 0)
    {
        BrowserQuery q;
        q.text = text;
        q.tags = tags;
        q.typeFilter = typeFilter;
        q.folder = folder;
        q.folderType = folderType;
        q.sortMode = sortMode;
        return q;
    }

    // Looks only at direct children and compares names exactly. It returns the first match or
    // nullptr, so callers assert before dereferencing.
    static const FolderNode* child(const FolderNode& node, const juce::String& name)
    {
        for (const auto& c : node.children)
            if (c.name == name)
                return &c;
        return nullptr;
    }

    // Keeps the children's own order, so comparing with a list also checks how siblings are
    // sorted.
    static juce::StringArray childNames(const FolderNode& node)
    {
        juce::StringArray names;
        for (const auto& c : node.children)
            names.add(c.name);
        return names;
    }
};
} // namespace

// Every listed row is checked field by field against the table. The search text must equal what
// makeSearchText derives from that row, so the stored text cannot drift from the fields.
TEST_F(LocalBrowserSourceTest, RowsCarryMetadataOverridesLabelsAndDerivedTags)
{
    EXPECT_EQ(tree.names(), (juce::StringArray { "Deep Patch", "Described", "Heavy", "Lead", "Mine", "My Patch",
                                                 "Scan Patch", "Soft", "Sub Crush", "Unnamed", "Warm Drive" }));
    // A row named "Hidden One" must not appear in the library.
    EXPECT_EQ(tree.find("Hidden One"), nullptr);

    const struct
    {
        const char* name;
        PresetType type;
        const char* folder;
        bool isFactory;
        juce::StringArray tags;
        juce::StringArray derived;
        const char* description;
    } rows[] = {
        { "Warm Drive", PresetType::plugin, "", true, { "Tube", "Saturation" }, { "QVX", "Single" }, "Gentle tube" },
        { "Sub Crush", PresetType::plugin, "Bass", true, { "Crush" }, { "QVX", "Series" }, "" },
        { "Heavy", PresetType::plugin, "Bass Heavy", true, { "Fuzz" }, { "QVX", "Blend" }, "" },
        { "Described", PresetType::plugin, "", true, { "Grit" }, { "QVX", "Scan" }, "New text" },
        { "My Patch", PresetType::plugin, "User", false, { "Single", "Clean Boost" }, { "QVX", "Single" }, "" },
        { "Lead", PresetType::plugin, "User/Live/Guitar", false, { "Overdrive" }, { "QVX" }, "Stage lead" },
        { "Unnamed", PresetType::plugin, "User/Live", false, {}, { "QVX" }, "" },
        { "Scan Patch", PresetType::plugin, "Users", false, { "Tape" }, { "QVX", "Blend" }, "" },
        { "Deep Patch", PresetType::plugin, "Extra/Deep", false, { "Tape" }, { "QVX", "Scan" }, "" },
        { "Soft", PresetType::transferFunction, "Curves", true, { "Soft Clip" }, { "Single" }, "" },
        { "Mine", PresetType::transferFunction, "User", false, { "Tube", "Fuzz", "Grit" }, { "Single" }, "" },
    };
    // Each failure is tagged with the row's name, so the first broken row is named in the output.
    for (const auto& expected : rows)
    {
        const auto* row = tree.find(expected.name);
        ASSERT_NE(row, nullptr) << expected.name;
        EXPECT_EQ(row->type, expected.type) << expected.name;
        EXPECT_EQ(row->folder, expected.folder) << expected.name;
        EXPECT_EQ(row->isFactory, expected.isFactory) << expected.name;
        // A row has a factory key exactly when it is a factory row.
        EXPECT_EQ(row->factoryKey.isNotEmpty(), expected.isFactory) << expected.name;
        EXPECT_EQ(row->tags, expected.tags) << expected.name;
        EXPECT_EQ(row->derivedTags, expected.derived) << expected.name;
        EXPECT_EQ(row->description, expected.description) << expected.name;
        EXPECT_EQ(row->searchText, makeSearchText(*row)) << expected.name;
        EXPECT_FALSE(row->isOnline);
    }

    const auto* warm = tree.find("Warm Drive");
    EXPECT_EQ(warm->factoryKey, "Presets/Warm Drive.qvxpreset");
    EXPECT_EQ(warm->artist, "Halvik");
    EXPECT_EQ(warm->createdAt, juce::Time::fromISO8601("2024-01-01T10:00:00.000Z").toMilliseconds());
    // A curve's creation time comes from its file.
    const auto now = juce::Time::currentTimeMillis();
    // The fixture writes this curve file during the test, so its creation time is near now; the
    // tolerance of 600000 ms is ten minutes.
    EXPECT_NEAR(double(tree.find("Mine")->createdAt), double(now), 600000.0);
}

// Each expected list is compared in order, so these cases check sorting as well as filtering.
TEST_F(LocalBrowserSourceTest, SearchFiltersAndSorts)
{
    const struct
    {
        const char* what;
        BrowserQuery query;
        juce::StringArray expected;
    } cases[] = {
        { "user folder and below, not the scan folder 'Users'", query({}, {}, 0, "User"),
          { "Lead", "Mine", "My Patch", "Unnamed" } },
        { "user folder of full patches", query({}, {}, 0, "user", 0), { "Lead", "My Patch", "Unnamed" } },
        { "'Bass' is not 'Bass Heavy'", query({}, {}, 0, "Bass"), { "Sub Crush" } },
        { "scan folder subfolder", query({}, {}, 0, "Extra/Deep"), { "Deep Patch" } },
        { "factory top level only through its rows' kinds", query({}, {}, 2), { "Mine", "Soft" } },
        { "text and a derived tag", query("  tub ", { "single" }), { "Mine", "Warm Drive" } },
        { "text and a derived tag, newest first", query("tub", { "Single" }, 0, {}, 2, 2), { "Mine", "Warm Drive" } },
        { "oldest first", query("tape", {}, 0, {}, 2, 3), { "Scan Patch", "Deep Patch" } },
        { "logical order", query({}, {}, 0, "User", 2, 1), { "My Patch", "Unnamed", "Lead", "Mine" } },
        { "fragment of a tag name", query("oost"), { "My Patch" } },
        { "nothing", query("zzz"), {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ(namesOf(library.search(c.query)), c.expected) << c.what;
}

// Facets come in count order, highest first. Rows are counted over text and folder only, so the
// kind filter 2 and the selected tags leave all eleven rows counted.
TEST_F(LocalBrowserSourceTest, TagFacetsCountOwnAndDerivedTagsAndKeepSelectedTags)
{
    const auto all = library.countTags(query({}, { "Nope", "tube" }, 2));
    // Nine entries are needed before indexing: QVX, Single, the six tags with count 2, and the
    // trailing "Nope".
    ASSERT_GE(all.size(), 9u);
    // Kind filter and selected tags do not narrow the facets.
    EXPECT_EQ(all[0].tag, "QVX");
    // "QVX" is derived for every full-patch row, and there are nine of them in the table.
    EXPECT_EQ(all[0].count, 9);
    // "My Patch" carries "Single" as its own and as a derived tag: counted twice.
    EXPECT_EQ(all[1].tag, "Single");
    // Four rows derive "Single" (Warm Drive, My Patch, Soft, Mine), and My Patch also carries it
    // as its own tag: 4 + 1 = 5.
    EXPECT_EQ(all[1].count, 5);
    const juce::StringArray twos { "Blend", "Fuzz", "Grit", "Scan", "Tape", "Tube" };
    for (int i = 0; i < twos.size(); ++i)
    {
        EXPECT_EQ(all[size_t(2 + i)].tag, twos[i]);
        EXPECT_EQ(all[size_t(2 + i)].count, 2);
    }
    // A selected tag no row carries is listed with 0; one listed in another case is not repeated.
    EXPECT_EQ(all.back().tag, "Nope");
    EXPECT_EQ(all.back().count, 0);
    // The selected "tube" matches the listed "Tube" ignoring case, so it must not get an entry of
    // its own.
    for (const auto& t : all)
        EXPECT_NE(t.tag, "tube");

    // Text and folder do narrow them.
    const auto user = library.countTags(query({}, {}, 0, "User"));
    ASSERT_GE(user.size(), 2u);
    // "User" holds three full patches (My Patch, Lead, Unnamed), hence QVX 3. "Single" is My
    // Patch's own tag, its derived tag and Mine's derived tag: 3.
    EXPECT_EQ(user[0].tag, "QVX");
    EXPECT_EQ(user[0].count, 3);
    EXPECT_EQ(user[1].tag, "Single");
    EXPECT_EQ(user[1].count, 3);
    EXPECT_TRUE(library.countTags(query("zzz")).empty());
}

TEST_F(LocalBrowserSourceTest, FolderTreeShapesAndCounts)
{
    // With the folder filter ignored, all 11 rows are counted: 9 full patches and 2 curves.
    const auto full = library.buildFolderTree(query({}, {}, 0, "Bass"));  // the folder filter is ignored
    EXPECT_EQ(full.totalCount, 11);
    ASSERT_EQ(full.roots.size(), 2u);
    const auto& patches = full.roots[0];
    EXPECT_EQ(patches.name, "Full Patch");
    EXPECT_EQ(patches.type, PresetType::plugin);
    EXPECT_TRUE(patches.path.isEmpty());
    EXPECT_EQ(patches.count, 9);
    EXPECT_EQ(childNames(patches), (juce::StringArray { "Bass", "Bass Heavy", "Extra", "User", "Users" }));
    const auto* user = child(patches, "User");
    ASSERT_NE(user, nullptr);
    // A folder's count includes its subfolders. User holds My Patch, Lead and Unnamed (3), and
    // User/Live holds Lead and Unnamed (2).
    EXPECT_EQ(user->count, 3);
    EXPECT_EQ(user->path, "User");
    const auto* live = child(*user, "Live");
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(live->count, 2);
    ASSERT_NE(child(*live, "Guitar"), nullptr);
    EXPECT_EQ(child(*live, "Guitar")->path, "User/Live/Guitar");
    EXPECT_EQ(child(*child(patches, "Extra"), "Deep")->count, 1);
    const auto& curves = full.roots[1];
    EXPECT_EQ(curves.name, "Transfer Function");
    EXPECT_EQ(curves.count, 2);
    // Curve folders sit under their own root, so "User" appears under both roots as separate
    // nodes.
    EXPECT_EQ(childNames(curves), (juce::StringArray { "Curves", "User" }));

    // With only curve rows kept, the full-patch root has no rows and is dropped.
    const auto curvesOnly = library.buildFolderTree(query({}, {}, 2));
    ASSERT_EQ(curvesOnly.roots.size(), 1u);
    EXPECT_EQ(curvesOnly.roots[0].name, "Transfer Function");
    EXPECT_EQ(curvesOnly.totalCount, 2);

    // Folders whose rows the text filters out disappear; so does a root without rows.
    const auto tape = library.buildFolderTree(query("tape"));
    // Only Scan Patch (Users) and Deep Patch (Extra/Deep) carry "tape", so only their top folders
    // remain.
    EXPECT_EQ(tape.totalCount, 2);
    ASSERT_EQ(tape.roots.size(), 1u);
    EXPECT_EQ(childNames(tape.roots[0]), (juce::StringArray { "Extra", "Users" }));
    EXPECT_TRUE(library.buildFolderTree(query("zzz")).roots.empty());
}

TEST_F(LocalBrowserSourceTest, FolderNamesDifferingInCaseMakeOneNodeSpelledAsTheFirstRow)
{
    // The new file's folder is "User/live", which differs from the existing "User/Live" only in
    // case.
    tree.patch(tree.patchUser, "live/Alpha.qvxpreset", { "Alpha" });
    library.rebuild();
    // The folder filter ignores case too: "User/live", "User/Live" and "User/Live/Guitar".
    EXPECT_EQ(library.search(query({}, {}, 0, "User/Live")).size(), 3u);

    const auto result = library.buildFolderTree(query());
    const auto* user = child(result.roots[0], "User");
    ASSERT_NE(user, nullptr);
    // Alpha sorts first by name, so its spelling "live" names the merged node. The node counts
    // Alpha, Unnamed and Lead (3), and User adds My Patch (4).
    EXPECT_EQ(childNames(*user), juce::StringArray("live"));
    EXPECT_EQ(user->children[0].count, 3);
    EXPECT_EQ(user->count, 4);
}

TEST_F(LocalBrowserSourceTest, UpdateFileRemovesAppendsAndKeepsTheLibraryInNameOrder)
{
    // A deleted file loses its row.
    const auto mine = tree.curveUser.getChildFile("Mine.tfunc");
    ASSERT_TRUE(mine.deleteFile());
    // The path of the deleted file is passed, so the row can be found by its file even though the
    // file is gone.
    library.updateFile(mine);
    EXPECT_EQ(tree.find("Mine"), nullptr);

    // A new file is appended and the library is in A-Z order again.
    const auto fresh = tree.patch(tree.patchUser, "New Wave.qvxpreset", { "New Wave", "Tape" }, 1);
    library.updateFile(fresh);
    EXPECT_EQ(tree.names(), (juce::StringArray { "Deep Patch", "Described", "Heavy", "Lead", "My Patch", "New Wave",
                                                 "Scan Patch", "Soft", "Sub Crush", "Unnamed", "Warm Drive" }));
    EXPECT_EQ(tree.find("New Wave")->derivedTags, (juce::StringArray { "QVX", "Single" }));

    // A rewritten file whose new name sorts elsewhere moves to its place, as
    // a fresh index lists it.
    const auto lead = tree.patchUser.getChildFile("Live/Guitar/Lead.qvxpreset");
    BrowserMetadata metadata;
    metadata.name = "Zed";
    ASSERT_TRUE(PresetSerializer::writeMetadata(lead, metadata));
    library.updateFile(lead);
    // The rename moves Lead's row to the end by name. Its folder and the row count are unchanged,
    // since the same file was rewritten.
    EXPECT_EQ(library.items.back().name, "Zed");
    EXPECT_EQ(library.items.back().folder, "User/Live/Guitar");
    EXPECT_EQ(library.items.size(), 11u);
    // The stored rows stay in the same order the A-Z comparator gives, not just the search
    // results.
    EXPECT_TRUE(std::is_sorted(library.items.begin(), library.items.end(), BrowserOrder { sortAtoZ }));
    // A search still lists it where "A-Z" puts it, and a file added now goes in its place.
    const auto inNameOrder = [](juce::StringArray names)
    {
        auto sorted = names;
        sorted.sort(true);
        return names == sorted && names.strings.getLast() == "Zed";
    };
    EXPECT_TRUE(inNameOrder(namesOf(library.search(query())))) << namesOf(library.search(query())).joinIntoString(",");
    library.updateFile(tree.patch(tree.patchUser, "Alpha.qvxpreset", { "Alpha", "Tape" }, 1));
    EXPECT_EQ(library.items[0].name, "Alpha");
    EXPECT_TRUE(inNameOrder(namesOf(library.search(query())))) << namesOf(library.search(query())).joinIntoString(",");
    // Alpha is deleted again, so the count check at the end stays at the expected value.
    ASSERT_TRUE(tree.patchUser.getChildFile("Alpha.qvxpreset").deleteFile());
    library.updateFile(tree.patchUser.getChildFile("Alpha.qvxpreset"));

    // A factory preset hidden meanwhile goes.
    FactoryOverrideStore::Entry hidden;
    hidden.hidden = true;
    ASSERT_TRUE(FactoryOverrideStore::set("Presets/Warm Drive.qvxpreset", hidden));
    // The override is applied when the factory file is updated, and the row is dropped without
    // rescanning.
    library.updateFile(tree.patchFactory.getChildFile("Warm Drive.qvxpreset"));
    EXPECT_EQ(tree.find("Warm Drive"), nullptr);

    // Folders and empty paths change nothing.
    library.updateFile(tree.patchUser);
    library.updateFile(juce::File());
    // Trace of the count: 11, minus Mine is 10, plus New Wave is 11, the rename keeps 11, plus
    // Alpha is 12, minus Alpha is 11, minus the hidden Warm Drive is 10. The folder and the empty
    // file left it at 10.
    EXPECT_EQ(library.items.size(), 10u);
}

TEST(LocalBrowserSource, WorksWithoutManagersOrReader)
{
    LibraryRig rig;
    rig.patch(rig.patchUser, "Plain.qvxpreset", { "Ignored Name", "Tube" }, 1);
    // No curve manager and no metadata reader: only the patch manager's files are listed, from
    // file facts alone.
    LocalBrowserSource bare(&rig.patches, nullptr, nullptr, "Full Patch", "Transfer Function");
    bare.rebuild();
    ASSERT_EQ(bare.items.size(), 1u);
    // Without a reader: named after the file, no tags, the file's creation time.
    EXPECT_EQ(bare.items[0].name, "Plain");
    EXPECT_TRUE(bare.items[0].tags.isEmpty());
    // "QVX" is still derived without a reader, so that tag does not come from the file's metadata.
    EXPECT_EQ(bare.items[0].derivedTags, juce::StringArray("QVX"));
    EXPECT_GT(bare.items[0].createdAt, 0);
    EXPECT_EQ(bare.items[0].folder, "User");

    // With no managers at all, rebuilding gives no rows and an empty tree rather than failing.
    LocalBrowserSource empty(nullptr, nullptr, nullptr, "A", "B");
    empty.rebuild();
    EXPECT_TRUE(empty.items.empty());
    EXPECT_TRUE(empty.buildFolderTree({}).roots.empty());
}

TEST_F(LocalBrowserSourceTest, FilesWhoseNamesDifferOnlyInCaseAreTwoRows)
{
    // Linux file names are case-sensitive: "mine.tfunc" is another file than
    // "Mine.tfunc", and updating one must not replace or drop the other's row.
    const auto other = tree.curve(tree.curveUser, "mine.tfunc", { "Other Mine", "Tape" });
    library.updateFile(other);
    ASSERT_NE(tree.find("Mine"), nullptr);
    ASSERT_NE(tree.find("Other Mine"), nullptr);
    // The row count is the eleven fixture rows plus the second file's row: 12.
    EXPECT_EQ(library.items.size(), 12u);

    ASSERT_TRUE(other.deleteFile());
    // Deleting the lowercase file removes only its own row; "Mine" is matched by its exact path
    // and stays.
    library.updateFile(other);
    EXPECT_EQ(tree.find("Other Mine"), nullptr);
    EXPECT_NE(tree.find("Mine"), nullptr);
}

TEST_F(LocalBrowserSourceTest, TypingOnAndDeletingBackAnswerAsAFreshLibraryDoes)
{
    // Each step's rows, tag facets and tree counts, from a library carried
    // along the typing and from one that only ever saw that step's query.
    const auto describe = [](const LocalBrowserSource& source, const BrowserQuery& q)
    {
        juce::StringArray facts = namesOf(source.search(q));
        for (const auto& t : source.countTags(q))
            facts.add(t.tag + "=" + juce::String(t.count));
        facts.add("tree " + juce::String(source.buildFolderTree(q).totalCount));
        return facts.joinIntoString("|");
    };
    const struct
    {
        const char* text;
        const char* folder;
    } steps[] = {
        { "", "" },         { "t", "" },         { "tu", "" },    { "tub", "" },       { "tube", "" },
        { "tube g", "" },   { "tube gr", "" },   { "tube ", "" }, { "tub", "" },       { "t", "" },
        { "", "" },         { "t", "User" },     { "ta", "User" },{ "t", "User" },     { "t", "" },
        { "halvik", "" },   { "halvi", "" },     { "me", "" },    { "m", "" },         { "m e", "" },
        { "e", "" },        { "", "" },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(juce::String("\"") + step.text + "\" in \"" + step.folder + "\"");
        const auto q = query(step.text, {}, 0, step.folder);
        // The fresh library is rebuilt at every step from the same shared rows. Anything the
        // carried library kept from earlier keystrokes must not change its answers.
        LocalBrowserSource fresh(nullptr, nullptr, nullptr, "Full Patch", "Transfer Function");
        for (size_t i = 0; i < library.items.size(); ++i)
            fresh.items.push_back(library.items.shared(i));
        EXPECT_EQ(describe(library, q), describe(fresh, q));
    }

    // A file saved between two keystrokes is counted in the next one.
    writeCurve(tree.curveUser.getChildFile("Tubular.tfunc"), { "Tubular", "Tube", "", "Me" });
    // The curve is saved between two keystrokes and registered by updateFile before the next query
    // is asked.
    library.updateFile(tree.curveUser.getChildFile("Tubular.tfunc"));
    const auto q = query("tub");
    LocalBrowserSource fresh(nullptr, nullptr, nullptr, "Full Patch", "Transfer Function");
    for (size_t i = 0; i < library.items.size(); ++i)
        fresh.items.push_back(library.items.shared(i));
    EXPECT_EQ(describe(library, q), describe(fresh, q));
    EXPECT_TRUE(namesOf(library.search(q)).contains("Tubular"));
}

// Files saved into folders the tree has no place for yet (a new subfolder
// among siblings, a chain of new levels, a new folder of the other kind, a
// move between them, a folder spelled otherwise): after each, the tree with
// its counts, while typing too, is the one a library built afresh over the
// same rows gives.
TEST_F(LocalBrowserSourceTest, FilesInFoldersNotListedYetShapeTheTreeAsAFreshLibraryDoes)
{
    // Each tree becomes indented lines of name, path, type and count, so shape, spelling and
    // counts are all compared at once.
    const auto describe = [](const FolderTree& folders)
    {
        juce::StringArray lines { "total " + juce::String(folders.totalCount) };
        std::function<void(const FolderNode&, int)> add = [&](const FolderNode& node, int depth)
        {
            lines.add(juce::String::repeatedString(" ", depth) + node.name + " | " + node.path + " | "
                      + juce::String(int(node.type)) + " | " + juce::String(node.count));
            for (const auto& c : node.children)
                add(c, depth + 1);
        };
        for (const auto& root : folders.roots)
            add(root, 0);
        return lines.joinIntoString("\n");
    };
    // Each query counted through a search state of its own, as each open
    // browser does, so that its counts are carried along every change.
    const BrowserQuery queries[] = { query(), query("o"), query({}, {}, 2) };
    // One search state per query, created over the library and passed to every later tree build.
    // Counts are therefore carried through each update rather than recomputed.
    std::vector<std::unique_ptr<LocalBrowserSource::Matches>> states;
    for (size_t i = 0; i < std::size(queries); ++i)
        states.push_back(std::make_unique<LocalBrowserSource::Matches>(library));
    // Compares every query's tree, built through its carried state, with a fresh library's tree
    // over the same rows. It also checks, for both kinds, that a fixed set of folders exists in
    // each library or in neither.
    const auto expectAsFresh = [&](const juce::String& step)
    {
        SCOPED_TRACE(step);
        LocalBrowserSource fresh(nullptr, nullptr, nullptr, "Full Patch", "Transfer Function");
        for (size_t i = 0; i < library.items.size(); ++i)
            fresh.items.push_back(library.items.shared(i));
        for (size_t i = 0; i < std::size(queries); ++i)
            EXPECT_EQ(describe(library.buildFolderTree(queries[i], *states[i])), describe(fresh.buildFolderTree(queries[i])))
                << queries[i].text;
        // The set holds folders created later in the test, one spelled in other case, and folders
        // that never exist, so each check covers both present and absent.
        for (const auto* folder : { "User/Live/Bass", "User/Live/Alpha", "User/Zeta", "User/Zeta/Deep/Deeper",
                                    "Aardvark", "User/Sub", "User/live/Case", "User/Live" })
            for (const int kind : { 0, 1 })
                EXPECT_EQ(library.hasFolder(kind, folder), fresh.hasFolder(kind, folder)) << folder << " " << kind;
    };
    expectAsFresh("as indexed");

    // A new subfolder "Bass" that sorts before the existing "Guitar" under User/Live.
    const auto one = tree.patch(tree.patchUser, "Live/Bass/One.qvxpreset", { "One", "Tape" }, 1);
    library.updateFile(one);
    expectAsFresh("a subfolder before its sibling");
    library.updateFile(tree.patch(tree.patchUser, "Zeta/Deep/Deeper/Two.qvxpreset", { "Two" }, 1));
    expectAsFresh("three new levels after the last sibling");
    // A factory folder that sorts before every existing full-patch folder.
    library.updateFile(tree.patch(tree.patchFactory, "Aardvark/Three.qvxpreset", { "Three", "Tube" }, 2));
    expectAsFresh("a factory folder before the first");
    library.updateFile(tree.curve(tree.curveUser, "Sub/Four.tfunc", { "Four", "Soft" }));
    expectAsFresh("a curve folder");

    const auto moved = tree.patchUser.getChildFile("Live/Alpha/One.qvxpreset");
    moved.getParentDirectory().createDirectory();
    ASSERT_TRUE(one.moveFileTo(moved));
    // The old path is updated so its row is removed; the new path is updated so the row is added
    // under "Live/Alpha".
    library.updateFile(one);
    library.updateFile(moved);
    expectAsFresh("moved from one new folder to another");
    // The folder is spelled "live", so the file must join the existing "User/Live" node rather
    // than start a new one.
    library.updateFile(tree.patch(tree.patchUser, "live/Case/Five.qvxpreset", { "Five" }, 1));
    expectAsFresh("below a folder spelled otherwise");
}
