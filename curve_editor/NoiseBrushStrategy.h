#pragma once

#include "curve_editor/BrushStrategy.h"

#include <random>
#include <vector>

namespace transfer_function_editor::Services
{
// Adds a noise pattern to the lane. The pattern is generated once per stroke over
// the whole table and then pushed in dab by dab; each stroke gets a new seed and sign.
class NoiseBrushStrategy : public IBrushStrategy
{
public:
    explicit NoiseBrushStrategy(double scale);

    std::vector<BrushChange> computeChanges(int centre, double target, const SampleReader& read,
                                            const BrushParams& params, int tableSize,
                                            std::optional<int> lockedIndex) override;
    bool interpolatesStroke() const override { return false; }
    void beginStroke() override;
    double advanceStroke() override;
    bool repeatsWhileHeld() const override { return false; }

    // end - start + 1 noise values for table indices start..end.
    virtual std::vector<double> generateNoise(int start, int end, const BrushParams& params, int tableSize) = 0;

    double getAmplitude() const noexcept { return amplitude; }
    int getStrokeSeed() const noexcept { return strokeSeed; }
    int getSign() const noexcept { return sign; }
    // Fixes the next stroke's seed and sign, for tests that work values out by hand.
    void setStrokeSeedForTesting(int seed, int newSign) noexcept { strokeSeed = seed; sign = newSign; }

protected:
    std::mt19937 generator;
    int strokeSeed = 0;
    int sign = 1;
    double amplitude = 0.0;
    double rate = 0.0;
    double scale = 1.0;
    std::vector<double> noise;
    int cachedTableSize = 0;
};

// A sine wave whose frequency wanders with gradient noise.
class SprayBrushStrategy : public NoiseBrushStrategy
{
public:
    SprayBrushStrategy() : NoiseBrushStrategy(0.25) {}
    std::vector<double> generateNoise(int start, int end, const BrushParams& params, int tableSize) override;
};

// Smoothed uniform noise.
class SmudgeBrushStrategy : public NoiseBrushStrategy
{
public:
    SmudgeBrushStrategy() : NoiseBrushStrategy(1.0) {}
    std::vector<double> generateNoise(int start, int end, const BrushParams& params, int tableSize) override;
};

// Fractal gradient noise.
class TextureBrushStrategy : public NoiseBrushStrategy
{
public:
    TextureBrushStrategy() : NoiseBrushStrategy(1.0) {}
    std::vector<double> generateNoise(int start, int end, const BrushParams& params, int tableSize) override;
};

// One-dimensional gradient noise summed over octaves, in [-1, 1].
double gradientNoise(double x, int seed, int octaves, double persistence);

// Rotates a whole-table noise vector so that the zero crossing nearest the centre
// lands on it, and makes the centre exactly 0.
void alignNoiseToCentre(std::vector<double>& noise, int tableSize);
} // namespace transfer_function_editor::Services
