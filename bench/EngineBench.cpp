// Table lookups and lane mixes of the transfer-function engine. Each benchmark also
// times a plain baseline on the same data in the same run and reports
// ratio_vs_baseline = engine time / baseline time.
#include "engine/LaneMixer.h"
#include "engine/SeamlessTransferFunction.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace
{
using dsp_core::LaneMixer;
using dsp_core::transferTableSize;
using LutState = dsp_core::SeamlessTransferFunction::LutState;
using LutTable = dsp_core::SeamlessTransferFunction::LutTable;
using Clock = std::chrono::steady_clock;

// Every paired run processes this many samples per iteration, and the per-sample counters divide
// by it.
constexpr int blockSize = 4096;

std::vector<double> testInputs()
{
    std::vector<double> inputs(blockSize);
    for (int i = 0; i < blockSize; ++i)
        inputs[static_cast<std::size_t>(i)] = 0.98 * std::sin(i * 0.0137) + 0.01 * std::sin(i * 1.7);
    return inputs;
}

// The baseline: a plain Catmull-Rom read of the table, indices clamped, nothing else.
inline double plainLookup(const double* values, double x) noexcept
{
    // Maps x from -1..1 onto 0..transferTableSize-1. x = -1 gives 0, x = 0 gives the midpoint, and
    // x = 1 gives the last index.
    const double pos = (x + 1.0) * 0.5 * (transferTableSize - 1);
    const int i = static_cast<int>(pos);
    const double t = pos - i;
    // Clamping repeats the edge values, so the four-point neighbourhood at either end reads only
    // inside the table.
    const auto at = [values](int j) { return values[std::clamp(j, 0, transferTableSize - 1)]; };
    return dsp_core::catmullRom(at(i - 1), at(i), at(i + 1), at(i + 2), t);
}

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Each time is divided by the total sample count, giving nanoseconds per sample. The ratio is 0
// when the baseline recorded no time.
void reportRatio(benchmark::State& state, double engineSeconds, double baselineSeconds, double samples)
{
    state.counters["ns_per_sample"] = 1e9 * engineSeconds / samples;
    state.counters["baseline_ns_per_sample"] = 1e9 * baselineSeconds / samples;
    state.counters["ratio_vs_baseline"] = baselineSeconds > 0.0 ? engineSeconds / baselineSeconds : 0.0;
}

// A table state with a tanh table in front and, when asked, a crossfade running.
struct LookupFixture
{
    explicit LookupFixture(bool crossfading)
    {
        lut.setSampleRate(1.0e9); // a crossfade that outlasts the benchmark
        // The tanh(3x) table is written, published with the Clamp edge mode and then acquired. The
        // lookups only see it after these three steps, in this order.
        auto* table = lut.beginWrite(true);
        for (int i = 0; i < transferTableSize; ++i)
            table->values[static_cast<std::size_t>(i)] = std::tanh(3.0 * dsp_core::gridX(i));
        lut.publish(static_cast<int>(LaneMixer::EdgeMode::Clamp), false);
        lut.acquirePendingTable();
        if (!crossfading)
            lut.setSampleRate(0.0); // ends the crossfade at once
        // Both cases advance the crossfade 1000 times before timing, so their setup is the same.
        for (int i = 0; i < 1000; ++i)
            lut.advanceCrossfade();
    }

    LutState lut;
    std::vector<double> inputs = testInputs();
};

// Runs the engine's block and the baseline's block once per iteration and reports both.
template <typename EngineBlock, typename BaselineBlock>
void runPaired(benchmark::State& state, EngineBlock engineBlock, BaselineBlock baselineBlock)
{
    // Engine and baseline run back to back in each iteration, so changes in machine load affect
    // both sums alike. DoNotOptimize on each sum keeps both loops from being removed.
    Clock::duration engineTime {};
    Clock::duration baselineTime {};
    double samples = 0.0;
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(engineBlock());
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(baselineBlock());
        const auto t2 = Clock::now();
        engineTime += t1 - t0;
        baselineTime += t2 - t1;
        samples += blockSize;
    }
    reportRatio(state, seconds(engineTime), seconds(baselineTime), samples);
}

