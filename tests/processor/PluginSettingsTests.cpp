/*
 * Tests three things. First, PluginSettings writes a flat ValueTree of ten properties and reads it
 * back as an equal object. Second, reading falls back to defaults, clamps or saturates for old
 * keys, out-of-range, non-numeric, NaN and infinite values, and refuses a tree of another type or
 * no tree. Third, the overflow-mode helpers map each mode to an edge mode, a soft-clip flag and a
 * surge flag, and PluginSettingsCommand drives its two callbacks through a juce::UndoManager.
 */
#include "processor/OverflowMode.h"
#include "processor/PluginSettings.h"
#include "processor/commands/PluginSettingsCommand.h"

#include <gtest/gtest.h>

#include <limits>

TEST(PluginSettings, WrittenTreeReadsBackUnchanged)
{
    PluginSettings s;
    s.oversampling = 3;
    s.dcBlocking = false;
    s.overflowMode = Mir;
    s.gainLink = true;
    s.autoNormalize = true;
    s.editorWidth = 900;
    s.editorHeight = 640;
    s.lastSelectedLane = 4;
    // A path with a space and a non-ASCII character checks that text properties survive the round
    // trip byte for byte.
    s.pluginPresetPath = "/tmp/a b/ü.qvxpreset";
    s.irPath = "/tmp/cab.wav";

    const auto tree = s.toValueTree();
    EXPECT_EQ(tree.getType().toString(), "PluginSettings");
    // The tree holds exactly ten properties, written in a fixed order that starts with
    // oversampling and ends with irPath, and it has no child nodes.
    EXPECT_EQ(tree.getNumProperties(), 10);
    EXPECT_EQ(tree.getPropertyName(0).toString(), "oversampling");
    EXPECT_EQ(tree.getPropertyName(9).toString(), "irPath");
    EXPECT_EQ(tree.getNumChildren(), 0);

    const auto read = PluginSettings::fromValueTree(tree);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, s);
}

TEST(PluginSettings, ReadRulesForOldKeysAndOutOfRangeValues)
{
    struct Case
    {
        const char* xml;
        int oversampling, overflowMode;
        bool dcBlocking;
        int lastSelectedLane;
    };
    // Each row reads as xml, oversampling, overflowMode, dcBlocking, lastSelectedLane. An empty
    // tree gives 0, Soft, true, -1. The old softClipping key picks Hard for "0", but overflowMode
    // wins when both are present. Integers clamp to their range: oversampling 7 becomes 4 and -3
    // becomes 0, and overflowMode 9 becomes Sur and -1 becomes Hard. Text that is not a number
    // reads as zero, and 1e300 saturates to the top of the range. lastSelectedLane -1e300
    // saturates to INT_MIN rather than clamping to -1. The value 2.9 truncates to 2, and
    // dcBlocking accepts both "0" and "false".
    const Case cases[] = {
        { R"(<PluginSettings/>)", 0, Soft, true, -1 },
        { R"(<PluginSettings softClipping="0"/>)", 0, Hard, true, -1 },
        { R"(<PluginSettings softClipping="1" overflowMode="2"/>)", 0, Lin, true, -1 },
        { R"(<PluginSettings oversampling="7" overflowMode="9"/>)", 4, Sur, true, -1 },
        { R"(<PluginSettings oversampling="-3" overflowMode="-1"/>)", 0, Hard, true, -1 },
        { R"(<PluginSettings oversampling="abc" overflowMode="nan" dcBlocking="0"/>)", 0, Hard, false, -1 },
        { R"(<PluginSettings oversampling="1e300" lastSelectedLane="-1e300"/>)", 4, Soft, true, std::numeric_limits<int>::min() },
        { R"(<PluginSettings oversampling="2.9" lastSelectedLane="250" dcBlocking="false"/>)", 2, Soft, false, 250 },
    };
    for (const auto& c : cases)
    {
        const auto s = PluginSettings::fromValueTree(juce::ValueTree::fromXml(c.xml));
        ASSERT_TRUE(s.has_value()) << c.xml;
        EXPECT_EQ(s->oversampling, c.oversampling) << c.xml;
        EXPECT_EQ(s->overflowMode, c.overflowMode) << c.xml;
        EXPECT_EQ(s->dcBlocking, c.dcBlocking) << c.xml;
        EXPECT_EQ(s->lastSelectedLane, c.lastSelectedLane) << c.xml;
        // None of the rows sets gainLink, autoNormalize or irPath, so these must stay at their
        // defaults: false, false and empty.
        EXPECT_FALSE(s->gainLink);
        EXPECT_FALSE(s->autoNormalize);
        EXPECT_TRUE(s->irPath.isEmpty());
    }

    // Binary values a corrupt stream may carry: NaN and infinities read as defaults or clamp.
    juce::ValueTree tree("PluginSettings");
    // These are binary doubles rather than XML text. A NaN oversampling falls back to 0, an
    // infinite overflowMode clamps to the top mode Sur, and a NaN dcBlocking keeps its default of
    // true.
    tree.setProperty("oversampling", std::numeric_limits<double>::quiet_NaN(), nullptr);
    tree.setProperty("overflowMode", std::numeric_limits<double>::infinity(), nullptr);
    tree.setProperty("dcBlocking", std::numeric_limits<double>::quiet_NaN(), nullptr);
    const auto s = PluginSettings::fromValueTree(tree);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->oversampling, 0);
    EXPECT_EQ(s->overflowMode, Sur);
    EXPECT_TRUE(s->dcBlocking);

    // A root of another type and an invalid tree both give an empty optional instead of defaults.
    EXPECT_FALSE(PluginSettings::fromValueTree(juce::ValueTree("Other")).has_value());
    EXPECT_FALSE(PluginSettings::fromValueTree({}).has_value());
}

