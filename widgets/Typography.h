#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

// Type tokens and the embedded typefaces behind them: Inter (four weights),
// Nunito (four weights) and Space Mono (two weights), parsed once per process
// from the fonts compiled into the module.
namespace ui_core
{
struct TypeToken
{
    // Order of the weight byte in a token; differs from FontWeight.
    enum Weight : std::uint8_t
    {
        Bold = 0,
        Medium = 1,
        Regular = 2,
        SemiBold = 3
    };

    // Families: 0 Space Mono, 1 Nunito; any other value means Inter Regular.
    static constexpr std::uint8_t spaceMono = 0;
    static constexpr std::uint8_t nunito = 1;

    std::uint8_t kind = 0;
    std::uint8_t family = 0;
    std::uint8_t weight = Regular;
    float size = 0.0f;
    float lineHeight = 0.0f;
    float tracking = 0.0f;
    bool flag = false;
};

inline constexpr TypeToken typeTitle { 1, TypeToken::nunito, TypeToken::SemiBold, 16.0f, 24.0f, 0.0f, false };
inline constexpr TypeToken typeButtonLabel { 1, TypeToken::nunito, TypeToken::SemiBold, 16.0f, 24.0f, 0.0f, false };
inline constexpr TypeToken typeBody { 1, TypeToken::nunito, TypeToken::Regular, 12.0f, 18.0f, 0.0f, false };
inline constexpr TypeToken typeInput { 1, TypeToken::nunito, TypeToken::Regular, 15.0f, 22.0f, 0.0f, false };
inline constexpr TypeToken typeMono { 0, TypeToken::spaceMono, TypeToken::Regular, 13.0f, 18.0f, 0.0f, false };

struct TextStyle
{
    juce::Font font;
    float lineHeight = 0.0f;
    float tracking = 0.0f;
    bool flag = false;
};

// Weights of the Inter family, in this order.
enum FontWeight : std::uint8_t
{
    Regular = 0,
    Medium = 1,
    SemiBold = 2,
    Bold = 3
};

// Family 0: weight 0 Space Mono Bold, 1-3 Space Mono Regular; family 1: 0
// Nunito Bold, 1 Medium, 2 Regular, 3 SemiBold; any other family or a weight
// above 3: Inter Regular.
juce::Typeface::Ptr getTypefaceForToken(std::uint8_t family, std::uint8_t weight);
// The Inter typeface of that weight; Inter Regular for any other value.
juce::Typeface::Ptr getTypefaceForWeight(FontWeight weight);

juce::Typeface::Ptr getInterRegularTypeface();
juce::Typeface::Ptr getSpaceMonoRegularTypeface();
juce::Typeface::Ptr getSpaceMonoBoldTypeface();

// Nunito draws 7 % larger than its nominal size: both the font height and the
// line height are multiplied by 1.07 for that family.
TextStyle makeTextStyle(const TypeToken& token);
juce::Font makeUiFont(FontWeight weight, float height);
juce::Font makeMonoFont(float height);

// A copy of the font with an extra kerning factor (the shared typeface is
// untouched).
juce::Font withKerning(juce::Font font, float kerningFactor);
} // namespace ui_core
