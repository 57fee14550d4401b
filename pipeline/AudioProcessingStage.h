#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace dsp_core::audio_pipeline
{
// One piece of double-precision audio processing. Prepared for a rate, block
// size and channel count, then run in place block after block on the audio
// thread. Stages allocate in prepareToPlay only.
class AudioProcessingStage
{
public:
    virtual ~AudioProcessingStage() = default;

    // Called before processing and whenever rate, block size or channel count
    // change. Callers never pass a longer block than samplesPerBlock afterwards.
    virtual void prepareToPlay(double sampleRate, int samplesPerBlock, int numChannels) = 0;

    // Transforms every channel of the buffer in place.
    virtual void process(juce::AudioBuffer<double>& buffer) = 0;

    // Clears signal memory without reallocating.
    virtual void reset() = 0;

    virtual juce::String getName() const = 0;

    // Added latency in samples at the rate the caller runs this stage.
    virtual int getLatencySamples() const { return 0; }
};
} // namespace dsp_core::audio_pipeline
