// Tone filters per second of stereo audio at 48 kHz, against a plain JUCE
// biquad over the same audio measured in the same run.
#include "pipeline/ToneStage.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <chrono>
#include <thread>

using namespace dsp_core::audio_pipeline;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
// 94 * 512 = 48128 samples, about 1.003 s at 48 kHz. The baseline and every tone benchmark process
// the same count, so the overshoot cancels in the ratio.
constexpr int kBlocksPerSecond = 94; // 94 * 512 samples: just over one second

// One block of seeded noise in ±0.5 is reused for every block. It is filtered in place, so each
// block feeds on the previous output.
juce::AudioBuffer<double> makeInput()
{
    juce::AudioBuffer<double> buffer(2, kBlock);
    juce::Random random(42);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < kBlock; ++i)
            buffer.setSample(ch, i, 0.5 * (2.0 * random.nextDouble() - 1.0));
    return buffer;
}

// One second of stereo audio through a plain biquad per channel.
void runBaselineSecond(juce::dsp::IIR::Filter<double>* filters, juce::AudioBuffer<double>& buffer)
{
    for (int block = 0; block < kBlocksPerSecond; ++block)
        for (int ch = 0; ch < 2; ++ch)
        {
            double* data = buffer.getWritePointer(ch);
            for (int i = 0; i < kBlock; ++i)
                data[i] = filters[ch].processSample(data[i]);
        }
}

// Nanoseconds the baseline needs for one second of audio, measured once per run.
double baselineNanosPerSecond()
{
    // The best of 20 runs is kept, so runs slowed by other work on the machine do not inflate the
    // baseline.
    static const double nanos = []
    {
        auto coefficients = juce::dsp::IIR::Coefficients<double>::makeLowPass(kRate, 2000.0);
        juce::dsp::IIR::Filter<double> filters[2] = { juce::dsp::IIR::Filter<double>(coefficients),
                                                      juce::dsp::IIR::Filter<double>(coefficients) };
        auto buffer = makeInput();
        double best = 1e300;
        for (int run = 0; run < 20; ++run)
        {
            const auto start = std::chrono::steady_clock::now();
            runBaselineSecond(filters, buffer);
            const auto end = std::chrono::steady_clock::now();
            best = std::min(best, (double) std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count());
        }
        return best;
    }();
    return nanos;
}

// Seconds summed over all iterations give nanoseconds per second of audio. For example, 0.5 s over
// 1000 iterations is 500,000 ns; against a 250,000 ns baseline the ratio is 2.
void reportRatio(benchmark::State& state, double seconds)
{
    const double nanosPerSecond = seconds * 1e9 / (double) state.iterations();
    state.counters["ratio_vs_baseline"] = nanosPerSecond / baselineNanosPerSecond();
}

void runToneSeconds(benchmark::State& state, ToneStage& stage, int type)
{
    // The input is made before the loop, so only filtering is timed.
    auto buffer = makeInput();
    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int block = 0; block < kBlocksPerSecond; ++block)
        {
            // Parameters are pushed every block, as the processor does.
            stage.setParameters(type, 1200.0, 0.6, 6.0, 40.0f, 0.0625f, 2.0f, 1.0, 2.0f);
            stage.process(buffer);
        }
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    reportRatio(state, seconds);
}

// The same filters as the once-measured baseline, timed like the tone types; its ratio near 1
// shows how far a single baseline measurement drifts from a full benchmark run.
void BM_ToneBaseline_JuceBiquad(benchmark::State& state)
{
    auto coefficients = juce::dsp::IIR::Coefficients<double>::makeLowPass(kRate, 2000.0);
    juce::dsp::IIR::Filter<double> filters[2] = { juce::dsp::IIR::Filter<double>(coefficients),
                                                  juce::dsp::IIR::Filter<double>(coefficients) };
    auto buffer = makeInput();
    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        runBaselineSecond(filters, buffer);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    reportRatio(state, seconds);
}
BENCHMARK(BM_ToneBaseline_JuceBiquad)->Unit(benchmark::kMicrosecond);

void BM_ToneType(benchmark::State& state)
{
    const int type = (int) state.range(0);
    ToneStage stage;
    stage.prepareToPlay(kRate, kBlock, 2);
    state.SetLabel(stage.getStrategy(type)->getName().toStdString());
    runToneSeconds(state, stage, type);
}
// Measures types 1 to 6, 8 and 9; type 10 is measured by BM_ToneImpulseResponse.
BENCHMARK(BM_ToneType)->DenseRange(1, 6)->Arg(8)->Arg(9)->Unit(benchmark::kMicrosecond);

void BM_ToneImpulseResponse(benchmark::State& state)
{
    const double responseSeconds = (double) state.range(0);
    const auto file = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getNonexistentChildFile("qvx_bench_ir", ".wav");
    {
        // A decaying noise tail of the requested length.
        const int n = (int) (responseSeconds * kRate);
        juce::AudioBuffer<float> response(2, n);
        juce::Random random(9);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                response.setSample(ch, i, (float) ((2.0 * random.nextDouble() - 1.0) * std::exp(-4.0 * i / n)));
        juce::WavAudioFormat wav;
        // The closing brace destroys the writer, so the file is written out before the stage opens
        // it.
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(new juce::FileOutputStream(file), kRate, 2, 24, {}, 0));
        writer->writeFromAudioSampleBuffer(response, 0, n);
    }

    ToneStage stage;
    stage.prepareToPlay(kRate, kBlock, 2);
    stage.setImpulseResponseFile(file.getFullPathName());
    // Let the convolution build its engine on its background thread.
    auto buffer = makeInput();
    auto& ir = stage.getImpulseResponseStrategy();
    // 400 passes with a 10 ms sleep wait at least 4 s. Processing directly through the strategy
    // keeps feeding it audio while its engine is built.
    for (int i = 0; i < 400; ++i)
    {
        stage.setParameters(10, 1000.0, 0.0, 0.0, 0.0f, 0.0625f, 1.0f, 1.0, 1.0f);
        ir.process(buffer);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The timed loop then runs the whole stage as type 10, pushing parameters every block.
    runToneSeconds(state, stage, 10);
    state.SetLabel(std::to_string((int) responseSeconds) + " s response, "
                   + std::to_string(ir.getCurrentResponseLength()) + " samples");
    // The temporary response file is removed only after timing and the label are done.
    file.deleteFile();
}
BENCHMARK(BM_ToneImpulseResponse)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);
} // namespace
