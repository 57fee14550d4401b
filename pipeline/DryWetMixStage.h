#pragma once

#include "pipeline/AudioProcessingStage.h"
#include "pipeline/OversamplingWrapper.h"

#include <atomic>
#include <memory>

namespace dsp_core::audio_pipeline
{
// Blends the wet chain with the unprocessed input. The dry side passes an
// equally oversampled identity, so it gets the same filter delay, and a delay
// line that absorbs the rest of the wet chain's latency.
class DryWetMixStage : public AudioProcessingStage
{
public:
    static constexpr int maxChannels = 8;
    static constexpr int delayLength = 1024;

    explicit DryWetMixStage(std::unique_ptr<AudioProcessingStage> wet);

    // Mix target 0 (dry) .. 1 (wet), reached linearly over 10 ms.
    void setMix(double target) { mix.setTargetValue(juce::jlimit(0.0, 1.0, target)); }
    double getMixTarget() const { return mix.getTargetValue(); }

    // Aligns the dry delay with the wet latency; call after every factor change.
    void updateDryDelay();
    int getDryDelay() const { return dryDelay.load(std::memory_order_acquire); }

    OversamplingWrapper& getDryPath() const { return *dryPath; }
    AudioProcessingStage& getWet() const { return *wet; }

    void prepareToPlay(double sampleRate, int samplesPerBlock, int numChannels) override;
    void process(juce::AudioBuffer<double>& buffer) override;
    void reset() override;
    juce::String getName() const override { return "DryWetMix(" + wet->getName() + ")"; }
    int getLatencySamples() const override { return wet->getLatencySamples(); }

private:
    void processChunk(juce::AudioBuffer<double>& buffer, int start, int length);

    std::unique_ptr<AudioProcessingStage> wet;
    std::unique_ptr<OversamplingWrapper> dryPath;
    juce::AudioBuffer<double> dryBuffer;
    juce::AudioBuffer<double> delayBuffer;
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> mix;
    int writeIndex = 0;
    std::atomic<int> dryDelay{0};
    int samplesPerBlock = 512;
};
} // namespace dsp_core::audio_pipeline
