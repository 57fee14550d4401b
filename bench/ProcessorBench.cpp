// Whole plug-in processBlock on one second of stereo audio at 48 kHz in
// 512-sample blocks, against the least an oversampled table waveshaper can
// cost: JUCE's oversampler up and down at the same factor with one table
// lookup per oversampled sample.
#include "engine/SeamlessTransferFunction.h"
#include "platform/Folders.h"
#include "processor/PluginAudioProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int blocksPerSecond = (int) (sampleRate / blockSize);

struct BenchRoots
{
    juce::File base = juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("qvx-bench", "");
    platform::ScopedFolderRoots roots { base.getChildFile("user"), base.getChildFile("machine") };
    ~BenchRoots() { base.deleteRecursively(); }
};

void fill(juce::AudioBuffer<float>& buffer, int& phase)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i, ++phase)
        for (int ch = 0; ch < 2; ++ch)
            buffer.setSample(ch, i, 0.8f * (float) std::sin(0.0131 * phase + ch));
}

// The same second of audio through the oversampler alone, with the engine's table lookup per oversampled sample.
struct BareOversampling
{
    dsp_core::SeamlessTransferFunction engine;
    juce::dsp::Oversampling<double> oversampler;
    juce::AudioBuffer<float> input { 2, blockSize };
    juce::AudioBuffer<double> buffer { 2, blockSize };
    int phase = 0;

    explicit BareOversampling(int factorIndex)
        : oversampler(2, (size_t) factorIndex, juce::dsp::Oversampling<double>::filterHalfBandPolyphaseIIR, true, false)
    {
        oversampler.initProcessing(blockSize);
    }

    void runSecond()
    {
        const auto& lut = engine.getLutState();
        for (int b = 0; b < blocksPerSecond; ++b)
        {
            fill(input, phase);
            for (int ch = 0; ch < 2; ++ch)
                std::copy_n(input.getReadPointer(ch), blockSize, buffer.getWritePointer(ch));
            juce::dsp::AudioBlock<double> block(buffer);
            auto up = oversampler.processSamplesUp(block);
            for (size_t ch = 0; ch < up.getNumChannels(); ++ch)
            {
                double* samples = up.getChannelPointer(ch);
                std::transform(samples, samples + up.getNumSamples(), samples,
                               [&lut](double x) { return lut.lookup(lut.getFrontTable(), x); });
            }
            oversampler.processSamplesDown(block);
            for (int ch = 0; ch < 2; ++ch)
                std::copy_n(buffer.getReadPointer(ch), blockSize, input.getWritePointer(ch));
        }
        benchmark::DoNotOptimize(input.getReadPointer(0));
    }
};

double secondsFor(const std::function<void()>& work, int runs)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i)
        work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / runs;
}

// args: oversampling index, hysteresis on. ratio_vs_baseline: time over the bare oversampling's in the same run.
void BM_ProcessBlock(benchmark::State& state)
{
    BenchRoots roots;
    PluginAudioProcessor processor;
    processor.setOversamplingIndex((int) state.range(0));
    auto* hysteresis = processor.getValueTreeState().getParameter("hysteresisEnabled");
    hysteresis->setValueNotifyingHost(state.range(1) != 0 ? 1.0f : 0.0f);
    processor.prepareToPlay(sampleRate, blockSize);

    juce::AudioBuffer<float> buffer(processor.getTotalNumInputChannels(), blockSize);
    juce::MidiBuffer midi;
    int phase = 0;
    auto runSecond = [&]
    {
        for (int b = 0; b < blocksPerSecond; ++b)
        {
            fill(buffer, phase);
            processor.processBlock(buffer, midi);
        }
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    };
    runSecond();

    int runs = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        runSecond();
        ++runs;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / std::max(1, runs);

    BareOversampling baseline((int) state.range(0));
    baseline.runSecond();
    const double baselineSeconds = secondsFor([&] { baseline.runSecond(); }, std::clamp(runs, 3, 50));
    state.counters["ratio_vs_baseline"] = seconds / baselineSeconds;
    state.SetLabel("one second of stereo audio");
}

void BM_ProcessBlock_Baseline_BareOversampling(benchmark::State& state)
{
    BareOversampling baseline((int) state.range(0));
    for (auto _ : state)
        baseline.runSecond();
}
} // namespace

BENCHMARK(BM_ProcessBlock)->ArgsProduct({ { 0, 1, 2, 3, 4 }, { 0, 1 } })->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProcessBlock_Baseline_BareOversampling)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