void BM_TableLookupSteady(benchmark::State& state)
{
    LookupFixture f(false);
    // Both lambdas read the same front table, so engine and baseline interpolate identical values.
    const auto& table = f.lut.getFrontTable();
    runPaired(
        state,
        [&] {
            double sum = 0.0;
            for (double x : f.inputs)
                sum += f.lut.lookup(table, x);
            return sum;
        },
        [&] {
            double sum = 0.0;
            for (double x : f.inputs)
                sum += plainLookup(table.values.data(), x);
            return sum;
        });
}
BENCHMARK(BM_TableLookupSteady);

void BM_TableLookupCrossfading(benchmark::State& state)
{
    LookupFixture f(true);
    const auto& from = *f.lut.getFromTable();
    const auto& to = *f.lut.getToTable();
    runPaired(
        state,
        [&] {
            double sum = 0.0;
            for (double x : f.inputs)
            {
                // The weight is read for every sample and the fade advances after each lookup, so
                // the engine side also pays for the fade step. The baseline reads only the
                // destination table.
                const double w = f.lut.crossfadeWeight();
                sum += f.lut.lookupCrossfaded(from, to, x, 1.0 - w, w);
                f.lut.advanceCrossfade();
            }
            return sum;
        },
        [&] {
            double sum = 0.0;
            for (double x : f.inputs)
                sum += plainLookup(to.values.data(), x);
            return sum;
        });
}
BENCHMARK(BM_TableLookupCrossfading);

// Baseline for a mix: a plain weighted sum of the same lane curves.
void plainWeightedSum(const LaneMixer& mixer, double* out)
{
    // The output is zeroed first because every lane adds into it.
    std::fill(out, out + transferTableSize, 0.0);
    for (int l = 0; l < mixer.getNumLanes(); ++l)
    {
        const auto& curve = mixer.getLane(l).curve;
        // The weights are 1, 1/2, 1/3 and so on, independent of the lane amplitudes that BM_Mix
        // sets.
        const double w = 1.0 / (l + 1);
        for (int i = 0; i < transferTableSize; ++i)
            out[i] += w * curve[static_cast<std::size_t>(i)];
    }
}

void BM_Mix(benchmark::State& state)
{
    const int lanes = static_cast<int>(state.range(0));
    // The mode argument, 0, 1 or 2 from ArgsProduct, is cast straight to MixerMode.
    const auto mode = static_cast<LaneMixer::MixerMode>(state.range(1));
    LaneMixer mixer;
    while (mixer.getNumLanes() < lanes)
        mixer.addLane();
    for (int l = 0; l < lanes; ++l)
        mixer.setLaneAmplitude(l, 0.5 + 0.5 / (l + 1));
    mixer.setMixerMode(mode);
    mixer.setScanPosition(0.37);
    mixer.setBlendAmount(0.5);

    std::vector<double> out(static_cast<std::size_t>(transferTableSize));
    Clock::duration engineTime {};
    Clock::duration baselineTime {};
    for (auto _ : state)
    {
        auto t0 = Clock::now();
        mixer.mix(out.data());
        auto t1 = Clock::now();
        benchmark::DoNotOptimize(out.data());
        // The baseline writes into the same buffer that the mix just filled.
        plainWeightedSum(mixer, out.data());
        auto t2 = Clock::now();
        benchmark::DoNotOptimize(out.data());
        engineTime += t1 - t0;
        baselineTime += t2 - t1;
    }
    // Both counters are averages per iteration, in microseconds.
    const double iterations = static_cast<double>(state.iterations());
    state.counters["mix_us"] = 1e6 * seconds(engineTime) / iterations;
    state.counters["baseline_us"] = 1e6 * seconds(baselineTime) / iterations;
    state.counters["ratio_vs_baseline"] = seconds(engineTime) / seconds(baselineTime);
}
BENCHMARK(BM_Mix)
    ->ArgNames({ "lanes", "mode" })
    ->ArgsProduct({ { 10, 100 }, { 0, 1, 2 } })
    ->Unit(benchmark::kMicrosecond);
} // namespace
