// The embedded typefaces, the token and weight tables, and text styles.
#include "widgets/FallbackTypeface.h"
#include "widgets/Typography.h"

#include <gtest/gtest.h>

using namespace ui_core;

// The ten faces are the four Inter weights (reached by weight), the four Nunito weights (reached
// through token family 1) and the two Space Mono styles.
TEST(Typography, TheTenEmbeddedFacesParseWithTheirFamilyAndStyle)
{
    struct Case
    {
        juce::Typeface::Ptr face;
        const char* family;
        const char* style;
    };
    const Case cases[] = {
        { getTypefaceForWeight(FontWeight::Regular), "Inter", "Regular" },
        { getTypefaceForWeight(FontWeight::Medium), "Inter", "Medium" },
        { getTypefaceForWeight(FontWeight::SemiBold), "Inter", "SemiBold" },
        { getTypefaceForWeight(FontWeight::Bold), "Inter", "Bold" },
        { getTypefaceForToken(1, TypeToken::Regular), "Nunito", "Regular" },
        { getTypefaceForToken(1, TypeToken::Medium), "Nunito", "Medium" },
        { getTypefaceForToken(1, TypeToken::SemiBold), "Nunito", "SemiBold" },
        { getTypefaceForToken(1, TypeToken::Bold), "Nunito", "Bold" },
        { getSpaceMonoRegularTypeface(), "Space Mono", "Regular" },
        { getSpaceMonoBoldTypeface(), "Space Mono", "Bold" },
    };
    for (const auto& c : cases)
    {
        ASSERT_NE(c.face, nullptr) << c.family << " " << c.style;
        EXPECT_EQ(c.face->getName(), juce::String(c.family));
        // Spaces are removed before comparing, so a style reported as "Semi Bold" still matches
        // "SemiBold".
        EXPECT_EQ(c.face->getStyle().removeCharacters(" "), juce::String(c.style));
        // A positive ascent shows that the embedded data parsed into usable metrics, not just a
        // named but empty face.
        EXPECT_GT(c.face->getAscent(), 0.0f);
    }
}

TEST(Typography, TokenFamilyAndWeightPickTheirTypeface)
{
    struct Case
    {
        std::uint8_t family;
        std::uint8_t weight;
        juce::Typeface::Ptr expected;
    };
    // Family 0 is Space Mono: weight 0 picks Bold and weights 1 to 3 pick Regular. Family 1 with
    // weight 0 gives the same face as its Bold token. An unknown weight (family 0 with 4, family 1
    // with 7) or an unknown family (5) falls back to Inter Regular.
    const Case cases[] = {
        { 0, 0, getSpaceMonoBoldTypeface() },
        { 0, 1, getSpaceMonoRegularTypeface() },
        { 0, 2, getSpaceMonoRegularTypeface() },
        { 0, 3, getSpaceMonoRegularTypeface() },
        { 1, 0, getTypefaceForToken(1, TypeToken::Bold) },
        { 1, 7, getInterRegularTypeface() },
        { 5, 0, getInterRegularTypeface() },
        { 5, 2, getInterRegularTypeface() },
        { 0, 4, getInterRegularTypeface() },
    };
    for (const auto& c : cases)
        EXPECT_EQ(getTypefaceForToken(c.family, c.weight).get(), c.expected.get())
            << int(c.family) << "/" << int(c.weight);

    // Shows that family 1's Bold and Regular really are different faces, so the weight-0 row above
    // cannot pass just because every weight returns one face.
    EXPECT_EQ(getTypefaceForToken(1, TypeToken::Bold)->getStyle(), "Bold");
    EXPECT_EQ(getTypefaceForToken(1, TypeToken::Regular)->getStyle(), "Regular");
}

TEST(Typography, WeightsMapOntoInterAndUnknownWeightsFallBackToRegular)
{
    EXPECT_EQ(getTypefaceForWeight(FontWeight::Regular).get(), getInterRegularTypeface().get());
    // A value outside the enum falls back to Inter Regular, both here and through makeUiFont
    // below.
    EXPECT_EQ(getTypefaceForWeight(static_cast<FontWeight>(9)).get(), getInterRegularTypeface().get());
    // Repeated calls return the same pointer, so each weight's typeface is shared rather than
    // rebuilt on each call.
    EXPECT_EQ(getTypefaceForWeight(FontWeight::Bold).get(), getTypefaceForWeight(FontWeight::Bold).get());
    EXPECT_EQ(makeUiFont(static_cast<FontWeight>(9), 12.0f).getTypefacePtr().get(), getInterRegularTypeface().get());
    EXPECT_EQ(makeUiFont(FontWeight::SemiBold, 13.0f).getTypefacePtr().get(), getTypefaceForWeight(FontWeight::SemiBold).get());
    EXPECT_FLOAT_EQ(makeUiFont(FontWeight::SemiBold, 13.0f).getHeight(), 13.0f);
    EXPECT_EQ(makeMonoFont(15.0f).getTypefacePtr().get(), getSpaceMonoRegularTypeface().get());
    EXPECT_FLOAT_EQ(makeMonoFont(15.0f).getHeight(), 15.0f);
}

