// Design tokens: colours against their (scale, shade) tables, numbers, and
// rebuilding after a theme change.
#include "WidgetTestSupport.h"

#include "widgets/DesignTokens.h"
#include "widgets/ThemeSettings.h"

#include <gtest/gtest.h>

using namespace ui_core;

namespace
{
// Each test gets its own DefaultThemeGuard member, built before the test body and destroyed after
// it, so it brackets the setThemeSettings call made by the hue test.
struct TokenTest : ::testing::Test
{
    widget_test::DefaultThemeGuard guard;
};

// Maps the one-letter codes in the tables below to a shade getter: 'p' reads primaryShade, 's'
// secondaryShade, and any other letter, which the tables spell 'n', falls through to neutralShade.
juce::Colour shade(char scale, int index)
{
    const auto i = static_cast<size_t>(index);
    return scale == 'p' ? primaryShade(i) : scale == 's' ? secondaryShade(i) : neutralShade(i);
}

// Names one shade by scale letter and index, so an expected colour says where it comes from
// instead of being a fixed ARGB value.
struct ShadeRef
{
    char scale;
    int index;
};

// Walks the expected list in order against colours[0], colours[1] and so on of the chosen variant;
// only as many slots as the list holds are checked, and a failure reports both the variant and the
// slot.
void expectButtonVariantColours(int variant, std::initializer_list<ShadeRef> expected)
{
    const auto& v = getButtonTokens()[static_cast<size_t>(variant)];
    size_t i = 0;
    for (const auto& e : expected)
    {
        EXPECT_EQ(v.colours[i], shade(e.scale, e.index)) << "variant " << variant << " colour " << i;
        ++i;
    }
}

// Each expectation resolves its shade when the check runs, so one table serves both the default
// theme and a changed one; for instance variant 1's first colour must be secondaryShade(6),
// whatever that currently is.
void expectAllTokenColours()
{
    expectButtonVariantColours(0, { { 'p', 6 }, { 'p', 7 }, { 'p', 5 }, { 'n', 0 }, { 'n', 0 }, { 'n', 0 } });
    expectButtonVariantColours(1, { { 's', 6 }, { 's', 7 }, { 's', 5 }, { 'n', 0 }, { 'n', 0 }, { 'n', 0 } });
    expectButtonVariantColours(2, { { 'n', 1 }, { 'n', 1 }, { 'n', 1 }, { 'n', 8 }, { 'n', 8 }, { 'p', 9 } });
    expectButtonVariantColours(3, { { 'n', 4 }, { 'n', 4 }, { 'n', 4 }, { 'n', 8 }, { 'n', 8 }, { 'n', 1 } });
    expectButtonVariantColours(4, { { 'p', 6 }, { 'p', 6 }, { 'p', 6 }, { 'n', 0 }, { 'n', 0 }, { 'n', 0 } });
    expectButtonVariantColours(5, { { 'n', 4 }, { 'n', 4 }, { 'n', 4 }, { 'n', 8 }, { 'n', 8 }, { 'n', 1 } });

    const ShadeRef icon[] = { { 'p', 6 }, { 'n', 8 }, { 'p', 7 }, { 'n', 4 }, { 'n', 1 }, { 'p', 6 } };
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(getIconButtonTokens().colours[i], shade(icon[i].scale, icon[i].index)) << "icon colour " << i;

    const ShadeRef surface[] = { { 'n', 0 }, { 'n', 9 }, { 'n', 6 }, { 'n', 3 }, { 'p', 5 }, { 'p', 8 }, { 'n', 0 } };
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ(getSurfaceTokens()[i], shade(surface[i].scale, surface[i].index)) << "surface " << i;

    const ShadeRef curve[] = { { 'n', 1 }, { 'p', 7 }, { 'p', 4 }, { 'p', 8 }, { 'n', 2 }, { 'p', 6 }, { 'p', 10 }, { 's', 7 },
                               { 's', 10 }, { 'n', 4 }, { 'p', 7 }, { 'n', 4 }, { 'n', 4 }, { 'n', 4 }, { 'n', 4 } };
    // The curve view tokens share one index space for colours and numbers: 0 to 14, 29 and 30 are
    // colours here, while the numeric test reads 15 to 28 and 31 to 33.
    for (size_t i = 0; i < 15; ++i)
        EXPECT_EQ(getCurveViewTokens().colour(i), shade(curve[i].scale, curve[i].index)) << "curve view " << i;
    EXPECT_EQ(getCurveViewTokens().colour(29), shade('n', 0));
    EXPECT_EQ(getCurveViewTokens().colour(30), shade('p', 7));

    const auto& control = getControlTokens();
    EXPECT_EQ(control.colours[0], shade('n', 8));
    EXPECT_EQ(control.colours[1], shade('n', 3));
    EXPECT_EQ(control.colours[2], shade('n', 3));
}
} // namespace

