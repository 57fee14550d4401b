#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <vector>

namespace dsp_core::audio_pipeline
{
// Shared by the auto-squash and auto-restore stages: the level follower's
// settings and state, and the gain applied to every sample, which the restore
// stage divides out again.
struct AutoNormalizeState
{
    double maxGain = 100.0;
    double threshold = 0.001;
    double attackTime = 0.0005;
    double releaseTime = 0.2;
    double holdTime = 0.04;
    double rampTime = 0.02;
    double smoothingTime = 0.002;

    // Written by the block driver before the chain runs, and by settings changes
    // and state restores on other threads.
    std::atomic<bool> enabled { false };
    std::atomic<double> targetLevel { 0.9 };

    // The gain of each sample of the current block.
    juce::AudioBuffer<double> gainBuffer;
    double envelope = 0.0;
    int holdCounter = 0;
    double enableMix = 0.0;
    double appliedGain = 1.0;
    double attackCoef = 0.0;
    double releaseCoef = 0.0;
    double smoothingCoef = 0.0;
    int holdSamples = 0;
    int rampSamples = 1;
    double sampleRate = 44100.0;

    // Computes the rate-dependent coefficients.
    void prepare(double newSampleRate);

    // Sizes the gain history that lets the restore stage read the gain of the
    // sample it receives when the path between the two stages has latency.
    void prepareGainHistory(int samplesPerBlock);
    void clearGainHistory();

    // Records the gain of the next sample of the squash side.
    void pushGain(double gain) noexcept
    {
        if (gainHistory.empty())
            return;
        gainHistory[static_cast<size_t>(historyWrite)] = gain;
        historyWrite = (historyWrite + 1) & historyMask;
    }

    // The gain of sample `index` of a block of `numSamples` pushed last, taken
    // `delay` samples earlier. Gives 1 before any history exists.
    double delayedGain(int index, int numSamples, int delay) const noexcept
    {
        if (gainHistory.empty())
            return 1.0;
        return gainHistory[static_cast<size_t>((historyWrite - numSamples + index - delay) & historyMask)];
    }

    // The largest delay delayedGain can serve for blocks of the given length.
    int maxGainDelay(int numSamples) const noexcept
    {
        return gainHistory.empty() ? 0 : static_cast<int>(gainHistory.size()) - numSamples;
    }

private:
    std::vector<double> gainHistory;
    int historyMask = 0;
    int historyWrite = 0;
};
} // namespace dsp_core::audio_pipeline
