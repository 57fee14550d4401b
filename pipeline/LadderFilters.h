#pragma once

#include "pipeline/AudioProcessingStage.h"

#include <array>
#include <vector>

namespace dsp_core::audio_pipeline
{
// Ladder of Poles topology-preserving one-pole sections with a tanh-saturated
// feedback path, solved per sample by Newton's method. The passband loss of
// the resonance is compensated; "choke" drives the feedback harder and takes
// the gain back out afterwards. Cutoff, resonance and choke glide over 2 ms.
template <int Poles, bool Highpass>
class LadderStageBase : public AudioProcessingStage
{
public:
    static_assert(Poles == 2 || Poles == 4);

    void prepareToPlay(double sampleRate, int samplesPerBlock, int numChannels) override;
    void process(juce::AudioBuffer<double>& buffer) override;
    void reset() override;

    // Limits the cutoff to [20, 0.45 * sample rate].
    void setCutoff(double hz);
    void setResonance(double k);
    void setChoke(double drive);

    double getCutoff() const { return cutoff; }
    double getResonance() const { return resonance; }
    double getChoke() const { return choke; }
    double getSampleRate() const { return sampleRate; }

protected:
    LadderStageBase(double defaultCutoff) : cutoff(defaultCutoff) {}

private:
    bool enabled = true;
    double cutoff;
    double resonance = 0.0;
    double choke = 1.0;
    double sampleRate = 48000.0;
    double piOverSampleRate = juce::MathConstants<double>::pi / 48000.0;
    double lastCutoff = -1.0, lastResonance = -1.0, lastChoke = -1.0;
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Multiplicative> cutoffSmoother { 1.0 };
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> resonanceSmoother { 0.0 };
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Multiplicative> chokeSmoother { 1.0 };
    std::vector<std::array<double, (size_t) Poles>> state;
};

template <int Poles>
class LadderTPTStage : public LadderStageBase<Poles, false>
{
public:
    LadderTPTStage() : LadderStageBase<Poles, false>(20000.0) {}
    juce::String getName() const override { return Poles == 2 ? "LadderTPT-12dB" : "LadderTPT-24dB"; }
};

template <int Poles>
class LadderHighpassTPTStage : public LadderStageBase<Poles, true>
{
public:
    LadderHighpassTPTStage() : LadderStageBase<Poles, true>(200.0) {}
    juce::String getName() const override { return Poles == 2 ? "LadderHPTPT-12dB" : "LadderHPTPT-24dB"; }
};

// Small-signal magnitude |H^poles / (1 + k H^poles)| of the ladders with one-pole
// H = 1/(1 + jr) (low-pass) or jr/(1 + jr) (high-pass), r = frequency / cutoff.
// The passband compensation (1 + k) is not included.
double ladderLowpassMagnitude(double frequency, double cutoff, double k, int poles);
double ladderHighpassMagnitude(double frequency, double cutoff, double k, int poles);
} // namespace dsp_core::audio_pipeline
