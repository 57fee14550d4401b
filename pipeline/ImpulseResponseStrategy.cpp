#include "pipeline/ImpulseResponseStrategy.h"

#include <cmath>
#include <vector>

namespace dsp_core::audio_pipeline
{
namespace
{
constexpr int kMaxAnalysedSamples = 65536;
constexpr int kMaxFftOrder = 16;
constexpr int kMaxConvolutionChannels = 2; // the convolution handles mono and stereo
constexpr double kNormalisedLevel = 0.125; // loudest channel's energy after normalising: 0.125^2
} // namespace

ImpulseResponseStrategy::ImpulseResponseStrategy()
{
    formatManager.registerBasicFormats();
}

juce::String ImpulseResponseStrategy::getPendingPath() const
{
    const std::lock_guard<std::mutex> lock(loadMutex);
    return pendingPath;
}

void ImpulseResponseStrategy::prepareToPlay(double sr, int block, int channels)
{
    const std::lock_guard<std::mutex> lock(loadMutex);
    prepared.store(false);

    sampleRate = sr > 0.0 ? sr : 48000.0;
    samplesPerBlock = std::max(block, 1);
    numChannels = juce::jlimit(1, kMaxConvolutionChannels, channels);

    convolution.prepare({ sampleRate, (juce::uint32) samplesPerBlock, (juce::uint32) numChannels });
    workBuffer.setSize(numChannels, samplesPerBlock);
    workBuffer.clear();

    mix.reset(sampleRate, 0.01);
    mix.setCurrentAndTargetValue(mixTarget.load());
    gain.reset(sampleRate, 0.02);
    gain.setCurrentAndTargetValue(gainTarget.load());

    latency = std::max(0, convolution.getLatency());
    dryDelay.prepare({ sampleRate, (juce::uint32) samplesPerBlock, (juce::uint32) numChannels });
    dryDelay.setMaximumDelayInSamples(latency);
    dryDelay.setDelay((double) latency);
    dryDelay.reset();

    prepared.store(true);

    if (pendingPath.isNotEmpty())
    {
        const auto path = pendingPath;
        pendingPath.clear();
        double g = 1.0;
        if (analyse(path, g))
        {
            convolution.loadImpulseResponse(juce::File(path), juce::dsp::Convolution::Stereo::yes,
                                            juce::dsp::Convolution::Trim::yes, 0,
                                            juce::dsp::Convolution::Normalise::yes);
            gainTarget.store(g);
            loaded.store(true);
            gain.setCurrentAndTargetValue(g);
        }
    }
}

void ImpulseResponseStrategy::reset()
{
    convolution.reset();
    dryDelay.reset();
    mix.setCurrentAndTargetValue(mixTarget.load());
    gain.setCurrentAndTargetValue(gainTarget.load());
}

bool ImpulseResponseStrategy::analyse(const juce::String& path, double& result)
{
    if (! juce::File::isAbsolutePath(path))
        return false;

    const juce::File file(path);
    if (! file.existsAsFile())
        return false;

    std::unique_ptr<juce::AudioFormatReader> reader(formatManager.createReaderFor(file));
    if (reader == nullptr || reader->lengthInSamples <= 0 || reader->sampleRate <= 0.0)
        return false;

    const int n = (int) std::min<juce::int64>(reader->lengthInSamples, kMaxAnalysedSamples);
    juce::AudioBuffer<float> response(std::max(1, (int) reader->numChannels), n);
    response.clear();
    if (! reader->read(response.getArrayOfWritePointers(), response.getNumChannels(), 0, n))
        return false;

    result = compensationGain(response, reader->sampleRate);
    return true;
}

bool ImpulseResponseStrategy::loadFile(const juce::String& path)
{
    double g = 1.0;
    if (! analyse(path, g))
        return false;

    const std::lock_guard<std::mutex> lock(loadMutex);
    convolution.loadImpulseResponse(juce::File(path), juce::dsp::Convolution::Stereo::yes,
                                    juce::dsp::Convolution::Trim::yes, 0, juce::dsp::Convolution::Normalise::yes);
    gainTarget.store(g);
    pendingPath.clear();
    loaded.store(true);
    return true;
}

bool ImpulseResponseStrategy::setFile(const juce::String& path)
{
    if (path.isEmpty())
    {
        const std::lock_guard<std::mutex> lock(loadMutex);
        pendingPath.clear();
        loaded.store(false);
        gainTarget.store(1.0);
        return true;
    }

    if (prepared.load())
        return loadFile(path);

    double g = 1.0;
    if (! analyse(path, g))
        return false;

    const std::lock_guard<std::mutex> lock(loadMutex);
    pendingPath = path;
    return true;
}

void ImpulseResponseStrategy::process(juce::AudioBuffer<double>& buffer)
{
    if (! prepared.load(std::memory_order_relaxed) || ! loaded.load(std::memory_order_acquire))
        return;

    const int C = std::min(numChannels, buffer.getNumChannels());
    const int n = buffer.getNumSamples();
    if (C <= 0 || n <= 0)
        return;

    mix.setTargetValue(mixTarget.load(std::memory_order_relaxed));
    gain.setTargetValue(gainTarget.load(std::memory_order_relaxed));

    auto* const* channels = buffer.getArrayOfWritePointers();

    // Longer blocks than prepared are convolved in prepared-size pieces.
    for (int offset = 0; offset < n; offset += samplesPerBlock)
    {
        const int len = std::min(samplesPerBlock, n - offset);
        for (int ch = 0; ch < numChannels; ++ch)
        {
            float* work = workBuffer.getWritePointer(ch);
            if (ch < C)
                for (int i = 0; i < len; ++i)
                    work[i] = (float) channels[ch][offset + i];
            else
                juce::FloatVectorOperations::clear(work, len);
        }

        juce::dsp::AudioBlock<float> block(workBuffer.getArrayOfWritePointers(), (size_t) numChannels, (size_t) len);
        convolution.process(juce::dsp::ProcessContextReplacing<float>(block));

        for (int i = 0; i < len; ++i)
        {
            const double m = mix.getNextValue();
            const double g = gain.getNextValue();
            for (int ch = 0; ch < C; ++ch)
            {
                double dry = channels[ch][offset + i];
                if (latency > 0)
                {
                    dryDelay.pushSample(ch, dry);
                    dry = dryDelay.popSample(ch);
                }
                const double wet = (double) workBuffer.getSample(ch, i);
                channels[ch][offset + i] = wet * g * m + (1.0 - m) * dry;
            }
        }
    }
}

double ImpulseResponseStrategy::compensationGain(const juce::AudioBuffer<float>& response, double fs)
{
    const int channels = response.getNumChannels();
    const int n = response.getNumSamples();
    if (channels <= 0 || n <= 0 || fs <= 0.0)
        return 1.0;

    int loudest = 0;
    double maxEnergy = -1.0;
    for (int ch = 0; ch < channels; ++ch)
    {
        double energy = 0.0;
        const float* data = response.getReadPointer(ch);
        for (int i = 0; i < n; ++i)
            energy += (double) data[i] * (double) data[i];
        if (energy > maxEnergy)
        {
            maxEnergy = energy;
            loudest = ch;
        }
    }
    if (maxEnergy < 1e-8)
        return 1.0;

    const int order = n >= 3 ? std::min(kMaxFftOrder, (int) std::ceil(std::log2((double) n))) : 1;
    const int N = 1 << order;
    std::vector<float> data((size_t) (2 * N), 0.0f);
    std::copy_n(response.getReadPointer(loudest), std::min(N, n), data.begin());
    juce::dsp::FFT(order).performFrequencyOnlyForwardTransform(data.data());

    const int half = N / 2;
    const double width = fs / N;
    const int lo = juce::jlimit(0, half, (int) std::ceil(80.0 / width));
    const int hi = juce::jlimit(0, half, (int) std::floor(5000.0 / width));

    double total = 0.0;
    for (int k = 0; k <= half; ++k)
        total += (double) data[(size_t) k] * (double) data[(size_t) k];
    double band = 0.0;
    for (int k = lo; k <= hi; ++k)
        band += (double) data[(size_t) k] * (double) data[(size_t) k];
    const int count = hi - lo + 1;

    const double meanTotal = total / (half + 1);
    if (count < 1 || total < 1e-20 || meanTotal < 1e-30)
        return 1.0;

    const double t = std::sqrt((band / count) / meanTotal);
    if (kNormalisedLevel * t < 1e-9)
        return std::pow(10.0, 18.0 / 20.0);

    const double dB = juce::jlimit(-6.0, 18.0, std::max(-100.0, 20.0 * std::log10(1.0 / (kNormalisedLevel * t))));
    return std::pow(10.0, dB / 20.0);
}
} // namespace dsp_core::audio_pipeline
