#pragma once

#include "pipeline/ToneFilterStrategy.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <mutex>

namespace dsp_core::audio_pipeline
{
// Convolution with an impulse response loaded from an audio file, blended with
// the dry signal. The convolution normalises the response; a gain measured from
// the file itself brings responses of different loudness to a comparable level.
//
// loadFile and setFile run off the audio thread (they read the file and compute
// an FFT); the convolution builds its engine on its own background thread.
class ImpulseResponseStrategy : public ToneFilterStrategy
{
public:
    ImpulseResponseStrategy();

    void prepareToPlay(double sampleRate, int samplesPerBlock, int numChannels) override;
    void process(juce::AudioBuffer<double>& buffer) override;
    void reset() override;
    juce::String getName() const override { return "ImpulseResponse"; }

    // Loads a response at once. Returns false, changing nothing, when the file
    // is missing or cannot be read as audio: the previous response (if any)
    // keeps playing with its own gain.
    bool loadFile(const juce::String& path);

    // The tone stage's entry point: an empty path clears the response; a path
    // given before prepare is checked now and loaded by prepare. Returns false
    // for a file that cannot be loaded (nothing changes then).
    bool setFile(const juce::String& path);

    void setMixTarget(double mix) { mixTarget.store(juce::jlimit(0.0, 1.0, mix)); }
    double getMixTarget() const { return mixTarget.load(); }
    double getGainTarget() const { return gainTarget.load(); }
    bool isLoaded() const { return loaded.load(); }
    bool isPrepared() const { return prepared.load(); }
    juce::String getPendingPath() const;
    // Length of the response the convolution currently plays (audio thread).
    int getCurrentResponseLength() const { return convolution.getCurrentIRSize(); }

    // Gain that brings the 80 Hz - 5 kHz band of the normalised response to about 0 dB.
    static double compensationGain(const juce::AudioBuffer<float>& response, double sampleRate);

private:
    // Reads the file and measures its gain; false when it is not usable audio.
    bool analyse(const juce::String& path, double& gain);

    juce::dsp::Convolution convolution { juce::dsp::Convolution::NonUniform { 512 } };
    juce::AudioBuffer<float> workBuffer;
    juce::AudioFormatManager formatManager;

    std::atomic<bool> prepared { false };
    std::atomic<bool> loaded { false };
    std::atomic<double> mixTarget { 1.0 };
    std::atomic<double> gainTarget { 1.0 };

    double sampleRate = 48000.0;
    int samplesPerBlock = 512;
    int numChannels = 1;
    int latency = 0;

    // Guards pendingPath and the load sequence against a concurrent prepare.
    mutable std::mutex loadMutex;
    juce::String pendingPath;
    double pendingGain = 1.0;

    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> mix { 1.0 };
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> gain { 1.0 };
    juce::dsp::DelayLine<double, juce::dsp::DelayLineInterpolationTypes::None> dryDelay;
};
} // namespace dsp_core::audio_pipeline
