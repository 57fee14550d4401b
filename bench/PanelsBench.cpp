// The hysteresis loop view's computation (3456 model steps per call) against
// the 16 ms display tick it has to fit in while the loop width is modulated,
// and against the same number of bare model steps measured in this run.
#include "panels/HysteresisLoopVisualizer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace
{
constexpr double kTickNanos = 16.0e6;
constexpr int kSteps = qvx::HysteresisLoopVisualizer::warmUpSamples + qvx::HysteresisLoopVisualizer::recordedSamples;

std::vector<double> makeTable()
{
    std::vector<double> table(16384);
    for (std::size_t i = 0; i < table.size(); ++i)
    {
        const double x = -1.0 + 2.0 * static_cast<double>(i) / static_cast<double>(table.size() - 1);
        table[i] = std::tanh(2.5 * x);
    }
    return table;
}

// Nanoseconds of 3456 steps of the audio path's model with its own curve.
double bareModelNanos()
{
    static const double nanos = [] {
        dsp_core::audio_pipeline::HysteresisModel model;
        model.sampleRate = 192000.0;
        model.timeStep = 1.0 / 192000.0;
        double best = 1e300;
        for (int run = 0; run < 50; ++run)
        {
            model.clearState();
            const auto start = std::chrono::steady_clock::now();
            double sum = 0.0;
            for (int i = 0; i < kSteps; ++i)
                sum += model.processSample(std::sin(i * juce::MathConstants<double>::twoPi / 384.0));
            benchmark::DoNotOptimize(sum);
            best = std::min(best, static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                          std::chrono::steady_clock::now() - start)
                                                          .count()));
        }
        return best;
    }();
    return nanos;
}

void BM_HysteresisLoop_ModulatedWidth(benchmark::State& state)
{
    const auto table = makeTable();
    qvx::HysteresisLoopVisualizer loop(table.data(), static_cast<int>(table.size()), nullptr);
    double seconds = 0.0;
    int call = 0;
    for (auto _ : state)
    {
        // The width moves on every tick, as it does while coercivity is modulated.
        const double width = 0.5 + 0.4 * std::sin(0.1 * call++);
        const auto start = std::chrono::steady_clock::now();
        const auto& points = loop.computeLoop(width);
        benchmark::DoNotOptimize(points.data());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double nanosPerLoop = seconds * 1e9 / static_cast<double>(state.iterations());
    state.counters["ratio_vs_baseline"] = nanosPerLoop / kTickNanos;
    state.counters["ratio_vs_bare_model_steps"] = nanosPerLoop / bareModelNanos();
}
BENCHMARK(BM_HysteresisLoop_ModulatedWidth)->Unit(benchmark::kMicrosecond);
} // namespace
