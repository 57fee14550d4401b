#pragma once

#include "pipeline/EqualiserStrategies.h"
#include "pipeline/ImpulseResponseStrategy.h"
#include "pipeline/LadderStrategies.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace dsp_core::audio_pipeline
{
// A tone filter slot of the chain. Owns one prepared instance of every tone
// type and runs the selected one, so a type change costs a reset, never an
// allocation. Type 0 (none) and 7 leave the audio untouched.
class ToneStage : public AudioProcessingStage
{
public:
    static constexpr int numTypes = 11;
    static constexpr int displayPoints = 1024;

    // What the editor draws from; written on the audio thread, read on the message thread.
    struct DisplaySettings
    {
        double cutoff = 3000.0;
        double resonance = 0.0;
        double gain = 0.0;
        double fat = 0.0;
        double lowShelfRatio = 0.0625;
        double q = 1.0;
        double choke = 1.0;
        double sampleRate = 48000.0;
    };

    ToneStage();

    void prepareToPlay(double sampleRate, int samplesPerBlock, int numChannels) override;
    void process(juce::AudioBuffer<double>& buffer) override;
    void reset() override;
    juce::String getName() const override { return "Tone"; }

    // Called once per block on the audio thread.
    void setParameters(int type, double cutoff, double resonance, double gain, float fat, float lowShelfRatio,
                       float Q, double irMix, float choke);

    // Message thread. An empty path clears the response. Returns false when the
    // file cannot be loaded; the current response then stays as it was.
    bool setImpulseResponseFile(const juce::String& path);

    int getType() const { return type; }
    bool isActive() const { return active; }
    ToneFilterStrategy* getStrategy(int toneType);
    ImpulseResponseStrategy& getImpulseResponseStrategy() { return impulseResponse; }

    DisplaySettings getDisplaySettings() const;
    const std::array<double, displayPoints>& getDisplayFrequencies() const { return displayFrequencies; }
    std::array<std::atomic<double>, displayPoints>& getDisplayResponse() { return displayResponse; }
    std::atomic<std::uint64_t>& getResponseGeneration() { return responseGeneration; }

private:
    LowpassStrategy<2> lowpass12;
    LowpassStrategy<4> lowpass24;
    LowShelfStrategy lowShelf;
    HighShelfStrategy highShelf;
    SmileStrategy smile;
    BellStrategy bell;
    HysteresisStrategy hysteresis;
    HighpassStrategy<2> highpass12;
    HighpassStrategy<4> highpass24;
    ImpulseResponseStrategy impulseResponse;
    std::array<ToneFilterStrategy*, numTypes> strategies {};

    bool active = false;
    int type = 0;
    int lastType = 0;

    struct AtomicSettings
    {
        std::atomic<double> cutoff { 3000.0 }, resonance { 0.0 }, gain { 0.0 }, fat { 0.0 },
            lowShelfRatio { 0.0625 }, q { 1.0 }, choke { 1.0 }, sampleRate { 48000.0 };
    } display;

    // The grid does not depend on the rate, so it is filled once at construction.
    std::array<double, displayPoints> displayFrequencies {};
    std::array<std::atomic<double>, displayPoints> displayResponse {};
    std::atomic<std::uint64_t> responseGeneration { 0 };
};
} // namespace dsp_core::audio_pipeline
