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
#include <ctime>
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

// CPU time of this thread: on a machine shared with other work, the time the
// thread waits for a core does not count against either side of a ratio.
double threadSeconds()
{
#if defined(CLOCK_THREAD_CPUTIME_ID)
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
#else
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
#endif
}

struct Plugin
{
    BenchRoots roots;
    PluginAudioProcessor processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    int phase = 0;

    Plugin(int oversamplingIndex, bool hysteresisOn)
    {
        processor.setOversamplingIndex(oversamplingIndex);
        processor.getValueTreeState().getParameter("hysteresisEnabled")->setValueNotifyingHost(hysteresisOn ? 1.0f : 0.0f);
        processor.prepareToPlay(sampleRate, blockSize);
        buffer.setSize(processor.getTotalNumInputChannels(), blockSize);
    }

    void runSecond(bool silent = false)
    {
        for (int b = 0; b < blocksPerSecond; ++b)
        {
            if (silent)
                buffer.clear();
            else
                fill(buffer, phase);
            processor.processBlock(buffer, midi);
        }
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
};

// args: oversampling index, hysteresis on. ratio_vs_baseline: the plug-in's CPU
// time over the bare oversampling's, the two taking turns a second each.
void BM_ProcessBlock(benchmark::State& state)
{
    Plugin plugin((int) state.range(0), state.range(1) != 0);
    BareOversampling baseline((int) state.range(0));
    plugin.runSecond();
    baseline.runSecond();

    double pluginSeconds = 0.0, baselineSeconds = 0.0;
    for (auto _ : state)
    {
        const double start = threadSeconds();
        plugin.runSecond();
        const double pluginEnd = threadSeconds();
        baseline.runSecond();
        baselineSeconds += threadSeconds() - pluginEnd;
        pluginSeconds += pluginEnd - start;
        state.SetIterationTime(pluginEnd - start);
    }
    state.counters["ratio_vs_baseline"] = pluginSeconds / baselineSeconds;
    state.SetLabel("one second of stereo audio");
}

// args: oversampling index, hysteresis on. A plug-in fed silence after a
// second of signal against one fed signal, taking turns: with denormals
// flushed, silence costs no more than signal (ratio_vs_signal at most 1).
void BM_ProcessBlockSilence(benchmark::State& state)
{
    Plugin silent((int) state.range(0), state.range(1) != 0);
    Plugin sounding((int) state.range(0), state.range(1) != 0);
    silent.runSecond();
    sounding.runSecond();

    double silentSeconds = 0.0, soundingSeconds = 0.0;
    for (auto _ : state)
    {
        const double start = threadSeconds();
        silent.runSecond(true);
        const double silentEnd = threadSeconds();
        sounding.runSecond();
        soundingSeconds += threadSeconds() - silentEnd;
        silentSeconds += silentEnd - start;
        state.SetIterationTime(silentEnd - start);
    }
    state.counters["ratio_vs_signal"] = silentSeconds / soundingSeconds;
    state.SetLabel("one second of silence");
}

void BM_ProcessBlock_Baseline_BareOversampling(benchmark::State& state)
{
    BareOversampling baseline((int) state.range(0));
    for (auto _ : state)
        baseline.runSecond();
}
} // namespace

BENCHMARK(BM_ProcessBlock)->ArgsProduct({ { 0, 1, 2, 3, 4 }, { 0, 1 } })->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProcessBlockSilence)->ArgsProduct({ { 2, 4 }, { 0, 1 } })->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProcessBlock_Baseline_BareOversampling)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
