/*
 * Builds the design-token records behind the header's getters. Each getter owns a function-local
 * static record and a static generation counter starting at -1. It passes both, with a build
 * lambda, to cachedRecord, which rebuilds only when themeGenerationMoved reports a change for that
 * counter. Colour entries call primaryShade, secondaryShade and neutralShade inside the lambda, so
 * they are evaluated at rebuild time; the number entries are fixed literals.
 */
#include "widgets/DesignTokens.h"

#include "widgets/ThemeSettings.h"

namespace ui_core
{
namespace
{
// Holds a record and rebuilds it in place when the theme generation moved.
template <typename Record, typename Build>
const Record& cachedRecord(Record& record, int& builtFor, Build build)
{
    if (themeGenerationMoved(builtFor))
    {
        // Builds into a fresh default record and assigns it whole. Entries a lambda does not set,
        // such as most slots of the curve-view arrays, come back default or zero rather than
        // keeping values from an earlier build.
        Record fresh;
        build(fresh);
        record = fresh;
    }
    // The same static is returned on every call. A caller that holds the reference sees its
    // contents change after a rebuild.
    return record;
}

// Takes at most six alphas, the size of the fixed array, and stores their count. The minimum
// height of 32 and minimum width of 72 are the same for every variant.
ButtonVariantTokens makeVariant(std::array<juce::Colour, 6> colours,
                                std::initializer_list<float> alphas,
                                float radius,
                                int paddingX,
                                int paddingY)
{
    ButtonVariantTokens v;
    v.colours = colours;
    v.numAlphas = static_cast<int>(alphas.size());
    std::size_t i = 0;
    for (float a : alphas)
        v.alphas[i++] = a;
    v.cornerRadius = radius;
    v.paddingX = paddingX;
    v.paddingY = paddingY;
    v.minHeight = 32;
    v.minWidth = 72;
    return v;
}
} // namespace

const OpacityTokens& getOpacityTokens()
{
    static OpacityTokens record;
    static int builtFor = -1;
    return cachedRecord(record, builtFor, [](OpacityTokens& r) {
        // Thirty-two fractions, matching the array size; the last eight run from 1.0 down to 0.0.
        r.entries = { 0.4f, 0.6f, 0.8f,  0.4f, 0.6f, 0.8f,
                      0.4f, 0.6f, 0.6f, 0.4f, 0.6f, 0.6f,
                      0.1f, 0.2f, 0.3f,  0.1f, 0.2f, 0.25f,
                      0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                      1.0f, 0.8f, 0.6f, 0.4f, 0.15f, 0.1f, 0.05f, 0.0f };
    });
}

const ButtonTokens& getButtonTokens()
{
    static ButtonTokens record;
    static int builtFor = -1;
    return cachedRecord(record, builtFor, [](ButtonTokens& r) {
        // Short aliases for the three shade functions, so each variant fits on one line.
        const auto p = primaryShade;
        const auto s = secondaryShade;
        const auto n = neutralShade;
        r.variants[0] = makeVariant({ p(6), p(7), p(5), n(0), n(0), n(0) }, { 0.1f, 0.2f, 0.3f, 0.1f, 0.2f, 0.25f }, 8.0f, 16, 8);
        r.variants[1] = makeVariant({ s(6), s(7), s(5), n(0), n(0), n(0) }, { 0.1f, 0.2f, 0.3f, 0.1f, 0.2f, 0.25f }, 8.0f, 16, 8);
        r.variants[2] = makeVariant({ n(1), n(1), n(1), n(8), n(8), p(9) }, { 0.4f, 0.6f, 0.6f, 0.4f, 0.6f, 0.6f }, 6.0f, 16, 8);
        r.variants[3] = makeVariant({ n(4), n(4), n(4), n(8), n(8), n(1) }, { 0.4f, 0.6f, 0.6f, 0.4f, 0.6f, 0.6f }, 8.0f, 16, 8);
        // Passes only five alphas, so numAlphas is 5 and alphas[5] stays 0.
        r.variants[4] = makeVariant({ p(6), p(6), p(6), n(0), n(0), n(0) }, { 0.2f, 0.3f, 0.4f, 0.6f, 0.8f }, 2.0f, 16, 8);
        // The only variant with zero padding on both axes.
        r.variants[5] = makeVariant({ n(4), n(4), n(4), n(8), n(8), n(1) }, { 0.0f, 0.0f, 0.3f, 0.1f, 0.2f, 0.25f }, 8.0f, 0, 0);
    });
}

const IconButtonTokens& getIconButtonTokens()
{
    static IconButtonTokens record;
    static int builtFor = -1;
    return cachedRecord(record, builtFor, [](IconButtonTokens& r) {
        r.colours = { primaryShade(6), neutralShade(8), primaryShade(7), neutralShade(4), neutralShade(1), primaryShade(6) };
        r.ints = { 14, 24, 26, 6 };
        r.cornerRadius = 8.0f;
    });
}

const SurfaceTokens& getSurfaceTokens()
{
    static SurfaceTokens record;
    static int builtFor = -1;
    return cachedRecord(record, builtFor, [](SurfaceTokens& r) {
        r.entries = { neutralShade(0), neutralShade(9), neutralShade(6), neutralShade(3),
                      primaryShade(5), primaryShade(8), neutralShade(0) };
    });
}

const CurveViewTokens& getCurveViewTokens()
{
    static CurveViewTokens record;
    static int builtFor = -1;
    return cachedRecord(record, builtFor, [](CurveViewTokens& r) {
        const auto p = primaryShade;
        const auto s = secondaryShade;
        const auto n = neutralShade;
        // The first fifteen entries are colours, copied to the same indices 0 to 14.
        const std::array<juce::Colour, 15> colours { n(1), p(7), p(4), p(8), n(2), p(6), p(10), s(7), s(10),
                                                     n(4), p(7), n(4), n(4), n(4), n(4) };
        for (std::size_t i = 0; i < colours.size(); ++i)
            r.colours[i] = colours[i];
        const std::array<float, 13> floats { 0.05f, 0.1f, 0.15f, 0.0f, 0.8f, 0.1f, 2.0f,
                                             1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 6.0f };
        // The 13 floats land at entries 15 to 27, matching the header's layout: 0.05 is entry 15
        // and 6.0 is entry 27.
        for (std::size_t i = 0; i < floats.size(); ++i)
            r.floats[15 + i] = floats[i];
        // Each remaining entry is stored in the array of its kind at its own index; the other two
        // arrays keep their defaults there.
        r.ints[28] = 16;
        r.colours[29] = n(0);
        r.colours[30] = p(7);
        r.floats[31] = 3.75f;
        r.ints[32] = 4;
        r.floats[33] = 1.5f;
    });
}

const ControlTokens& getControlTokens()
{
    static ControlTokens record;
    static int builtFor = -1;
    return cachedRecord(record, builtFor, [](ControlTokens& r) {
        // Entries 0 to 2; the named fields that follow are entries 3 to 8.
        r.colours = { neutralShade(8), neutralShade(3), neutralShade(3) };
        r.fillAlpha = 0.6f;
        r.outlineAlpha = 0.8f;
        r.cornerRadius = 4.0f;
        r.itemPaddingX = 16;
        r.itemPaddingY = 6;
        r.outlineWidth = 1.0f;
    });
}

const RadiusTokens& getRadiusTokens()
{
    static RadiusTokens record;
    static int builtFor = -1;
    return cachedRecord(record, builtFor, [](RadiusTokens& r) {
        // Entry 7 (12.0) is the radius the dialog card uses.
        r.entries = { 0.0f, 2.0f, 4.0f, 6.0f, 8.0f, 8.0f, 10.0f, 12.0f };
    });
}

const SpacingTokens& getSpacingTokens()
{
    static SpacingTokens record;
    static int builtFor = -1;
    return cachedRecord(record, builtFor, [](SpacingTokens& r) {
        r.entries = { 6, 16, 8, 0, 2, 3, 4, 8, 12 };
    });
}

const StrokeTokens& getStrokeTokens()
{
    static StrokeTokens record;
    static int builtFor = -1;
    return cachedRecord(record, builtFor, [](StrokeTokens& r) {
        // Entry 1 (1.0) is the stroke the dialog card uses.
        r.entries = { 4.0f, 1.0f, 1.5f, 2.0f, 2.5f };
    });
}
} // namespace ui_core
