/*
 * Runs hysteresis models on up to two channels in place of the engine's transfer-function lookup,
 * and crossfades between the two when the enabled flag changes. A state machine moves through
 * preCharge, fadeIn and fadeOut in segments of fadeLength frames. In preCharge the models are fed
 * a rising input while the output stays the plain curve; in fadeIn hysteresis is blended in, and
 * in fadeOut it is blended out. Every frame processed advances the engine's table crossfade once,
 * keeping table swaps in step with the audio. The steady hysteresis loop is chosen at run time
 * from up to three builds, by processor features or by a forced choice held in a shared atomic.
 * prepareToPlay must run before process.
 */
#include "pipeline/HysteresisStage.h"

#include "engine/SeamlessTransferFunction.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace dsp_core::audio_pipeline
{
// With a null engine, the models keep the Langevin curve and process returns without touching the
// buffer.
HysteresisStage::HysteresisStage(SeamlessTransferFunction* transferFunction) : engine(transferFunction)
{
    outputGain.reset(0);
    outputGain.setCurrentAndTargetValue(1.0);
    if (engine == nullptr)
        return;
    for (auto& model : models)
    {
        // The callbacks reach the engine through this stage's pointer at call time. The curve is
        // the engine's sample function and the slope is the front table's slope, so both follow
        // the same table.
        model.setAnhystereticFunction([this](double x) { return engine->processSample(x); });
        model.setAnhystereticDerivative([this](double x) {
            const auto& lut = engine->getLutState();
            return lut.slope(lut.getFrontTable(), x);
        });
    }
}

void HysteresisStage::setWidth(double width)
{
    for (auto& model : models)
        model.setWidth(width);
}

void HysteresisStage::prepareToPlay(double sampleRate, int, int)
{
    if (engine != nullptr)
        engine->getLutState().setSampleRate(sampleRate);

    // The reversibility and output-gain ramps last 10 ms; at 48000 Hz that is 480 samples.
    const int rampLength = static_cast<int>(std::floor(sampleRate * 0.01));
    for (auto& model : models)
    {
        model.sampleRate = sampleRate;
        model.timeStep = 1.0 / sampleRate;
        model.setRampLength(rampLength);
        model.clearState();
        // Each prepare overwrites these model parameters, replacing any values set before it.
        model.coercivity = 0.4;
        model.saturation = 1.0;
        model.shape = 1.0;
        model.inverseShape = 1.0;
        model.curveScale = 1.0;
    }
    outputGain.reset(std::max(0, rampLength));
    // The output gain jumps to its target, so no ramp runs across a prepare.
    outputGain.setCurrentAndTargetValue(outputGain.getTargetValue());

    state = State::steady;
    fadePosition = 0;
    // At least one frame, so a transition always ends.
    fadeLength = std::max(1, static_cast<int>(sampleRate * 0.025));
    lastEnabled = enabled;
    // A restart requested by restartSwitchOn before this prepare survives it and begins
    // pre-charging again. The first non-empty process call disarms it.
    if (restartArmed)
    {
        lastEnabled = true;
        beginPreCharge();
    }
}

void HysteresisStage::reset()
{
    for (auto& model : models)
        model.clearState();
    state = State::steady;
    fadePosition = 0;
    // reset also disarms a pending restart, so a following prepare does not pre-charge.
    restartArmed = false;
}

void HysteresisStage::restartSwitchOn()
{
    enabled = true;
    lastEnabled = true;
    restartArmed = true;
    beginPreCharge();
}

void HysteresisStage::beginPreCharge()
{
    state = State::preCharge;
    fadePosition = 0;
    // Pre-charge starts from zero magnetisation and zero previous field.
    for (auto& model : models)
        model.clearState();
}

double HysteresisStage::fadeWeight(int framesDone) const
{
    const double d = static_cast<double>(framesDone) / static_cast<double>(fadeLength);
    // Smoothstep 3d^2 - 2d^3: 0 at the start, 0.5 halfway and 1 at the end. For example, d = 0.25
    // gives 0.15625.
    return (3.0 - 2.0 * d) * d * d;
}

void HysteresisStage::process(juce::AudioBuffer<double>& buffer)
{
    const int n = buffer.getNumSamples();
    if (n == 0 || engine == nullptr)
        return;
    // Any restart request is disarmed by the first block that actually runs.
    restartArmed = false;

    const bool requested = enabled;
    if (state == State::steady)
    {
        // Edges of the enabled flag are detected only in the steady state. A change during a
        // transition is handled at the end of its segment through requested.
        if (requested && !lastEnabled)
            beginPreCharge();
        else if (!requested && lastEnabled)
        {
            state = State::fadeOut;
            fadePosition = 0;
        }
        lastEnabled = requested;
    }

    // Steady and disabled: the whole block goes through the plain table path.
    if (state == State::steady && !requested)
    {
        plainBlock(buffer);
        return;
    }

    // The pending table is taken up once before any per-frame loop runs.
    engine->getLutState().acquirePendingTable();
    if (state == State::steady)
    {
        hysteresisFrames(buffer, 0, n);
        return;
    }
    // Each segment returns the number of frames it used, which is always at least 1. A block can
    // therefore finish one transition and start the next.
    for (int start = 0; start < n;)
        start += processSegment(buffer, start, n - start, requested);
}

int HysteresisStage::processSegment(juce::AudioBuffer<double>& buffer, int start, int remaining, bool requested)
{
    if (state == State::steady)
    {
        if (requested)
            hysteresisFrames(buffer, start, remaining);
        else
            plainFrames(buffer, start, remaining);
        return remaining;
    }

    // Frames left in the current fade. With fadeLength 1200, position 1000 and 512 frames
    // remaining, 200 frames run here and the other 312 go to the next segment.
    const int count = std::min(remaining, fadeLength - fadePosition);
    transitionFrames(buffer, start, count);
    fadePosition += count;
    if (fadePosition >= fadeLength)
    {
        fadePosition = 0;
        switch (state)
        {
            case State::preCharge:
                state = State::fadeIn;
                break;
            case State::fadeIn:
                lastEnabled = true;
                // If the request was dropped during fade-in, fade-out starts straight away.
                state = requested ? State::steady : State::fadeOut;
                break;
            case State::fadeOut:
                lastEnabled = false;
                // A request that returns during fade-out starts over from pre-charge rather than
                // fading straight back.
                if (requested)
                    beginPreCharge();
                else
                    state = State::steady;
                break;
            case State::steady:
                break;
        }
    }
    return count;
}

// The table on every channel, as the engine's processBlock does it, two
// channels at a time once no table crossfade runs.
void HysteresisStage::plainBlock(juce::AudioBuffer<double>& buffer)
{
    auto& lut = engine->getLutState();
    lut.acquirePendingTable();
    const int channels = buffer.getNumChannels();
    const int n = buffer.getNumSamples();
    double* const* data = buffer.getArrayOfWritePointers();
    int i = 0;
    // While the engine's table crossfade runs, each frame goes through the engine's sample
    // function and the crossfade advances once. After that, the front table stays fixed for the
    // rest of the block.
    for (; i < n && lut.isCrossfading(); ++i)
    {
        for (int ch = 0; ch < channels; ++ch)
            data[ch][i] = engine->processSample(data[ch][i]);
        lut.advanceCrossfade();
    }
    const auto& front = lut.getFrontTable();
    for (int ch = 0; ch < channels; ch += 2)
    {
        double* left = data[ch];
        // With an odd channel count, the last channel is paired with itself.
        double* right = data[std::min(ch + 1, channels - 1)];
        for (int s = i; s < n; ++s)
        {
            const Double2 y = StereoHysteresis::lookup(lut, front, Double2::set(left[s], right[s]));
            right[s] = y.lane1();
            left[s] = y.lane0();
        }
    }
    // The buffer is marked as holding signal.
    buffer.setNotClear();
}

void HysteresisStage::plainFrames(juce::AudioBuffer<double>& buffer, int start, int count)
{
    auto& lut = engine->getLutState();
    // Only the first two channels are processed; any others are left as they are.
    const int channels = std::min(buffer.getNumChannels(), 2);
    double* const* data = buffer.getArrayOfWritePointers();
    for (int i = start; i < start + count; ++i)
    {
        for (int ch = 0; ch < channels; ++ch)
            data[ch][i] = engine->processSample(data[ch][i]);
        lut.advanceCrossfade();
    }
}

namespace
{
using Gain = juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear>;

forcedinline void steadyFrames(StereoHysteresis& kernel, SeamlessTransferFunction::LutState& lut, Gain& outputGain,
                               double* left, double* right, int start, int count, bool stereo)
{
    for (int i = start; i < start + count; ++i)
    {
        const double gain = outputGain.getNextValue();
        // The kernel's output is scaled by the output gain. In mono, right aliases left and only
        // left is written.
        const Double2 y = kernel.processFrame(lut, Double2::set(left[i], right[i])) * Double2::broadcast(gain);
        if (stereo)
            right[i] = y.lane1();
        left[i] = y.lane0();
        lut.advanceCrossfade();
    }
}

// All three builds share the same inline body. Only the target attributes on the other two
// wrappers change the instructions the compiler may use.
void steadyFramesPlain(StereoHysteresis& kernel, SeamlessTransferFunction::LutState& lut, Gain& outputGain,
                       double* left, double* right, int start, int count, bool stereo)
{
    steadyFrames(kernel, lut, outputGain, left, right, start, count, stereo);
}

// The steady hysteresis frames are built twice, for processors with fused
// multiply-add and for every x86-64: with FMA each multiply-add of the
// Runge-Kutta stages is one instruction. Only rounding differs between the
// two. Sanitizer builds keep the plain version alone.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && QVX_DOUBLE2_SSE2 \
    && !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
#define QVX_HYSTERESIS_FMA 1
__attribute__((target("fma"))) void steadyFramesFma(StereoHysteresis& kernel, SeamlessTransferFunction::LutState& lut,
                                                    Gain& outputGain, double* left, double* right, int start, int count,
                                                    bool stereo)
{
    steadyFrames(kernel, lut, outputGain, left, right, start, count, stereo);
}

// Where the processor has them, the same frames with the 32 vector registers
// of AVX-512VL: the chain's values no longer spill to the stack between the
// stages. The same multiply-adds, the same results.
__attribute__((target("fma,avx512f,avx512vl"))) void steadyFramesWide(StereoHysteresis& kernel,
                                                                     SeamlessTransferFunction::LutState& lut,
                                                                     Gain& outputGain, double* left, double* right,
                                                                     int start, int count, bool stereo)
{
    steadyFrames(kernel, lut, outputGain, left, right, start, count, stereo);
}

// The processor's features are checked once, when the program's static data is initialised.
const bool processorHasFma = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("fma") != 0;
}();

const bool processorHasWideRegisters = [] {
    __builtin_cpu_init();
    return processorHasFma && __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512vl") != 0;
}();
#else
#define QVX_HYSTERESIS_FMA 0
#endif

// The choice is shared by every HysteresisStage in the process and starts as automatic.
std::atomic<HysteresisStage::KernelLoop> forcedLoop{HysteresisStage::KernelLoop::automatic};
} // namespace

