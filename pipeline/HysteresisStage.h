#pragma once

#include "pipeline/AudioProcessingStage.h"
#include "pipeline/HysteresisModel.h"
#include "pipeline/StereoHysteresis.h"

#include <array>

namespace dsp_core
{
class SeamlessTransferFunction;
}

namespace dsp_core::audio_pipeline
{
// Applies the transfer function: plainly (a table lookup per sample) or
// through a hysteresis model per channel whose anhysteretic curve is the table.
// Switching on pre-charges the models for 25 ms under the plain output, then
// crossfades to them over 25 ms; switching off crossfades back over 25 ms.
class HysteresisStage : public AudioProcessingStage
{
public:
    enum class State
    {
        steady = 0,
        preCharge = 1,
        fadeIn = 2,
        fadeOut = 3
    };

    explicit HysteresisStage(SeamlessTransferFunction* engine);

    // Set by the processor once per block before the chain runs.
    void setEnabled(bool shouldBeEnabled) { enabled = shouldBeEnabled; }
    void setWidth(double width);
    void setOutputGain(double gain) { outputGain.setTargetValue(gain); }

    // Switches on and starts the switch-on transition from its beginning, with
    // cleared models (used when the plug-in is prepared with the mode on). A
    // prepare before the next block, such as a deferred oversampling change,
    // keeps the transition armed.
    void restartSwitchOn();

    bool isEnabled() const { return enabled; }
    State getState() const { return state; }
    int getFadePosition() const { return fadePosition; }
    int getFadeLength() const { return fadeLength; }
    bool wasLastEnabled() const { return lastEnabled; }
    const HysteresisModel& getModel(int channel) const { return models[static_cast<size_t>(channel & 1)]; }

    // The compiled builds of the steady hysteresis frames: plain (every
    // processor), with fused multiply-add, and with fused multiply-add and
    // AVX-512VL's 32 vector registers. Only rounding differs between them. By
    // default the widest the processor runs is used; tests force each one the
    // processor can run in turn, so every build is checked wherever it can run.
    enum class KernelLoop
    {
        automatic,
        plain,
        fusedMultiplyAdd,
        wideRegisters
    };
    // Compiled into this build and supported by this processor (automatic always is).
    static bool canRunKernelLoop(KernelLoop loop);
    // Forces a build (automatic: the default choice); one that cannot run here is
    // refused and the setting kept. Returns the previous setting.
    static KernelLoop forceKernelLoop(KernelLoop loop);
    // The build steady frames run now.
    static KernelLoop activeKernelLoop();

    void prepareToPlay(double sampleRate, int samplesPerBlock, int numChannels) override;
    void process(juce::AudioBuffer<double>& buffer) override;
    void reset() override;
    juce::String getName() const override { return "Hysteresis"; }

private:
    int processSegment(juce::AudioBuffer<double>& buffer, int start, int remaining, bool requested);
    void plainBlock(juce::AudioBuffer<double>& buffer);
    void plainFrames(juce::AudioBuffer<double>& buffer, int start, int count);
    void hysteresisFrames(juce::AudioBuffer<double>& buffer, int start, int count);
    void transitionFrames(juce::AudioBuffer<double>& buffer, int start, int count);
    void beginPreCharge();
    double fadeWeight(int framesDone) const;

    SeamlessTransferFunction* engine;
    std::array<HysteresisModel, 2> models;
    StereoHysteresis kernel;
    bool enabled = true;
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> outputGain;
    State state = State::steady;
    int fadePosition = 0;
    int fadeLength = 480;
    bool lastEnabled = false;
    bool restartArmed = false;

    JUCE_DECLARE_NON_COPYABLE(HysteresisStage)
};
} // namespace dsp_core::audio_pipeline
