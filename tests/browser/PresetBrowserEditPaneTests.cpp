/*
 * Tests for PresetBrowserEditPane wired to a controller over a FixtureTree. PaneRig builds the
 * tree, a top controller, a 600 by 300 pane and a counter of onSaved calls. select moves the
 * controller's selection and then calls loadSelection, so the pane shows that row; toggleTag
 * clicks entries in the pane's own tag dropdown. The tests cover how tags load, publish-mode
 * messages, what save writes or keeps, and layout.
 */
#include "browser/views/PresetBrowserEditPane.h"
#include "tests/browser/BrowserPanelTestSupport.h"

using namespace browser_test;

namespace
{
struct PaneRig
{
    PaneRig()
    {
        pane.setBounds(0, 0, 600, 300);
        pane.onSaved = [this] { ++saved; };
    }

    // Tells the library about the file and refreshes, so the row is listed before a later select;
    // returns the file to allow wrapping a fixture call.
    juce::File add(const juce::File& file)
    {
        tree.library.updateFile(file);
        controller.refresh();
        return file;
    }

    // Does not stop at the first match, so with duplicate names the last row wins; the pane
    // reloads only after the selection is set.
    void select(const juce::String& name)
    {
        for (size_t i = 0; i < controller.results.size(); ++i)
            if (controller.results[i].name == name)
                controller.setSelectedIndex(int(i));
        ASSERT_GE(controller.selectedIndex, 0) << name;
        pane.loadSelection();
    }

    FixtureTree tree;
    Service::PresetBrowserController controller { &tree.library, &tree.patches, &tree.curves, 0 };
    Gui::PresetBrowserEditPane pane { controller };
    int saved = 0;

    // Ticks or unticks an entry through the pane's own picker.
    void toggleTag(const juce::String& tag)
    {
        auto& button = pane.getTagsButton();
        if (!button.isOpen())
            button.toggleDropdown();
        auto& dropdown = button.getDropdown();
        const auto& rows = dropdown.getRows();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].text == tag)
                dropdown.getContent().mouseDown(widget_test::mouseAt(dropdown.getContent(), 40.0f, float(i * 26 + 13)));
        button.closeDropdown();
    }
    // Members initialize in declaration order, so this runs last: the controller opens after the
    // pane exists, and before the constructor body sets the bounds.
    bool opened = [this] { controller.open(); return true; }();
};
} // namespace

TEST(PresetBrowserEditPane, TagsLoadInTheVocabularysSpellingWithTheLaneFallbackForFullPatches)
{
    PaneRig rig;
    rig.add(rig.tree.curve(rig.tree.curveUser, "Lower.tfunc", { "Lower", " fuzz , wobbly", "", "" }));
    rig.add(rig.tree.patch(rig.tree.patchUser, "Blended.qvxpreset", { "Blended", "wobbly", "", "" }, 2, 0));
    rig.add(rig.tree.curve(rig.tree.curveUser, "Plain.tfunc", { "Plain", "wobbly", "", "" }));
    struct Case
    {
        const char* name;
        const char* tags;
    };
    // Tags load trimmed and in the vocabulary's casing, and entries outside it are dropped: " fuzz
    // , wobbly" gives "Fuzz" and "wobbly" alone gives nothing. Blended expects "Blend" though its
    // file lists only "wobbly".
    const Case cases[] = { { "Lower", "Fuzz" }, { "Blended", "Blend" }, { "Plain", "" }, { "Sub Crush", "Crush" } };
    for (const auto& c : cases)
    {
        rig.select(c.name);
        EXPECT_EQ(rig.pane.getTags().joinIntoString(","), c.tags) << c.name;
    }
    // The last case selected Sub Crush, so the edit fields show its title and artist.
    EXPECT_EQ(rig.pane.getNameEdit().getText(), "Sub Crush");
    EXPECT_EQ(rig.pane.getAuthorEdit().getText(), "Halvik");
}

