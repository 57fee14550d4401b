/*
 * Implements the squash and restore pair. The squash stage follows the peak across all channels
 * with an attack, hold and release envelope and derives a gain that pulls it toward the target
 * level. That gain is blended in or out by the enable ramp and smoothed, then multiplied into the
 * block; it is also written to the shared gainBuffer and pushed to the history. The restore stage
 * divides each sample by the gain applied to it. It reads the same-index gainBuffer entry when no
 * latency lies between the stages, otherwise a history entry that many samples back. Squash must
 * therefore run before restore in each block.
 */
#include "pipeline/AutoSquashStage.h"

#include <algorithm>
#include <cmath>

namespace dsp_core::audio_pipeline
{
void AutoSquashStage::prepareToPlay(double sampleRate, int samplesPerBlock, int)
{
    if (state == nullptr)
        return;
    state->prepare(sampleRate);
    state->gainBuffer.setSize(1, std::max(0, samplesPerBlock));
    state->gainBuffer.clear();
    state->prepareGainHistory(samplesPerBlock);
    state->envelope = 0.0;
    state->holdCounter = 0;
    // After prepare the enable state takes effect at once, without a ramp.
    state->enableMix = state->enabled ? 1.0 : 0.0;
    state->appliedGain = 1.0;
    // Target-level changes glide over 10 ms instead of stepping.
    target.reset(sampleRate > 0.0 ? sampleRate : 44100.0, 0.01);
    target.setCurrentAndTargetValue(state->targetLevel);
}

void AutoSquashStage::reset()
{
    if (state == nullptr)
        return;
    state->envelope = 0.0;
    state->holdCounter = 0;
    state->enableMix = state->enabled ? 1.0 : 0.0;
    state->appliedGain = 1.0;
    state->gainBuffer.clear();
    state->clearGainHistory();
    target.setCurrentAndTargetValue(state->targetLevel);
}

void AutoSquashStage::process(juce::AudioBuffer<double>& buffer)
{
    const int n = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();
    if (state == nullptr || n == 0 || channels == 0)
        return;

    auto& s = *state;
    if (s.gainBuffer.getNumSamples() < n)
        s.gainBuffer.setSize(1, n, true, false, true);
    target.setTargetValue(s.targetLevel);

    double* const* data = buffer.getArrayOfWritePointers();
    double* gains = s.gainBuffer.getWritePointer(0);
    const double mixTarget = s.enabled ? 1.0 : 0.0;
    // At 48000 Hz and 0.02 s, rampSamples is 960, so enabling fades the gain in over 960 samples.
    const double mixStep = 1.0 / s.rampSamples;

    // The follower's state and settings in locals for the loop: the stores to
    // the audio and the gain history cannot then be taken to touch them.
    const double attackCoef = s.attackCoef, releaseCoef = s.releaseCoef, smoothingCoef = s.smoothingCoef;
    const double threshold = s.threshold, maxGain = s.maxGain;
    const int holdSamples = s.holdSamples;
    double envelope = s.envelope, enableMix = s.enableMix, appliedGain = s.appliedGain;
    int holdCounter = s.holdCounter;
    for (int i = 0; i < n; ++i)
    {
        const double level = target.getNextValue();
        double peak = 0.0;
        for (int ch = 0; ch < channels; ++ch)
            peak = std::max(peak, std::abs(data[ch][i]));

        // A rising peak uses the attack coefficient and reloads the hold, so at 48000 Hz and 0.04
        // s the envelope holds for 1920 samples before it releases.
        if (peak > envelope)
        {
            envelope += (peak - envelope) * attackCoef;
            holdCounter = holdSamples;
        }
        else if (holdCounter > 0)
        {
            --holdCounter;
        }
        else
        {
            envelope += (peak - envelope) * releaseCoef;
        }

        double gain = 1.0;
        // Below the threshold the gain stays 1, so near-silence is not boosted. With level 0.9 and
        // envelope 0.05 the gain is 18; with envelope 0.005 it would be 180, clamped to 100.
        if (envelope > threshold)
            gain = std::max(1.0 / maxGain, std::min(maxGain, level / envelope));

        if (enableMix < mixTarget)
            enableMix = std::min(mixTarget, enableMix + mixStep);
        else if (enableMix > mixTarget)
            enableMix = std::max(mixTarget, enableMix - mixStep);

        // This blends toward unity by the enable mix: a gain of 18 at mix 0.5 gives 9.5.
        const double wanted = (gain - 1.0) * enableMix + 1.0;
        // A falling gain applies at once, so a sudden peak is not over-amplified, while a rising
        // gain eases in through smoothingCoef.
        if (appliedGain > wanted)
            appliedGain = wanted;
        else
            appliedGain += (wanted - appliedGain) * smoothingCoef;

        gains[i] = appliedGain;
    }
    s.envelope = envelope;
    s.holdCounter = holdCounter;
    s.enableMix = enableMix;
    s.appliedGain = appliedGain;

    // A sample's gain depends only on the samples before it and itself, so the
    // gains apply after the follower has run through the block.
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::multiply(data[ch], gains, n);
    // The gains are pushed in sample order so delayedGain can count back from the write position.
    for (int i = 0; i < n; ++i)
        s.pushGain(gains[i]);
}

int AutoRestoreStage::getGainDelay() const
{
    int delay = 0;
    for (const auto* stage : delayingStages)
        delay += stage->getLatencySamples();
    // The delay is clamped so restore never looks into the future of the history.
    return std::max(0, delay);
}

void AutoRestoreStage::prepareToPlay(double sampleRate, int samplesPerBlock, int)
{
    if (state == nullptr)
        return;
    state->prepare(sampleRate);
    // Restore only grows the shared buffer and never clears it, leaving what squash wrote intact.
    if (state->gainBuffer.getNumSamples() < samplesPerBlock)
        state->gainBuffer.setSize(1, samplesPerBlock, true, false, false);
    state->prepareGainHistory(samplesPerBlock);
}

void AutoRestoreStage::process(juce::AudioBuffer<double>& buffer)
{
    const int n = buffer.getNumSamples();
    if (state == nullptr || n == 0 || buffer.getNumChannels() == 0)
        return;

    // The delay is capped by the ring size: 8192 slots with 512-sample blocks serve at most 7680.
    const int delay = std::min(getGainDelay(), state->maxGainDelay(n));
    const double* blockGains = state->gainBuffer.getNumChannels() > 0 ? state->gainBuffer.getReadPointer(0) : nullptr;
    const int blockGainCount = blockGains != nullptr ? state->gainBuffer.getNumSamples() : 0;
    double* const* data = buffer.getArrayOfWritePointers();
    for (int i = 0; i < n; ++i)
    {
        double gain = 1.0;
        // With latency the gain comes from the history; otherwise it is this block's gain at the
        // same index, and samples past the buffer get 1.
        if (delay > 0)
            gain = state->delayedGain(i, n, delay);
        else if (i < blockGainCount)
            gain = blockGains[i];
        // A gain of zero or less leaves the sample unchanged rather than dividing by it.
        const double restore = gain > 0.0 ? 1.0 / gain : 1.0;
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            data[ch][i] *= restore;
    }
}
} // namespace dsp_core::audio_pipeline
