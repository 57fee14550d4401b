#include "pipeline/OversamplingWrapper.h"

namespace dsp_core::audio_pipeline
{
namespace
{
// The oversamplers pad their latency to a whole number of samples, so the
// latency reported to the host is the delay the signal really gets.
constexpr bool integerLatency = true;
} // namespace

OversamplingWrapper::OversamplingWrapper(std::unique_ptr<AudioProcessingStage> innerStage, int index)
    : inner(std::move(innerStage)), factorIndex(juce::jlimit(0, numFactors - 1, index)), activeFactorIndex(factorIndex.load())
{
    makeOversamplers(numChannels);
}

void OversamplingWrapper::makeOversamplers(int channels)
{
    for (int i = 0; i < numFactors; ++i)
        oversamplers[static_cast<size_t>(i)] = std::make_unique<juce::dsp::Oversampling<double>>(
            static_cast<size_t>(channels), static_cast<size_t>(i),
            juce::dsp::Oversampling<double>::filterHalfBandPolyphaseIIR, true, integerLatency);
    // Made ready at once: an oversampler sets its whole-sample latency's compensating
    // delay only when it is initialised, and until then reports the shorter raw one.
    // A host reads the latency of a restored state before it prepares the plug-in.
    for (auto& oversampler : oversamplers)
        oversampler->initProcessing(static_cast<size_t>(samplesPerBlock));
}

void OversamplingWrapper::setFactorIndex(int index)
{
    factorIndex.store(juce::jlimit(0, numFactors - 1, index), std::memory_order_release);
}

void OversamplingWrapper::applyPendingFactor()
{
    const int requested = factorIndex.load(std::memory_order_acquire);
    if (requested == activeFactorIndex)
        return;
    activeFactorIndex = requested;
    // The oversampler switched in last ran long ago: start it from silence.
    oversamplers[static_cast<size_t>(requested)]->reset();
    const int factor = 1 << requested;
    inner->prepareToPlay(sampleRate * factor, samplesPerBlock * factor, numChannels);
}

void OversamplingWrapper::prepareToPlay(double newSampleRate, int newSamplesPerBlock, int newNumChannels)
{
    sampleRate = newSampleRate;
    samplesPerBlock = juce::jmax(1, newSamplesPerBlock);
    const int channels = juce::jlimit(1, maxChannels, newNumChannels);
    if (channels != numChannels)
    {
        makeOversamplers(channels);
        numChannels = channels;
    }
    for (auto& oversampler : oversamplers)
    {
        oversampler->initProcessing(static_cast<size_t>(samplesPerBlock));
        oversampler->reset();
    }

    activeFactorIndex = factorIndex.load(std::memory_order_acquire);
    // Size the inner stage for the largest factor first, so that a later factor
    // change re-prepares it without growing anything.
    const int largest = 1 << (numFactors - 1);
    if (activeFactorIndex != numFactors - 1)
        inner->prepareToPlay(sampleRate * largest, samplesPerBlock * largest, numChannels);
    const int factor = 1 << activeFactorIndex;
    inner->prepareToPlay(sampleRate * factor, samplesPerBlock * factor, numChannels);
}

void OversamplingWrapper::process(juce::AudioBuffer<double>& buffer)
{
    applyPendingFactor();
    const int channels = juce::jmin(buffer.getNumChannels(), numChannels);
    const int total = buffer.getNumSamples();
    for (int start = 0; start < total; start += samplesPerBlock)
        processChunk(buffer, start, juce::jmin(samplesPerBlock, total - start), channels);
}

void OversamplingWrapper::processChunk(juce::AudioBuffer<double>& buffer, int start, int length, int channels)
{
    double* const* data = buffer.getArrayOfWritePointers();
    if (activeFactorIndex == 0)
    {
        juce::AudioBuffer<double> view(data, buffer.getNumChannels(), start, length);
        inner->process(view);
        return;
    }

    auto& oversampler = *oversamplers[static_cast<size_t>(activeFactorIndex)];
    juce::dsp::AudioBlock<double> block(data, static_cast<size_t>(channels), static_cast<size_t>(start),
                                        static_cast<size_t>(length));
    auto up = oversampler.processSamplesUp(block);
    for (int ch = 0; ch < channels; ++ch)
        channelPointers[static_cast<size_t>(ch)] = ch < static_cast<int>(up.getNumChannels()) ? up.getChannelPointer(static_cast<size_t>(ch)) : nullptr;
    juce::AudioBuffer<double> upView(channelPointers.data(), static_cast<int>(up.getNumChannels()),
                                     static_cast<int>(up.getNumSamples()));
    inner->process(upView);
    oversampler.processSamplesDown(block);
}

void OversamplingWrapper::reset()
{
    for (auto& oversampler : oversamplers)
        oversampler->reset();
    inner->reset();
}

juce::String OversamplingWrapper::getName() const
{
    return juce::String(1 << getFactorIndex()) + "x(" + inner->getName() + ")";
}

int OversamplingWrapper::getLatencySamples() const
{
    const int index = getFactorIndex();
    const double own = oversamplers[static_cast<size_t>(index)]->getLatencyInSamples();
    // Whole by construction; rounding only removes floating-point residue.
    return inner->getLatencySamples() / (1 << index) + static_cast<int>(std::floor(own + 1.0e-6));
}
} // namespace dsp_core::audio_pipeline