TEST_F(TokenTest, TokenColoursAreTheirShadesAtTheDefaultTheme)
{
    expectAllTokenColours();
}

TEST_F(TokenTest, TokenColoursFollowAHueChangeWhileNumbersStay)
{
    const auto spacingBefore = getSpacingTokens().entries;
    const auto variant0Before = getButtonTokens()[0].colours[0];
    // The test expects variant 0's first colour to land at hue 0.55 within 0.002, which ties this
    // argument to the primary scale's hue.
    setThemeSettings(themeSettings, 0.55f, 0.8f, 1.4f, 0.6f, true, 0.716f);
    // Passing again after the change shows the tokens were rebuilt from the new scales; the
    // inequality below rules out both sides simply keeping their old values.
    expectAllTokenColours();
    EXPECT_NE(getButtonTokens()[0].colours[0], variant0Before);
    EXPECT_NEAR(getButtonTokens()[0].colours[0].getHue(), 0.55f, 0.002f);
    EXPECT_EQ(getSpacingTokens().entries, spacingBefore);
}

TEST_F(TokenTest, NumericTokensHoldTheirConstants)
{
    const auto& opacity = getOpacityTokens();
    const float expectedOpacity[] = { 0.4f, 0.6f, 0.8f, 0.4f, 0.6f, 0.8f, 0.4f, 0.6f, 0.6f, 0.4f, 0.6f, 0.6f, 0.1f, 0.2f, 0.3f, 0.1f,
                                      0.2f, 0.25f, 0, 0, 0, 0, 0, 0, 1.0f, 0.8f, 0.6f, 0.4f, 0.15f, 0.1f, 0.05f, 0.0f };
    // Exact float equality is intended: the tokens are expected to hold these very literals, not
    // computed values.
    for (size_t i = 0; i < 32; ++i)
        EXPECT_EQ(opacity[i], expectedOpacity[i]) << i;

    const float radii[] = { 0, 2, 4, 6, 8, 8, 10, 12 };
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(getRadiusTokens()[i], radii[i]);
    const int spacing[] = { 6, 16, 8, 0, 2, 3, 4, 8, 12 };
    for (size_t i = 0; i < 9; ++i)
        EXPECT_EQ(getSpacingTokens()[i], spacing[i]);
    const float strokes[] = { 4.0f, 1.0f, 1.5f, 2.0f, 2.5f };
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(getStrokeTokens()[i], strokes[i]);

    const auto& control = getControlTokens();
    EXPECT_EQ(control.fillAlpha, 0.6f);
    EXPECT_EQ(control.outlineAlpha, 0.8f);
    EXPECT_EQ(control.cornerRadius, 4.0f);
    EXPECT_EQ(control.itemPaddingX, 16);
    EXPECT_EQ(control.itemPaddingY, 6);
    EXPECT_EQ(control.outlineWidth, 1.0f);

    const auto& icon = getIconButtonTokens();
    EXPECT_EQ(icon.cornerRadius, 8.0f);
    // The extra parentheses keep the commas inside the braced array from splitting the macro's
    // arguments.
    EXPECT_EQ(icon.ints, (std::array<int, 4> { 14, 24, 26, 6 }));

    const auto& cv = getCurveViewTokens();
    const float floats[] = { 0.05f, 0.1f, 0.15f, 0.0f, 0.8f, 0.1f, 2.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 6.0f };
    for (size_t i = 0; i < 13; ++i)
        EXPECT_EQ(cv.number(15 + i), floats[i]) << 15 + i;
    EXPECT_EQ(cv.integer(28), 16);
    EXPECT_EQ(cv.number(31), 3.75f);
    EXPECT_EQ(cv.integer(32), 4);
    EXPECT_EQ(cv.number(33), 1.5f);
}

TEST_F(TokenTest, ButtonVariantFourCarriesFiveAlphasBeforeItsRadius)
{
    const auto& tokens = getButtonTokens();
    const auto& v4 = tokens[4];
    // Variant 4 lists five alphas where the others list six, yet its corner radius must still read
    // 2 rather than a misplaced alpha.
    EXPECT_EQ(v4.numAlphas, 5);
    EXPECT_EQ(v4.alphas[4], 0.8f);
    EXPECT_EQ(v4.cornerRadius, 2.0f);
    for (size_t i : { 0u, 1u, 2u, 3u, 5u })
        EXPECT_EQ(tokens[i].numAlphas, 6) << i;
    EXPECT_EQ(tokens[5].paddingX, 0);
    EXPECT_EQ(tokens[5].paddingY, 0);
    EXPECT_EQ(tokens[3].paddingX, 16);
    EXPECT_EQ(tokens[3].paddingY, 8);
    EXPECT_EQ(tokens[3].minHeight, 32);
    EXPECT_EQ(tokens[3].minWidth, 72);
    EXPECT_EQ(tokens[2].cornerRadius, 6.0f);
}
