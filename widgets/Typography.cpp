/*
 * Maps type tokens and Inter weights to typefaces parsed from the embedded font data, then builds
 * fonts and text styles from them. Each getter the macro generates parses its resource on its
 * first call into a function-local static, and every later caller gets that same shared pointer.
 * getTypefaceForToken and getTypefaceForWeight choose a getter, and makeTextStyle, makeUiFont and
 * makeMonoFont wrap the result in a juce::Font of the requested height.
 */
#include "widgets/Typography.h"

#include "QuorvexFonts.h"
#include "widgets/FallbackTypeface.h"

namespace ui_core
{
namespace
{
// Characters the embedded typeface lacks come from a system typeface.
juce::Typeface::Ptr load(const char* data, int size)
{
    return makeFallbackTypeface(data, static_cast<size_t>(size));
}

// The token pasting pairs each resource with its size constant. C++ initialises the static once,
// even when several threads make the first call at the same time.
#define QVX_EMBEDDED_TYPEFACE(functionName, resource)                                   \
    juce::Typeface::Ptr functionName()                                                  \
    {                                                                                   \
        static const juce::Typeface::Ptr face = load(BinaryData::resource, BinaryData::resource##Size); \
        return face;                                                                    \
    }

QVX_EMBEDDED_TYPEFACE(interMedium, InterMedium_ttf)
QVX_EMBEDDED_TYPEFACE(interSemiBold, InterSemiBold_ttf)
QVX_EMBEDDED_TYPEFACE(interBold, InterBold_ttf)
QVX_EMBEDDED_TYPEFACE(nunitoRegular, NunitoRegular_ttf)
QVX_EMBEDDED_TYPEFACE(nunitoMedium, NunitoMedium_ttf)
QVX_EMBEDDED_TYPEFACE(nunitoSemiBold, NunitoSemiBold_ttf)
QVX_EMBEDDED_TYPEFACE(nunitoBold, NunitoBold_ttf)
} // namespace

QVX_EMBEDDED_TYPEFACE(getInterRegularTypeface, InterRegular_ttf)
QVX_EMBEDDED_TYPEFACE(getSpaceMonoRegularTypeface, SpaceMonoRegular_ttf)
QVX_EMBEDDED_TYPEFACE(getSpaceMonoBoldTypeface, SpaceMonoBold_ttf)

#undef QVX_EMBEDDED_TYPEFACE

juce::Typeface::Ptr getTypefaceForToken(std::uint8_t family, std::uint8_t weight)
{
    // Checked before the family so that a weight above 3 gives Inter Regular for Space Mono too.
    // Without it, Space Mono would fall to its Regular face.
    if (weight > 3)
        return getInterRegularTypeface();
    // Only weight 0 (Bold) picks the bold face, so Medium, Regular and SemiBold all give Space
    // Mono Regular.
    if (family == TypeToken::spaceMono)
        return weight == TypeToken::Bold ? getSpaceMonoBoldTypeface() : getSpaceMonoRegularTypeface();
    if (family == TypeToken::nunito)
    {
        switch (weight)
        {
            case TypeToken::Bold: return nunitoBold();
            case TypeToken::Medium: return nunitoMedium();
            case TypeToken::Regular: return nunitoRegular();
            case TypeToken::SemiBold: return nunitoSemiBold();
            default: break;
        }
    }
    return getInterRegularTypeface();
}

juce::Typeface::Ptr getTypefaceForWeight(FontWeight weight)
{
    switch (weight)
    {
        case FontWeight::Medium: return interMedium();
        case FontWeight::SemiBold: return interSemiBold();
        case FontWeight::Bold: return interBold();
        case FontWeight::Regular:
        default: return getInterRegularTypeface();
    }
}

TextStyle makeTextStyle(const TypeToken& token)
{
    // For typeInput, 15 × 1.07 gives a font height of 16.05, and 22 × 1.07 gives a line height of
    // 23.54. Tracking is left unscaled.
    const float factor = token.family == TypeToken::nunito ? 1.07f : 1.0f;
    juce::Font font(getTypefaceForToken(token.family, token.weight));
    font = font.withHeight(token.size * factor);
    font.setExtraKerningFactor(token.tracking);
    return { font, token.lineHeight * factor, token.tracking, token.flag };
}

juce::Font makeUiFont(FontWeight weight, float height)
{
    return juce::Font(getTypefaceForWeight(weight)).withHeight(height);
}

juce::Font makeMonoFont(float height)
{
    return juce::Font(getSpaceMonoRegularTypeface()).withHeight(height);
}

// The font is taken by value, so the caller's font keeps its kerning.
juce::Font withKerning(juce::Font font, float kerningFactor)
{
    font.setExtraKerningFactor(kerningFactor);
    return font;
}
} // namespace ui_core
