/*
 * Produces one LFO value per block and writes it through the shared output pointer. setTransport
 * is expected before each process call. process either locks the phase to the host's song position
 * or accumulates a per-sample increment, then evaluates the shape at phase plus offset and
 * publishes phase and cycle count to the display ring. The static helpers read no instance state,
 * so the editor can reproduce the Random shape from cycles and seed alone.
 */
#include "pipeline/LfoStage.h"

#include <cmath>

namespace dsp_core::audio_pipeline
{
namespace
{
constexpr double kCycleWrap = 16777216.0;

double wrapUnit(double x)
{
    // fmod keeps the sign of x, so -0.25 gives -0.25, which is shifted to 0.75.
    const double w = std::fmod(x, 1.0);
    return w < 0.0 ? w + 1.0 : w;
}

std::uint32_t mixBits(std::uint32_t h)
{
    // Scrambles the bits so that neighbouring lattice indices get unrelated gradients.
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}
} // namespace

LfoStage::LfoStage(double* out) : output(out)
{
}

void LfoStage::prepareToPlay(double sr, int, int)
{
    // A non-positive rate would divide by zero in the increments, so 48000 is used instead.
    sampleRate = sr > 0.0 ? sr : 48000.0;
}

void LfoStage::reset()
{
    phase = 0.0;
    cycles = 0.0;
    *output = 0.0;
}

void LfoStage::setTransport(double hostBpm, double hostPpqPosition, bool hostIsPlaying)
{
    bpm = hostBpm;
    ppqPosition = hostPpqPosition;
    isPlaying = hostIsPlaying;
}

double LfoStage::gradientNoise(double x, std::uint32_t seed)
{
    // Each integer point gets a pseudo-random gradient in [-1, 1], and the two ramps are blended
    // with the fade 6t^5 - 15t^4 + 10t^3. For x = 2.5, t = 0.5 and the result is 0.25·g(2) -
    // 0.25·g(3).
    const double fi = std::floor(x);
    const auto i = (std::int32_t) fi;
    const double t = x - fi;
    const auto g = [seed](std::int32_t k)
    { return (double) mixBits(seed ^ (std::uint32_t) k) / 4294967295.0 * 2.0 - 1.0; };
    const double a = g(i) * t;
    const double b = g(i + 1) * (t - 1.0);
    const double f = t * t * t * (t * (6.0 * t - 15.0) + 10.0);
    return a + f * (b - a);
}

double LfoStage::waveform(int shape, double phase, double cycles, std::uint32_t seed)
{
    switch (shape)
    {
        case sine:
            return 0.5 + 0.5 * std::sin(2.0 * juce::MathConstants<double>::pi * phase);
        case triangle:
            return 1.0 - std::abs(2.0 * phase - 1.0);
        case saw:
            return phase;
        case square:
            return phase < 0.5 ? 1.0 : 0.0;
        case random:
            // Four noise lattice points per cycle. tanh(5·n) pushes values toward the ends, and
            // the outer mapping brings them into [0, 1]. The noise is driven by cycles rather than
            // the wrapped phase, so the pattern does not repeat every cycle.
            return 0.5 + 0.5 * std::tanh(5.0 * gradientNoise(4.0 * cycles, seed));
        default:
            return 0.0;
    }
}

double LfoStage::divisionBeats(int division, int flavour)
{
    // Division 2 (a quarter note) falls to the default of one beat. For example, division 4 with
    // flavour 1 gives 4 · 2/3 ≈ 2.667 beats.
    double beats = 1.0;
    switch (division)
    {
        case 0: beats = 0.25; break;
        case 1: beats = 0.5; break;
        case 3: beats = 2.0; break;
        case 4: beats = 4.0; break;
        case 5: beats = 8.0; break;
        case 6: beats = 16.0; break;
        default: break;
    }
    if (flavour == 1)
        beats *= 2.0 / 3.0;
    else if (flavour == 2)
        beats *= 1.5;
    return beats;
}

void LfoStage::process(juce::AudioBuffer<double>& buffer)
{
    if (! enabled || shape == off)
    {
        *output = 0.0;
        return;
    }

    const int n = buffer.getNumSamples();
    // Without a positive tempo, beat units fall back to the free-running Hz rate.
    const bool tempoSynced = units == beats && bpm > 0.0;

    if (tempoSynced && isPlaying)
    {
        // Locked to the song position at the block's last sample.
        const double beatsPerCycle = divisionBeats(division, flavour);
        // Song position of the block's last sample in cycles. At 120 bpm, 48 kHz and 512 samples
        // this adds 511 · 120 / 2,880,000 ≈ 0.0213 beats before dividing by the beats per cycle.
        const double x = (ppqPosition + std::max(n - 1, 0) * bpm / (60.0 * sampleRate)) / beatsPerCycle;
        cycles = x;
        phase = wrapUnit(x);
    }
    else
    {
        // A negative Hz rate is clamped to 0, which stops the LFO. For a synced quarter note at
        // 120 bpm, the phase advances 2 cycles per second divided by the sample rate.
        const double inc = tempoSynced ? bpm / 60.0 / divisionBeats(division, flavour) / sampleRate
                                       : std::max(rate, 0.0) / sampleRate;
        for (int i = 0; i < n; ++i)
        {
            phase += inc;
            if (phase >= 1.0)
                phase -= std::floor(phase);
        }
        cycles += inc * n;
    }

    // Keeps the cycle count bounded on both paths.
    cycles = std::fmod(cycles, kCycleWrap);
    const double p = wrapUnit(phaseOffset + phase);
    *output = waveform(shape, p, cycles + phaseOffset, seed);

    if (ring != nullptr)
    {
        ring->lfoPhase.store(p, std::memory_order_relaxed);
        // Relaxed stores that do not bump updateCounter.
        ring->lfoCycles.store(cycles, std::memory_order_relaxed);
    }
}
} // namespace dsp_core::audio_pipeline
