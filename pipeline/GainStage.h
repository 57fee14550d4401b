#pragma once

#include "pipeline/AudioProcessingStage.h"

#include <juce_dsp/juce_dsp.h>

namespace dsp_core::audio_pipeline
{
// A linearly smoothed gain (10 ms ramp), one value per sample for all channels.
// Starts at 0, so the first block after construction ramps up.
class GainStage : public AudioProcessingStage
{
public:
    GainStage() = default;

    void setGainLinear(double gain) { smoothedGain.setGainLinear(gain); }
    // 10^(dB/20), or 0 at or below -100 dB.
    void setGainDecibels(double decibels);
    double getTargetGain() const { return smoothedGain.getGainLinear(); }

    void prepareToPlay(double sampleRate, int samplesPerBlock, int numChannels) override;
    void process(juce::AudioBuffer<double>& buffer) override;
    void reset() override { smoothedGain.reset(); }
    juce::String getName() const override { return "Gain"; }

private:
    juce::dsp::Gain<double> smoothedGain;
    bool prepared = false;
};
} // namespace dsp_core::audio_pipeline
