/*
 * Checks the tag vocabulary per preset type: transfer functions and "any" get the same 30 sound
 * tags, and full-patch plugin presets get those 30 in the same order followed by 11 patch-only
 * tags. All 41 are distinct, and getTags hands back a copy, so clearing one result leaves later
 * calls intact.
 */
#include "browser/TagVocabulary.h"

#include <gtest/gtest.h>

using Service::PresetType;

TEST(TagVocabulary, SoundTagsForEveryKindAndPatchTagsForFullPatches)
{
    const auto curves = TagVocabulary::getTags(PresetType::transferFunction);
    ASSERT_EQ(curves.size(), 30);
    EXPECT_EQ(curves[0], "Clean Boost");
    EXPECT_EQ(curves[14], "Tube");
    EXPECT_EQ(curves[18], "OpAmp");
    EXPECT_EQ(curves[29], "Odd Harmonics");
    EXPECT_EQ(TagVocabulary::getTags(PresetType::any), curves);

    const auto patches = TagVocabulary::getTags(PresetType::plugin);
    ASSERT_EQ(patches.size(), 41);
    // The shared tags must match index by index, so the patch-only tags always start at index 30.
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(patches[i], curves[i]);
    const juce::StringArray patchOnly { "Compression", "Envelope", "LFO",  "Modulated", "Multicapture", "Normalized",
                                        "Hysteresis",  "Single",   "Scan", "Blend",     "Series" };
    for (int i = 0; i < patchOnly.size(); ++i)
        EXPECT_EQ(patches[30 + i], patchOnly[i]);

    // Every tag is distinct, and callers get their own copy.
    juce::StringArray unique(patches);
    unique.removeDuplicates(true);
    EXPECT_EQ(unique.size(), 41);
    auto copy = TagVocabulary::getTags(PresetType::plugin);
    copy.clear();
    EXPECT_EQ(TagVocabulary::getTags(PresetType::plugin).size(), 41);
}
