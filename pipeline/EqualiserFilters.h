#pragma once

#include "pipeline/AudioProcessingStage.h"

#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace dsp_core::audio_pipeline
{
enum class EqualiserShape
{
    lowShelf,
    highShelf,
    bell
};

// Normalised second-order coefficients {b0, b1, b2, a1, a2} (a0 divided out).
struct BiquadCoefficients
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
};

// Shelving (Q = 1/sqrt 2) and peaking sections after the RBJ cookbook.
BiquadCoefficients makeEqualiserCoefficients(EqualiserShape shape, double sampleRate, double frequency,
                                             double gainDb, double q);

// A second-order section whose frequency, gain and Q glide over 2 ms
// (multiplicatively for the frequency, linearly for gain and Q). The frequency
// is kept below Nyquist at whatever rate the stage runs.
class EqualiserFilterStage : public AudioProcessingStage
{
public:
    void prepareToPlay(double sampleRate, int samplesPerBlock, int numChannels) override;
    void process(juce::AudioBuffer<double>& buffer) override;
    void reset() override;

    void setGain(double dB) { gain = dB; }
    double getGain() const { return gain; }
    double getSampleRate() const { return sampleRate; }

    // Smoothed values the coefficients were last computed from.
    double getCurrentFrequency() const { return frequencySmoother.getCurrentValue(); }
    double getCurrentGain() const { return gainSmoother.getCurrentValue(); }
    double getCurrentQ() const { return qSmoother.getCurrentValue(); }
    bool isGliding() const;

protected:
    EqualiserFilterStage(EqualiserShape shape, double defaultFrequency, double defaultQ);

    double frequency;
    double q;

private:
    double safeFrequency() const;
    void writeCoefficients(double f, double g, double qValue);
    void setActiveChannels(int count);

    EqualiserShape shape;
    double gain = 0.0;
    double sampleRate = 48000.0;
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Multiplicative> frequencySmoother;
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> gainSmoother;
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> qSmoother;
    double lastFrequency = -1.0;
    double lastGain = -1000.0;
    double lastQ = -1.0;

    // All channels share one coefficient set, rewritten in place while gliding.
    juce::dsp::IIR::Coefficients<double>::Ptr coefficients;
    std::vector<juce::dsp::IIR::Filter<double>> filters;
    int activeChannels = 0;
};

class LowShelfStage : public EqualiserFilterStage
{
public:
    LowShelfStage();
    void setCutoff(double hz) { frequency = hz; }
    double getCutoff() const { return frequency; }
    juce::String getName() const override { return "LowShelf"; }
};

class HighShelfStage : public EqualiserFilterStage
{
public:
    HighShelfStage();
    void setCutoff(double hz) { frequency = hz; }
    double getCutoff() const { return frequency; }
    juce::String getName() const override { return "HighShelf"; }
};

class BellStage : public EqualiserFilterStage
{
public:
    BellStage();
    void setFrequency(double hz) { frequency = hz; }
    double getFrequency() const { return frequency; }
    void setQ(double value) { q = value; }
    double getQ() const { return q; }
    juce::String getName() const override { return "Bell"; }
};

// The low-pass filter's low-frequency boost: a low shelf at 200 Hz of up to +6 dB.
class FatStage : public AudioProcessingStage
{
public:
    FatStage();
    void prepareToPlay(double sampleRate, int samplesPerBlock, int numChannels) override;
    void process(juce::AudioBuffer<double>& buffer) override;
    void reset() override;
    juce::String getName() const override { return "Fat"; }

    void setFat(double amount);
    double getFat() const { return fat; }
    LowShelfStage& getShelf() { return shelf; }

private:
    bool enabled = true;
    double fat = 0.0;
    LowShelfStage shelf;
};
} // namespace dsp_core::audio_pipeline
