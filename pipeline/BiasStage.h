/*
 * Holds the enabled flag and the clamped bias that process ramps towards; disabling ramps the
 * offset to zero instead of removing it at once.
 */
#pragma once

#include "pipeline/AudioProcessingStage.h"

namespace dsp_core::audio_pipeline
{
// Adds a DC offset before the waveshaper, ramped linearly over 10 ms.
class BiasStage : public AudioProcessingStage
{
public:
    BiasStage() = default;

    void setEnabled(bool shouldBeEnabled) { enabled = shouldBeEnabled; }
    // Clamped to [-1, 1].
    void setBias(double newBias) { bias = juce::jlimit(-1.0, 1.0, newBias); }
    bool isEnabled() const { return enabled; }
    double getBias() const { return bias; }

    void prepareToPlay(double sampleRate, int samplesPerBlock, int numChannels) override;
    void process(juce::AudioBuffer<double>& buffer) override;
    // Jumps the ramp straight to the bias, even while disabled; the next process call then ramps
    // from there down to zero.
    void reset() override { offset.setCurrentAndTargetValue(bias); }
    juce::String getName() const override { return "Bias"; }

private:
    bool enabled = false;
    double bias = 0.0;
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> offset;
};
} // namespace dsp_core::audio_pipeline
