// Preset files dropped on the window: which drags are taken, curves loaded in one step,
// full patches copied into the user folder under a free name and loaded, and bad files
// reported without losing anything.
#include "EditorTestSupport.h"
#include "PresetFixtures.h"
#include "EditorScreenshotSupport.h"
#include "EditorWindowSupport.h"

#include "editing/CurveEditorController.h"

#include <gtest/gtest.h>
#include "support/SkipOrFail.h"

using namespace editor_test;

namespace
{
// Adds to EditorRig a folder that lies outside the user preset folder, helpers that write patch
// and curve files into it, and a way to drop files on the editor as a host would.
struct DropRig : EditorRig
{
    // The dropped originals stay here, so each test can tell a copy placed in the user folder from
    // the file that was dropped.
    juce::File outside = roots.base.getChildFile("Downloads");

    Service::PresetManager& patches() { return processor->getPluginPresetManager(); }
    juce::File current() { return patches().getCurrentPresetFile(); }
    // ".qvxpreset" is appended here. outsideCurve below takes its name with the extension as
    // given, so a test can use forms such as "Bright.TFUNC".
    juce::File outsidePatch(const juce::String& name)
    {
        return writePatchFile(*processor, outside.getChildFile(name + ".qvxpreset"));
    }
    juce::File outsideCurve(const juce::String& name, double slope)
    {
        return writeCurveFile(outside.getChildFile(name), slope);
    }
    // Full path names are passed in the order given. The mixed drop below relies on that order to
    // place a patch between two curves. Every drop lands at (10, 10) in the editor.
    void drop(std::initializer_list<juce::File> files)
    {
        juce::StringArray paths;
        for (const auto& f : files)
            paths.add(f.getFullPathName());
        editor->filesDropped(paths, 10, 10);
    }
    // Counts files at any depth but not folders. Tests use it to show that a drop or a copy added
    // nothing.
    int filesIn(const juce::File& folder) { return folder.findChildFiles(juce::File::findFiles, true).size(); }
};
} // namespace

// Extensions match without regard to case. A single non-preset path refuses the whole drag. Only
// the last extension counts, so "Shape.tfunc.txt" is refused. A bare name with no folder is
// refused, and so is an empty list.
TEST(EditorFileDrops, OnlyPresetFileNamesMakeADragWorthTaking)
{
    DropRig rig;
    auto& editor = rig.open();
    const auto base = rig.outside.getFullPathName() + "/";
    struct Case
    {
        juce::StringArray paths;
        bool taken;
    };
    const Case cases[] = {
        { { base + "Shape.TFUNC" }, true },
        { { base + "Bass.QvxPreset", base + "Lead.tfunc" }, true },
        { { base + "Shape.tfunc", base + "notes.txt" }, false },
        { { base + "Shape.tfunc.txt" }, false },
        { { "Shape.tfunc" }, false },
        { {}, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.paths.joinIntoString(" | ").toStdString());
        EXPECT_EQ(editor.isInterestedInFileDrag(c.paths), c.taken);
    }
}

TEST(EditorFileDrops, HoverHighlightsTheTopRowUntilTheDragLeaves)
{
    DropRig rig;
    auto& editor = rig.open();
    // A fixed size gives the top strip a known layout, so the sampled pixel falls inside it.
    editor.setSize(700, 600);
    const juce::StringArray files { rig.outsideCurve("Shape.tfunc", 0.5).getFullPathName() };
    // The point is the strip's centre x, 2 px above its bottom edge. For a strip at y 0 with
    // height 40, that is 20 + 20 - 2 = 38.
    const auto spot = editor.getTopStrip()->getBounds().getCentre().translated(0, editor.getTopStrip()->getHeight() / 2 - 2);
    const auto plain = paintEditor(editor).getPixelAt(spot.x, spot.y);
    editor.fileDragEnter(files, 5, 5);
    EXPECT_TRUE(editor.isFileDragHovering());
    EXPECT_NE(paintEditor(editor).getPixelAt(spot.x, spot.y), plain);
    editor.fileDragExit(files);
    EXPECT_FALSE(editor.isFileDragHovering());
    // When the drag leaves, the pixel must come back to exactly its plain colour, so no trace of
    // the highlight remains.
    EXPECT_EQ(paintEditor(editor).getPixelAt(spot.x, spot.y), plain);
}