bool HysteresisStage::canRunKernelLoop(KernelLoop loop)
{
    switch (loop)
    {
        case KernelLoop::automatic:
        case KernelLoop::plain:
            return true;
#if QVX_HYSTERESIS_FMA
        case KernelLoop::fusedMultiplyAdd:
            return processorHasFma;
        case KernelLoop::wideRegisters:
            return processorHasWideRegisters;
#else
        case KernelLoop::fusedMultiplyAdd:
        case KernelLoop::wideRegisters:
            return false;
#endif
    }
    // Only a value outside the enumeration reaches this line.
    return false;
}

HysteresisStage::KernelLoop HysteresisStage::forceKernelLoop(KernelLoop loop)
{
    // An unsupported request leaves the setting unchanged and returns the current one. Otherwise
    // the previous setting is returned.
    if (!canRunKernelLoop(loop))
        return forcedLoop.load();
    return forcedLoop.exchange(loop);
}

HysteresisStage::KernelLoop HysteresisStage::activeKernelLoop()
{
    // The setting is read on every call, so a forced change takes effect from the next block.
    const auto forced = forcedLoop.load(std::memory_order_relaxed);
    if (forced != KernelLoop::automatic)
        return forced;
    if (canRunKernelLoop(KernelLoop::wideRegisters))
        return KernelLoop::wideRegisters;
    if (canRunKernelLoop(KernelLoop::fusedMultiplyAdd))
        return KernelLoop::fusedMultiplyAdd;
    return KernelLoop::plain;
}

