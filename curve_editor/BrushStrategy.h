#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace transfer_function_editor::Services
{
// Parameters that the brushes read. Snapshots copy this record whole.
struct BrushParams
{
    std::uint8_t falloffShape = 0; // 0 Gaussian, 1 Hamming, 2 Hann, 3 triangular
    int radiusSamples = 80;        // half-width of a dab in table samples
    double sigma = 0.4;            // Gaussian width relative to the radius
    double rollerStrength = 0.5;
    double noiseWavelength = 40.0; // the spray's frequency scale
    double rate = 0.05;
    double amplitude = 0.2;
    double intensity = 0.5;
    int octaves = 4;
    double persistence = 0.5;
};

// One sample a dab changes, with its new value.
struct BrushChange
{
    int index = 0;
    double value = 0.0;
};

using SampleReader = std::function<double(int)>;

// Decides which samples one dab changes and to what.
class IBrushStrategy
{
public:
    virtual ~IBrushStrategy() = default;

    // Changes of a dab centred at centre, in increasing index order. The dab never
    // reaches the locked index nor anything beyond it, seen from the centre.
    virtual std::vector<BrushChange> computeChanges(int centre, double target, const SampleReader& read,
                                                    const BrushParams& params, int tableSize,
                                                    std::optional<int> lockedIndex) = 0;
    // True when successive pointer positions of a stroke are joined by a straight line.
    virtual bool interpolatesStroke() const = 0;
    virtual void beginStroke() {}
    // Grows the brush's strength before a continued dab; returns the new level.
    virtual double advanceStroke() { return 0.0; }
    virtual bool repeatsWhileHeld() const = 0;
    virtual void tick(double /*seconds*/) {}
    virtual void resetHistory() {}
};

// Pulls samples towards the pointer's value through a falloff window.
class StandardBrushStrategy : public IBrushStrategy
{
public:
    std::vector<BrushChange> computeChanges(int centre, double target, const SampleReader& read,
                                            const BrushParams& params, int tableSize,
                                            std::optional<int> lockedIndex) override;
    bool interpolatesStroke() const override { return true; }
    bool repeatsWhileHeld() const override { return false; }
};

// Smooths towards a running mean; keeps smoothing while held.
class RollerBrushStrategy : public IBrushStrategy
{
public:
    std::vector<BrushChange> computeChanges(int centre, double target, const SampleReader& read,
                                            const BrushParams& params, int tableSize,
                                            std::optional<int> lockedIndex) override;
    bool interpolatesStroke() const override { return false; }
    void beginStroke() override;
    double advanceStroke() override;
    bool repeatsWhileHeld() const override { return true; }
    void tick(double seconds) override;
    void resetHistory() override;

    double getStrength() const noexcept { return strength; }

private:
    double strength = 0.0;
    double rate = 0.0;
    std::vector<double> smoothed;
    int cachedTableSize = 0;
};

// The dab range of every brush: [lo, hi] around centre, clamped to the table and
// stopped one sample short of a locked index that lies within it.
struct DabRange
{
    int lo = 0;
    int hi = -1;
};
DabRange dabRange(int centre, int radius, int tableSize, std::optional<int> lockedIndex) noexcept;

// Gaussian weight at distance d from the centre of a dab of radius r.
double gaussianWeight(double d, int radius, double sigma) noexcept;

// Weight of the standard brush's window; negative for an unknown shape.
double falloffWeight(int shape, double d, int radius, double sigma) noexcept;
} // namespace transfer_function_editor::Services
