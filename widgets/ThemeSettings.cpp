/*
 * Keeps the one global theme record and turns it into colours. setThemeSettings clamps and stores
 * the six values, then moves the generation counter. Each shade function builds an HSB colour from
 * a fixed table of saturation and brightness pairs: the record supplies the hue, and its
 * saturation scale multiplies the table's saturation. getThemePalette maps each palette entry to
 * one shade through paletteShades. It caches the result and rebuilds only when
 * themeGenerationMoved reports a new generation.
 */
#include "widgets/ThemeSettings.h"

#include <algorithm>
#include <cmath>

ThemeSettings themeSettings;

namespace
{
// The finite check must come first: a NaN passes through std::clamp unchanged. For example, a
// scale of 3.0 is stored as 2.0, while NaN or infinity leaves the old value in place.
void storeClamped(float& field, float value, float low, float high) noexcept
{
    if (!std::isfinite(value))
        return;
    field = std::clamp(value, low, high);
}

// One step of a scale. Only the saturation is multiplied by the caller's scale; the brightness is
// used as given.
struct Shade
{
    float saturation;
    float brightness;
};

constexpr std::array<Shade, ui_core::numPrimaryShades> primaryScale { {
    { 0.948f, 0.30f }, { 0.853f, 0.39f }, { 0.785f, 0.48f }, { 0.731f, 0.58f },
    { 0.677f, 0.78f }, { 0.650f, 0.88f }, { 0.623f, 0.90f }, { 0.636f, 0.99f },
    { 0.636f, 1.00f }, { 0.501f, 0.98f }, { 0.474f, 0.99f },
} };

constexpr std::array<Shade, ui_core::numSecondaryShades> secondaryScale { {
    { 1.0f, 0.30f }, { 1.0f, 0.39f }, { 1.0f, 0.48f }, { 0.964f, 0.58f },
    { 0.893f, 0.78f }, { 0.857f, 0.88f }, { 0.822f, 0.90f }, { 0.839f, 0.99f },
    { 0.839f, 1.00f }, { 0.661f, 0.98f }, { 0.625f, 0.99f },
} };

constexpr std::array<Shade, ui_core::numNeutralShades> neutralScale { {
    { 0.027f, 0.07f }, { 0.027f, 0.10f }, { 0.041f, 0.14f }, { 0.041f, 0.18f },
    { 0.054f, 0.27f }, { 0.054f, 0.45f }, { 0.041f, 0.64f }, { 0.041f, 0.75f },
    { 0.027f, 0.83f }, { 0.027f, 0.94f },
} };

// With saturationScale 2.0, primary shade 8 gives 2.0 × 0.636 = 1.272, which is clamped to 1.0.
template <std::size_t N>
juce::Colour shadeColour(const std::array<Shade, N>& scale, std::size_t index, float hue, float saturationScale)
{
    const auto& shade = scale[std::min(index, N - 1)];
    const float saturation = std::clamp(saturationScale * shade.saturation, 0.0f, 1.0f);
    return juce::Colour(hue, saturation, shade.brightness, 1.0f);
}

enum class Scale
{
    primary,
    secondary,
    neutral
};

// A palette entry's source: which scale, and which index within it.
struct Entry
{
    Scale scale;
    std::uint8_t shade;
};

constexpr Entry P(std::uint8_t s) { return { Scale::primary, s }; }
constexpr Entry S(std::uint8_t s) { return { Scale::secondary, s }; }
constexpr Entry N(std::uint8_t s) { return { Scale::neutral, s }; }

// Which shade each palette entry takes.
constexpr std::array<Entry, ui_core::ThemePalette::numEntries> paletteShades { {
    N(2), N(1), N(3), N(4), N(1), N(0), N(0), P(6), N(8), P(9),  // 0-9
    N(1), N(5), N(4), N(0), N(0), N(0), N(3), N(2), N(4), P(5),  // 10-19
    P(6), P(7), P(10), P(6), P(5), S(6), S(7), S(10), S(6), N(0), // 20-29
    N(9), N(6), N(3), P(5), P(8), N(0), P(4), N(5), P(6), N(7),  // 30-39
    N(8), N(3), N(4), N(5), N(0), P(6), P(7), P(5), P(10), S(6), // 40-49
    S(7), S(5), S(10), N(0), P(6), N(8), P(7), N(1), N(4), N(1), // 50-59
    P(7), S(7), P(4), P(8), N(0), N(1), N(2), N(8), N(3), N(0),  // 60-69
    N(8),                                                        // 70
} };
} // namespace

// The generation moves on every call, even when every value was ignored or unchanged, so cached
// palettes rebuild after any call.
void setThemeSettings(ThemeSettings& settings,
                      float primaryHue,
                      float secondaryHue,
                      float primarySaturationScale,
                      float secondarySaturationScale,
                      bool glowEnabled,
                      float glowIntensity)
{
    storeClamped(settings.primaryHue, primaryHue, 0.0f, 1.0f);
    storeClamped(settings.secondaryHue, secondaryHue, 0.0f, 1.0f);
    storeClamped(settings.primarySaturationScale, primarySaturationScale, 0.25f, 2.0f);
    storeClamped(settings.secondarySaturationScale, secondarySaturationScale, 0.25f, 2.0f);
    settings.glowEnabled = glowEnabled;
    storeClamped(settings.glowIntensity, glowIntensity, 0.0f, 1.0f);
    settings.generation.fetch_add(1);
}

namespace ui_core
{
// These read the global record at call time, so results follow the last setThemeSettings call.
juce::Colour primaryShade(std::size_t index)
{
    return shadeColour(primaryScale, index, themeSettings.primaryHue, themeSettings.primarySaturationScale);
}

juce::Colour secondaryShade(std::size_t index)
{
    return shadeColour(secondaryScale, index, themeSettings.secondaryHue, themeSettings.secondarySaturationScale);
}

juce::Colour neutralShade(std::size_t index)
{
    // The neutral scale is tinted with the primary hue.
    return shadeColour(neutralScale, index, themeSettings.primaryHue, themeSettings.primarySaturationScale);
}

// Each caller keeps its own builtFor, so several caches can track the same generation
// independently.
bool themeGenerationMoved(int& builtFor) noexcept
{
    const int current = themeSettings.generation.load(std::memory_order_relaxed);
    if (current == builtFor)
        return false;
    builtFor = current;
    return true;
}

const ThemePalette& getThemePalette()
{
    static ThemePalette palette;
    // -1 differs from the initial generation 0, so the first call always builds.
    static int builtFor = -1;
    if (themeGenerationMoved(builtFor))
    {
        // The palette is built into a local and copied whole, so the shared record is replaced
        // only once every entry is computed.
        ThemePalette fresh;
        for (std::size_t i = 0; i < ThemePalette::numEntries; ++i)
        {
            const auto& entry = paletteShades[i];
            // For example, entry 55 is N(8), which becomes neutralShade(8).
            switch (entry.scale)
            {
                case Scale::primary: fresh.entries[i] = primaryShade(entry.shade); break;
                case Scale::secondary: fresh.entries[i] = secondaryShade(entry.shade); break;
                case Scale::neutral: fresh.entries[i] = neutralShade(entry.shade); break;
            }
        }
        palette = fresh;
    }
    return palette;
}
} // namespace ui_core
