/*
 * Turns a block's level into a dB envelope. For each sample the channels are optionally
 * high-passed, squared and averaged, smoothed twice, converted to dB and followed with attack and
 * release. The linear envelope goes to the output pointer after each block and, every
 * ringDecimation samples, into a display ring whose update counter is bumped once per block.
 */
#include "pipeline/EnvelopeFollowerStage.h"

#include <cmath>

namespace dsp_core::audio_pipeline
{
namespace
{
constexpr int kPooledFilters = 8;
constexpr double kFloorDb = -120.0;
constexpr double kRmsWindowSeconds = 0.015;
constexpr double kRingSpanSeconds = 1.2;

double dbToLinear(double dB)
{
    // At or below -120 dB the envelope maps to exactly 0 rather than to a tiny gain.
    return dB <= kFloorDb ? 0.0 : std::pow(10.0, dB / 20.0);
}
} // namespace

EnvelopeFollowerStage::EnvelopeFollowerStage(double* out) : output(out)
{
    updateCoefficients();
}

void EnvelopeFollowerStage::updateCoefficients()
{
    if (sampleRate <= 0.0)
        return;
    // One-pole coefficients; e.g. 5 ms at 48 kHz gives 1 - e^(-1/240) ≈ 0.0042, and a zero or
    // negative time gives 1, an instant jump.
    attackCoef = attackTime <= 0.0 ? 1.0 : 1.0 - std::exp(-1.0 / (attackTime * sampleRate));
    releaseCoef = releaseTime <= 0.0 ? 1.0 : 1.0 - std::exp(-1.0 / (releaseTime * sampleRate));
    smoothingCoef = 1.0 - std::exp(-1.0 / (sampleRate * kRmsWindowSeconds));
}

void EnvelopeFollowerStage::writeHighPassCoefficients()
{
    if (highPassCoefficients == nullptr || sampleRate <= 0.0)
        return;
    // First-order high-pass, rewritten in place so that the filters keep their state.
    const double K = std::tan(juce::MathConstants<double>::pi * highPassFrequency / sampleRate);
    const double b0 = 1.0 / (1.0 + K);
    // Writes into the coefficient object that every pooled filter shares, so all of them pick up
    // the change.
    auto* raw = highPassCoefficients->getRawCoefficients();
    raw[0] = b0;
    raw[1] = -b0;
    raw[2] = (K - 1.0) / (1.0 + K);
}

void EnvelopeFollowerStage::setHighPassFrequency(double hz)
{
    // Below 20 Hz the filter is bypassed and the stored frequency is kept; e.g. 10 Hz turns it
    // off, while 1000 Hz runs at 500 Hz.
    highPassEnabled = hz >= 20.0;
    if (! highPassEnabled)
        return;
    const double f = std::min(hz, 500.0);
    if (f != highPassFrequency)
    {
        highPassFrequency = f;
        writeHighPassCoefficients();
    }
}

void EnvelopeFollowerStage::prepareToPlay(double sr, int, int numChannels)
{
    sampleRate = sr > 0.0 ? sr : 48000.0;
    updateCoefficients();
    highPassCoefficients = juce::dsp::IIR::Coefficients<double>::makeFirstOrderHighPass(sampleRate, highPassFrequency);

    // The pool is large enough that a side chain changing its channel count allocates nothing.
    highPassFilters.clear();
    highPassFilters.reserve((size_t) std::max(numChannels, kPooledFilters));
    for (int i = 0; i < std::max(numChannels, kPooledFilters); ++i)
        highPassFilters.emplace_back(highPassCoefficients);
    // Starts with two active filters; process resizes to the source's channel count while the
    // high-pass is on.
    resizeFilters(2);

    ringDecimation = std::max(1, (int) std::lround(sampleRate * kRingSpanSeconds / ModulatorDisplayRing::size));
    ringCounter = 0;
}

void EnvelopeFollowerStage::resizeFilters(int numFilters)
{
    // Grows the pool only when it is short, then points every filter at the shared coefficients
    // and clears it, so a new channel count restarts filtering from rest.
    const int count = std::max(numFilters, 1);
    if (highPassCoefficients == nullptr)
        highPassCoefficients = juce::dsp::IIR::Coefficients<double>::makeFirstOrderHighPass(
            sampleRate > 0.0 ? sampleRate : 48000.0, highPassFrequency);
    while ((int) highPassFilters.size() < count)
        highPassFilters.emplace_back(highPassCoefficients);
    for (auto& f : highPassFilters)
    {
        f.coefficients = highPassCoefficients;
        f.reset();
    }
    activeFilters = count;
}

void EnvelopeFollowerStage::reset()
{
    envelopeDb = kFloorDb;
    meanSquare1 = 0.0;
    meanSquare2 = 0.0;
    for (auto& f : highPassFilters)
        f.reset();
    *output = 0.0;
}

void EnvelopeFollowerStage::setDisplayRing(ModulatorDisplayRing* displayRing)
{
    ring = displayRing;
    ringCounter = 0;
}

void EnvelopeFollowerStage::process(juce::AudioBuffer<double>& buffer)
{
    if (! enabled)
    {
        *output = 0.0;
        return;
    }

    const auto& source = sidechain != nullptr ? *sidechain : buffer;
    const int c = source.getNumChannels();
    // The side-chain buffer holds a whole prepared block; only the part that
    // matches the block passing through is new.
    const int n = sidechain != nullptr ? std::min(source.getNumSamples(), buffer.getNumSamples())
                                       : source.getNumSamples();
    if (c <= 0 || n <= 0)
        return;

    if (highPassEnabled && activeFilters != c)
        resizeFilters(c);

    const double* const* channels = source.getArrayOfReadPointers();
    const double invChannels = 1.0 / std::max(c, 1);

    for (int i = 0; i < n; ++i)
    {
        double s = 0.0;
        for (int ch = 0; ch < c; ++ch)
        {
            double x = channels[ch][i];
            if (highPassEnabled)
                x = highPassFilters[(size_t) ch].processSample(x);
            s += x * x;
        }

        // Two cascaded one-pole smoothers with a 15 ms time constant over the channels' mean
        // square.
        meanSquare1 += (s * invChannels - meanSquare1) * smoothingCoef;
        meanSquare2 += (meanSquare1 - meanSquare2) * smoothingCoef;

        // The RMS after the input gain, capped at 1 (0 dB).
        const double level = std::min(1.0, std::sqrt(std::max(meanSquare2, 0.0)) * inputGain);
        const double u = level > 0.0 ? std::max(20.0 * std::log10(level), kFloorDb) : kFloorDb;

        if (u > envelopeDb)
        {
            envelopeDb += (u - envelopeDb) * attackCoef;
        }
        else
        {
            // Releases up to seven times faster while the envelope is 24 dB or more above the level.
            const double speed = std::min(24.0, envelopeDb - u) / 12.0 * 3.0 + 1.0;
            envelopeDb += (u - envelopeDb) * std::min(1.0, speed * releaseCoef);
        }

        if (ring != nullptr && ++ringCounter >= ringDecimation)
        {
            ringCounter = 0;
            // Relaxed slot and index accesses; the release increment of updateCounter after the
            // block publishes them to a reader that acquires it.
            const int index = ring->writeIndex.load(std::memory_order_relaxed);
            ring->values[(size_t) index].store(dbToLinear(envelopeDb), std::memory_order_relaxed);
            ring->writeIndex.store((index + 1) & ModulatorDisplayRing::mask, std::memory_order_relaxed);
        }
    }

    *output = dbToLinear(envelopeDb);
    if (ring != nullptr)
        ring->updateCounter.fetch_add(1, std::memory_order_release);
}
} // namespace dsp_core::audio_pipeline
