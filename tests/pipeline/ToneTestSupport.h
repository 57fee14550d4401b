#pragma once

#include "pipeline/AudioProcessingStage.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <complex>
#include <vector>

namespace tone_test
{
// Impulse response of a prepared mono stage, in blocks of blockSize samples.
inline std::vector<double> impulseResponse(dsp_core::audio_pipeline::AudioProcessingStage& stage, int length,
                                           double amplitude = 1.0, int blockSize = 512)
{
    std::vector<double> h((size_t) length, 0.0);
    juce::AudioBuffer<double> buffer(1, blockSize);
    for (int offset = 0; offset < length; offset += blockSize)
    {
        const int n = std::min(blockSize, length - offset);
        buffer.setSize(1, n, false, false, true);
        buffer.clear();
        if (offset == 0)
            buffer.setSample(0, 0, amplitude);
        stage.process(buffer);
        for (int i = 0; i < n; ++i)
            h[(size_t) (offset + i)] = buffer.getSample(0, i) / amplitude;
    }
    return h;
}

// Magnitude in dB of the response h at frequency f (its DTFT).
inline double magnitudeDb(const std::vector<double>& h, double frequency, double sampleRate)
{
    const double w = 2.0 * juce::MathConstants<double>::pi * frequency / sampleRate;
    std::complex<double> sum = 0.0;
    const std::complex<double> step = std::polar(1.0, -w);
    std::complex<double> rotor = 1.0;
    for (size_t n = 0; n < h.size(); ++n)
    {
        sum += h[n] * rotor;
        rotor *= step;
        if ((n & 1023) == 1023)
            rotor = std::polar(1.0, -w * (double) (n + 1)); // keep the rotor on the unit circle
    }
    return 20.0 * std::log10(std::abs(sum));
}

inline double toDb(double linear)
{
    return 20.0 * std::log10(linear);
}

// Deterministic white noise in [-amplitude, amplitude].
inline void fillNoise(juce::AudioBuffer<double>& buffer, double amplitude, juce::Random& random)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample(ch, i, amplitude * (2.0 * random.nextDouble() - 1.0));
}
} // namespace tone_test