void HysteresisStage::hysteresisFrames(juce::AudioBuffer<double>& buffer, int start, int count)
{
    auto& lut = engine->getLutState();
    const int channels = std::min(buffer.getNumChannels(), 2);
    if (channels == 0)
    {
        // With no channels, the output gain and the table crossfade still advance by count, so
        // their timing matches the audio.
        outputGain.skip(count);
        for (int k = 0; k < count; ++k)
            lut.advanceCrossfade();
        return;
    }
    kernel.begin(models[0], models[1], channels == 2);
    double* left = buffer.getWritePointer(0);
    // In mono, right aliases left, and the stereo flag stops the second write.
    double* right = buffer.getWritePointer(channels - 1);
    switch (activeKernelLoop())
    {
#if QVX_HYSTERESIS_FMA
        case KernelLoop::wideRegisters:
            steadyFramesWide(kernel, lut, outputGain, left, right, start, count, channels == 2);
            break;
        case KernelLoop::fusedMultiplyAdd:
            steadyFramesFma(kernel, lut, outputGain, left, right, start, count, channels == 2);
            break;
#endif
        default:
            steadyFramesPlain(kernel, lut, outputGain, left, right, start, count, channels == 2);
            break;
    }
    kernel.end();
}

void HysteresisStage::transitionFrames(juce::AudioBuffer<double>& buffer, int start, int count)
{
    auto& lut = engine->getLutState();
    const int channels = std::min(buffer.getNumChannels(), 2);
    const bool stereo = channels == 2;
    if (channels == 0)
    {
        outputGain.skip(count);
        for (int k = 0; k < count; ++k)
            lut.advanceCrossfade();
        return;
    }
    double* left = buffer.getWritePointer(0);
    double* right = buffer.getWritePointer(channels - 1);
    kernel.begin(models[0], models[1], stereo);
    for (int k = 0; k < count; ++k)
    {
        const int i = start + k;
        // fadePosition is only advanced after this call, so the frame's place in the fade is
        // fadePosition plus k.
        const double s = fadeWeight(fadePosition + k);
        const double gain = outputGain.getNextValue();
        const double x0 = left[i];
        const double x1 = right[i];
        double y0 = 0.0, y1 = 0.0;
        switch (state)
        {
            case State::preCharge:
                // Pre-charge feeds the models the input scaled by the fade weight and discards
                // their output. The audio heard is the plain curve.
                kernel.processFrame(lut, Double2::set(x0 * s, x1 * s));
                y0 = engine->processSample(x0);
                y1 = engine->processSample(x1);
                break;
            case State::fadeIn:
            {
                const Double2 m = kernel.processFrame(lut, Double2::set(x0, x1));
                // Fade-in gives weight s to the gained hysteresis output and 1 - s to the plain
                // curve.
                y0 = m.lane0() * gain * s + (1.0 - s) * engine->processSample(x0);
                y1 = m.lane1() * gain * s + (1.0 - s) * engine->processSample(x1);
                break;
            }
            case State::fadeOut:
            {
                const Double2 m = kernel.processFrame(lut, Double2::set(x0, x1));
                // Fade-out reverses the weights, so hysteresis falls from 1 to 0.
                y0 = m.lane0() * gain * (1.0 - s) + engine->processSample(x0) * s;
                y1 = m.lane1() * gain * (1.0 - s) + engine->processSample(x1) * s;
                break;
            }
            case State::steady:
                y0 = x0;
                y1 = x1;
                break;
        }
        if (stereo)
            right[i] = y1;
        left[i] = y0;
        lut.advanceCrossfade();
    }
    kernel.end();
}
} // namespace dsp_core::audio_pipeline
