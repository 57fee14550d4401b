#pragma once

#include <memory>
#include <vector>

namespace dsp_core
{
// Harmonic shapes precomputed on the table grid: shape 1 is x, odd n >= 3 is sin(n asin x),
// even n is cos(n acos x), shape 0 is zero.
class HarmonicBasis
{
public:
    explicit HarmonicBasis(int numHarmonics) noexcept;

    // Fills the tables over [xMin, xMax] (inputs clamped to [-1, 1]); nothing when already computed.
    void precompute(double xMin, double xMax);

    // The basis over the whole table grid ([-1, 1]) with this many harmonics, computed
    // once and shared read-only by every mixer and renderer that holds it (200 harmonics
    // are 26 MB of tables): made again only after the last holder let it go. Call it off
    // the audio thread; reading the tables needs no lock.
    static std::shared_ptr<const HarmonicBasis> onGrid(int numHarmonics);

    // Sum of coefficients[n] * shape n (n >= 1); 0 when fewer than maxHarmonic + 1 coefficients.
    double evaluate(double x, const std::vector<double>& coefficients) const noexcept;

    // One harmonic shape computed directly; x is clamped to [-1, 1].
    static double shape(int n, double x) noexcept;

    int getMaxHarmonic() const noexcept { return maxHarmonic; }
    bool isReady() const noexcept { return ready; }
    int getTableSize() const noexcept { return tableSize; }

    // Table n (0 ... maxHarmonic) of tableSize points; null until computed.
    const double* getTable(int n) const noexcept;

    const int maxHarmonic;

private:
    std::unique_ptr<double[]> tables; // (maxHarmonic + 1) tables back to back
    bool ready = false;
    int tableSize = 0;
};
} // namespace dsp_core
