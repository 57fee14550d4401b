#pragma once

#include "pipeline/AudioProcessingStage.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>

namespace dsp_core::audio_pipeline
{
// Runs an inner stage at 2^factorIndex times the rate between an up- and a
// down-sampler. All five oversamplers are made and prepared up front, so a
// factor change allocates nothing. setFactorIndex may be called from another
// thread while audio runs: the change is taken up by the audio thread at the
// start of the next block (or by the next prepare).
class OversamplingWrapper : public AudioProcessingStage
{
public:
    static constexpr int maxChannels = 8;
    static constexpr int numFactors = 5;

    OversamplingWrapper(std::unique_ptr<AudioProcessingStage> inner, int factorIndex);

    // Requests a factor index (clamped to 0..4); reported latency follows at once,
    // the inner stage is re-prepared by the audio thread at the next block. When
    // no block can run (while preparing), follow with applyPendingFactor() to
    // re-prepare at once.
    void setFactorIndex(int index);
    int getFactorIndex() const { return factorIndex.load(std::memory_order_acquire); }
    // The index the audio path runs at; differs from getFactorIndex only until
    // the next block or prepare.
    int getActiveFactorIndex() const { return activeFactorIndex; }
    // Takes up a requested factor change now: re-prepares the inner stage at the
    // new rate. Audio thread, or any thread while no block is processed.
    void applyPendingFactor();

    AudioProcessingStage& getInner() const { return *inner; }
    int getNumChannels() const { return numChannels; }
    const juce::dsp::Oversampling<double>& getOversampler(int index) const { return *oversamplers[static_cast<size_t>(index)]; }

    void prepareToPlay(double sampleRate, int samplesPerBlock, int numChannels) override;
    void process(juce::AudioBuffer<double>& buffer) override;
    void reset() override;
    juce::String getName() const override;
    int getLatencySamples() const override;

private:
    void makeOversamplers(int channels);
    void processChunk(juce::AudioBuffer<double>& buffer, int start, int length, int channels);

    std::unique_ptr<AudioProcessingStage> inner;
    std::array<std::unique_ptr<juce::dsp::Oversampling<double>>, numFactors> oversamplers;
    std::array<double*, maxChannels> channelPointers{};
    std::atomic<int> factorIndex;
    int activeFactorIndex;
    double sampleRate = 44100.0;
    int samplesPerBlock = 512;
    int numChannels = 2;
};
} // namespace dsp_core::audio_pipeline
