#pragma once

#include "pipeline/EnvelopeFollowerStage.h"
#include "pipeline/LfoStage.h"

#include <atomic>

namespace dsp_core::audio_pipeline
{
// One modulator slot of the chain: an envelope follower or an LFO, both writing
// to the same output. Only the selected source runs; the other keeps its state.
class ModulatorSlotStage : public AudioProcessingStage
{
public:
    enum Type
    {
        envelopeFollower = 0,
        lfo = 1
    };

    explicit ModulatorSlotStage(double* output);

    void prepareToPlay(double sampleRate, int samplesPerBlock, int numChannels) override;
    void process(juce::AudioBuffer<double>& buffer) override;
    void reset() override;
    juce::String getName() const override { return "ModulatorSlot"; }

    // Switching source disables the other one, zeroes the output and tells the display ring.
    void setType(int newType);
    int getType() const { return type.load(); }

    void setDisplayRing(ModulatorDisplayRing* displayRing);
    ModulatorDisplayRing* getDisplayRing() const { return ring; }

    EnvelopeFollowerStage& getEnvelopeFollower() { return follower; }
    LfoStage& getLfo() { return lfoStage; }

private:
    double* output;
    EnvelopeFollowerStage follower;
    LfoStage lfoStage;
    std::atomic<int> type { envelopeFollower };
    ModulatorDisplayRing* ring = nullptr;
};
} // namespace dsp_core::audio_pipeline
