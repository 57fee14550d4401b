/*
 * Times one equation render and one greedy spline fit, each paired with a baseline in the same
 * run. The render is compared with the same curve computed natively, and the noisy-curve fit with
 * a fit of a straight line. Both renders read one shared harmonic basis that is built once.
 */
#include "engine/EquationSlot.h"
#include "engine/HarmonicBasis.h"
#include "engine/SplineFitting.h"
#include "engine/TableGrid.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace
{
// The basis is a function-local static, so it is built and precomputed over -1 to 1 only on the
// first call. Every later render then reads the same object.
const dsp_core::HarmonicBasis& basis()
{
    static const dsp_core::HarmonicBasis b = []
    {
        dsp_core::HarmonicBasis h(40);
        h.precompute(-1.0, 1.0);
        return h;
    }();
    return b;
}

// One equation lane rendered through the expression library; the pair below
// computes the same curve natively, so their ratio is the interpreter's cost.
void EquationRender_tanh2x(benchmark::State& state)
{
    dsp_core::EquationSlot slot;
    slot.compile("tanh(2x) * (1 - m) + m * sin(3x)", true);
    std::vector<double> out;
    for (auto _ : state)
    {
        // Morph 0.3 is the same as the m that the native baseline uses.
        slot.render(0.3, basis(), out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * dsp_core::transferTableSize);
}
BENCHMARK(EquationRender_tanh2x);

void EquationRender_tanh2x_NativeBaseline(benchmark::State& state)
{
    std::vector<double> out(dsp_core::transferTableSize);
    const double m = 0.3;
    for (auto _ : state)
    {
        // Dividing by the largest absolute value makes the curve peak at magnitude 1. Here peak is
        // never zero, since tanh(2x) is nonzero away from x = 0.
        double peak = 0.0;
        for (int i = 0; i < dsp_core::transferTableSize; ++i)
        {
            const double x = dsp_core::gridX(i);
            out[(size_t) i] = std::tanh(2.0 * x) * (1.0 - m) + m * std::sin(3.0 * x);
            peak = std::max(peak, std::abs(out[(size_t) i]));
        }
        for (auto& v : out)
            v /= peak;
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * dsp_core::transferTableSize);
}
BENCHMARK(EquationRender_tanh2x_NativeBaseline);

std::vector<double> noisyCurve()
{
    // Seed 7 gives every run the same noise. The noise has a standard deviation of 0.01 on a 0.9 *
    // tanh(2.5x) curve.
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0.0, 0.01);
    std::vector<double> s(dsp_core::transferTableSize);
    for (int i = 0; i < dsp_core::transferTableSize; ++i)
        s[(size_t) i] = std::tanh(2.5 * dsp_core::gridX(i)) * 0.9 + noise(rng);
    return s;
}

// Greedy fit of a noisy 16384-point curve; the baseline fits the clean line,
// which stops after its starting anchors (preparation and one error pass).
void SplineFit_Noisy16384(benchmark::State& state)
{
    const auto samples = noisyCurve();
    for (auto _ : state)
    {
        // Empty braces pass default-constructed fit options. The anchor count is kept so the fit
        // is not optimised away.
        auto result = dsp_core::spline::fitGreedy(samples.data(), (int) samples.size(), -1.0, 1.0, {});
        benchmark::DoNotOptimize(result.anchorCount);
    }
}
BENCHMARK(SplineFit_Noisy16384)->Unit(benchmark::kMillisecond);

void SplineFit_Noisy16384_StraightLineBaseline(benchmark::State& state)
{
    std::vector<double> samples(dsp_core::transferTableSize);
    // Each sample equals its grid x, so the data is the line y = x across -1 to 1.
    for (int i = 0; i < dsp_core::transferTableSize; ++i)
        samples[(size_t) i] = dsp_core::gridX(i);
    for (auto _ : state)
    {
        auto result = dsp_core::spline::fitGreedy(samples.data(), (int) samples.size(), -1.0, 1.0, {});
        benchmark::DoNotOptimize(result.anchorCount);
    }
}
BENCHMARK(SplineFit_Noisy16384_StraightLineBaseline)->Unit(benchmark::kMillisecond);
} // namespace
