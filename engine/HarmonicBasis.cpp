/*
 * Harmonic shape tables on the transfer grid. precompute fills maxHarmonic + 1 tables of
 * transferTableSize points in one block using the Chebyshev recurrence; evaluate sums
 * coefficient-weighted table values at the grid point nearest x, and falls back to computing shape
 * directly when no tables exist. onGrid hands out one shared, precomputed instance per harmonic
 * count, holding only weak pointers so the tables are freed when the last holder releases them.
 */
#include "engine/HarmonicBasis.h"

#include "engine/TableGrid.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

namespace dsp_core
{
HarmonicBasis::HarmonicBasis(int numHarmonics) noexcept : maxHarmonic(std::max(0, numHarmonics))
{
}

double HarmonicBasis::shape(int n, double x) noexcept
{
    if (n <= 0)
        return 0.0;
    x = std::clamp(x, -1.0, 1.0);
    if (n == 1)
        return x;
    // For example n = 2 and x = 0.5 give cos(2π/3) = -0.5, which matches 2x² - 1.
    if ((n % 2) == 1)
        return std::sin(n * std::asin(x));
    return std::cos(n * std::acos(x));
}

void HarmonicBasis::precompute(double xMin, double xMax)
{
    // A second call returns at once, even with a different xMin or xMax.
    if (ready && tableSize == transferTableSize)
        return;

    const auto size = static_cast<std::size_t>(transferTableSize);
    // Every table is written below, once: the memory is not cleared first (26 MB for 200
    // harmonics, a new mixer's largest cost). Table 0 is the zero shape.
    tables.reset(new double[static_cast<std::size_t>(maxHarmonic + 1) * size]);
    std::fill(tables.get(), tables.get() + size, 0.0);
    if (maxHarmonic >= 1)
    {
        double* first = tables.get() + size;
        for (std::size_t j = 0; j < size; ++j)
        {
            // Point 0 lands on xMin and the last point on xMax.
            const double x = static_cast<double>(j) * (xMax - xMin) / (transferTableSize - 1) + xMin;
            first[j] = std::isfinite(x) ? std::clamp(x, -1.0, 1.0) : 0.0;
        }
    }

    // Chebyshev recurrence, a whole table at a time: T(n) = 2x T(n-1) - T(n-2). Even
    // shapes are T(n), odd shapes sin(n asin x) = (-1)^((n-1)/2) T(n), so the sign of the
    // tables read back is undone where a shape was negated.
    const auto sign = [](int n) { return (n % 2) == 1 && ((n - 1) / 2) % 2 == 1 ? -1.0 : 1.0; };
    const double* x = tables.get() + size;
    for (int n = 2; n <= maxHarmonic; ++n)
    {
        double* out = tables.get() + static_cast<std::size_t>(n) * size;
        const double* t1 = out - size;
        const double s1 = sign(n - 1);
        const double s = sign(n);
        // Table 0 holds zeros, not T(0) = 1, so T(2) = 2x² - 1 is written out rather than taken
        // from the recurrence.
        if (n == 2)
        {
            for (std::size_t j = 0; j < size; ++j)
                out[j] = s * (2.0 * x[j] * x[j] - 1.0);
            continue;
        }
        const double* t2 = t1 - size;
        const double s2 = sign(n - 2);
        // Multiplying by s1 and s2 turns the stored shapes back into T(n-1) and T(n-2);
        // multiplying by s stores the shape. For n = 3, sign is -1 because sin(3 asin x) = 3x -
        // 4x³ = -T(3).
        for (std::size_t j = 0; j < size; ++j)
            out[j] = s * (2.0 * x[j] * (s1 * t1[j]) - s2 * t2[j]);
    }

    ready = true;
    tableSize = transferTableSize;
}

std::shared_ptr<const HarmonicBasis> HarmonicBasis::onGrid(int numHarmonics)
{
    static std::mutex mutex;
    static std::map<int, std::weak_ptr<const HarmonicBasis>> made;
    const std::lock_guard<std::mutex> lock(mutex);
    // A new count inserts an empty weak pointer, whose lock fails; entries are never erased.
    // Building under the lock makes a concurrent caller wait instead of building a second copy.
    auto& slot = made[numHarmonics];
    if (auto basis = slot.lock())
        return basis;
    auto basis = std::make_shared<HarmonicBasis>(numHarmonics);
    basis->precompute(-1.0, 1.0);
    slot = basis;
    return basis;
}

double HarmonicBasis::evaluate(double x, const std::vector<double>& coefficients) const noexcept
{
    // In the table path coefficients past maxHarmonic are ignored; the fallback path uses every
    // coefficient given.
    if (coefficients.size() < static_cast<std::size_t>(maxHarmonic) + 1)
        return 0.0;
    if (!std::isfinite(x))
        return 0.0;

    double sum = 0.0;
    if (ready && tableSize == transferTableSize)
    {
        // Nearest grid point: with the 16384-point grid, x = 0 gives 8191.5, which rounds to 8192.
        const double position = std::round((x + 1.0) * (transferTableSize - 1) * 0.5);
        const auto j = static_cast<std::size_t>(std::clamp(position, 0.0, double(transferTableSize - 1)));
        for (int n = 1; n <= maxHarmonic; ++n)
            sum += tables[static_cast<std::size_t>(n) * static_cast<std::size_t>(tableSize) + j] * coefficients[static_cast<std::size_t>(n)];
        return sum;
    }

    for (std::size_t n = 1; n < coefficients.size(); ++n)
        sum += shape(static_cast<int>(n), x) * coefficients[n];
    return sum;
}

const double* HarmonicBasis::getTable(int n) const noexcept
{
    // Null until precompute has run or when n lies outside 0 to maxHarmonic.
    if (!ready || n < 0 || n > maxHarmonic)
        return nullptr;
    return tables.get() + static_cast<std::size_t>(n) * static_cast<std::size_t>(tableSize);
}
} // namespace dsp_core
