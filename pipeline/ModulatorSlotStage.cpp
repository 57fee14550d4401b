/*
 * Routes each block to either the envelope follower or the LFO according to an atomic type, with
 * both built on the same output pointer. setType disables the deselected source, clears the output
 * and tells the display ring. setDisplayRing passes the ring on to both sources and copies the
 * current type into it.
 */
#include "pipeline/ModulatorSlotStage.h"

namespace dsp_core::audio_pipeline
{
ModulatorSlotStage::ModulatorSlotStage(double* out) : output(out), follower(out), lfoStage(out)
{
}

void ModulatorSlotStage::prepareToPlay(double sampleRate, int samplesPerBlock, int numChannels)
{
    follower.prepareToPlay(sampleRate, samplesPerBlock, numChannels);
    lfoStage.prepareToPlay(sampleRate, samplesPerBlock, numChannels);
}

void ModulatorSlotStage::process(juce::AudioBuffer<double>& buffer)
{
    // Any type other than envelopeFollower runs the LFO.
    if (type.load(std::memory_order_relaxed) != envelopeFollower)
        lfoStage.process(buffer);
    else
        follower.process(buffer);
}

void ModulatorSlotStage::reset()
{
    follower.reset();
    lfoStage.reset();
    *output = 0.0;
}

void ModulatorSlotStage::setType(int newType)
{
    // The exchange makes repeating the current type a no-op.
    const int old = type.exchange(newType);
    if (old == newType)
        return;

    // Only the deselected source is disabled; nothing here enables the selected one.
    if (newType != envelopeFollower)
        follower.setEnabled(false);
    else
        lfoStage.setEnabled(false);
    *output = 0.0;

    if (ring != nullptr)
    {
        ring->type.store(newType, std::memory_order_relaxed);
        // The release increment follows the type store, so a reader that acquires the counter sees
        // the new type.
        ring->updateCounter.fetch_add(1, std::memory_order_release);
    }
}

void ModulatorSlotStage::setDisplayRing(ModulatorDisplayRing* displayRing)
{
    ring = displayRing;
    follower.setDisplayRing(displayRing);
    lfoStage.setDisplayRing(displayRing);
    if (ring != nullptr)
        ring->type.store(type.load(), std::memory_order_relaxed);
}
} // namespace dsp_core::audio_pipeline
