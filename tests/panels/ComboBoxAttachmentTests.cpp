// Choice parameters bound to the inline combos and the LFO division combo:
// picks are single gestures reported as (old, new), parameter changes move the
// selection silently.
#include "PanelTestSupport.h"

#include "panels/ComboBoxAttachments.h"
#include "processor/ParameterLayout.h"
#include "support/StubProcessor.h"

#include <gtest/gtest.h>

#include <thread>

using namespace ui_panels;

namespace
{
// Counts what a processor reports to its listeners: value changes, and gesture begins and ends. A
// test can then check that one pick is one begin/end pair and that an unchanged pick sends none.
struct GestureCounter : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override { ++begins; }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int) override { ++ends; }
    int changes = 0, begins = 0, ends = 0;
};

// The plug-in's real parameter tree.
struct RealTree : test_support::StubProcessor
{
    // The counter is registered for the tree's whole life and removed in the destructor body,
    // before the member it points at is destroyed.
    RealTree() : apvts(*this, nullptr, "PARAMETERS", ParameterLayout::create()) { addListener(&gestures); }
    ~RealTree() override { removeListener(&gestures); }
    juce::AudioProcessorValueTreeState apvts;
    GestureCounter gestures;
};

// A tree with a one-choice, a four-choice and a float parameter.
struct SmallTree : test_support::StubProcessor
{
    // The one-choice and non-choice parameters probe the attachment's edge cases; the level's
    // default of 0.25 is what the last test expects to survive a pick.
    static juce::AudioProcessorValueTreeState::ParameterLayout layout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout l;
        l.add(std::make_unique<juce::AudioParameterChoice>(juce::ParameterID { "single", 1 }, "Single",
                                                           juce::StringArray { "Only" }, 0));
        l.add(std::make_unique<juce::AudioParameterChoice>(juce::ParameterID { "four", 1 }, "Four",
                                                           juce::StringArray { "A", "B", "C", "D" }, 0));
        l.add(std::make_unique<juce::AudioParameterFloat>(juce::ParameterID { "level", 1 }, "Level", 0.0f, 1.0f, 0.25f));
        return l;
    }
    SmallTree() : apvts(*this, nullptr, "PARAMETERS", layout()) {}
    juce::AudioProcessorValueTreeState apvts;
};

// Records how often an attachment's callback ran and the last (old, new) normalised pair; -1 marks
// values never written.
struct Report
{
    int calls = 0;
    float oldValue = -1.0f, newValue = -1.0f;
    std::function<void(float, float)> callback()
    {
        // Captures this, so the callback writes into the Report it came from.
        return [this](float o, float n) {
            ++calls;
            oldValue = o;
            newValue = n;
        };
    }
};

// Builds the menu the combo would show and selects the item with this id through the panel helper.
void pick(ui_core::InlineComboBox& combo, int id) { panel_test::pickMenuItem(combo.buildPopupMenu(), id); }
} // namespace

TEST(InlineComboBoxAttachment, ShowsTheParameterAtOnceAndReportsOnePickAsOneGesture)
{
    RealTree tree;
    auto* parameter = tree.apvts.getParameter("tonePreType");
    parameter->setValueNotifyingHost(parameter->convertTo0to1(4.0f)); // High Shelf
    ui_core::InlineComboBox combo("Type");
    for (int id = 1; id <= 11; ++id)
        combo.addItem("t" + juce::String(id), id);

    InlineComboBoxAttachment attachment(tree.apvts, "tonePreType", combo);
    // Ids are index + 1, so the choice at index 4 shows as id 5 as soon as the attachment exists,
    // with no message pumping.
    EXPECT_EQ(combo.getSelectedId(), 5);

    Report report;
    attachment.onChange = report.callback();
    // Clears the counts left by setting the starting value above.
    tree.gestures = {};
    pick(combo, 3);
    EXPECT_EQ(combo.getSelectedId(), 3);
    EXPECT_EQ(tree.gestures.begins, 1);
    EXPECT_EQ(tree.gestures.ends, 1);
    ASSERT_EQ(report.calls, 1);
    // With eleven choices, normalised values step by 1/10: the old index 4 is 0.4, and id 3 is
    // index 2, written as 0.2.
    EXPECT_FLOAT_EQ(report.oldValue, 0.4f);
    EXPECT_FLOAT_EQ(report.newValue, 0.2f);
    EXPECT_FLOAT_EQ(parameter->getValue(), 0.2f);

    // Picking the shown item writes nothing and reports nothing.
    tree.gestures = {};
    pick(combo, 3);
    EXPECT_EQ(report.calls, 1);
    EXPECT_EQ(tree.gestures.begins, 0);
    EXPECT_EQ(tree.gestures.changes, 0);
}