TEST(PluginSettings, OverflowModeEffects)
{
    struct Case
    {
        int mode, edge;
        bool softClip, surge;
    };
    // Out-of-range modes 9 and -4 give edge mode 0 with neither flag set. The mapping does not
    // clamp them the way reading does: a stored 9 reads back as Sur, but edgeModeFor(9) is not
    // Sur's 1.
    const Case cases[] = {
        { Hard, 0, false, false }, { Soft, 0, true, false }, { Lin, 1, false, false },
        { Mir, 2, false, false },  { Sur, 1, false, true },  { 9, 0, false, false },
        { -4, 0, false, false },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(overflow::edgeModeFor(c.mode), c.edge) << c.mode;
        EXPECT_EQ(overflow::softClipFor(c.mode), c.softClip) << c.mode;
        EXPECT_EQ(overflow::surgeFor(c.mode), c.surge) << c.mode;
    }
}

TEST(PluginSettingsCommand, AppliesOnPerformAndRevertsOnUndo)
{
    int value = 0;
    juce::UndoManager um;
    um.beginNewTransaction("Change");
    // juce::UndoManager::perform runs the command's perform at once, so the apply callback has
    // already set the value to 2 before the next line.
    um.perform(new Commands::PluginSettingsCommand("Change", [&](bool) { value = 2; }, [&](bool) { value = 1; }));
    EXPECT_EQ(value, 2);
    EXPECT_EQ(um.getUndoDescription(), "Change");
    EXPECT_TRUE(um.undo());
    EXPECT_EQ(value, 1);
    EXPECT_TRUE(um.redo());
    EXPECT_EQ(value, 2);

    // Empty callbacks still report success.
    int applied = 0;
    um.beginNewTransaction("Half");
    // There is no revert callback here. Undo still succeeds and does nothing, and redo calls the
    // apply callback again with true. Two calls of +1 give 2; a false flag would add 100.
    um.perform(new Commands::PluginSettingsCommand("Half", [&](bool flag) { applied += flag ? 1 : 100; }, {}));
    EXPECT_TRUE(um.undo());
    EXPECT_TRUE(um.redo());
    EXPECT_EQ(applied, 2);

    // This command is called directly, not through an UndoManager. It counts as one unit and never
    // merges with another command, so successive setting changes stay separate undo steps.
    Commands::PluginSettingsCommand none("None", {}, {});
    EXPECT_TRUE(none.perform());
    EXPECT_TRUE(none.undo());
    EXPECT_EQ(none.getSizeInUnits(), 1);
    EXPECT_EQ(none.createCoalescedAction(&none), nullptr);
}
