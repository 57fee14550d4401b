// The impulse-response curve of the tone display: a 65536-sample response transformed
// and read at the 1024 display frequencies, against the 16 ms display tick. It runs on a
// worker, so the ratio says how long a new file's curve takes to appear, not a stall.
#include "editor/ImpulseResponseCurve.h"
#include "pipeline/ToneStage.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace
{
constexpr double kTickNanos = 16.0e6;

void BM_ImpulseResponseCurve_65536Samples(benchmark::State& state)
{
    // A decaying noise tail, like a room or a cabinet with a long release.
    std::vector<float> response(65536);
    juce::Random random(7);
    for (size_t i = 0; i < response.size(); ++i)
        response[i] = (random.nextFloat() * 2.0f - 1.0f) * (float) std::exp(-(double) i / 8000.0);
    dsp_core::audio_pipeline::ToneStage stage;
    const auto& frequencies = stage.getDisplayFrequencies();
    std::vector<double> out(frequencies.size());

    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        computeImpulseResponseCurve(response.data(), (int) response.size(), 48000.0, frequencies.data(), out.data(),
                                    (int) out.size());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["ms_per_call"] = 1000.0 * seconds / static_cast<double>(state.iterations());
    state.counters["ratio_vs_baseline"] = seconds * 1e9 / static_cast<double>(state.iterations()) / kTickNanos;
}
BENCHMARK(BM_ImpulseResponseCurve_65536Samples)->Unit(benchmark::kMillisecond);
} // namespace