TEST(InlineComboBoxAttachment, AutomationFromAnotherThreadMovesTheSelectionWithoutReporting)
{
    RealTree tree;
    ui_core::InlineComboBox combo("Input");
    for (int id = 1; id <= 3; ++id)
        combo.addItem("i" + juce::String(id), id);
    InlineComboBoxAttachment attachment(tree.apvts, "slot1_env_input", combo);
    EXPECT_EQ(combo.getSelectedId(), 1);
    Report report;
    attachment.onChange = report.callback();
    int comboCallbacks = 0;
    // Wraps the handler the attachment installed on the combo, so the test can see whether moving
    // the selection from the parameter side calls it.
    auto installed = combo.onChange;
    combo.onChange = [&](int id) {
        ++comboCallbacks;
        installed(id);
    };

    auto* parameter = tree.apvts.getParameter("slot1_env_input");
    // The value is set off the message thread, so the combo only follows once the posted update is
    // delivered by pumping the message loop.
    std::thread host([parameter] { parameter->setValueNotifyingHost(1.0f); });
    host.join();
    widget_test::pumpMessages(50);

    EXPECT_EQ(combo.getSelectedId(), 3);
    EXPECT_EQ(report.calls, 0);
    // Neither callback ran: the selection moved without notifying anyone.
    EXPECT_EQ(comboCallbacks, 0);

    // A change on the message thread arrives at once.
    parameter->setValueNotifyingHost(0.5f);
    // 0.5 on three choices is index 1, shown as id 2.
    EXPECT_EQ(combo.getSelectedId(), 2);
    EXPECT_EQ(report.calls, 0);
}

TEST(InlineComboBoxAttachment, MapsIdsAndValuesAtTheEdges)
{
    SmallTree tree;
    ui_core::InlineComboBox four("Four");
    for (int id = 1; id <= 6; ++id)
        four.addItem("f" + juce::String(id), id);
    InlineComboBoxAttachment fourAttachment(tree.apvts, "four", four);

    // Host 0.5 on four choices snaps to index 2.
    tree.apvts.getParameter("four")->setValueNotifyingHost(0.5f);
    EXPECT_EQ(four.getSelectedId(), 3);

    // An id past the last choice writes the last choice.
    pick(four, 6);
    EXPECT_FLOAT_EQ(tree.apvts.getParameter("four")->getValue(), 1.0f);
    EXPECT_EQ(four.getSelectedId(), 4); // the written value comes back as the last choice's id

    // One choice: the only value is always held, so a pick writes no gesture
    // and reports nothing; every value shows id 1.
    ui_core::InlineComboBox single("Single");
    single.addItem("Only", 1);
    single.addItem("Other", 2);
    InlineComboBoxAttachment singleAttachment(tree.apvts, "single", single);
    Report report;
    singleAttachment.onChange = report.callback();
    EXPECT_EQ(single.getSelectedId(), 1);
    GestureCounter gestures;
    tree.addListener(&gestures);
    // Id 2 is past the only choice and clamps to index 0, the value already held, just as id 1 is.
    pick(single, 2);
    pick(single, 1);
    tree.removeListener(&gestures);
    EXPECT_EQ(gestures.begins, 0);
    EXPECT_EQ(report.calls, 0);
    EXPECT_FLOAT_EQ(tree.apvts.getRawParameterValue("single")->load(), 0.0f);
    tree.apvts.getParameter("single")->setValueNotifyingHost(1.0f);
    // Even a host value of 1.0 maps to the sole index 0, so id 1 stays shown.
    EXPECT_EQ(single.getSelectedId(), 1);

    // A parameter that is not a choice does nothing either way.
    ui_core::InlineComboBox level("Level");
    level.addItem("x", 1);
    level.addItem("y", 2);
    InlineComboBoxAttachment levelAttachment(tree.apvts, "level", level);
    // With no choice to map, the combo is left with no id selected, which it reports as -1.
    EXPECT_EQ(level.getSelectedId(), -1);
    pick(level, 2);
    // The float keeps its layout default.
    EXPECT_FLOAT_EQ(tree.apvts.getParameter("level")->getValue(), 0.25f);
}

