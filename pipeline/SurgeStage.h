#pragma once

#include "pipeline/AudioProcessingStage.h"

#include <array>

namespace dsp_core::audio_pipeline
{
// Lets peaks beyond +-1 pass at first and pulls them to the clamp as they
// persist: each side charges over `duration` seconds of overdrive and drains
// at the same rate. Only the first two channels are processed.
class SurgeStage : public AudioProcessingStage
{
public:
    SurgeStage() = default;
    SurgeStage(double sampleRate, double durationSeconds, bool enabled);

    void setEnabled(bool shouldBeEnabled) { enabled = shouldBeEnabled; }
    // Also recomputes the per-sample charge step at the stored rate.
    void setDuration(double seconds);
    bool isEnabled() const { return enabled; }
    double getDuration() const { return duration; }
    double getStep() const { return step; }
    double getSampleRate() const { return sampleRate; }

    void prepareToPlay(double sampleRate, int samplesPerBlock, int numChannels) override;
    void process(juce::AudioBuffer<double>& buffer) override;
    void reset() override;
    juce::String getName() const override { return "Surge"; }

private:
    void updateStep();

    struct Charge
    {
        double positive = 0.0;
        double negative = 0.0;
    };
    std::array<Charge, 2> charges{};
    bool enabled = false;
    double sampleRate = 48000.0;
    double duration = 0.001;
    double step = 0.0;
};
} // namespace dsp_core::audio_pipeline
