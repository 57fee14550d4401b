#include "pipeline/DryWetMixStage.h"

namespace dsp_core::audio_pipeline
{
namespace
{
class IdentityStage : public AudioProcessingStage
{
public:
    void prepareToPlay(double, int, int) override {}
    void process(juce::AudioBuffer<double>&) override {}
    void reset() override {}
    juce::String getName() const override { return "Identity"; }
};
} // namespace

DryWetMixStage::DryWetMixStage(std::unique_ptr<AudioProcessingStage> wetStage)
    : wet(std::move(wetStage)), dryPath(std::make_unique<OversamplingWrapper>(std::make_unique<IdentityStage>(), 0))
{
    mix.setCurrentAndTargetValue(0.0);
}

void DryWetMixStage::prepareToPlay(double sampleRate, int newSamplesPerBlock, int numChannels)
{
    samplesPerBlock = juce::jmax(1, newSamplesPerBlock);
    dryBuffer.setSize(maxChannels, samplesPerBlock);
    dryBuffer.clear();
    delayBuffer.setSize(maxChannels, delayLength);
    delayBuffer.clear();
    writeIndex = 0;
    dryPath->prepareToPlay(sampleRate, newSamplesPerBlock, numChannels);
    wet->prepareToPlay(sampleRate, newSamplesPerBlock, numChannels);
    updateDryDelay();
    mix.reset(static_cast<int>(std::floor(sampleRate * 0.01)));
    mix.setCurrentAndTargetValue(1.0);
}

void DryWetMixStage::updateDryDelay()
{
    const int difference = wet->getLatencySamples() - dryPath->getLatencySamples();
    dryDelay.store(difference < 0 ? 0 : juce::jmin(difference, juce::jmax(0, delayLength - 1)),
                   std::memory_order_release);
}

void DryWetMixStage::reset()
{
    wet->reset();
    dryPath->reset();
    dryBuffer.clear();
    delayBuffer.clear();
    writeIndex = 0;
}

void DryWetMixStage::process(juce::AudioBuffer<double>& buffer)
{
    // Blocks longer than prepared run in prepared-size pieces, so no stage of
    // the chain ever sees more than it was sized for.
    const int total = buffer.getNumSamples();
    if (total == 0 || dryBuffer.getNumSamples() == 0)
    {
        wet->process(buffer);
        return;
    }
    for (int start = 0; start < total; start += samplesPerBlock)
        processChunk(buffer, start, juce::jmin(samplesPerBlock, total - start));
}

void DryWetMixStage::processChunk(juce::AudioBuffer<double>& buffer, int start, int length)
{
    const int channels = buffer.getNumChannels();
    const int dryChannels = juce::jmin(channels, maxChannels);
    const bool whole = start == 0 && length == buffer.getNumSamples();

    for (int ch = 0; ch < dryChannels; ++ch)
    {
        if (buffer.hasBeenCleared())
            juce::FloatVectorOperations::clear(dryBuffer.getWritePointer(ch), length);
        else
            juce::FloatVectorOperations::copy(dryBuffer.getWritePointer(ch), buffer.getReadPointer(ch, start), length);
    }

    dryPath->applyPendingFactor();
    if (dryPath->getActiveFactorIndex() > 0)
    {
        juce::AudioBuffer<double> dryView(dryBuffer.getArrayOfWritePointers(), dryChannels, length);
        dryPath->process(dryView);
    }

    const int delay = dryDelay.load(std::memory_order_acquire);
    if (delay > 0)
    {
        double* const* dry = dryBuffer.getArrayOfWritePointers();
        double* const* line = delayBuffer.getArrayOfWritePointers();
        for (int i = 0; i < length; ++i)
        {
            const int read = (writeIndex + delayLength - delay) & (delayLength - 1);
            for (int ch = 0; ch < dryChannels; ++ch)
            {
                line[ch][writeIndex] = dry[ch][i];
                dry[ch][i] = line[ch][read];
            }
            writeIndex = (writeIndex + 1) & (delayLength - 1);
        }
    }

    if (whole)
    {
        wet->process(buffer);
    }
    else
    {
        juce::AudioBuffer<double> wetView(buffer.getArrayOfWritePointers(), channels, start, length);
        wet->process(wetView);
    }

    double* const* out = buffer.getArrayOfWritePointers();
    const double* const* dry = dryBuffer.getArrayOfReadPointers();
    for (int i = 0; i < length; ++i)
    {
        const double m = mix.getNextValue();
        for (int ch = 0; ch < dryChannels; ++ch)
            out[ch][start + i] = (1.0 - m) * dry[ch][i] + m * out[ch][start + i];
    }
}
} // namespace dsp_core::audio_pipeline
