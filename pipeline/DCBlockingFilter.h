#pragma once

#include "pipeline/AudioProcessingStage.h"

#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace dsp_core::audio_pipeline
{
// First-order high-pass per channel that removes the DC the waveshaper adds.
// Filters for up to the prepared channel count (at least 8) are made in
// prepare; a buffer with another channel count switches filters in or out
// without allocating, and a filter switched in starts from a cleared state.
class DCBlockingFilter : public AudioProcessingStage
{
public:
    DCBlockingFilter(bool enabled = true, double cutoffHz = 5.0, double sampleRate = 48000.0);

    void setEnabled(bool shouldBeEnabled) { enabled = shouldBeEnabled; }
    bool isEnabled() const { return enabled; }
    double getCutoff() const { return cutoff; }
    // Channels the filter currently runs for.
    int getNumActiveFilters() const { return activeFilters; }

    void prepareToPlay(double sampleRate, int samplesPerBlock, int numChannels) override;
    void process(juce::AudioBuffer<double>& buffer) override;
    void reset() override;
    juce::String getName() const override { return "DCBlockingFilter"; }

private:
    void makeFilters(int count);

    bool enabled;
    double cutoff;
    double sampleRate;
    juce::dsp::IIR::Coefficients<double>::Ptr coefficients;
    // One first-order section's state per channel, run inline in the order of
    // juce::dsp::IIR::Filter::processSample (the same results, bit for bit).
    std::vector<double> states;
    int activeFilters = 0;
};
} // namespace dsp_core::audio_pipeline
