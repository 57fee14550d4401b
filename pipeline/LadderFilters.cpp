/*
 * Zero-delay-feedback ladder filters of 2 or 4 one-pole stages, lowpass or highpass, whose
 * resonance feedback passes through tanh and is solved per sample with Newton steps, plus
 * magnitude responses of the linear analog ladder. Cutoff, resonance and choke are set between
 * blocks and glided by smoothers over filterGlideSeconds. prepareToPlay must run first, sizing the
 * per-channel state and the smoothers.
 */
#include "pipeline/LadderFilters.h"

#include "pipeline/ToneFilterStrategy.h"

#include <cmath>
#include <complex>

namespace dsp_core::audio_pipeline
{
namespace
{
constexpr int kMaxNewtonIterations = 4;
} // namespace

template <int Poles, bool Highpass>
void LadderStageBase<Poles, Highpass>::setCutoff(double hz)
{
    // prepareToPlay applies this again, so a cutoff set before the rate changed is limited for the
    // new rate.
    cutoff = hz < 20.0 ? 20.0 : std::min(hz, maxLadderFrequency(sampleRate));
}

template <int Poles, bool Highpass>
void LadderStageBase<Poles, Highpass>::setResonance(double k)
{
    // The same k drives both the feedback and the input makeup 1 + k in process.
    resonance = juce::jlimit(0.0, 3.9, k);
}

template <int Poles, bool Highpass>
void LadderStageBase<Poles, Highpass>::setChoke(double drive)
{
    // The drive scales the input into the tanh feedback and the output is divided by it again; the
    // 0.1 floor keeps that division finite.
    choke = juce::jlimit(0.1, 10.0, drive);
}

template <int Poles, bool Highpass>
void LadderStageBase<Poles, Highpass>::prepareToPlay(double sr, int, int numChannels)
{
    sampleRate = sr > 0.0 ? sr : 48000.0;
    piOverSampleRate = juce::MathConstants<double>::pi / sampleRate;
    state.assign((size_t) std::max(numChannels, 1), {});
    setCutoff(cutoff);

    // steps is the glide length in samples; the smoothers start at the current values, so no glide
    // runs straight after prepare.
    const int steps = (int) std::floor(sampleRate * filterGlideSeconds);
    cutoffSmoother.reset(steps);
    resonanceSmoother.reset(steps);
    chokeSmoother.reset(steps);
    cutoffSmoother.setCurrentAndTargetValue(cutoff);
    resonanceSmoother.setCurrentAndTargetValue(resonance);
    chokeSmoother.setCurrentAndTargetValue(choke);
    lastCutoff = cutoff;
    lastResonance = resonance;
    lastChoke = choke;
}

template <int Poles, bool Highpass>
void LadderStageBase<Poles, Highpass>::reset()
{
    for (auto& s : state)
        s.fill(0.0);
}

template <int Poles, bool Highpass>
void LadderStageBase<Poles, Highpass>::process(juce::AudioBuffer<double>& buffer)
{
    if (! enabled)
        return;

    juce::ScopedNoDenormals noDenormals;

    // Only a changed value restarts a glide, so an unchanged one does not restart it every block.
    if (cutoff != lastCutoff)
    {
        cutoffSmoother.setTargetValue(cutoff);
        lastCutoff = cutoff;
    }
    if (resonance != lastResonance)
    {
        resonanceSmoother.setTargetValue(resonance);
        lastResonance = resonance;
    }
    if (choke != lastChoke)
    {
        chokeSmoother.setTargetValue(choke);
        lastChoke = choke;
    }

    const int numChannels = std::min(buffer.getNumChannels(), (int) state.size());
    const int numSamples = buffer.getNumSamples();
    auto* const* channels = buffer.getArrayOfWritePointers();

    for (int i = 0; i < numSamples; ++i)
    {
        const double fc = cutoffSmoother.getNextValue();
        const double k = resonanceSmoother.getNextValue();
        const double d = chokeSmoother.getNextValue();

        // Trapezoidal one-pole coefficients: fc = fs/4 gives g = 1, G = 0.5 and a = 0.5.
        const double g = std::tan(piOverSampleRate * fc);
        const double G = 1.0 / (1.0 + g);
        const double a = g * G;

        // P: gain of the input through the whole ladder; the state terms are summed into S.
        double P = 1.0;
        // Lowpass input gain is a^N and highpass G^N; a = 0.5 with 4 poles gives P = 0.0625.
        for (int p = 0; p < Poles; ++p)
            P *= Highpass ? G : a;

        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto& s = state[(size_t) ch];
            const double x = channels[ch][i];
            // Scaling by 1 + k makes up the lowpass passband: at DC the linear ladder gives 1/(1 +
            // k), so the output returns to x.
            const double R = d * (1.0 + k) * x;

            double S = 0.0;
            if constexpr (Highpass)
            {
                // S = G^N s0 + G^(N-1) s1 + ... + G s(N-1)
                double w = G;
                for (int p = Poles - 1; p >= 0; --p)
                {
                    S += w * s[(size_t) p];
                    w *= G;
                }
            }
            else
            {
                // S = G (a^(N-1) s0 + ... + a s(N-2) + s(N-1))
                double w = 1.0;
                for (int p = Poles - 1; p >= 0; --p)
                {
                    S += w * s[(size_t) p];
                    w *= a;
                }
                S *= G;
            }

            const double sign = Highpass ? -1.0 : 1.0;
            // Starting from the linear solution (tanh(ky) taken as ky), Newton solves y = P(R -
            // tanh(ky)) + sign·S in up to 4 steps, stopping once a step is under 1e-9.
            double y = (P * R + sign * S) / (1.0 + k * P);
            for (int it = 0; it < kMaxNewtonIterations; ++it)
            {
                const double t = std::tanh(k * y);
                const double f = y - P * (R - t) - sign * S;
                const double df = 1.0 + (1.0 - t * t) * k * P;
                const double step = f / df;
                y -= step;
                if (std::abs(step) < 1e-9)
                    break;
            }

            // The feedback is subtracted from the input, then each stage updates its state to 2·lp
            // - s; for highpass each stage passes v - lp on.
            double v = R - std::tanh(k * y);
            for (int p = 0; p < Poles; ++p)
            {
                auto& sp = s[(size_t) p];
                const double vv = a * (v - sp);
                const double lp = vv + sp;
                sp = lp + vv;
                v = Highpass ? v - lp : lp;
            }
            // Dividing by d undoes the drive applied in R.
            channels[ch][i] = v / d;
        }
    }
}

// The members are defined here, so only these four variants can be linked.
template class LadderStageBase<2, false>;
template class LadderStageBase<4, false>;
template class LadderStageBase<2, true>;
template class LadderStageBase<4, true>;

namespace
{
// N identical stages H in a loop with feedback k give H^N/(1 + k·H^N).
double ladderMagnitude(std::complex<double> H, double k, int poles)
{
    const auto Hp = std::pow(H, poles);
    return std::abs(Hp / (1.0 + k * Hp));
}
} // namespace

double ladderLowpassMagnitude(double frequency, double cutoff, double k, int poles)
{
    const double r = frequency / cutoff;
    // Example: at r = 1 with k = 0 and 4 poles, |H|^4 = 0.25, about -12 dB.
    return ladderMagnitude(1.0 / std::complex<double>(1.0, r), k, poles);
}

double ladderHighpassMagnitude(double frequency, double cutoff, double k, int poles)
{
    const double r = frequency / cutoff;
    const std::complex<double> jr(0.0, r);
    return ladderMagnitude(jr / (1.0 + jr), k, poles);
}
} // namespace dsp_core::audio_pipeline
