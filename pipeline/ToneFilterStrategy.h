#pragma once

#include "pipeline/AudioProcessingStage.h"

#include <algorithm>

namespace dsp_core::audio_pipeline
{
// A tone filter type as the tone stage drives it. Every parameter is sent to
// every strategy; each one takes the values it understands and ignores the rest.
class ToneFilterStrategy : public AudioProcessingStage
{
public:
    virtual void setCutoff(double /*hz*/) {}
    virtual void setResonance(double /*k*/) {}
    virtual void setGain(double /*dB*/) {}
    virtual void setFat(double /*amount0to100*/) {}
    virtual void setLowShelfRatio(double /*fractionOfCutoff*/) {}
    virtual void setQ(double /*q*/) {}
    virtual void setChoke(double /*drive*/) {}
};

// A strategy that runs one stage and takes its name.
template <typename Stage>
class StageStrategy : public ToneFilterStrategy
{
public:
    void prepareToPlay(double sampleRate, int samplesPerBlock, int numChannels) override
    {
        stage.prepareToPlay(sampleRate, samplesPerBlock, numChannels);
    }
    void process(juce::AudioBuffer<double>& buffer) override { stage.process(buffer); }
    void reset() override { stage.reset(); }
    juce::String getName() const override { return stage.getName(); }

    Stage& getStage() { return stage; }
    const Stage& getStage() const { return stage; }

protected:
    Stage stage;
};

// Highest frequency a ladder is tuned to: safely below Nyquist.
inline double maxLadderFrequency(double sampleRate)
{
    return std::max(20.0, 0.45 * sampleRate);
}

// Highest frequency a shelf or bell is tuned to: 20 kHz, or less where
// 20 kHz would sit too close to (or beyond) Nyquist.
inline double maxEqualiserFrequency(double sampleRate)
{
    return std::min(20000.0, maxLadderFrequency(sampleRate));
}

// How long a filter's frequency, gain, resonance or drive glides to a new setting.
inline constexpr double filterGlideSeconds = 0.002;
} // namespace dsp_core::audio_pipeline