// The undo step is named after the file without its extension, and a drop with a capital extension
// still loads as a single lane.
TEST(EditorFileDrops, OneCurveWithACapitalExtensionLoadsAsOneLane)
{
    DropRig rig;
    rig.open();
    rig.history().clearUndoHistory();
    rig.drop({ rig.outsideCurve("Bright.TFUNC", 0.8) });
    EXPECT_EQ(rig.history().getUndoDescriptions(), juce::StringArray("Load Transfer Function: Bright"));
    EXPECT_EQ(rig.laneCount(), 1);
    // A completed drop also clears the hover state, with no fileDragExit needed.
    EXPECT_FALSE(rig.editor->isFileDragHovering());
}

// The curves are split around the patch in the drop list, yet both still form one "Load 2 Transfer
// Functions" step. Loading the patch makes a second step.
TEST(EditorFileDrops, CurvesLoadAsOneStepThenThePatchIsCopiedAndLoaded)
{
    DropRig rig;
    const auto patch = rig.outsidePatch("Grit");
    rig.open();
    rig.history().clearUndoHistory();
    rig.drop({ rig.outsideCurve("One.tfunc", 0.4), patch, rig.outsideCurve("Two.tfunc", 0.9) });

    // The user folder starts empty, so the copy keeps the patch's plain name.
    const auto copy = rig.patches().userFolder.getChildFile("Grit.qvxpreset");
    ASSERT_TRUE(copy.existsAsFile());
    // The copy leaves the dropped original where it was.
    EXPECT_TRUE(patch.existsAsFile());
    EXPECT_EQ(rig.current(), copy);
    const auto steps = rig.history().getUndoDescriptions();
    ASSERT_EQ(steps.size(), 2);
    EXPECT_EQ(steps[1], "Load 2 Transfer Functions"); // the most recent step comes first
    EXPECT_EQ(steps[0], "Load Plugin Preset: Grit");
    ASSERT_TRUE(rig.history().undo());
    EXPECT_EQ(rig.laneCount(), 2);
}

// copyToUniqueFile tries the plain name, then "Bass 2", "Bass 3" and so on. A folder holding a
// name counts as taken. When all 999 names are taken, it returns an empty string and writes
// nothing.
TEST(EditorFileDrops, CopiesTakeTheFirstFreeNumberedName)
{
    DropRig rig;
    const auto source = rig.outsidePatch("Bass");
    struct Case
    {
        const char* name;
        std::vector<juce::String> files, folders;
        juce::String expected;
    };
    // One plain name plus "Bass 2" to "Bass 999" makes 999 taken names.
    std::vector<juce::String> everyNumber { "Bass.qvxpreset" };
    for (int n = 2; n <= 999; ++n)
        everyNumber.push_back("Bass " + juce::String(n) + ".qvxpreset");
    const Case cases[] = {
        { "free name", {}, {}, "Bass.qvxpreset" },
        { "three taken", { "Bass.qvxpreset", "Bass 2.qvxpreset", "Bass 3.qvxpreset" }, {}, "Bass 4.qvxpreset" },
        { "a folder is no free name", { "Bass.qvxpreset" }, { "Bass 2.qvxpreset" }, "Bass 3.qvxpreset" },
        { "all taken", everyNumber, {}, {} },
    };
    int round = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh folder, "Target 1" to "Target 4", so files left by one case
        // cannot take names in the next.
        const auto folder = rig.roots.base.getChildFile("Target " + juce::String(++round));
        folder.createDirectory();
        for (const auto& name : c.files)
            ASSERT_TRUE(folder.getChildFile(name).replaceWithText("taken"));
        for (const auto& name : c.folders)
            ASSERT_TRUE(folder.getChildFile(name).createDirectory().wasOk());
        const int before = rig.filesIn(folder);

        const auto copy = copyToUniqueFile(source.getFullPathName(), folder.getFullPathName());
        if (c.expected.isEmpty())
        {
            EXPECT_TRUE(copy.isEmpty());
            EXPECT_EQ(rig.filesIn(folder), before);
            continue;
        }
        EXPECT_EQ(copy, folder.getChildFile(c.expected).getFullPathName());
        // The copy has the source's size, and no file that was already there is overwritten.
        EXPECT_EQ(juce::File(copy).getSize(), source.getSize());
        for (const auto& name : c.files)
            EXPECT_EQ(folder.getChildFile(name).loadFileAsString(), "taken");
    }
}