TEST(LfoDivFlavorCombo, ShowsDivisionAndFlavourSuffix)
{
    ui_components::LfoDivFlavorCombo combo("Div");
    // Before any id is set, the combo shows 1/4.
    EXPECT_EQ(combo.getShownText(), "1/4");
    // Division ids 1, 2, 3, 5 and 7 show 1/16, 1/8, 1/4, Bar and 4 Bar; flavour 2 appends T,
    // flavour 3 a dot, flavours 0 and 1 add nothing, and division 9 shows no text.
    const struct
    {
        int division, flavour;
        const char* text;
    } cases[] = { { 2, 2, "1/8T" }, { 3, 3, "1/4." }, { 5, 1, "Bar" }, { 7, 3, "4 Bar." }, { 9, 1, "" }, { 1, 0, "1/16" } };
    for (const auto& c : cases)
    {
        combo.setDivisionId(c.division);
        combo.setFlavorId(c.flavour);
        EXPECT_EQ(combo.getShownText(), c.text) << c.division << "/" << c.flavour;
    }

    combo.setDivisionId(2);
    combo.setFlavorId(1);
    // The top level holds the Flavor submenu, a separator, then one item per division.
    auto menu = combo.buildHierarchicalMenu();
    juce::PopupMenu::MenuItemIterator top(menu);
    ASSERT_TRUE(top.next());
    EXPECT_EQ(top.getItem().text, "Flavor");
    ASSERT_NE(top.getItem().subMenu, nullptr);
    ASSERT_TRUE(top.next());
    EXPECT_TRUE(top.getItem().isSeparator);
    int ticked = 0;
    while (top.next())
        if (top.getItem().isTicked)
            ticked = top.getItem().itemID;
    // Division items carry 200 plus the division id, so division 2 is ticked as 202.
    EXPECT_EQ(ticked, 202);
}

TEST(LfoDivFlavorAttachment, ShowsQuarterUntilBoundThenReportsTheFlavourOnly)
{
    RealTree tree;
    tree.apvts.getParameter("slot1_lfo_div")->setValueNotifyingHost(1.0f / 6.0f); // 1/8
    ui_components::LfoDivFlavorCombo combo("Div");
    EXPECT_EQ(combo.getShownText(), "1/4");

    LfoDivFlavorAttachment attachment(tree.apvts, "slot1_lfo_div", "slot1_lfo_flavor", combo);
    // Binding reads the division at once: with ids 1 to 7 for indices 0 to 6, 1/6 is index 1, id
    // 2, shown as 1/8.
    EXPECT_EQ(combo.getShownText(), "1/8");
    Report division, flavour;
    attachment.onDivisionChange = division.callback();
    attachment.onFlavorChange = flavour.callback();
    int flavourIds = 0, lastFlavourId = 0;
    // Wraps the flavour handler the attachment installed, to count the calls that reach the combo.
    auto installed = combo.onFlavorChanged;
    combo.onFlavorChanged = [&](int id) {
        ++flavourIds;
        lastFlavourId = id;
        installed(id);
    };

    tree.gestures = {};
    // Flavour items carry 100 plus the flavour id, so 103 picks flavour 3, as lastFlavourId
    // confirms.
    EXPECT_TRUE(panel_test::pickMenuItem(combo.buildHierarchicalMenu(), 103)); // Dotted
    EXPECT_EQ(combo.getShownText(), "1/8.");
    EXPECT_EQ(flavourIds, 1);
    EXPECT_EQ(lastFlavourId, 3);
    EXPECT_EQ(division.calls, 0);
    ASSERT_EQ(flavour.calls, 1);
    // Flavour ids 1 to 3 are indices 0 to 2: the pick moves from index 0, 0.0, to index 2 of 2,
    // 1.0.
    EXPECT_FLOAT_EQ(flavour.oldValue, 0.0f);
    EXPECT_FLOAT_EQ(flavour.newValue, 1.0f);
    // The flavour write is one gesture, and the division parameter is untouched.
    EXPECT_EQ(tree.gestures.begins, 1);
    EXPECT_EQ(tree.gestures.ends, 1);

    // Picking the shown flavour again still calls the combo's callback, but
    // writes and reports nothing.
    EXPECT_TRUE(panel_test::pickMenuItem(combo.buildHierarchicalMenu(), 103));
    EXPECT_EQ(flavourIds, 2);
    EXPECT_EQ(flavour.calls, 1);

    // Automation of the division moves the combo without a report.
    tree.apvts.getParameter("slot1_lfo_div")->setValueNotifyingHost(1.0f);
    // 1.0 is the last division, id 7, and the dotted flavour chosen above still adds its dot.
    EXPECT_EQ(combo.getShownText(), "4 Bar.");
    EXPECT_EQ(division.calls, 0);

    // Item 201 is division 1, index 0, written as 0.0.
    EXPECT_TRUE(panel_test::pickMenuItem(combo.buildHierarchicalMenu(), 201));
    ASSERT_EQ(division.calls, 1);
    EXPECT_FLOAT_EQ(division.newValue, 0.0f);
}
