/*
 * Builds and runs second-order equaliser sections. makeEqualiserCoefficients turns a shape, sample
 * rate, frequency, gain and Q into coefficients for a trapezoidal state-variable section.
 * EqualiserFilterStage runs that section once per channel and retargets three smoothers whenever
 * frequency, gain or Q change. While any smoother moves, it recomputes the coefficients every
 * sample; otherwise it computes them once per block. prepareToPlay must run before process,
 * because it sets the rate, sizes the state pool and sets the smoothers' ramp length. The shelf
 * and bell stages only choose a shape and defaults, and FatStage drives a low shelf whose gain
 * follows an amount.
 */
#include "pipeline/EqualiserFilters.h"

#include "pipeline/ToneFilterStrategy.h"

#include <cmath>

namespace dsp_core::audio_pipeline
{
namespace
{
// Minimum number of channel states that prepareToPlay allocates, so later changes up to eight
// channels reuse the pool.
constexpr int kPooledChannels = 8;

double gainFactor(double dB)
{
    // At or below -100 dB the factor is exactly 0. For example, +6 dB gives about 1.995 and -6 dB
    // gives about 0.501.
    return dB <= -100.0 ? 0.0 : std::pow(10.0, dB / 20.0);
}
} // namespace

EqualiserCoefficients makeEqualiserCoefficients(EqualiserShape shape, double sampleRate, double frequency,
                                                double gainDb, double q)
{
    // For +12 dB, gainFactor is about 3.981, so A is about 1.995.
    const double A = std::sqrt(gainFactor(gainDb)); // 10^(dB/40)
    // Prewarped integrator gain tan(pi f / fs), with the frequency floored at 2 Hz so it is never
    // zero. For example, 1000 Hz at 48000 gives about 0.0655.
    const double w = std::tan(juce::MathConstants<double>::pi * std::max(frequency, 2.0) / sampleRate);

    EqualiserCoefficients c;
    double g = w;
    double k = juce::MathConstants<double>::sqrt2; // 1/Q for the shelves
    switch (shape)
    {
        case EqualiserShape::bell:
            // At 0 dB, A is 1, so m1 is 0 and the section passes its input unchanged. A is floored
            // at 1e-9 because a gain at or below -100 dB makes A zero.
            k = 1.0 / (q * std::max(A, 1e-9));
            c.m1 = k * (A * A - 1.0);
            break;
        case EqualiserShape::lowShelf:
            // The low shelf lowers the integrator gain by sqrt(A) and uses the same floor on A.
            // The q argument is not used for either shelf.
            g = w / std::sqrt(std::max(A, 1e-9));
            c.m1 = k * (A - 1.0);
            c.m2 = A * A - 1.0;
            break;
        case EqualiserShape::highShelf:
            // At 0 dB, m0 is 1 and m1 and m2 are 0, so the high shelf also passes its input
            // unchanged.
            g = w * std::sqrt(A);
            c.m0 = A * A;
            c.m1 = k * (1.0 - A) * A;
            c.m2 = 1.0 - A * A;
            break;
    }
    // a1 is the shared reciprocal of the section's denominator. a2 and a3 are that value times g
    // and times g squared, as tick expects.
    c.a1 = 1.0 / (1.0 + g * (g + k));
    c.a2 = g * c.a1;
    c.a3 = g * c.a2;
    return c;
}

EqualiserFilterStage::EqualiserFilterStage(EqualiserShape s, double defaultFrequency, double defaultQ)
    : frequency(defaultFrequency), q(defaultQ), shape(s)
{
}

double EqualiserFilterStage::safeFrequency() const
{
    // The result is clamped between 20 Hz and the limit maxEqualiserFrequency gives for the
    // current rate, so an out-of-range setting is held at the edge.
    return juce::jlimit(20.0, maxEqualiserFrequency(sampleRate), frequency);
}

bool EqualiserFilterStage::isGliding() const
{
    // process uses this to choose between coefficients computed once per block and coefficients
    // recomputed every sample.
    return frequencySmoother.isSmoothing() || gainSmoother.isSmoothing() || qSmoother.isSmoothing();
}

void EqualiserFilterStage::writeCoefficients(double f, double g, double qValue)
{
    coefficients = makeEqualiserCoefficients(shape, sampleRate, f, g, qValue);
}

void EqualiserFilterStage::setActiveChannels(int count)
{
    // States are pooled so that a change of channel count in the steady state allocates nothing.
    if ((int) states.size() < count)
        states.resize((size_t) count);
    // The pool only grows. Every active state is zeroed, so any change of count also restarts the
    // channels that were already running.
    activeChannels = count;
    for (int ch = 0; ch < activeChannels; ++ch)
        states[(size_t) ch] = {};
}

void EqualiserFilterStage::prepareToPlay(double sr, int, int numChannels)
{
    // A sample rate of zero or below falls back to 48000.
    sampleRate = sr > 0.0 ? sr : 48000.0;
    // The pool holds at least kPooledChannels states. A negative channel count gives eight states
    // and zero active channels.
    states.assign((size_t) std::max(numChannels, kPooledChannels), {});
    activeChannels = std::max(numChannels, 0);

    // This is the number of samples each smoother takes to reach a new target. A result of 0 makes
    // changes take effect at once.
    const int steps = (int) std::floor(sampleRate * filterGlideSeconds);
    frequencySmoother.reset(steps);
    gainSmoother.reset(steps);
    qSmoother.reset(steps);
    // reset comes after the ramp lengths are set, so the smoothers start at the current settings
    // rather than gliding from old values.
    reset();
}

void EqualiserFilterStage::reset()
{
    // Snapping the last* values and the smoothers to the current settings means the next process
    // call sees no change and does not glide.
    lastFrequency = safeFrequency();
    lastGain = gain;
    lastQ = q;
    frequencySmoother.setCurrentAndTargetValue(lastFrequency);
    gainSmoother.setCurrentAndTargetValue(lastGain);
    qSmoother.setCurrentAndTargetValue(lastQ);
    writeCoefficients(lastFrequency, lastGain, lastQ);
    for (auto& s : states)
        s = {};
}

namespace
{
// v3 is the input minus the low-pass state. v1 (band) and v2 (low) come from the trapezoidal
// integrators. Each state then becomes 2v minus its old value, and the output mixes v0, v1 and v2
// with m0, m1 and m2.
inline double tick(const EqualiserCoefficients& c, std::array<double, 2>& s, double v0)
{
    const double v3 = v0 - s[1];
    const double v1 = c.a1 * s[0] + c.a2 * v3;
    const double v2 = s[1] + c.a2 * s[0] + c.a3 * v3;
    s[0] = 2.0 * v1 - s[0];
    s[1] = 2.0 * v2 - s[1];
    return c.m0 * v0 + c.m1 * v1 + c.m2 * v2;
}
} // namespace

void EqualiserFilterStage::process(juce::AudioBuffer<double>& buffer)
{
    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();

    // A change in the buffer's channel count zeroes the states of all active channels.
    if (numChannels != activeChannels)
        setActiveChannels(numChannels);

    const double f = safeFrequency();
    // A smoother is retargeted only on a real change, so an unchanged setting does not restart a
    // glide on every block.
    if (f != lastFrequency)
    {
        frequencySmoother.setTargetValue(f);
        lastFrequency = f;
    }
    if (gain != lastGain)
    {
        gainSmoother.setTargetValue(gain);
        lastGain = gain;
    }
    if (q != lastQ)
    {
        qSmoother.setTargetValue(q);
        lastQ = q;
    }

    auto* const* channels = buffer.getArrayOfWritePointers();

    if (! isGliding())
    {
        // Steady path: the coefficients come from the smoothers' current values and are computed
        // once for the whole block.
        writeCoefficients(frequencySmoother.getCurrentValue(), gainSmoother.getCurrentValue(),
                          qSmoother.getCurrentValue());
        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto& s = states[(size_t) ch];
            double* data = channels[ch];
            for (int i = 0; i < numSamples; ++i)
                data[i] = tick(coefficients, s, data[i]);
        }
        return;
    }

