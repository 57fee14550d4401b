// Theme settings, shade scales and the 71-colour palette.
#include "WidgetTestSupport.h"

#include "widgets/ThemeSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using widget_test::hsb;

namespace
{
// The fixture's only member resets the theme to its defaults when it is built and again when it is
// destroyed. Each test therefore starts from the default theme and leaves it behind, whatever it
// sets.
struct PaletteTest : ::testing::Test
{
    widget_test::DefaultThemeGuard guard;
};

// (entry, scale, shade) for every palette entry; scale 'p', 's' or 'n'.
struct PaletteShade
{
    int entry;
    char scale;
    int shade;
};

// Each row gives one entry's scale and shade, and rows are listed for entries 0 to 70 in order.
// Neutral ('n') shades must stay below 10, the size of the neutral tables. Coloured ('p', 's')
// shades may reach 10, since those tables hold 11 values.
const PaletteShade paletteTable[] = {
    { 0, 'n', 2 },  { 1, 'n', 1 },  { 2, 'n', 3 },  { 3, 'n', 4 },  { 4, 'n', 1 },  { 5, 'n', 0 },  { 6, 'n', 0 },
    { 7, 'p', 6 },  { 8, 'n', 8 },  { 9, 'p', 9 },  { 10, 'n', 1 }, { 11, 'n', 5 }, { 12, 'n', 4 }, { 13, 'n', 0 },
    { 14, 'n', 0 }, { 15, 'n', 0 }, { 16, 'n', 3 }, { 17, 'n', 2 }, { 18, 'n', 4 }, { 19, 'p', 5 }, { 20, 'p', 6 },
    { 21, 'p', 7 }, { 22, 'p', 10 }, { 23, 'p', 6 }, { 24, 'p', 5 }, { 25, 's', 6 }, { 26, 's', 7 }, { 27, 's', 10 },
    { 28, 's', 6 }, { 29, 'n', 0 }, { 30, 'n', 9 }, { 31, 'n', 6 }, { 32, 'n', 3 }, { 33, 'p', 5 }, { 34, 'p', 8 },
    { 35, 'n', 0 }, { 36, 'p', 4 }, { 37, 'n', 5 }, { 38, 'p', 6 }, { 39, 'n', 7 }, { 40, 'n', 8 }, { 41, 'n', 3 },
    { 42, 'n', 4 }, { 43, 'n', 5 }, { 44, 'n', 0 }, { 45, 'p', 6 }, { 46, 'p', 7 }, { 47, 'p', 5 }, { 48, 'p', 10 },
    { 49, 's', 6 }, { 50, 's', 7 }, { 51, 's', 5 }, { 52, 's', 10 }, { 53, 'n', 0 }, { 54, 'p', 6 }, { 55, 'n', 8 },
    { 56, 'p', 7 }, { 57, 'n', 1 }, { 58, 'n', 4 }, { 59, 'n', 1 }, { 60, 'p', 7 }, { 61, 's', 7 }, { 62, 'p', 4 },
    { 63, 'p', 8 }, { 64, 'n', 0 }, { 65, 'n', 1 }, { 66, 'n', 2 }, { 67, 'n', 8 }, { 68, 'n', 3 }, { 69, 'n', 0 },
    { 70, 'n', 8 },
};

// Both saturation tables are multiplied by the matching saturation scale of the theme. Both
// coloured scales share one brightness table.
const float primarySat[] = { 0.948f, 0.853f, 0.785f, 0.731f, 0.677f, 0.650f, 0.623f, 0.636f, 0.636f, 0.501f, 0.474f };
const float secondarySat[] = { 1.0f, 1.0f, 1.0f, 0.964f, 0.893f, 0.857f, 0.822f, 0.839f, 0.839f, 0.661f, 0.625f };
const float colouredBright[] = { 0.30f, 0.39f, 0.48f, 0.58f, 0.78f, 0.88f, 0.90f, 0.99f, 1.00f, 0.98f, 0.99f };
// Neutral shades take the primary hue and the primary saturation scale, so they follow primary
// settings and not secondary ones.
const float neutralSat[] = { 0.027f, 0.027f, 0.041f, 0.041f, 0.054f, 0.054f, 0.041f, 0.041f, 0.027f, 0.027f };
const float neutralBright[] = { 0.07f, 0.10f, 0.14f, 0.18f, 0.27f, 0.45f, 0.64f, 0.75f, 0.83f, 0.94f };

// The colour a shade should have for the given settings, computed from the tables.
juce::Colour expectedShade(char scale, int shade)
{
    const auto& t = themeSettings;
    switch (scale)
    {
        // Worked example at the default theme (hue 0.011, scale 1.0), shade 6: saturation 1.0 *
        // 0.623 = 0.623, brightness 0.90, which is the spot check on entry 7 below. The clamp only
        // matters when the scale pushes the product past 1.
        case 'p': return hsb(t.primaryHue, std::clamp(t.primarySaturationScale * primarySat[shade], 0.0f, 1.0f), colouredBright[shade]);
        case 's': return hsb(t.secondaryHue, std::clamp(t.secondarySaturationScale * secondarySat[shade], 0.0f, 1.0f), colouredBright[shade]);
        // Any scale character other than 'p' or 's' takes this neutral branch.
        default: return hsb(t.primaryHue, std::clamp(t.primarySaturationScale * neutralSat[shade], 0.0f, 1.0f), neutralBright[shade]);
    }
}

void expectPaletteMatchesTable()
{
    const auto& palette = ui_core::getThemePalette();
    // ASSERT rather than EXPECT, so a palette of the wrong size stops the test before the table
    // indexes it.
    ASSERT_EQ(palette.size(), 71u);
    for (const auto& row : paletteTable)
        EXPECT_EQ(palette[static_cast<size_t>(row.entry)], expectedShade(row.scale, row.shade))
            << "entry " << row.entry << " " << row.scale << row.shade;
}
} // namespace

