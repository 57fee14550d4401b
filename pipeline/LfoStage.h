#pragma once

#include "pipeline/AudioProcessingStage.h"
#include "pipeline/ModulatorDisplayRing.h"

#include <cstdint>

namespace dsp_core::audio_pipeline
{
// Low-frequency oscillator, free-running in Hz or in note divisions at the host
// tempo (locked to the song position while the host plays). Writes one value
// in [0, 1] per block to its output; leaves audio untouched.
class LfoStage : public AudioProcessingStage
{
public:
    enum Shape
    {
        off = 0,
        sine = 1,
        triangle = 2,
        saw = 3,
        square = 4,
        random = 5
    };
    enum Units
    {
        hertz = 0,
        beats = 1
    };

    static constexpr std::uint32_t defaultSeed = 0xA5F37B12u;

    explicit LfoStage(double* output);

    void prepareToPlay(double sampleRate, int samplesPerBlock, int numChannels) override;
    void process(juce::AudioBuffer<double>& buffer) override;
    void reset() override;
    juce::String getName() const override { return "Lfo"; }

    void setEnabled(bool shouldBeEnabled) { enabled = shouldBeEnabled; }
    bool isEnabled() const { return enabled; }
    void setShape(int newShape) { shape = newShape; }
    void setUnits(int newUnits) { units = newUnits; }
    void setRate(double hz) { rate = hz; }
    // 0 1/16, 1 1/8, 2 1/4, 3 1/2, 4 bar, 5 two bars, 6 four bars
    void setDivision(int newDivision) { division = newDivision; }
    // 0 straight, 1 triplet, 2 dotted
    void setFlavour(int newFlavour) { flavour = newFlavour; }
    void setPhaseOffset(double cycles) { phaseOffset = cycles; }
    void setSeed(std::uint32_t newSeed)
    {
        seed = newSeed;
        if (ring != nullptr)
            ring->lfoSeed.store(seed, std::memory_order_relaxed);
    }
    void setTransport(double hostBpm, double hostPpqPosition, bool hostIsPlaying);
    void setDisplayRing(ModulatorDisplayRing* displayRing)
    {
        ring = displayRing;
        if (ring != nullptr)
            ring->lfoSeed.store(seed, std::memory_order_relaxed);
    }

    double getPhase() const { return phase; }
    double getCycles() const { return cycles; }
    std::uint32_t getSeed() const { return seed; }

    // Value in [0, 1] of a shape at a phase; the Random shape depends on the
    // cycle count and seed only, so the editor draws what the audio thread plays.
    static double waveform(int shape, double phase, double cycles, std::uint32_t seed);
    // Length of one cycle in quarter notes.
    static double divisionBeats(int division, int flavour);
    // One-dimensional gradient noise, 0 at every integer x.
    static double gradientNoise(double x, std::uint32_t seed);

private:
    double* output;
    bool enabled = false;
    int shape = sine;
    int units = hertz;
    double rate = 1.0;
    int division = 2;
    int flavour = 0;
    double phaseOffset = 0.0;
    std::uint32_t seed = defaultSeed;
    double sampleRate = 48000.0;
    double phase = 0.0;
    double cycles = 0.0;
    double bpm = 120.0;
    double ppqPosition = 0.0;
    bool isPlaying = false;
    ModulatorDisplayRing* ring = nullptr;
};
} // namespace dsp_core::audio_pipeline