// With the top-level browser open on a subfolder of the user folder, a dropped patch is copied
// there. A filter that climbs out with ".." lands at the root of the user folder instead, never
// outside it.
TEST(EditorFileDrops, OpenBrowserOnAUserSubfolderCopiesThereSelectsAndLoads)
{
    struct Case
    {
        const char* filter;
        const char* folder; // below the user folder
    };
    const Case cases[] = { { "User/Leads", "Leads" }, { "User/../../Elsewhere", "" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.filter);
        DropRig rig;
        const auto patch = rig.outsidePatch("Saw Lead");
        auto& editor = rig.open();
        auto& browser = *editor.getTopLevelBrowserController();
        browser.open();
        // As the folder tree leaves it; the folder itself need not exist.
        browser.query.folder = c.filter;
        browser.query.folderType = 0;
        rig.drop({ patch });

        const auto target = rig.patches().userFolder.getChildFile(c.folder).getChildFile("Saw Lead.qvxpreset");
        ASSERT_TRUE(target.existsAsFile());
        // Exactly two such files under the base folder: the original in Downloads and the one
        // copy.
        EXPECT_EQ(rig.roots.base.findChildFiles(juce::File::findFiles, true, "Saw Lead*").size(), 2);
        ASSERT_GE(browser.selectedIndex, 0);
        // The browser's selection points at the new copy's row, not only at some row.
        EXPECT_EQ(browser.results[(size_t) browser.selectedIndex].file, target);
        EXPECT_EQ(rig.current(), target);
    }
}

// A patch dropped from inside the user folder is still copied, as "Keys 2", with or without the
// lane browser open. It is never loaded into a lane.
TEST(EditorFileDrops, WithoutTheTopLevelBrowserAPatchInTheUserFolderGetsANumberedCopy)
{
    for (const bool laneBrowserOpen : { false, true })
    {
        SCOPED_TRACE(laneBrowserOpen ? "lane browser open" : "no browser");
        DropRig rig;
        const auto patch = writePatchFile(*rig.processor, rig.patches().userFolder.getChildFile("Keys.qvxpreset"));
        auto& editor = rig.open();
        selectPresetTool(editor);
        if (laneBrowserOpen)
            editor.getLaneBrowserController()->open();
        rig.history().clearUndoHistory();
        rig.drop({ patch });

        const auto copy = patch.getSiblingFile("Keys 2.qvxpreset");
        ASSERT_TRUE(copy.existsAsFile());
        EXPECT_EQ(rig.current(), copy);
        EXPECT_NE(rig.history().getUndoDescription(), "Load Preset into Lane");
        // The preset library lists the copy straight after the drop.
        const auto& rows = editor.getPresetLibrary()->items;
        EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const auto& row) { return row.file == copy; }));
    }
}

