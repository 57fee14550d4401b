#pragma once

#include "pipeline/AudioProcessingStage.h"
#include "pipeline/ModulatorDisplayRing.h"

#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace dsp_core::audio_pipeline
{
// Follows the RMS level of the block passing through (or of a side-chain
// buffer) in dB with attack and release, optionally high-passed, and writes the
// linear envelope in [0, 1] to its output once per block. Leaves audio untouched.
class EnvelopeFollowerStage : public AudioProcessingStage
{
public:
    explicit EnvelopeFollowerStage(double* output);

    void prepareToPlay(double sampleRate, int samplesPerBlock, int numChannels) override;
    void process(juce::AudioBuffer<double>& buffer) override;
    void reset() override;
    juce::String getName() const override { return "EnvelopeFollower"; }

    void setEnabled(bool shouldBeEnabled) { enabled = shouldBeEnabled; }
    bool isEnabled() const { return enabled; }
    // Followed instead of the processed block while set (null: follow the block).
    void setSidechain(const juce::AudioBuffer<double>* source) { sidechain = source; }
    const juce::AudioBuffer<double>* getSidechain() const { return sidechain; }
    // Linear gain applied to the RMS level.
    void setInputGain(double linearGain) { inputGain = linearGain; }
    // Seconds; call updateCoefficients afterwards.
    void setAttackTime(double seconds) { attackTime = seconds; }
    void setReleaseTime(double seconds) { releaseTime = seconds; }
    void updateCoefficients();
    // The high-pass is on from 20 Hz and tuned to at most 500 Hz; below 20 Hz it is off.
    void setHighPassFrequency(double hz);
    bool isHighPassEnabled() const { return highPassEnabled; }
    double getHighPassFrequency() const { return highPassFrequency; }

    void resizeFilters(int numFilters);
    void setDisplayRing(ModulatorDisplayRing* displayRing);

    double getEnvelopeDb() const { return envelopeDb; }
    double getSampleRate() const { return sampleRate; }
    int getRingDecimation() const { return ringDecimation; }

private:
    void writeHighPassCoefficients();

    double* output;
    bool enabled = false;
    double inputGain = 1.0;
    bool highPassEnabled = false;
    double highPassFrequency = 100.0;
    const juce::AudioBuffer<double>* sidechain = nullptr;
    double sampleRate = 48000.0;
    double attackTime = 0.005;
    double releaseTime = 0.15;
    double attackCoef = 1.0, releaseCoef = 1.0, smoothingCoef = 1.0;
    double envelopeDb = -120.0;
    double meanSquare1 = 0.0, meanSquare2 = 0.0;

    // A pool of filters sharing one coefficient set; activeFilters of them are in use.
    juce::dsp::IIR::Coefficients<double>::Ptr highPassCoefficients;
    std::vector<juce::dsp::IIR::Filter<double>> highPassFilters;
    int activeFilters = 0;

    ModulatorDisplayRing* ring = nullptr;
    int ringDecimation = 1;
    int ringCounter = 0;
};
} // namespace dsp_core::audio_pipeline
