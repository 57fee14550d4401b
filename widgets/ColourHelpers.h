#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>
#include <limits>

// Small colour and number helpers shared by the widget kit.
namespace ui_core
{
// The alpha byte a fraction stands for: 0 at or below 0, 255 at or above 1,
// otherwise round(a x 255).
inline juce::uint8 alphaByte(float alpha) noexcept
{
    if (!(alpha > 0.0f))
        return 0;
    if (alpha >= 1.0f)
        return 255;
    return static_cast<juce::uint8>(std::lround(alpha * 255.0f));
}

// The colour with its alpha byte replaced by the byte of the fraction.
inline juce::Colour withAlpha(juce::Colour colour, float alpha) noexcept
{
    return colour.withAlpha(alphaByte(alpha));
}

// The colour with its alpha byte replaced by the given byte.
inline juce::Colour withAlphaByte(juce::Colour colour, juce::uint8 alpha) noexcept
{
    return colour.withAlpha(alpha);
}

// The colour with its alpha byte multiplied by a factor (rounded, at most 255).
inline juce::Colour withAlphaMultiplied(juce::Colour colour, float factor) noexcept
{
    const float scaled = static_cast<float>(colour.getAlpha()) * std::max(0.0f, factor);
    return colour.withAlpha(static_cast<juce::uint8>(std::min(255L, std::lround(scaled))));
}

// A state colour whose alpha byte is 0 counts as not set.
inline bool isColourVisible(juce::Colour colour) noexcept
{
    return colour.getAlpha() != 0;
}

inline juce::Colour orFallback(juce::Colour colour, juce::Colour fallback) noexcept
{
    return isColourVisible(colour) ? colour : fallback;
}

// Approximate float equality with an absolute tolerance of the smallest
// normal value and a relative tolerance of one epsilon.
template <typename T>
bool approximatelyEqual(T a, T b) noexcept
{
    if (a == b)
        return true;
    if (!std::isfinite(a) || !std::isfinite(b))
        return false;
    const T diff = std::abs(a - b);
    return diff <= std::numeric_limits<T>::min()
        || diff <= std::numeric_limits<T>::epsilon() * std::max(std::abs(a), std::abs(b));
}

// The standard colours the widget defaults are written in.
namespace colours
{
inline constexpr juce::uint32 white = 0xffffffff;
inline constexpr juce::uint32 black = 0xff000000;
inline constexpr juce::uint32 grey = 0xff808080;
inline constexpr juce::uint32 lightGrey = 0xffd3d3d3;
inline constexpr juce::uint32 darkGrey = 0xff555555;
inline constexpr juce::uint32 lightGreen = 0xff90ee90;
inline constexpr juce::uint32 lightBlue = 0xffadd8e6;
inline constexpr juce::uint32 transparent = 0x00000000;
} // namespace colours
} // namespace ui_core