TEST(PresetBrowserEditPane, PublishChecksTheirMessagesAndTheirClearing)
{
    PaneRig rig;
    rig.select("Lead");  // tagged "Overdrive", described
    rig.pane.setPublishMode(true);
    EXPECT_EQ(rig.pane.getSaveButton().getText(), "Publish");

    struct Case
    {
        bool withTags;
        const char* description;
        const char* message;
    };
    // A description of only white space counts as missing, and no case reaches onSaved.
    const Case cases[] = {
        { false, "   ", "Please add tags and description before publishing so people can discover your preset." },
        { false, "Nice", "Please add tags before publishing so people can discover your preset." },
        { true, " \n ", "Please add a description before publishing so people can discover your preset." },
    };
    for (const auto& c : cases)
    {
        rig.select("Lead");
        // Lead starts tagged "Overdrive", so toggling it removes its only tag.
        if (!c.withTags)
            rig.toggleTag("Overdrive");
        rig.pane.getDescriptionEdit().setText(c.description, false);
        rig.pane.save();
        EXPECT_EQ(rig.pane.getErrorText(), c.message);
        EXPECT_EQ(rig.saved, 0);
    }

    // Both missing: a tag alone leaves the message; a description clears it
    // as soon as it holds more than white space.
    rig.select("Lead");
    rig.toggleTag("Overdrive");
    rig.pane.getDescriptionEdit().setText("", false);
    rig.pane.save();
    ASSERT_TRUE(rig.pane.getErrorText().isNotEmpty());
    rig.toggleTag("Fuzz");
    EXPECT_EQ(rig.pane.getTags(), juce::StringArray("Fuzz"));
    EXPECT_TRUE(rig.pane.getErrorText().isNotEmpty());
    // The true flag sends the change notification, and pumping messages lets the pane react; only
    // a description with a visible character clears the message.
    rig.pane.getDescriptionEdit().setText(" ", true);
    widget_test::pumpMessages(20);
    EXPECT_TRUE(rig.pane.getErrorText().isNotEmpty());
    rig.pane.getDescriptionEdit().setText(" x", true);
    widget_test::pumpMessages(20);
    EXPECT_TRUE(rig.pane.getErrorText().isEmpty());

    // Back to plain mode: "Save" and no message.
    rig.pane.getDescriptionEdit().setText("", false);
    rig.pane.save();
    ASSERT_TRUE(rig.pane.getErrorText().isNotEmpty());
    // Leaving publish mode relabels the button and clears the pending message.
    rig.pane.setPublishMode(false);
    EXPECT_EQ(rig.pane.getSaveButton().getText(), "Save");
    EXPECT_TRUE(rig.pane.getErrorText().isEmpty());
}

TEST(PresetBrowserEditPane, SaveTrimsTitleAndArtistAndKeepsTheDescriptionAsTyped)
{
    PaneRig rig;
    rig.select("My Patch");
    const auto file = rig.controller.getSelectedItem()->file;
    rig.pane.getNameEdit().setText("  Renamed  ", false);
    rig.pane.getAuthorEdit().setText(" Someone ", false);
    rig.pane.getDescriptionEdit().setText("  ", false);
    // Title and artist are trimmed, the description is written as typed, and the untouched tags
    // keep their stored text.
    rig.pane.save();
    EXPECT_EQ(rig.saved, 1);
    const auto metadata = readLibraryMetadata(file);
    EXPECT_EQ(metadata.name, "Renamed");
    EXPECT_EQ(metadata.artist, "Someone");
    EXPECT_EQ(metadata.description, "  ");
    EXPECT_EQ(metadata.tags, "Single, Clean Boost");

    // A save that cannot be written leaves the pane open with the typed values.
    rig.select("Renamed");
    file.deleteFile();
    file.createDirectory();  // a folder where the file was: nothing can be written
    rig.pane.getNameEdit().setText("Again", false);
    rig.pane.save();
    // The save failed, so onSaved stays at one and the field keeps "Again".
    EXPECT_EQ(rig.saved, 1);
    EXPECT_EQ(rig.pane.getNameEdit().getText(), "Again");
}

TEST(PresetBrowserEditPane, LayoutInBothModes)
{
    PaneRig rig;
    auto& pane = rig.pane;
    // Inner width 584: title 229, artist 172, tags the rest of the row.
    EXPECT_EQ(pane.getNameEdit().getBounds(), juce::Rectangle<int>(8, 8, 229, 26));
    // Fields are 6 apart from an 8 margin: 8+229+6 gives 243, 243+172+6 gives 421, and 421+171
    // ends at 592, which is 600-8.
    EXPECT_EQ(pane.getAuthorEdit().getBounds(), juce::Rectangle<int>(243, 8, 172, 26));
    EXPECT_EQ(pane.getTagsButton().getBounds(), juce::Rectangle<int>(421, 8, 171, 26));
    // Buttons sit at 300-8-26 = 266; the description runs from 54 to 262.
    EXPECT_EQ(pane.getSaveButton().getBounds(), juce::Rectangle<int>(8, 266, 290, 26));
    EXPECT_EQ(pane.getCancelButton().getBounds(), juce::Rectangle<int>(302, 266, 290, 26));
    EXPECT_EQ(pane.getDescriptionEdit().getBounds(), juce::Rectangle<int>(8, 54, 584, 208));
    pane.setPublishMode(true);
    // Publish mode lifts the buttons and the description's bottom by 36.
    EXPECT_EQ(pane.getSaveButton().getY(), 266 - 36);
    EXPECT_EQ(pane.getDescriptionEdit().getBottom(), 262 - 36);
}
