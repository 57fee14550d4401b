#pragma once

#include "pipeline/ToneFilterStrategy.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

namespace dsp_core::audio_pipeline
{
// Convolution with an impulse response loaded from an audio file, blended with
// the dry signal. The convolution normalises the response; a gain measured from
// the file itself brings responses of different loudness to a comparable level.
//
// Loading never touches what the audio thread plays. A load (off the audio thread)
// reads the file, measures it and builds a complete, prepared convolution of its
// own, then offers it through an atomic slot; the audio thread takes it at the
// start of a block and crossfades from the response it played (or from the dry
// signal) over switchSeconds. A response offered during a switch is taken when
// that switch ends, so the last one offered always ends up playing. The responses
// it stops playing go back through retired slots and are released by the next
// load, prepare or the destructor: between two loads the audio thread retires at
// most two (the one fading out when it takes the offered one, and the one that
// takes its place in the fade), so two slots never run out.
class ImpulseResponseStrategy : public ToneFilterStrategy
{
public:
    static constexpr double switchSeconds = 0.02;
    // Longer files are cut: a response of this length is already far beyond any cabinet.
    static constexpr int maxResponseSamples = 1 << 21;

    ImpulseResponseStrategy();
    ~ImpulseResponseStrategy() override;

    void prepareToPlay(double sampleRate, int samplesPerBlock, int numChannels) override;
    void process(juce::AudioBuffer<double>& buffer) override;
    void reset() override;
    juce::String getName() const override { return "ImpulseResponse"; }

    // Loads a response (before prepare: keeps it for prepare). Returns false,
    // changing nothing, when the file is missing or cannot be read as audio: the
    // previous response (if any) keeps playing with its own gain.
    bool loadFile(const juce::String& path);

    // The tone stage's entry point: an empty path clears the response; a path
    // given before prepare is checked now and loaded by prepare. Returns false
    // for a file that cannot be loaded (nothing changes then).
    bool setFile(const juce::String& path);

    void setMixTarget(double mix) { mixTarget.store(juce::jlimit(0.0, 1.0, mix)); }
    double getMixTarget() const { return mixTarget.load(); }
    // The gain of the response chosen last (it plays once the audio thread takes it).
    double getGainTarget() const { return gainTarget.load(); }
    bool isLoaded() const { return loaded.load(); }
    bool isPrepared() const { return prepared.load(); }
    juce::String getPendingPath() const;
    // Length of the response the audio path plays (audio thread, or while it is stopped).
    int getCurrentResponseLength() const;
    // True while a newly loaded response is offered but not yet taken by the audio thread.
    bool isSwitchPending() const { return offered.load() != nullptr; }

    // Gain that brings the 80 Hz - 5 kHz band of the normalised response to about 0 dB.
    static double compensationGain(const juce::AudioBuffer<float>& response, double sampleRate);

private:
    struct Response
    {
        std::unique_ptr<juce::dsp::Convolution> convolution;
        double gain = 1.0;
    };

    // Reads the file and measures its gain; false when it is not usable audio.
    bool analyse(const juce::String& path, double& gain, juce::AudioBuffer<float>* samples = nullptr,
                 double* fileRate = nullptr);
    // Reads and builds a response for the current settings. Caller holds loadMutex.
    std::unique_ptr<Response> build(const juce::String& path);
    // Caller holds loadMutex.
    void offer(std::unique_ptr<Response> response);
    void releaseRetired();
    // Audio thread: takes an offered response and starts the switch to it.
    void takeOffered() noexcept;
    // Audio thread: hands a response back for release; false (keeping it) when no slot is free.
    bool retire(Response*& response) noexcept;
    bool canRetire() const noexcept;

    juce::AudioBuffer<float> workBuffer, fadeBuffer;
    juce::AudioFormatManager formatManager;

    std::atomic<bool> prepared { false };
    std::atomic<bool> loaded { false };
    std::atomic<double> mixTarget { 1.0 };
    std::atomic<double> gainTarget { 1.0 };

    double sampleRate = 48000.0;
    int samplesPerBlock = 512;
    int numChannels = 1;
    int latency = 0;

    // Serialises loads, clears and prepares (which may come from different threads);
    // the audio thread never takes it.
    mutable std::mutex loadMutex;
    juce::String pendingPath;

    // Hand-over between the loading side and the audio thread.
    std::atomic<Response*> offered { nullptr };
    std::array<std::atomic<Response*>, 2> retired { nullptr, nullptr };

    // Owned by the audio thread while it runs (by prepare and the destructor otherwise).
    Response* active = nullptr;
    Response* fading = nullptr;  // the response being faded out, if any
    bool fadingFromDry = false;  // fading out the dry signal instead of a response
    int fadePosition = 0, fadeLength = 0;
    bool wasAudible = false;     // the previous block played the active response

    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> mix { 1.0 };
    juce::dsp::DelayLine<double, juce::dsp::DelayLineInterpolationTypes::None> dryDelay;
};
} // namespace dsp_core::audio_pipeline
