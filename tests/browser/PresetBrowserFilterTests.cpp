/*
 * Checks the preset browser's filter controls: the sections buildFilterSections offers for each
 * browser kind, how a controller filter source toggles type and tag entries, and how the filter
 * button counts them. It also covers the dropdown's search, layout and Escape handling, and the
 * edit pane's tag picker. The helpers flatten sections and dropdown rows into strings so each
 * expectation is one comparison. They drive the dropdown through mouse presses on its content, as
 * a user would.
 */
#include "browser/views/PresetBrowserEditPane.h"
#include "tests/browser/BrowserPanelTestSupport.h"

using namespace browser_test;

namespace
{
// Joins each section as "title: tag,tag" and the sections with " | ", which is the shape the
// expected strings below are written in.
juce::String describe(const std::vector<Gui::TagCheckboxSource::Section>& sections)
{
    juce::StringArray out;
    for (const auto& s : sections)
        out.add(s.title + ": " + s.tags.joinIntoString(","));
    return out.joinIntoString(" | ");
}

juce::String rowsOf(Gui::PresetBrowserFilterDropdown& d)
{
    juce::StringArray out;
    // Header rows get a leading "#", so "#Type,Full Patch" reads as a header followed by one
    // entry.
    for (const auto& r : d.getRows())
        out.add((r.isHeader ? "#" : "") + r.text);
    return out.joinIntoString(",");
}

void clickDropdownRow(Gui::PresetBrowserFilterDropdown& d, int row)
{
    auto& c = d.getContent();
    // Assumes 26-pixel rows and presses the middle of the given row at x 40; row 1, for instance,
    // is pressed at y 39.
    c.mouseDown(widget_test::mouseAt(c, 40.0f, float(row * 26 + 13)));
}

int rowOf(Gui::PresetBrowserFilterDropdown& d, const juce::String& text)
{
    const auto& rows = d.getRows();
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].text == text)
            return int(i);
    // -1 when no row carries exactly this text, since the comparison is case-sensitive.
    return -1;
}
} // namespace

TEST(PresetBrowserFilter, SectionsPerBrowserKind)
{
    PanelRig top(0), lane(1);
    // Derived "QVX" and "Single" and the "Transfer Function" kind tag are never entries.
    const juce::String facets = "Lane Config: Blend,Scan,Series | "
                                "Sound Character: Fuzz,Grit,Tape,Tube,Clean Boost,Crush,Overdrive,Saturation,Soft Clip";
    // The top browser (kind 0) leads with a Type section that the lane browser (kind 1) lacks;
    // both share the same facet sections in the same order.
    EXPECT_EQ(describe(Gui::buildFilterSections(top.top)), "Type: Full Patch,Transfer Function | " + facets);
    // The facets come from the library's counts, which leave the kind aside.
    EXPECT_EQ(describe(Gui::buildFilterSections(lane.lane)), facets);
}

TEST(PresetBrowserFilter, TypeEntriesAreExclusiveAndTheButtonCounts)
{
    PanelRig rig;
    auto& button = rig.panel->getFilterButton();
    // Toggling through this source changes rig.top's query, and the panel's filter button reflects
    // that, as the display-text checks below show.
    auto source = Gui::makeControllerFilterSource(rig.top);
    EXPECT_EQ(button.getDisplayText(), "Filter");

    source.toggle("Full Patch");
    EXPECT_TRUE(source.isChecked("Full Patch"));
    source.toggle("Transfer Function");
    // Type entries are exclusive: picking Transfer Function replaces Full Patch, leaves typeFilter
    // at 2 with two matching results, and toggling it again returns typeFilter to 0.
    EXPECT_EQ(rig.top.query.typeFilter, 2);
    EXPECT_FALSE(source.isChecked("Full Patch"));
    EXPECT_EQ(int(rig.top.results.size()), 2);
    source.toggle("Transfer Function");
    EXPECT_EQ(rig.top.query.typeFilter, 0);

    source.toggle("Transfer Function");
    source.toggle("Tube");
    source.toggle("Fuzz");
    // One type entry plus two tags make three.
    EXPECT_EQ(button.getDisplayText(), "Filter (3)");
    // Presses the horizontal centre of the pills' clear-all area, 10 pixels down.
    rig.panel->getTagPills().mouseDown(
        widget_test::mouseAt(rig.panel->getTagPills(), float(rig.panel->getTagPills().getClearAllBounds().getCentreX()), 10.0f));
    EXPECT_EQ(rig.top.query.tags.size(), 0);
    // "Clear all" leaves the type filter as it is.
    EXPECT_EQ(button.getDisplayText(), rig.top.query.typeFilter != 0 ? "Filter (1)" : "Filter");
    source.toggle("Transfer Function");
    EXPECT_EQ(button.getDisplayText(), "Filter");

    // The lane browser keeps its curve filter.
    PanelRig lane(1);
    auto laneSource = Gui::makeControllerFilterSource(lane.lane);
    // Neither type toggle moves the lane's typeFilter off 2.
    laneSource.toggle("Full Patch");
    laneSource.toggle("Transfer Function");
    EXPECT_EQ(lane.lane.query.typeFilter, 2);
    // Its fixed curve filter is no choice of the user's: the button counts tags only.
    EXPECT_EQ(lane.panel->getFilterButton().getDisplayText(), "Filter");
    lane.lane.toggleTag("Tube");
    EXPECT_EQ(lane.panel->getFilterButton().getDisplayText(), "Filter (1)");
}

