/*
 * Applies a linearly ramped gain to every channel through juce::dsp::Gain, once the stage has been
 * prepared.
 */
#include "pipeline/GainStage.h"

namespace dsp_core::audio_pipeline
{
void GainStage::setGainDecibels(double decibels)
{
    // For example, 20 dB gives 10 and -6 dB gives about 0.501.
    setGainLinear(decibels <= -100.0 ? 0.0 : std::pow(10.0, decibels / 20.0));
}

void GainStage::prepareToPlay(double sampleRate, int samplesPerBlock, int numChannels)
{
    // Negative block sizes and channel counts become 0 before the unsigned conversion.
    smoothedGain.prepare({sampleRate, static_cast<juce::uint32>(juce::jmax(0, samplesPerBlock)),
                          static_cast<juce::uint32>(juce::jmax(0, numChannels))});
    // The ramp duration is set after prepare, so the ramp uses the new sample rate.
    smoothedGain.setRampDurationSeconds(0.01);
    smoothedGain.reset();
    prepared = true;
}

void GainStage::process(juce::AudioBuffer<double>& buffer)
{
    // Until prepareToPlay has run, or when the buffer is empty, the audio passes through
    // unchanged.
    if (!prepared || buffer.getNumChannels() == 0 || buffer.getNumSamples() == 0)
        return;
    juce::dsp::AudioBlock<double> block(buffer);
    smoothedGain.process(juce::dsp::ProcessContextReplacing<double>(block));
}
} // namespace dsp_core::audio_pipeline
