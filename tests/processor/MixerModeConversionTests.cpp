/*
 * Checks through a table of cases how mixer_mode::convertAmplitudes turns a mixer mode change into
 * one amplitude per lane, or into no result when no conversion applies.
 */
#include "processor/MixerModeConversion.h"

#include <gtest/gtest.h>

TEST(MixerModeConversion, AmplitudeTable)
{
    struct Case
    {
        int from, to, lanes;
        double scan;
        std::vector<double> expected; // empty: no change
    };
    // From mode 1 to mode 0, the scan position is spread over lanes - 1 steps: for 5 lanes, 0.6 ×
    // 4 = 2.4, so lane 2 gets 0.6 and lane 3 gets 0.4. To mode 2 every lane gets 0.5. From mode 2,
    // from 0 to 1, or with zero lanes there is no result.
    const Case cases[] = {
        { 1, 0, 5, 0.6, { 0, 0, 0.6, 0.4, 0 } },
        { 1, 0, 5, 1.0, { 0, 0, 0, 0, 1 } },
        { 1, 0, 5, 0.5, { 0, 0, 1, 0, 0 } },
        { 1, 0, 5, 0.0, { 1, 0, 0, 0, 0 } },
        { 1, 0, 1, 0.7, { 1 } },
        { 1, 0, 2, 7.0, { 0, 1 } },    // out-of-range scan positions are clamped
        { 0, 2, 3, 0.3, { 0.5, 0.5, 0.5 } },
        { 1, 2, 2, 0.3, { 0.5, 0.5 } },
        { 2, 0, 3, 0.3, {} },
        { 2, 1, 3, 0.3, {} },
        { 0, 1, 3, 0.3, {} },
        { 1, 0, 0, 0.3, {} },
    };
    for (const auto& c : cases)
    {
        const auto result = mixer_mode::convertAmplitudes(c.from, c.to, c.lanes, c.scan);
        ASSERT_EQ(result.has_value(), !c.expected.empty()) << c.from << "->" << c.to << " n=" << c.lanes;
        if (!result)
            continue;
        ASSERT_EQ(result->size(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_NEAR((*result)[i], c.expected[i], 1e-12) << c.from << "->" << c.to << " lane " << i;
    }
}
