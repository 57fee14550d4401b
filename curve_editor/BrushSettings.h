#pragma once

#include <cstdint>
#include <memory>

namespace transfer_function_editor::Services
{
// Parameters that the brushes read. Snapshots copy this record whole.
struct BrushParams
{
    std::uint8_t falloffShape = 0; // 0 Gaussian, 1 Hamming, 2 Hann, 3 triangular
    int radiusSamples = 80;
    double sigma = 0.4;
    double rollerStrength = 0.5;
    double noiseWavelength = 40.0;
    double rate = 0.05;
    double amplitude = 0.2;
    double intensity = 0.5;
    int octaves = 4;
    double persistence = 0.5;
};

// How a brush applies its stroke to a curve.
class BrushStrategy
{
public:
    virtual ~BrushStrategy() = default;
};

class StandardBrushStrategy : public BrushStrategy
{
};

// The brush state the curve editor owns: type, size, strategy and parameters.
struct BrushSettings
{
    enum class Type : std::uint8_t
    {
        standard = 0,
        roller,
        spray,
        smudge,
        texture
    };

    enum class Size : std::uint8_t
    {
        small = 0,
        medium,
        large
    };

    Type type = Type::standard;
    Size size = Size::medium;
    std::unique_ptr<BrushStrategy> strategy = std::make_unique<StandardBrushStrategy>();
    BrushParams params;
};
} // namespace transfer_function_editor::Services