TEST(PresetBrowserFilter, DropdownSearchRowsHeightAndEscape)
{
    PanelRig rig;
    auto& button = rig.panel->getFilterButton();
    button.toggleDropdown();
    ASSERT_TRUE(button.isOpen());
    auto& dropdown = button.getDropdown();
    // The open dropdown is a child of the panel, not of the button.
    EXPECT_EQ(dropdown.getParentComponent(), rig.panel.get());
    const auto all = rowsOf(dropdown);
    EXPECT_TRUE(all.startsWith("#Type,Full Patch,Transfer Function,#Lane Config,")) << all;
    // Layout: right edges aligned, the top 4 pixels below the button, 136 wide, and the height
    // kept between 80 and 300.
    EXPECT_EQ(dropdown.getRight(), button.getRight());
    EXPECT_EQ(dropdown.getY(), button.getBottom() + 4);
    EXPECT_EQ(dropdown.getWidth(), 136);
    EXPECT_LE(dropdown.getHeight(), 300);
    EXPECT_GE(dropdown.getHeight(), 80);

    auto& field = dropdown.getSearchField();
    field.setText("  ", true);
    // Lets queued messages run so the dropdown has applied the new search text before its rows are
    // read.
    widget_test::pumpMessages(20);
    EXPECT_EQ(rowsOf(dropdown), all);  // trimmed to nothing: every entry
    field.setText("zzz", true);
    widget_test::pumpMessages(20);
    // With no match only a header row remains, so row 0 is that header.
    EXPECT_EQ(rowsOf(dropdown), "#No matches");
    clickDropdownRow(dropdown, 0);  // not clickable
    EXPECT_EQ(rig.top.query.tags.size(), 0);
    field.setText("FUZ", true);
    widget_test::pumpMessages(20);
    // Matching ignores case and keeps the matched entry's section header, so Fuzz is row 1.
    EXPECT_EQ(rowsOf(dropdown), "#Sound Character,Fuzz");
    clickDropdownRow(dropdown, 1);
    EXPECT_TRUE(rig.top.isTagSelected("Fuzz"));
    EXPECT_EQ(button.getDisplayText(), "Filter (1)");
    EXPECT_TRUE(rig.panel->getTagPills().isVisible());

    // Escape clears the text, a second Escape closes the dropdown.
    field.onEscapePressed();
    widget_test::pumpMessages(20);
    EXPECT_TRUE(field.getText().isEmpty());
    EXPECT_TRUE(button.isOpen());
    field.onEscapePressed();
    EXPECT_FALSE(button.isOpen());
    EXPECT_EQ(dropdown.getParentComponent(), nullptr);

    // Near the bottom of a short parent the dropdown still gets 80 pixels.
    rig.panel->setSize(900, 80);
    button.toggleDropdown();
    EXPECT_EQ(dropdown.getHeight(), 80);
    // A tall list is capped at 300.
    rig.panel->setSize(900, 2000);
    // Thirty curves, each with its own tag, lengthen the list far beyond what 300 pixels can show.
    for (int i = 0; i < 30; ++i)
        rig.tree.curve(rig.tree.curveUser, "Many/C" + juce::String(i) + ".tfunc", { "C" + juce::String(i), "Tag" + juce::String(i), "", "" });
    rig.tree.library.rebuild();
    // The refresh reaches the dropdown while it is open, and the dropdown grows to its cap without
    // being reopened.
    rig.top.refresh();
    EXPECT_EQ(dropdown.getHeight(), 300);
}

TEST(PresetBrowserFilter, EditPanePickerCountsAtOnce)
{
    PanelRig rig;
    rig.top.setSelectedIndex(rig.indexOf("Lead"));
    auto& pane = rig.panel->getEditPane();
    // Loads the selected Lead preset's metadata, including its one tag, into the pane.
    pane.loadSelection();
    auto& tags = pane.getTagsButton();
    EXPECT_EQ(tags.getDisplayText(), "Tags (1)");  // "Overdrive"
    tags.toggleDropdown();
    auto& dropdown = tags.getDropdown();
    EXPECT_FALSE(rowsOf(dropdown).contains("#"));  // one untitled section
    // Each click toggles a tag and the count follows at once, with no save in between: Fuzz is
    // added, then Overdrive is removed.
    clickDropdownRow(dropdown, rowOf(dropdown, "Fuzz"));
    EXPECT_EQ(tags.getDisplayText(), "Tags (2)");
    clickDropdownRow(dropdown, rowOf(dropdown, "Overdrive"));
    EXPECT_EQ(pane.getTags(), juce::StringArray("Fuzz"));
    EXPECT_EQ(tags.getDisplayText(), "Tags (1)");
}
