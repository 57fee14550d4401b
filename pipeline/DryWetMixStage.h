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
//
// While the mix rests at 100 % the dry side cannot be heard and does not run;
// the input is only kept in a short history ring. When the mix leaves 100 %
// the dry side starts from rest and is run over that history first, so its
// output joins that of a dry side that never stopped.
class DryWetMixStage : public AudioProcessingStage
{
public:
    static constexpr int maxChannels = 8;
    static constexpr int delayLength = 1024;
    static constexpr int historyLength = 2048;
    // History run through a restarted dry side beyond the dry delay, enough for
    // the oversamplers' filters to forget their rest state (below -100 dBFS).
    static constexpr int settleLength = 256;

    explicit DryWetMixStage(std::unique_ptr<AudioProcessingStage> wet);

    // Mix target 0 (dry) .. 1 (wet), reached linearly over 10 ms.
    void setMix(double target) { mix.setTargetValue(juce::jlimit(0.0, 1.0, target)); }
    double getMixTarget() const { return mix.getTargetValue(); }

    // Aligns the dry delay with the wet latency; call after every factor change.
    void updateDryDelay();
    int getDryDelay() const { return dryDelay.load(std::memory_order_acquire); }

    OversamplingWrapper& getDryPath() const { return *dryPath; }
    // Whether the dry side ran in the last block.
    bool isDryPathRunning() const { return dryRunning; }
    // Runs the dry side on every block, even at 100 % (the reference the
    // stopping dry side is measured against).
    void setDryPathAlwaysRunning(bool shouldAlwaysRun) { dryAlwaysRunning = shouldAlwaysRun; }
    AudioProcessingStage& getWet() const { return *wet; }

    void prepareToPlay(double sampleRate, int samplesPerBlock, int numChannels) override;
    void process(juce::AudioBuffer<double>& buffer) override;
    void reset() override;
    juce::String getName() const override { return "DryWetMix(" + wet->getName() + ")"; }
    int getLatencySamples() const override { return wet->getLatencySamples(); }

private:
    void processChunk(juce::AudioBuffer<double>& buffer, int start, int length);
    // Stores the chunk's input (or silence) in the history ring.
    void remember(const juce::AudioBuffer<double>& buffer, int start, int length, int channels);
    // Oversampling and delay of the first length samples of the dry buffer.
    void runDryPath(int length, int channels);
    // Restarts the dry side from rest and runs it over the recent history.
    void primeDryPath(int channels);

    std::unique_ptr<AudioProcessingStage> wet;
    std::unique_ptr<OversamplingWrapper> dryPath;
    juce::AudioBuffer<double> dryBuffer;
    juce::AudioBuffer<double> delayBuffer;
    juce::AudioBuffer<double> history;
    int historyIndex = 0;
    bool dryRunning = true;
    bool dryAlwaysRunning = false;
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> mix;
    int writeIndex = 0;
    std::atomic<int> dryDelay{0};
    int samplesPerBlock = 512;
};
} // namespace dsp_core::audio_pipeline
