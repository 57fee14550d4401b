#pragma once

// The two themes the gallery shows side by side: the default theme and a
// blue one.
namespace gallery
{
struct GalleryTheme
{
    float primaryHue, secondaryHue, primarySaturationScale, secondarySaturationScale;
    bool glowEnabled;
    float glowIntensity;
};

inline constexpr GalleryTheme defaultTheme { 0.011f, 0.086f, 1.0f, 1.0f, true, 0.716f };
inline constexpr GalleryTheme blueTheme { 0.58f, 0.36f, 1.2f, 0.9f, true, 0.5f };
} // namespace gallery