    // The loop runs samples outside and channels inside. That way every channel uses the same
    // coefficients at each sample, and each smoother advances once per sample whatever the channel
    // count.
    for (int i = 0; i < numSamples; ++i)
    {
        const double fi = frequencySmoother.getNextValue();
        const double gi = gainSmoother.getNextValue();
        const double qi = qSmoother.getNextValue();
        writeCoefficients(fi, gi, qi);
        for (int ch = 0; ch < numChannels; ++ch)
            channels[ch][i] = tick(coefficients, states[(size_t) ch], channels[ch][i]);
    }
}

// The default Q of 1 has no effect on the shelves, because their k is fixed at sqrt 2.
LowShelfStage::LowShelfStage() : EqualiserFilterStage(EqualiserShape::lowShelf, 100.0, 1.0)
{
}

HighShelfStage::HighShelfStage() : EqualiserFilterStage(EqualiserShape::highShelf, 8000.0, 1.0)
{
}

BellStage::BellStage() : EqualiserFilterStage(EqualiserShape::bell, 1000.0, 1.0)
{
}

void FatStage::setFat(double amount)
{
    fat = amount;
    // The shelf cutoff is set to 200 Hz again on every call.
    shelf.setCutoff(200.0);
    // An amount of 0 to 100 maps to 0 to 6 dB; for example, 50 gives 3 dB. The ±24 dB clamp only
    // acts when the amount's magnitude reaches 400.
    shelf.setGain(juce::jlimit(-24.0, 24.0, fat / 100.0 * 6.0));
}

FatStage::FatStage()
{
    setFat(0.0);
}

void FatStage::prepareToPlay(double sampleRate, int samplesPerBlock, int numChannels)
{
    // The shelf's gain is set before it is prepared. The shelf's reset then starts at that gain
    // without gliding.
    setFat(fat);
    shelf.prepareToPlay(sampleRate, samplesPerBlock, numChannels);
}

void FatStage::process(juce::AudioBuffer<double>& buffer)
{
    // When not enabled, the buffer passes through untouched.
    if (enabled)
        shelf.process(buffer);
}

void FatStage::reset()
{
    shelf.reset();
}
} // namespace dsp_core::audio_pipeline
