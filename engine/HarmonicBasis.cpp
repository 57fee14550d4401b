#include "engine/HarmonicBasis.h"

#include "engine/TableGrid.h"

#include <algorithm>
#include <cmath>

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
    if ((n % 2) == 1)
        return std::sin(n * std::asin(x));
    return std::cos(n * std::acos(x));
}

void HarmonicBasis::precompute(double xMin, double xMax)
{
    if (ready && tableSize == transferTableSize)
        return;

    const auto size = static_cast<std::size_t>(transferTableSize);
    tables.assign(static_cast<std::size_t>(maxHarmonic + 1) * size, 0.0);

    for (int j = 0; j < transferTableSize; ++j)
    {
        double x = j * (xMax - xMin) / (transferTableSize - 1) + xMin;
        x = std::isfinite(x) ? std::clamp(x, -1.0, 1.0) : 0.0;

        // Chebyshev recurrence: T(n) = 2x T(n-1) - T(n-2). Even shapes are T(n),
        // odd shapes sin(n asin x) = (-1)^((n-1)/2) T(n).
        double previous = 1.0;
        double current = x;
        for (int n = 1; n <= maxHarmonic; ++n)
        {
            if (n > 1)
            {
                const double next = 2.0 * x * current - previous;
                previous = current;
                current = next;
            }
            const bool negate = (n % 2) == 1 && ((n - 1) / 2) % 2 == 1;
            tables[static_cast<std::size_t>(n) * size + static_cast<std::size_t>(j)] = negate ? -current : current;
        }
    }

    ready = true;
    tableSize = transferTableSize;
}

double HarmonicBasis::evaluate(double x, const std::vector<double>& coefficients) const noexcept
{
    if (coefficients.size() < static_cast<std::size_t>(maxHarmonic) + 1)
        return 0.0;
    if (!std::isfinite(x))
        return 0.0;

    double sum = 0.0;
    if (ready && tableSize == transferTableSize)
    {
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
    if (!ready || n < 0 || n > maxHarmonic)
        return nullptr;
    return tables.data() + static_cast<std::size_t>(n) * static_cast<std::size_t>(tableSize);
}
} // namespace dsp_core
