/*
 * Turns the follower's time settings into per-sample one-pole coefficients and sample counts. It
 * also sizes the power-of-two gain-history ring that the squash side pushes into and the restore
 * side reads back with a delay.
 */
#include "pipeline/AutoNormalizeState.h"

#include <algorithm>
#include <cmath>

namespace dsp_core::audio_pipeline
{
namespace
{
// Room for the latency of the oversampled core and the filters after it.
constexpr int historyHeadroom = 4096;
} // namespace

void AutoNormalizeState::prepare(double newSampleRate)
{
    // A rate of zero or less falls back to 44100 for the coefficients, but sampleRate still stores
    // the value given.
    const double fs = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    // At 48000 Hz and 0.0005 s the coefficient is 1 - exp(-1/24), about 0.041 of the gap closed
    // per sample.
    attackCoef = 1.0 - std::exp(-1.0 / (fs * attackTime));
    releaseCoef = 1.0 - std::exp(-1.0 / (fs * releaseTime));
    smoothingCoef = 1.0 - std::exp(-1.0 / (fs * smoothingTime));
    holdSamples = static_cast<int>(fs * holdTime);
    // At least one sample is kept because the squash stage divides by rampSamples.
    rampSamples = std::max(1, static_cast<int>(fs * rampTime));
    sampleRate = newSampleRate;
}

void AutoNormalizeState::prepareGainHistory(int samplesPerBlock)
{
    // A 512-sample block needs 4608 slots, which rounds up to 8192 with mask 8191; the power of
    // two lets indices wrap by masking.
    const auto needed = static_cast<size_t>(std::max(1, samplesPerBlock) + historyHeadroom);
    size_t size = 1;
    while (size < needed)
        size <<= 1;
    // The history only grows, so a smaller block keeps the larger ring and its mask.
    if (gainHistory.size() < size)
    {
        gainHistory.assign(size, 1.0);
        historyMask = static_cast<int>(size) - 1;
    }
    clearGainHistory();
}

void AutoNormalizeState::clearGainHistory()
{
    std::fill(gainHistory.begin(), gainHistory.end(), 1.0);
    historyWrite = 0;
}
} // namespace dsp_core::audio_pipeline
