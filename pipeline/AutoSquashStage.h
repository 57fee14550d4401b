#pragma once

#include "pipeline/AudioProcessingStage.h"
#include "pipeline/AutoNormalizeState.h"

#include <vector>

namespace dsp_core::audio_pipeline
{
// Follows the peak level and drives the following stages at the target level.
// The gain of every sample is recorded in the shared state.
class AutoSquashStage : public AudioProcessingStage
{
public:
    explicit AutoSquashStage(AutoNormalizeState* state) : state(state) {}

    void prepareToPlay(double sampleRate, int samplesPerBlock, int numChannels) override;
    void process(juce::AudioBuffer<double>& buffer) override;
    void reset() override;
    juce::String getName() const override { return "AutoSquash"; }

private:
    AutoNormalizeState* state;
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> target;
};

// Divides every sample by the gain the squash stage applied to it. The stages
// between the two may delay the signal: their latency, summed at each block,
// selects the recorded gain that belongs to the sample arriving here.
class AutoRestoreStage : public AudioProcessingStage
{
public:
    explicit AutoRestoreStage(AutoNormalizeState* state) : state(state) {}

    // The stages the signal passes between squash and restore.
    void setDelayingStages(std::vector<const AudioProcessingStage*> stages) { delayingStages = std::move(stages); }
    int getGainDelay() const;

    void prepareToPlay(double sampleRate, int samplesPerBlock, int numChannels) override;
    void process(juce::AudioBuffer<double>& buffer) override;
    void reset() override {}
    juce::String getName() const override { return "AutoRestore"; }

private:
    AutoNormalizeState* state;
    std::vector<const AudioProcessingStage*> delayingStages;
};
} // namespace dsp_core::audio_pipeline
