#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <atomic>
#include <cstddef>

// The theme every colour of the editor derives from: two hues, a saturation
// scale for each, and the glow switch with its intensity. One record per
// loaded module, shared by every plug-in instance and editor in the process.
struct ThemeSettings
{
    float primaryHue = 0.011f;
    float secondaryHue = 0.086f;
    float primarySaturationScale = 1.0f;
    float secondarySaturationScale = 1.0f;
    bool glowEnabled = true;
    float glowIntensity = 0.716f;
    // Moves on every write; cached palettes and tokens rebuild when it does.
    std::atomic<int> generation { 0 };
};

// The one global record. Written only through setThemeSettings.
extern ThemeSettings themeSettings;

// Clamps each value into its range (hues and glow intensity 0..1, saturation
// scales 0.25..2), stores the six fields in order, then increments the
// generation atomically. A value that is not finite (a damaged theme file)
// leaves its field unchanged.
void setThemeSettings(ThemeSettings& settings,
                      float primaryHue,
                      float secondaryHue,
                      float primarySaturationScale,
                      float secondarySaturationScale,
                      bool glowEnabled,
                      float glowIntensity);

namespace ui_core
{
// One shade of a scale for the current settings. An index past the end of the
// scale reads the last shade (10 for primary and secondary, 9 for neutral).
juce::Colour primaryShade(std::size_t index);
juce::Colour secondaryShade(std::size_t index);
juce::Colour neutralShade(std::size_t index);

inline constexpr std::size_t numPrimaryShades = 11;
inline constexpr std::size_t numSecondaryShades = 11;
inline constexpr std::size_t numNeutralShades = 10;

// The 71 theme colours, addressed by position (entry 55 is neutral shade 8).
struct ThemePalette
{
    static constexpr std::size_t numEntries = 71;
    std::array<juce::Colour, numEntries> entries {};

    const juce::Colour& operator[](std::size_t index) const noexcept { return entries[index]; }
    std::size_t size() const noexcept { return numEntries; }
};

// The palette for the current settings. The reference is to one shared record
// that is rebuilt in place inside this call after each theme change; callers
// copy what they need at once.
const ThemePalette& getThemePalette();

// The generation the record was last built for, kept by each cached getter.
// Returns true when the caller must rebuild (and records the new generation).
bool themeGenerationMoved(int& builtFor) noexcept;
} // namespace ui_core
