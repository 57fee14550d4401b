/*
 * Wraps the ladder stages as tone-filter strategies. The high-pass strategy forwards cutoff,
 * resonance and choke straight to the stage held by StageStrategy. The low-pass strategy runs an
 * optional shelf stage and then its ladder, in place on the same buffer. It remembers whether the
 * shelf ran in the previous block, so that a shelf switched back on is reset before it is used;
 * prepareToPlay and reset keep that flag in step with the shelf.
 */
#pragma once

#include "pipeline/EqualiserFilters.h"
#include "pipeline/LadderFilters.h"
#include "pipeline/ToneFilterStrategy.h"

namespace dsp_core::audio_pipeline
{
// Ladder low-pass with the optional "fat" low shelf in front of it.
template <int Poles>
class LowpassStrategy : public ToneFilterStrategy
{
public:
    void prepareToPlay(double sampleRate, int samplesPerBlock, int numChannels) override;
    void process(juce::AudioBuffer<double>& buffer) override;
    void reset() override;
    juce::String getName() const override { return Poles == 2 ? "Lowpass12dB" : "Lowpass24dB"; }

    void setCutoff(double hz) override { ladder.setCutoff(hz); }
    void setResonance(double k) override { ladder.setResonance(k); }
    void setChoke(double drive) override { ladder.setChoke(drive); }
    // Out-of-range amounts are clamped rather than rejected: 150 becomes 100, and -5 becomes 0,
    // which switches the shelf off because process only runs it above 0.
    void setFat(double amount) override { fat.setFat(juce::jlimit(0.0, 100.0, amount)); }

    LadderTPTStage<Poles>& getLadder() { return ladder; }
    FatStage& getFatStage() { return fat; }

private:
    LadderTPTStage<Poles> ladder;
    FatStage fat;
    bool fatWasActive = false;
};

template <int Poles>
class HighpassStrategy : public StageStrategy<LadderHighpassTPTStage<Poles>>
{
public:
    juce::String getName() const override { return Poles == 2 ? "Highpass12dB" : "Highpass24dB"; }

    void setCutoff(double hz) override { this->stage.setCutoff(hz); }
    void setResonance(double k) override { this->stage.setResonance(k); }
    void setChoke(double drive) override { this->stage.setChoke(drive); }
};

template <int Poles>
void LowpassStrategy<Poles>::prepareToPlay(double sampleRate, int samplesPerBlock, int numChannels)
{
    ladder.prepareToPlay(sampleRate, samplesPerBlock, numChannels);
    fat.prepareToPlay(sampleRate, samplesPerBlock, numChannels);
    // Taken from the current amount, so a shelf that is already on when preparing is not reset
    // again on the first block.
    fatWasActive = fat.getFat() > 0.0;
}

template <int Poles>
void LowpassStrategy<Poles>::process(juce::AudioBuffer<double>& buffer)
{
    // At amount 0 the shelf is skipped entirely; its stale state is left alone and cleared only
    // when it comes back on.
    const bool fatActive = fat.getFat() > 0.0;
    if (fatActive)
    {
        // A shelf switched in starts from silence, not from stale state.
        if (! fatWasActive)
            fat.reset();
        fat.process(buffer);
    }
    fatWasActive = fatActive;
    // The ladder always runs, and runs after the shelf, so it filters the shelved signal.
    ladder.process(buffer);
}

template <int Poles>
void LowpassStrategy<Poles>::reset()
{
    ladder.reset();
    fat.reset();
    // Cleared so that the next block with the shelf on resets it once more.
    fatWasActive = false;
}
} // namespace dsp_core::audio_pipeline
