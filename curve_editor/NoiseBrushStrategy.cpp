/*
 * Implements the noise brushes. Each stroke draws a fresh seed and sign, builds one noise value
 * per table index on its first dab, and every dab adds that pattern to the lane's current samples,
 * scaled by a growing stroke amplitude and a Gaussian falloff around the dab centre. The three
 * subclasses differ only in how generateNoise builds the table: a sine whose phase speed is
 * steered by gradient noise, smoothed uniform noise, and fractal gradient noise. The smudge and
 * texture tables are shifted so that a zero crossing sits at the centre index; the spray table has
 * its phase zeroed there.
 */
#include "curve_editor/NoiseBrushStrategy.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace transfer_function_editor::Services
{
namespace
{
constexpr double twoPi = 6.28318530717958647692;

// Mixes the bits of a key so that neighbouring lattice keys give unrelated gradients.
std::uint32_t fmix32(std::uint32_t h) noexcept
{
    h ^= h >> 16;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    h *= 0xc2b2ae35u;
    h ^= h >> 16;
    return h;
}

// Noise coordinates divide by the radius; a zero radius counts as one sample.
double safeRadius(const BrushParams& params) noexcept
{
    return static_cast<double>(std::max(params.radiusSamples, 1));
}
} // namespace

double gradientNoise(double x, int seed, int octaves, double persistence)
{
    double total = 0.0;
    double weightSum = 0.0;
    double weight = 1.0;
    double frequency = 1.0;
    auto s = static_cast<std::uint32_t>(seed);
    // Each octave doubles the frequency, scales its weight by persistence and bumps the seed so
    // its gradients differ; two octaves at persistence 0.5 give (n0 + 0.5 * n1) / 1.5.
    for (int o = 0; o < octaves; ++o)
    {
        const double X = frequency * x;
        const double g = std::floor(X);
        const double t = X - g;
        // Going through int64 lets a negative cell wrap to a large unsigned key instead of
        // converting a negative double to unsigned directly.
        const auto k = static_cast<std::uint32_t>(static_cast<std::int64_t>(g));
        auto grad = [s](std::uint32_t key) { return fmix32(s ^ key) / 4294967295.0 * 2.0 - 1.0; };
        // Each cell end contributes its gradient times the distance from it, so every octave is 0
        // at integer coordinates; the fade 6t^5 - 15t^4 + 10t^3 blends the two smoothly.
        const double a = grad(k) * t;
        const double b = grad(k + 1u) * (t - 1.0);
        const double fade = t * t * t * (t * (6.0 * t - 15.0) + 10.0);
        total += (a + fade * (b - a)) * weight;
        weightSum += weight;
        weight *= persistence;
        frequency *= 2.0;
        s += 1u;
    }
    // Zero octaves or a non-finite sum give 0.
    return weightSum != 0.0 && std::isfinite(total) ? total / weightSum : 0.0;
}

void alignNoiseToCentre(std::vector<double>& noise, int tableSize)
{
    if (tableSize <= 0 || static_cast<int>(noise.size()) != tableSize)
        return;
    const int size = tableSize;
    const int m = tableSize / 2;
    int bestK = -1;
    int bestDistance = tableSize;
    // Looks for a pair k, k+1 that touches zero or changes sign; the strict comparison keeps the
    // lowest k on a tie.
    for (int k = 0; k + 1 < size; ++k)
    {
        const double a = noise[static_cast<size_t>(k)];
        const double b = noise[static_cast<size_t>(k + 1)];
        if (a == 0.0 || b == 0.0 || a * b < 0.0)
        {
            const int distance = std::abs(m - k);
            if (distance < bestDistance)
            {
                bestDistance = distance;
                bestK = k;
            }
        }
    }
    if (bestK >= 0 && bestK != m)
    {
        std::vector<double> rotated(noise.size());
        // rotated[m] takes noise[bestK]; with size 8, m 4 and bestK 6, rotated[j] = noise[(j + 2)
        // mod 8]. The double modulo keeps negative shifts in range.
        for (int j = 0; j < size; ++j)
            rotated[static_cast<size_t>(j)] = noise[static_cast<size_t>(((j + bestK - m) % size + size) % size)];
        noise.swap(rotated);
    }
    // The crossing lies between bestK and bestK + 1, so the centre is only near zero until here;
    // with no crossing the table stays unrotated but is still zeroed.
    noise[static_cast<size_t>(m)] = 0.0;
}

//==============================================================================
NoiseBrushStrategy::NoiseBrushStrategy(double scaleToUse) : scale(scaleToUse)
{
    // Each instance seeds from the system's random device, so strokes differ between runs.
    std::random_device device;
    generator.seed(device());
    strokeSeed = static_cast<int>(generator());
}

void NoiseBrushStrategy::beginStroke()
{
    // A rate never set falls back to 0.005, and the stroke's amplitude starts at one step of it.
    if (rate == 0.0)
        rate = 0.005;
    amplitude = rate * scale;
    strokeSeed = static_cast<int>(generator());
    // The sign comes from the top bit of a draw, so it is +1 or -1.
    sign = static_cast<std::int32_t>(generator()) < 0 ? 1 : -1;
    // Clearing the table makes the stroke's first dab generate a new one with the new seed.
    noise.clear();
    cachedTableSize = 0;
}

double NoiseBrushStrategy::advanceStroke()
{
    // Grows by one step per call and stops at 0.1 * scale; for the spray brush (scale 0.25) at
    // rate 0.005 it starts at 0.00125 and reaches the 0.025 cap after 19 calls.
    amplitude = std::min(amplitude + scale * rate, 0.1 * scale);
    return amplitude;
}

std::vector<BrushChange> NoiseBrushStrategy::computeChanges(int centre, double, const SampleReader& read,
                                                            const BrushParams& params, int tableSize,
                                                            std::optional<int> lockedIndex)
{
    std::vector<BrushChange> changes;
    if (tableSize <= 0)
        return changes;
    // A positive rate from the dab overrides the stored one; on the stroke's first dab it also
    // restarts the amplitude at one step.
    if (params.rate > 0.0)
    {
        rate = params.rate;
        if (noise.empty())
            amplitude = rate * scale;
    }
    if (noise.empty() || tableSize != cachedTableSize)
    {
        // The whole table is generated once from index 0; the resize pads or trims it to exactly
        // tableSize values.
        noise = generateNoise(0, tableSize - 1, params, tableSize);
        noise.resize(static_cast<size_t>(tableSize), 0.0);
        cachedTableSize = tableSize;
    }

    const int radius = std::max(params.radiusSamples, 0);
    const auto range = dabRange(centre, radius, tableSize, lockedIndex);
    changes.reserve(static_cast<size_t>(std::max(range.hi - range.lo + 1, 0)));
    for (int i = range.lo; i <= range.hi; ++i)
    {
        // Samples whose Gaussian weight falls below 0.001 are left out rather than written
        // unchanged.
        const double w = gaussianWeight(std::abs(centre - i), radius, params.sigma);
        if (w < 0.001)
            continue;
        // Each dab reads the current sample and adds the same stored noise again, so repeated dabs
        // accumulate until the clamp to [-1, 1].
        const double value = read(i) + w * amplitude * noise[static_cast<size_t>(i)];
        changes.push_back({ i, std::clamp(value, -1.0, 1.0) });
    }
    return changes;
}

//==============================================================================
std::vector<double> SprayBrushStrategy::generateNoise(int start, int end, const BrushParams& params, int tableSize)
{
    const int n = std::max(end - start + 1, 0);
    std::vector<double> out(static_cast<size_t>(n));
    if (n == 0)
        return out;

    const double r = safeRadius(params);
    auto shapeAt = [&](int index)
    {
        const double v = std::clamp(gradientNoise(index * params.intensity * 0.01 * (100.0 / r) * 8.0, strokeSeed,
                                                  params.octaves, params.persistence),
                                    -0.3, 0.3);
        // The clamped noise is stretched to u in [0, 1] and pushed away from 0.5: u = 0.625 gives
        // q = 0.5 and a shape of 0.75.
        const double u = (v + 0.3) / 0.6;
        const double q = std::sqrt(2.0 * std::abs(u - 0.5));
        return u < 0.5 ? 0.5 - q / 2.0 : 0.5 + q / 2.0;
    };

    // Smaller radii get a narrower, higher band of phase steps. Since span is the log in base of
    // high / low, base^(shape * span) runs from 1 to high / low; radius 10 uses 8..128 in base 2,
    // span 4, and shape 0.5 gives 8 * 4 = 32.
    double low = 0.025, high = 25.6, base = 6.0;
    if (params.radiusSamples <= 15)
    {
        low = 8.0;
        high = 128.0;
        base = 2.0;
    }
    else if (params.radiusSamples <= 30)
    {
        low = 0.05;
        high = 64.0;
        base = 4.0;
    }
    const double span = std::log(high / low) / std::log(base);
    // step spreads 4 pi over the table: two full cycles across it when the rest of the factor is
    // 1.
    const double step = twoPi * 2.0 / std::max(tableSize - 1, 1);
    auto incrementFor = [&](double shape) { return step * params.noiseWavelength * low * std::pow(base, shape * span); };

    std::vector<double> increments(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        increments[static_cast<size_t>(i)] = incrementFor(shapeAt(start + i));

    // The phase reaches 0 at the table's centre.
    const int m = tableSize / 2;
    double phase = 0.0;
    // Before the centre, the increments up to m are subtracted so the phase climbs to 0 at m; past
    // it, the first increment is used for every step between m and start.
    if (start < m)
    {
        for (int k = start; k < m; ++k)
            phase -= k <= end ? increments[static_cast<size_t>(k - start)] : incrementFor(shapeAt(k));
    }
    else if (start > m)
        phase = (start - m) * increments[0];

    for (int i = 0; i < n; ++i)
    {
        if (start + i == m)
            phase = 0.0; // exactly, whatever the sum of the steps before it rounded to
        out[static_cast<size_t>(i)] = std::sin(phase) * sign * params.amplitude;
        phase += increments[static_cast<size_t>(i)];
    }
    return out;
}

std::vector<double> SmudgeBrushStrategy::generateNoise(int start, int end, const BrushParams& params, int tableSize)
{
    const int n = std::max(end - start + 1, 0);
    std::vector<double> raw(static_cast<size_t>(n));
    std::mt19937 strokeGenerator(static_cast<std::uint32_t>(strokeSeed));
    for (int i = 0; i < n; ++i)
    {
        // A separate generator seeded with strokeSeed makes the raw noise depend only on the
        // stroke's seed, so the same seed rebuilds the same table.
        const std::uint64_t a = strokeGenerator();
        const std::uint64_t b = strokeGenerator();
        // b and the top 21 bits of a are combined into one fraction u; 2u - 1 centres it on zero.
        const double u = static_cast<double>(b * (std::uint64_t(1) << 21) + (a >> 11)) / 9007199254740992.0;
        raw[static_cast<size_t>(i)] = sign * params.amplitude * (2.0 * u - 1.0);
    }

    // The blur width grows with radius and intensity, never below one sample; radiusSamples 10 and
    // intensity 2 give sigma 4, reach 12 and a 13-entry kernel.
    const double sigma = std::max(params.radiusSamples * params.intensity * 0.2, 1.0);
    const int reach = static_cast<int>(3.0 * sigma);
    std::vector<double> kernel(static_cast<size_t>(reach + 1));
    for (int d = 0; d <= reach; ++d)
        kernel[static_cast<size_t>(d)] = std::exp(-0.5 * (d / sigma) * (d / sigma));

    std::vector<double> out(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j)
    {
        double sum = 0.0, weights = 0.0;
        // Near the ends the window is cut short and divided by the weights actually used, so edge
        // values are not pulled toward zero.
        const int lo = std::max(j - reach, 0), hi = std::min(j + reach, n - 1);
        for (int k = lo; k <= hi; ++k)
        {
            const double g = kernel[static_cast<size_t>(std::abs(k - j))];
            sum += raw[static_cast<size_t>(k)] * g;
            weights += g;
        }
        out[static_cast<size_t>(j)] = weights > 0.0 ? sum / weights : 0.0;
    }
    alignNoiseToCentre(out, tableSize);
    return out;
}

std::vector<double> TextureBrushStrategy::generateNoise(int start, int end, const BrushParams& params, int tableSize)
{
    const int n = std::max(end - start + 1, 0);
    std::vector<double> out(static_cast<size_t>(n));
    const double r = safeRadius(params);
    for (int i = 0; i < n; ++i)
    {
        // The coordinate grows by intensity / 100 * 100 / r per index, so a wider brush stretches
        // the pattern over more samples.
        const double coordinate = (100.0 / r) * (params.intensity * 0.01) * (start + i);
        out[static_cast<size_t>(i)] = gradientNoise(coordinate, strokeSeed, params.octaves, params.persistence) * sign * params.amplitude;
    }
    alignNoiseToCentre(out, tableSize);
    return out;
}
} // namespace transfer_function_editor::Services