TEST_F(PaletteTest, EveryEntryIsItsShadeAtTheDefaultTheme)
{
    expectPaletteMatchesTable();
    const auto& palette = ui_core::getThemePalette();
    // Hard-coded checks that do not go through the table. Entry 7 is primary shade 6, entry 25 is
    // secondary shade 6 at hue 0.086 (1.0 * 0.822, 0.90), and entry 8 is neutral shade 8 (0.027,
    // 0.83).
    EXPECT_EQ(palette[7], hsb(0.011f, 0.623f, 0.90f));
    EXPECT_EQ(palette[25], hsb(0.086f, 0.822f, 0.90f));
    EXPECT_EQ(palette[8], hsb(0.011f, 0.027f, 0.83f));
    for (size_t i = 0; i < palette.size(); ++i)
        EXPECT_EQ(palette[i].getAlpha(), 255) << i;
}

TEST_F(PaletteTest, EveryEntryFollowsAnotherTheme)
{
    // Arguments run in this order: primary hue, secondary hue, the two saturation scales, glow on,
    // glow intensity. A primary scale of 2.0 makes primarySat[0] give 1.896, which expectedShade
    // clamps to 1.0, so the clamp path is checked for every shade-0 entry.
    setThemeSettings(themeSettings, 0.6f, 0.3f, 2.0f, 0.5f, false, 0.2f);
    expectPaletteMatchesTable();
}

TEST_F(PaletteTest, SecondaryHueChangeMovesOnlySecondaryEntries)
{
    // A copy is needed because the getter hands back one palette object that is rebuilt in place,
    // so a reference would change along with it.
    const auto before = ui_core::getThemePalette(); // a copy
    // Only the secondary hue differs from the defaults (0.086 becomes 0.5). Everything else is
    // passed at its default value.
    setThemeSettings(themeSettings, 0.011f, 0.5f, 1.0f, 1.0f, true, 0.716f);
    const auto& after = ui_core::getThemePalette();
    for (const auto& row : paletteTable)
    {
        // Neutral entries use the primary hue, so only 's' rows may move.
        if (row.scale == 's')
            EXPECT_NE(after[static_cast<size_t>(row.entry)], before[static_cast<size_t>(row.entry)]) << row.entry;
        else
            EXPECT_EQ(after[static_cast<size_t>(row.entry)], before[static_cast<size_t>(row.entry)]) << row.entry;
    }
}

TEST_F(PaletteTest, HeldReferenceChangesOnlyAtTheNextGetterCall)
{
    const auto& held = ui_core::getThemePalette();
    const auto oldPrimary = held[7];
    setThemeSettings(themeSettings, 0.5f, 0.086f, 1.0f, 1.0f, true, 0.716f);
    // Changing the settings does not touch the palette on its own. The rebuild happens only inside
    // the getter.
    EXPECT_EQ(held[7], oldPrimary) << "rebuilt before the getter was asked";
    const auto& again = ui_core::getThemePalette();
    // The getter returns the same object both times, so references held by callers stay valid
    // across rebuilds.
    EXPECT_EQ(&again, &held);
    // Hue 0.5 with primary shade 6 at the default scale gives saturation 0.623 and brightness
    // 0.90.
    EXPECT_EQ(held[7], hsb(0.5f, 0.623f, 0.90f));
}

