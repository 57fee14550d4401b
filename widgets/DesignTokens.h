#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstddef>

// The design tokens: alphas, button, icon-button, surface, curve-view and
// control values, radii, spacings and strokes. Entries are addressed by
// position. Colour entries are computed from the theme's shade scales; every
// getter returns one shared record that it rebuilds in place on its first call
// after a theme change.
namespace ui_core
{
struct OpacityTokens
{
    std::array<float, 32> entries {};
    float operator[](std::size_t index) const noexcept { return entries[index]; }
};

// One button variant: six colours, five or six alphas, a corner radius and
// four ints (horizontal padding, vertical padding, minimum height, minimum
// width).
struct ButtonVariantTokens
{
    std::array<juce::Colour, 6> colours {};
    std::array<float, 6> alphas {};
    int numAlphas = 6; // variant 4 carries five
    float cornerRadius = 0.0f;
    int paddingX = 0;
    int paddingY = 0;
    int minHeight = 0;
    int minWidth = 0;
};

struct ButtonTokens
{
    std::array<ButtonVariantTokens, 6> variants {};
    const ButtonVariantTokens& operator[](std::size_t index) const noexcept { return variants[index]; }
};

struct IconButtonTokens
{
    std::array<juce::Colour, 6> colours {};
    std::array<int, 4> ints {};
    float cornerRadius = 0.0f;
};

struct SurfaceTokens
{
    std::array<juce::Colour, 7> entries {};
    const juce::Colour& operator[](std::size_t index) const noexcept { return entries[index]; }
};

// Entries 0-14 colours, 15-27 floats, 28 int, 29-30 colours, 31 float,
// 32 int, 33 float; each stored in the array of its kind at its own position.
struct CurveViewTokens
{
    static constexpr std::size_t numEntries = 34;
    std::array<juce::Colour, numEntries> colours {};
    std::array<float, numEntries> floats {};
    std::array<int, numEntries> ints {};

    juce::Colour colour(std::size_t entry) const noexcept { return colours[entry]; }
    float number(std::size_t entry) const noexcept { return floats[entry]; }
    int integer(std::size_t entry) const noexcept { return ints[entry]; }
};

// Entries 0-2 colours, 3-5 floats, 6-7 ints, 8 float.
struct ControlTokens
{
    std::array<juce::Colour, 3> colours {};
    float fillAlpha = 0.0f;     // entry 3
    float outlineAlpha = 0.0f;  // entry 4
    float cornerRadius = 0.0f;  // entry 5
    int itemPaddingX = 0;       // entry 6
    int itemPaddingY = 0;       // entry 7
    float outlineWidth = 0.0f;  // entry 8
};

struct RadiusTokens
{
    std::array<float, 8> entries {};
    float operator[](std::size_t index) const noexcept { return entries[index]; }
};

struct SpacingTokens
{
    std::array<int, 9> entries {};
    int operator[](std::size_t index) const noexcept { return entries[index]; }
};

struct StrokeTokens
{
    std::array<float, 5> entries {};
    float operator[](std::size_t index) const noexcept { return entries[index]; }
};

const OpacityTokens& getOpacityTokens();
const ButtonTokens& getButtonTokens();
const IconButtonTokens& getIconButtonTokens();
const SurfaceTokens& getSurfaceTokens();
const CurveViewTokens& getCurveViewTokens();
const ControlTokens& getControlTokens();
const RadiusTokens& getRadiusTokens();
const SpacingTokens& getSpacingTokens();
const StrokeTokens& getStrokeTokens();
} // namespace ui_core