// Four unreadable drops: XML-like text, an empty file, a curve cut to half its bytes, and a folder
// named like a curve. No undo step is added, nothing appears in the user folder, and the notice
// names each one.
TEST(EditorFileDrops, BadFilesAreReportedAndNothingIsLost)
{
    DropRig rig;
    auto& editor = rig.open();
    const auto good = rig.outsidePatch("Good");
    const auto text = rig.outside.getChildFile("Text.qvxpreset");
    ASSERT_TRUE(text.replaceWithText("<not a preset/>"));
    const auto empty = rig.outside.getChildFile("Empty.tfunc");
    ASSERT_TRUE(empty.replaceWithText(""));
    auto truncated = rig.outsideCurve("Cut.tfunc", 0.5);
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE(truncated.loadFileAsData(bytes));
        ASSERT_TRUE(truncated.replaceWithData(bytes.getData(), bytes.getSize() / 2));
    }
    const auto folder = rig.outside.getChildFile("Folder.tfunc");
    ASSERT_TRUE(folder.createDirectory().wasOk());

    rig.history().clearUndoHistory();
    rig.drop({ text, empty, truncated, folder });
    EXPECT_FALSE(rig.history().canUndo());
    EXPECT_EQ(rig.filesIn(rig.patches().userFolder), 0);
    for (auto name : { "Text.qvxpreset", "Empty.tfunc", "Cut.tfunc", "Folder.tfunc" })
        EXPECT_TRUE(editor.getStatusNotice().contains(name)) << name;
    // The status line shows the full notice rather than a shortened form.
    EXPECT_EQ(editor.getStatusLineText(), editor.getStatusNotice());

    // A user folder that cannot be made: the patch is not copied anywhere and the notice says so.
    auto& userFolder = rig.patches().userFolder;
    // A plain file now sits where the user folder belongs, so the folder cannot be created and the
    // copy has nowhere to go.
    userFolder.deleteRecursively();
    ASSERT_TRUE(userFolder.replaceWithText("in the way"));
    rig.drop({ good });
    EXPECT_TRUE(editor.getStatusNotice().contains("could not be copied"));
    // The blocking file keeps its text and the dropped original is kept.
    EXPECT_EQ(userFolder.loadFileAsString(), "in the way");
    EXPECT_TRUE(good.existsAsFile());
    EXPECT_FALSE(rig.history().canUndo());
}

TEST(EditorFileDropScreens, DropHighlightInARealWindow)
{
    QVX_REQUIRE_DISPLAY();
    DropRig rig;
    auto& editor = rig.open();
    ASSERT_TRUE(showOnDesktop(editor, 700, 600));

    const juce::StringArray files { rig.outsideCurve("Warm Fuzz.tfunc", 0.6).getFullPathName() };
    ASSERT_TRUE(editor.isInterestedInFileDrag(files));
    // The drag enters at (300, 20), inside the top row of a 700-pixel-wide window.
    editor.fileDragEnter(files, 300, 20);
    // Taken while the highlight is on, before the real window is grabbed and saved to a PNG.
    const auto highlighted = editor.createComponentSnapshot(editor.getLocalBounds());
    const auto shot = grabEditorWindow(editor, "editor-drop-highlight.png");
    ASSERT_EQ(shot.getBounds(), editor.getLocalBounds());

    // The top row changes with the highlight and goes back when the drag leaves; the saved
    // picture shows this window's highlighted row, not the plain one nor another window.
    editor.fileDragExit(files);
    const auto plain = editor.createComponentSnapshot(editor.getLocalBounds());
    // The row is inset 2 px on each side, and its bottom line is sampled every 7 px.
    const auto row = editor.getTopStrip()->getBounds().reduced(2);
    int changed = 0, shownHighlighted = 0, samples = 0;
    for (int x = row.getX(); x < row.getRight(); x += 7)
    {
        const int y = row.getBottom() - 1;
        // Only points where the highlight changes the colour are compared with the grab. A grabbed
        // point counts as highlighted when each channel is within 8 of the highlighted snapshot.
        const bool differs = highlighted.getPixelAt(x, y) != plain.getPixelAt(x, y);
        changed += differs ? 1 : 0;
        if (differs)
        {
            ++samples;
            const auto s = shot.getPixelAt(x, y), h = highlighted.getPixelAt(x, y);
            shownHighlighted += std::abs(s.getRed() - h.getRed()) <= 8 && std::abs(s.getGreen() - h.getGreen()) <= 8
                                        && std::abs(s.getBlue() - h.getBlue()) <= 8
                                    ? 1
                                    : 0;
        }
    }
    // For an inset width of 686, that is 98 sampled points, and more than 686 / 14 = 49 of them
    // must change: about half the row.
    EXPECT_GT(changed, row.getWidth() / 14);
    // For example, if 60 points differ, at least 54 of them must match the highlighted colour in
    // the grab.
    EXPECT_GE(shownHighlighted, samples * 9 / 10) << "the saved picture shows the highlighted row";
    editor.removeFromDesktop();
}