TEST_F(PaletteTest, SetThemeSettingsClampsEachValueIntoItsRange)
{
    struct Case
    {
        float in;
        float stored;
    };
    // Hues are clamped to [0, 1], and an in-range value is stored exactly.
    const Case hues[] = { { 1.5f, 1.0f }, { -0.2f, 0.0f }, { 0.25f, 0.25f } };
    for (const auto& c : hues)
    {
        setThemeSettings(themeSettings, c.in, c.in, 1.0f, 1.0f, true, 0.5f);
        EXPECT_EQ(themeSettings.primaryHue, c.stored);
        EXPECT_EQ(themeSettings.secondaryHue, c.stored);
    }
    // Saturation scales are clamped to [0.25, 2.0].
    const Case scales[] = { { 3.0f, 2.0f }, { 0.1f, 0.25f }, { 1.3f, 1.3f } };
    for (const auto& c : scales)
    {
        setThemeSettings(themeSettings, 0.0f, 0.0f, c.in, c.in, true, 0.5f);
        EXPECT_EQ(themeSettings.primarySaturationScale, c.stored);
        EXPECT_EQ(themeSettings.secondarySaturationScale, c.stored);
    }
    // Glow intensity is clamped to [0, 1], and the glow flag is stored as given.
    const Case glows[] = { { 2.0f, 1.0f }, { -1.0f, 0.0f }, { 0.3f, 0.3f } };
    for (const auto& c : glows)
    {
        setThemeSettings(themeSettings, 0.0f, 0.0f, 1.0f, 1.0f, false, c.in);
        EXPECT_EQ(themeSettings.glowIntensity, c.stored);
        EXPECT_FALSE(themeSettings.glowEnabled);
    }
}

TEST_F(PaletteTest, NonFiniteValuesLeaveTheirFieldsUnchanged)
{
    setThemeSettings(themeSettings, 0.2f, 0.3f, 1.5f, 0.5f, true, 0.4f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const int generation = themeSettings.generation.load();
    // Each non-finite float is ignored and its field keeps its old value. The bool is still
    // applied, and the generation still advances once.
    setThemeSettings(themeSettings, nan, inf, -inf, nan, false, nan);
    EXPECT_EQ(themeSettings.primaryHue, 0.2f);
    EXPECT_EQ(themeSettings.secondaryHue, 0.3f);
    EXPECT_EQ(themeSettings.primarySaturationScale, 1.5f);
    EXPECT_EQ(themeSettings.secondarySaturationScale, 0.5f);
    EXPECT_EQ(themeSettings.glowIntensity, 0.4f);
    EXPECT_FALSE(themeSettings.glowEnabled);
    EXPECT_EQ(themeSettings.generation.load(), generation + 1);
    const auto& palette = ui_core::getThemePalette();
    for (size_t i = 0; i < palette.size(); ++i)
        EXPECT_EQ(palette[i].getAlpha(), 255) << i;
    // 1.5 * 0.623 = 0.9345, which is below 1, so min leaves it as is.
    EXPECT_EQ(palette[7], hsb(0.2f, std::min(1.0f, 1.5f * 0.623f), 0.90f));
}

TEST_F(PaletteTest, SaturationScaleTwoSaturatesColouredShadesButNotNeutralOnes)
{
    setThemeSettings(themeSettings, 0.011f, 0.086f, 2.0f, 1.0f, true, 0.716f);
    // 2.0 * 0.948 = 1.896 clamps to 1.0 for primary shade 0. Neutral shade 4 gives 2.0 * 0.054 =
    // 0.108, which is scaled but stays well below 1.
    EXPECT_EQ(ui_core::primaryShade(0), hsb(0.011f, 1.0f, 0.30f));
    EXPECT_EQ(ui_core::neutralShade(4), hsb(0.011f, 0.108f, 0.27f));
}

TEST_F(PaletteTest, IndicesPastTheEndReadTheLastShade)
{
    // Out-of-range indices are clamped to the last shade: 10 for the primary and secondary scales,
    // 9 for the neutral scale.
    EXPECT_EQ(ui_core::primaryShade(25), ui_core::primaryShade(10));
    EXPECT_EQ(ui_core::secondaryShade(11), ui_core::secondaryShade(10));
    EXPECT_EQ(ui_core::neutralShade(10), ui_core::neutralShade(9));
}

TEST_F(PaletteTest, EveryWriteAdvancesTheGenerationAndRebuildsOnce)
{
    const int start = themeSettings.generation.load();
    const auto before = ui_core::getThemePalette();
    // Writing the same default values twice still counts as two generations. The rebuilt palette
    // equals the one taken before.
    setThemeSettings(themeSettings, 0.011f, 0.086f, 1.0f, 1.0f, true, 0.716f);
    setThemeSettings(themeSettings, 0.011f, 0.086f, 1.0f, 1.0f, true, 0.716f);
    EXPECT_EQ(themeSettings.generation.load(), start + 2);
    const auto& after = ui_core::getThemePalette();
    for (size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ(after[i], before[i]);
}
