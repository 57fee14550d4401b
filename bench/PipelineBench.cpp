#include "pipeline/AudioInputFifo.h"
#include "pipeline/AudioPipelineBuilder.h"
#include "pipeline/AutoNormalizeState.h"
#include "pipeline/DryWetMixStage.h"
#include "pipeline/GainStage.h"
#include "pipeline/HysteresisStage.h"
#include "pipeline/OversamplingWrapper.h"

#include "engine/SeamlessTransferFunction.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <chrono>
#include <cmath>
#include <ctime>

using namespace dsp_core;
using namespace dsp_core::audio_pipeline;

// The whole chain at 48 kHz stereo in 512-sample blocks, at each oversampling
// factor, with the plain and the hysteresis waveshaper. Each result carries
// ratio_vs_baseline: its time over the baseline's, measured in the same run.
// The baseline is the least this design can cost: JUCE's oversampler up and
// down at the same factor plus one table lookup per oversampled sample.
namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

void fillInput(juce::AudioBuffer<double>& buffer, long& n)
{
    for (int i = 0; i < block; ++i, ++n)
    {
        const double x = 0.8 * std::sin(0.0577 * static_cast<double>(n));
        buffer.setSample(0, i, x);
        buffer.setSample(1, i, -x);
    }
}

struct Baseline
{
    SeamlessTransferFunction engine;
    juce::dsp::Oversampling<double> oversampler;
    juce::AudioBuffer<double> buffer{2, block};
    long n = 0;

    explicit Baseline(int factorIndex)
        : oversampler(2, static_cast<size_t>(factorIndex), juce::dsp::Oversampling<double>::filterHalfBandPolyphaseIIR, true, true)
    {
        oversampler.initProcessing(block);
    }

    void runBlock()
    {
        fillInput(buffer, n);
        juce::dsp::AudioBlock<double> audio(buffer);
        auto up = oversampler.processSamplesUp(audio);
        const auto& lut = engine.getLutState();
        for (size_t ch = 0; ch < up.getNumChannels(); ++ch)
        {
            double* data = up.getChannelPointer(ch);
            for (size_t i = 0; i < up.getNumSamples(); ++i)
                data[i] = lut.lookup(lut.getFrontTable(), data[i]);
        }
        oversampler.processSamplesDown(audio);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
};

struct ChainUnderTest
{
    SeamlessTransferFunction engine;
    double modulator1 = 0.0, modulator2 = 0.0;
    AutoNormalizeState autoNormalize;
    AudioInputFifo fifo;
    BuiltPipeline built;
    juce::AudioBuffer<double> buffer{2, block};
    long n = 0;

    ChainUnderTest(int factorIndex, bool hysteresis)
    {
        built = buildStageChain({&engine, &modulator1, &modulator2, &autoNormalize, &fifo});
        built.registry.get<GainStage>(StageId::inputGain)->setGainLinear(1.0);
        built.registry.get<GainStage>(StageId::outputGain)->setGainLinear(1.0);
        built.registry.get<HysteresisStage>(StageId::hysteresis)->setEnabled(hysteresis);
        fifo.prepare(2);
        built.oversampling->setFactorIndex(factorIndex);
        built.dryWet->getDryPath().setFactorIndex(factorIndex);
        built.root->prepareToPlay(rate, block, 2);
        built.dryWet->updateDryDelay();
        built.dryWet->setMix(1.0);
    }

    void runBlock()
    {
        fillInput(buffer, n);
        built.root->process(buffer);
        if ((n & 4095) == 0)
            fifo.readPeak();
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
};

// CPU time of this thread: on a machine shared with other work, the time the
// thread waits for a core does not count against either side of a ratio.
double threadSeconds()
{
#if defined(CLOCK_THREAD_CPUTIME_ID)
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1.0e-9 * static_cast<double>(now.tv_nsec);
#else
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
#endif
}

void BM_ChainBaseline(benchmark::State& state)
{
    Baseline baseline(static_cast<int>(state.range(0)));
    for (auto _ : state)
        baseline.runBlock();
    state.counters["factor"] = 1 << state.range(0);
}

// The measured side and its baseline take turns, a few blocks each, so that
// both see the same load on the machine. Returns the CPU seconds of both.
constexpr int turn = 8; // blocks per turn

struct Turns
{
    double measured = 0.0, reference = 0.0;
    double ratio() const { return measured / reference; }
};

template <typename Measured, typename Reference>
Turns takeTurns(benchmark::State& state, Measured& measured, Reference& reference)
{
    for (int i = 0; i < 20; ++i)
        measured.runBlock(), reference.runBlock();

    double measuredSeconds = 0.0, referenceSeconds = 0.0;
    for (auto _ : state)
    {
        const double start = threadSeconds();
        for (int i = 0; i < turn; ++i)
            measured.runBlock();
        const double measuredEnd = threadSeconds();
        for (int i = 0; i < turn; ++i)
            reference.runBlock();
        referenceSeconds += threadSeconds() - measuredEnd;
        measuredSeconds += measuredEnd - start;
        state.SetIterationTime((measuredEnd - start) / turn);
    }
    return {measuredSeconds, referenceSeconds};
}

void BM_Chain(benchmark::State& state)
{
    const int factorIndex = static_cast<int>(state.range(0));
    ChainUnderTest chain(factorIndex, state.range(1) != 0);
    Baseline baseline(factorIndex);
    const double ratio = takeTurns(state, chain, baseline).ratio();
    state.counters["factor"] = 1 << factorIndex;
    state.counters["hysteresis"] = static_cast<double>(state.range(1));
    state.counters["ratio_vs_baseline"] = ratio;
}

// The hysteresis stage alone on a stereo signal at 192 kHz in 512-sample
// blocks, against the same stage with the hysteresis off (one table lookup per
// sample), taking turns. ns_per_frame is the hysteresis's time per stereo
// sample.
struct LoneStage
{
    SeamlessTransferFunction engine;
    HysteresisStage stage{&engine};
    juce::AudioBuffer<double> buffer{2, block};
    long n = 0;

    explicit LoneStage(bool hysteresis)
    {
        stage.setEnabled(hysteresis);
        stage.setWidth(0.5);
        stage.prepareToPlay(4.0 * rate, block, 2);
    }

    void runBlock()
    {
        for (int i = 0; i < block; ++i, ++n)
        {
            const double x = 0.8 * std::sin(0.0577 * 0.25 * static_cast<double>(n));
            buffer.setSample(0, i, x);
            buffer.setSample(1, i, -0.9 * x);
        }
        stage.process(buffer);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
};

void BM_HysteresisStage(benchmark::State& state)
{
    LoneStage hysteresis(true), plain(false);
    const Turns turns = takeTurns(state, hysteresis, plain);
    state.counters["ratio_vs_baseline"] = turns.ratio();
    state.counters["ns_per_frame"] = 1.0e9 * turns.measured / (static_cast<double>(turn) * block * static_cast<double>(state.iterations()));
}
} // namespace

BENCHMARK(BM_HysteresisStage)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChainBaseline)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Chain)->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})->UseManualTime()->Unit(benchmark::kMicrosecond);