TEST(Typography, TextStylesScaleNunitoBySevenPercent)
{
    struct Case
    {
        TypeToken token;
        const char* family;
        float height;
        float lineHeight;
    };
    // Nunito sizes are 1.07 times their base sizes: 15 → 16.05 and 22 → 23.54, 16 → 17.12 and 24 →
    // 25.68, 12 → 12.84 and 18 → 19.26. Space Mono keeps 13 and 18 unscaled.
    const Case cases[] = {
        { typeInput, "Nunito", 16.05f, 23.54f },
        { typeMono, "Space Mono", 13.0f, 18.0f },
        { typeButtonLabel, "Nunito", 17.12f, 25.68f },
        { typeBody, "Nunito", 12.84f, 19.26f },
    };
    for (const auto& c : cases)
    {
        const auto style = makeTextStyle(c.token);
        EXPECT_NEAR(style.font.getHeight(), c.height, 1e-4f) << c.family;
        EXPECT_NEAR(style.lineHeight, c.lineHeight, 1e-4f) << c.family;
        EXPECT_EQ(style.font.getTypefacePtr()->getName(), juce::String(c.family));
        EXPECT_EQ(style.tracking, 0.0f);
        EXPECT_FALSE(style.flag);
    }
    EXPECT_EQ(makeTextStyle(typeInput).font.getTypefacePtr()->getStyle(), "Regular");
    EXPECT_EQ(makeTextStyle(typeTitle).font.getTypefacePtr()->getStyle(), "SemiBold");
}

TEST(Typography, MeasuredTextUsesTheEmbeddedFace)
{
    // Space Mono is monospaced: every glyph has the same advance.
    const auto mono = makeMonoFont(13.0f);
    // Equal widths within 0.01 for the narrowest and widest glyphs show that the embedded
    // monospaced face is the one actually used for measuring.
    EXPECT_NEAR(mono.getStringWidthFloat("iiii"), mono.getStringWidthFloat("WWWW"), 0.01f);
    // Inter is not.
    const auto ui = makeUiFont(FontWeight::Regular, 13.0f);
    EXPECT_LT(ui.getStringWidthFloat("iiii"), ui.getStringWidthFloat("WWWW"));
}

// A name in a script the embedded faces lack is drawn by a system typeface
// that was looked up (and its font file loaded) ahead of time, off the
// painting thread: drawing it asks fontconfig nothing.
TEST(Typography, CommonScriptsAreFoundAheadOfTimeSoDrawingAsksNothing)
{
    const auto ui = makeUiFont(FontWeight::Regular, 13.0f);
    // Waits up to 60 s for the background warm-up to finish. The counter is read afterwards, so
    // only lookups made during painting can change it.
    ASSERT_TRUE(ui_core::waitForFallbackWarmUp(60000));
    const int lookups = ui_core::countFallbackLookupsWhilePainting();

    // Warm (Han), kana, Korean and Cyrillic, none of them among the characters looked up first.
    for (const juce::juce_wchar c : { 0x6696, 0x304b, 0xc624, 0x0436 })
    {
        juce::Path outline;
        // Glyph outlines for these code points are fetched before and outside any paint call.
        ui.getTypefacePtr()->getOutlineForGlyph(int(c), outline);
    }
    juce::Image image(juce::Image::ARGB, 200, 40, true);
    juce::Graphics g(image);
    g.setFont(ui);
    // Draws a non-Latin string through the UI font into an offscreen image. This goes down the
    // painting path that the counter watches.
    g.drawText(juce::String::fromUTF8("\xe6\x9a\x96\xe3\x81\x8b \xec\x98\xa4\xeb\xb2\x84"), image.getBounds(),
               juce::Justification::centredLeft);
    // An unchanged count means that drawing the string triggered no new fallback lookup.
    EXPECT_EQ(ui_core::countFallbackLookupsWhilePainting(), lookups);
}
