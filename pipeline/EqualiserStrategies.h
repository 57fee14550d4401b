#pragma once

#include "pipeline/EqualiserFilters.h"
#include "pipeline/ToneFilterStrategy.h"

namespace dsp_core::audio_pipeline
{
class LowShelfStrategy : public StageStrategy<LowShelfStage>
{
public:
    void setCutoff(double hz) override { stage.setCutoff(juce::jlimit(20.0, 20000.0, hz)); }
    void setGain(double dB) override { stage.setGain(juce::jlimit(-24.0, 24.0, dB)); }
};

class HighShelfStrategy : public StageStrategy<HighShelfStage>
{
public:
    void setCutoff(double hz) override { stage.setCutoff(juce::jlimit(20.0, 20000.0, hz)); }
    void setGain(double dB) override { stage.setGain(juce::jlimit(-24.0, 24.0, dB)); }
};

class BellStrategy : public StageStrategy<BellStage>
{
public:
    void setCutoff(double hz) override { stage.setFrequency(juce::jlimit(20.0, 20000.0, hz)); }
    void setGain(double dB) override { stage.setGain(juce::jlimit(-24.0, 24.0, dB)); }
    void setQ(double q) override { stage.setQ(juce::jlimit(0.1, 10.0, q)); }
};

// A low shelf and a high shelf with the same gain around a centre frequency:
// the high shelf sits at the cutoff, the low shelf at lowShelfRatio times it.
class SmileStrategy : public ToneFilterStrategy
{
public:
    void prepareToPlay(double sampleRate, int samplesPerBlock, int numChannels) override;
    void process(juce::AudioBuffer<double>& buffer) override;
    void reset() override;
    juce::String getName() const override { return "Smile"; }

    void setCutoff(double hz) override;
    void setLowShelfRatio(double ratio) override;
    void setGain(double dB) override;

    double getCutoff() const { return cutoff; }
    double getLowShelfRatio() const { return lowShelfRatio; }
    LowShelfStage& getLowShelf() { return lowShelf; }
    HighShelfStage& getHighShelf() { return highShelf; }

private:
    LowShelfStage lowShelf;
    HighShelfStage highShelf;
    double cutoff = 3000.0;
    double lowShelfRatio = 0.0625;
};

// Placeholder for tone type 7, which leaves the tone stage inactive.
class HysteresisStrategy : public ToneFilterStrategy
{
public:
    void prepareToPlay(double, int, int) override {}
    void process(juce::AudioBuffer<double>&) override {}
    void reset() override {}
    juce::String getName() const override { return "Hysteresis"; }
};
} // namespace dsp_core::audio_pipeline
