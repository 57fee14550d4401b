/*
 * Builds brush strategies by type and fills the brush parameters with fixed presets for each size.
 * setType stores the type, swaps in a fresh strategy and then applies the current size again, so a
 * type change loads the new type's preset for the size already chosen. The three noise brushes
 * share one preset layout and a helper that copies it into the parameters.
 */
#include "curve_editor/BrushSettings.h"

#include "curve_editor/NoiseBrushStrategy.h"

namespace transfer_function_editor::Services
{
namespace
{
// One size's settings for a noise brush; frequencyScale is written to noiseWavelength.
struct NoisePreset
{
    int radius;
    double frequencyScale, rate, amplitude, intensity;
};

void applyNoisePreset(BrushParams& p, const NoisePreset& preset, bool setsOctaves)
{
    p.radiusSamples = preset.radius;
    p.noiseWavelength = preset.frequencyScale;
    p.rate = preset.rate;
    p.amplitude = preset.amplitude;
    p.intensity = preset.intensity;
    // Spray and Texture reset octaves to 4 and persistence to 0.5; Smudge passes false and keeps
    // whatever octave settings it had.
    if (setsOctaves)
    {
        p.octaves = 4;
        p.persistence = 0.5;
    }
}
} // namespace

std::unique_ptr<IBrushStrategy> makeBrushStrategy(BrushType type)
{
    switch (type)
    {
        case BrushType::Standard: return std::make_unique<StandardBrushStrategy>();
        case BrushType::Roller: return std::make_unique<RollerBrushStrategy>();
        case BrushType::Spray: return std::make_unique<SprayBrushStrategy>();
        case BrushType::Smudge: return std::make_unique<SmudgeBrushStrategy>();
        case BrushType::Texture: return std::make_unique<TextureBrushStrategy>();
    }
    // Reached only for a value outside the enumerators; createStrategy then keeps the old
    // strategy.
    return nullptr;
}

void BrushSettings::createStrategy()
{
    if (auto fresh = makeBrushStrategy(type))
        strategy = std::move(fresh);
}

void BrushSettings::setType(BrushType newType)
{
    type = newType;
    createStrategy();
    setSize(size);
}

void BrushSettings::setSize(BrushSize newSize)
{
    size = newSize;
    const auto s = static_cast<int>(newSize);
    // The size is stored even when out of range, but each table has three entries, so any index
    // other than 0 to 2 returns before a table is read.
    if (s < 0 || s > 2)
        return;

    // Each table is indexed Small, Medium, Large: a Medium Roller gets radius 200 and strength
    // 0.5.
    static constexpr int standardRadius[] = { 24, 32, 64 };
    static constexpr int wideRadius[] = { 100, 200, 400 };
    static constexpr double rollerStrengths[] = { 0.25, 0.5, 1.0 };
    static constexpr NoisePreset spray[] = { { 100, 15.0, 0.015, 0.12, 0.5 },
                                             { 200, 10.0, 0.03, 0.15, 0.7 },
                                             { 400, 5.0, 0.045, 0.18, 1.0 } };
    static constexpr NoisePreset smudge[] = { { 100, 15.0, 0.03, 0.1, 0.5 },
                                              { 200, 10.0, 0.05, 0.13, 0.7 },
                                              { 400, 5.0, 0.07, 0.15, 1.0 } };
    static constexpr NoisePreset texture[] = { { 100, 15.0, 0.03, 0.2, 0.5 },
                                               { 200, 10.0, 0.05, 0.26, 0.7 },
                                               { 400, 5.0, 0.07, 0.3, 1.0 } };

    switch (type)
    {
        // Standard only changes its radius; all other parameters keep their values.
        case BrushType::Standard: params.radiusSamples = standardRadius[s]; break;
        case BrushType::Roller:
            params.radiusSamples = wideRadius[s];
            params.rollerStrength = rollerStrengths[s];
            break;
        case BrushType::Spray: applyNoisePreset(params, spray[s], true); break;
        case BrushType::Smudge: applyNoisePreset(params, smudge[s], false); break;
        case BrushType::Texture: applyNoisePreset(params, texture[s], true); break;
    }
}
} // namespace transfer_function_editor::Services
