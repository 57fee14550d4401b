/*
 * Checks how the processor turns older hysteresis settings into the hysteresisEnabled parameter. A
 * settings flag set to true, or a stored tone type that reads as 7, turns the switch on; a tone
 * slot that held 7 goes back to 0. Each case first writes the live parameters, then builds a
 * PARAMETERS tree and a PluginSettings tree shaped like saved state. It then calls
 * migrateLegacyHysteresisState twice on the same inputs. Two further tests show that a stored
 * hysteresisEnabled entry keeps type 7 as it is, and how readStoredParameterValue reads and
 * truncates stored values.
 */
#include "processor/PluginAudioProcessor.h"
#include "processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
// Builds one PARAM child with id and value for each given parameter. inputGain is always added, so
// the tree is never empty even when both tone types are nullopt. A nullopt tone type means the
// stored tree has no child for it at all, not a child holding 0.
juce::ValueTree storedParameters(std::optional<double> pre, std::optional<double> post)
{
    juce::ValueTree tree("PARAMETERS");
    auto add = [&](const char* id, double value)
    {
        juce::ValueTree child("PARAM");
        child.setProperty("id", id, nullptr).setProperty("value", value, nullptr);
        tree.appendChild(child, nullptr);
    };
    add("inputGain", 3.0);
    if (pre)
        add("tonePreType", *pre);
    if (post)
        add("tonePostType", *post);
    return tree;
}

// A nullopt flag gives a settings tree with no hysteresis property, which is a different case from
// the property being present and false.
juce::ValueTree settings(std::optional<bool> hysteresis)
{
    juce::ValueTree tree("PluginSettings");
    if (hysteresis)
        tree.setProperty("hysteresis", *hysteresis, nullptr);
    return tree;
}
} // namespace

TEST(LegacyMigration, OlderHysteresisSwitchesBecomeTheParameter)
{
    // enabledBefore, livePre and livePost are written to the live parameters before migrating. pre
    // and post are what the stored tree holds. The three After fields are what the live parameters
    // must read after each run.
    struct Case
    {
        const char* name;
        std::optional<bool> flag;
        std::optional<double> pre, post;
        bool enabledBefore;
        int livePre, livePost; // live tone types before (the restored values)
        bool enabledAfter;
        int preAfter, postAfter;
    };
    // In "post type 7" the stored post type is 7, so the switch turns on and the live post slot
    // goes from 7 to 0 while pre keeps 2. In "fractional 7.5" the stored 7.5 truncates to 7 and
    // gives the same result for the pre slot. In "flag false, no type 7" nothing qualifies, so 6
    // and 6 stay and the switch stays off.
    const Case cases[] = {
        { "settings flag", true, 3.0, 0.0, false, 3, 0, true, 3, 0 },
        { "post type 7", std::nullopt, 2.0, 7.0, false, 2, 7, true, 2, 0 },
        { "pre type 7, already on", false, 7.0, 1.0, true, 7, 1, true, 0, 1 },
        { "fractional 7.5 counts as 7", std::nullopt, 7.5, std::nullopt, false, 7, 0, true, 0, 0 },
        { "nothing legacy", std::nullopt, std::nullopt, std::nullopt, false, 4, 5, false, 4, 5 },
        { "flag false, no type 7", false, 6.0, 6.0, false, 6, 6, false, 6, 6 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        processor_test::TempRoots roots;
        PluginAudioProcessor processor;
        auto& apvts = processor.getValueTreeState();
        // Goes through the parameter's own range to 0..1, as a host would, so choice indices and
        // the boolean are set as plain values.
        auto set = [&](const char* id, float v) { apvts.getParameter(id)->setValueNotifyingHost(apvts.getParameter(id)->convertTo0to1(v)); };
        auto get = [&](const char* id) { return apvts.getRawParameterValue(id)->load(); };
        set("hysteresisEnabled", c.enabledBefore ? 1.0f : 0.0f);
        set("tonePreType", (float) c.livePre);
        set("tonePostType", (float) c.livePost);

        const auto stored = storedParameters(c.pre, c.post);
        // The second run sees the same stored tree but live values that were already migrated. It
        // must neither turn the switch off again nor touch a slot that now reads 0.
        for (int run = 0; run < 2; ++run) // a second run changes nothing
        {
            processor.migrateLegacyHysteresisState(settings(c.flag), stored);
            EXPECT_EQ(get("hysteresisEnabled") > 0.5f, c.enabledAfter);
            EXPECT_EQ((int) get("tonePreType"), c.preAfter);
            EXPECT_EQ((int) get("tonePostType"), c.postAfter);
        }
    }
}

// The stored hysteresisEnabled child marks a state that already carries the switch. Its stored and
// live post type 7 is therefore left alone, and the switch stays at the stored 0.
TEST(LegacyMigration, TypeSevenInAStateWithTheSwitchIsKept)
{
    processor_test::TempRoots roots;
    PluginAudioProcessor processor;
    auto& apvts = processor.getValueTreeState();
    auto* post = apvts.getParameter("tonePostType");
    post->setValueNotifyingHost(post->convertTo0to1(7.0f));
    auto stored = storedParameters(std::nullopt, 7.0);
    stored.appendChild(juce::ValueTree("PARAM").setProperty("id", "hysteresisEnabled", nullptr).setProperty("value", 0.0, nullptr), nullptr);
    processor.migrateLegacyHysteresisState(settings(std::nullopt), stored);
    EXPECT_EQ((int) apvts.getRawParameterValue("tonePostType")->load(), 7);
    EXPECT_LT(apvts.getRawParameterValue("hysteresisEnabled")->load(), 0.5f);
}

TEST(LegacyMigration, StoredValuesAreReadByIdAndTruncated)
{
    juce::ValueTree tree("PARAMETERS");
    auto add = [&](const juce::var& id, const juce::var& value)
    {
        juce::ValueTree child("PARAM");
        child.setProperty("id", id, nullptr);
        if (! value.isVoid())
            child.setProperty("value", value, nullptr);
        tree.appendChild(child, nullptr);
    };
    add("a", 7.9);
    add("b", -2.7);
    add("c", juce::var());
    add("d", "not a number");
    add("e", std::numeric_limits<double>::quiet_NaN());
    add("f", 1.0e30);

    struct Case
    {
        const char* id;
        int expected;
    };
    for (const auto& c : { Case { "a", 7 }, Case { "b", -2 }, Case { "c", 0 }, Case { "d", 0 }, Case { "e", 0 }, Case { "missing", 0 } })
        EXPECT_EQ(PluginAudioProcessor::readStoredParameterValue(tree, c.id), c.expected) << c.id;
    EXPECT_NE(PluginAudioProcessor::readStoredParameterValue(tree, "f"), 7);
}
