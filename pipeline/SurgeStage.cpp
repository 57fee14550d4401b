/*
 * Soft limiter for the first two channels. Each channel has a positive and a negative charge in
 * 0..1 that rises while samples pass the matching rail and drains otherwise. The charge decides
 * how far a sample is pulled toward the hard clamp.
 */
#include "pipeline/SurgeStage.h"

#include <algorithm>

namespace dsp_core::audio_pipeline
{
SurgeStage::SurgeStage(double newSampleRate, double durationSeconds, bool shouldBeEnabled)
    : enabled(shouldBeEnabled), sampleRate(newSampleRate), duration(durationSeconds)
{
}

void SurgeStage::setDuration(double seconds)
{
    duration = seconds;
    updateStep();
}

void SurgeStage::updateStep()
{
    // A full charge takes duration seconds. For example, 0.001 s at 48000 Hz gives a step of 1/48,
    // or 48 overdriven samples. A duration of one sample or less gives a step of 1.
    if (sampleRate > 0.0)
        step = duration > 1.0 / sampleRate ? 1.0 / (duration * sampleRate) : 1.0;
}

void SurgeStage::prepareToPlay(double newSampleRate, int, int)
{
    sampleRate = newSampleRate;
    updateStep();
}

void SurgeStage::reset()
{
    charges.fill({});
}

void SurgeStage::process(juce::AudioBuffer<double>& buffer)
{
    if (!enabled)
        return;

    const int channels = std::min(buffer.getNumChannels(), 2);
    for (int ch = 0; ch < channels; ++ch)
    {
        auto& charge = charges[static_cast<size_t>(ch)];
        double* data = buffer.getWritePointer(ch);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const double x = data[i];
            if (x > 1.0)
            {
                charge.positive = std::min(charge.positive + step, 1.0);
                charge.negative = std::max(charge.negative - step, 0.0);
            }
            else
            {
                charge.positive = std::max(charge.positive - step, 0.0);
                charge.negative = x < -1.0 ? std::min(charge.negative + step, 1.0)
                                           : std::max(charge.negative - step, 0.0);
            }
            const double c = x >= 0.0 ? charge.positive : charge.negative;
            // At c = 0, w = 1 and the sample passes untouched; at c = 1, w = 0 and it is fully
            // clamped. At c = 0.5, w = 0.75^8 ≈ 0.10, so it is about 90% clamped.
            const double w = std::pow(1.0 - c * c, 8);
            data[i] = (1.0 - w) * std::clamp(x, -1.0, 1.0) + w * x;
        }
    }
}
} // namespace dsp_core::audio_pipeline
