#pragma once

#include "pipeline/AudioProcessingStage.h"

#include <array>
#include <vector>

namespace dsp_core::audio_pipeline
{
enum class EqualiserShape
{
    lowShelf,
    highShelf,
    bell
};

// Coefficients of a trapezoidal state-variable section with output mix
// m0 v0 + m1 band + m2 low. For every shape it has the transfer function of
// the RBJ cookbook section (the bilinear transform of the same analogue
// prototype, prewarped at the section frequency), and it stays well behaved
// while its frequency, gain and Q move quickly.
struct EqualiserCoefficients
{
    double a1 = 1.0, a2 = 0.0, a3 = 0.0;
    double m0 = 1.0, m1 = 0.0, m2 = 0.0;
};

// Shelves use Q = 1/sqrt 2.
EqualiserCoefficients makeEqualiserCoefficients(EqualiserShape shape, double sampleRate, double frequency,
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

    EqualiserCoefficients coefficients;
    // Integrator states per channel; pooled, activeChannels of them in use.
    std::vector<std::array<double, 2>> states;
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
