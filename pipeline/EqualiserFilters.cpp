#include "pipeline/EqualiserFilters.h"

#include "pipeline/ToneFilterStrategy.h"

#include <cmath>

namespace dsp_core::audio_pipeline
{
namespace
{
constexpr int kPooledChannels = 8;
constexpr double kGlideSeconds = 0.002;

double gainFactor(double dB)
{
    return dB <= -100.0 ? 0.0 : std::pow(10.0, dB / 20.0);
}
} // namespace

BiquadCoefficients makeEqualiserCoefficients(EqualiserShape shape, double sampleRate, double frequency,
                                             double gainDb, double q)
{
    const double A = std::sqrt(gainFactor(gainDb));
    const double w = 2.0 * juce::MathConstants<double>::pi * std::max(frequency, 2.0) / sampleRate;
    const double cs = std::cos(w);
    const double sn = std::sin(w);

    double b0, b1, b2, a0, a1, a2;
    if (shape == EqualiserShape::bell)
    {
        const double alpha = sn / (2.0 * q);
        a0 = 1.0 + alpha / A;
        b0 = 1.0 + alpha * A;
        b1 = a1 = -2.0 * cs;
        b2 = 1.0 - alpha * A;
        a2 = 1.0 - alpha / A;
    }
    else
    {
        const double beta = sn * std::sqrt(A) * juce::MathConstants<double>::sqrt2; // Q = 1/sqrt 2
        const double ap = A + 1.0;
        const double am = A - 1.0;
        if (shape == EqualiserShape::lowShelf)
        {
            a0 = ap + am * cs + beta;
            b0 = A * (ap - am * cs + beta);
            b1 = 2.0 * A * (am - ap * cs);
            b2 = A * (ap - am * cs - beta);
            a1 = -2.0 * (am + ap * cs);
            a2 = ap + am * cs - beta;
        }
        else
        {
            a0 = ap - am * cs + beta;
            b0 = A * (ap + am * cs + beta);
            b1 = -2.0 * A * (am + ap * cs);
            b2 = A * (ap + am * cs - beta);
            a1 = 2.0 * (am - ap * cs);
            a2 = ap - am * cs - beta;
        }
    }
    return { b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0 };
}

EqualiserFilterStage::EqualiserFilterStage(EqualiserShape s, double defaultFrequency, double defaultQ)
    : frequency(defaultFrequency), q(defaultQ), shape(s),
      coefficients(new juce::dsp::IIR::Coefficients<double>(1.0, 0.0, 0.0, 1.0, 0.0, 0.0))
{
}

double EqualiserFilterStage::safeFrequency() const
{
    return juce::jlimit(20.0, maxEqualiserFrequency(sampleRate), frequency);
}

bool EqualiserFilterStage::isGliding() const
{
    return frequencySmoother.isSmoothing() || gainSmoother.isSmoothing() || qSmoother.isSmoothing();
}

void EqualiserFilterStage::writeCoefficients(double f, double g, double qValue)
{
    const auto c = makeEqualiserCoefficients(shape, sampleRate, f, g, qValue);
    auto* raw = coefficients->getRawCoefficients();
    raw[0] = c.b0;
    raw[1] = c.b1;
    raw[2] = c.b2;
    raw[3] = c.a1;
    raw[4] = c.a2;
}

void EqualiserFilterStage::setActiveChannels(int count)
{
    // Filters are pooled so that a change of channel count in the steady state allocates nothing.
    while ((int) filters.size() < count)
        filters.emplace_back(coefficients);
    activeChannels = count;
    for (int ch = 0; ch < activeChannels; ++ch)
        filters[(size_t) ch].reset();
}

void EqualiserFilterStage::prepareToPlay(double sr, int, int numChannels)
{
    sampleRate = sr > 0.0 ? sr : 48000.0;
    filters.clear();
    filters.reserve((size_t) std::max(numChannels, kPooledChannels));
    for (int i = 0; i < std::max(numChannels, kPooledChannels); ++i)
        filters.emplace_back(coefficients);
    activeChannels = std::max(numChannels, 0);

    const int steps = (int) std::floor(sampleRate * kGlideSeconds);
    frequencySmoother.reset(steps);
    gainSmoother.reset(steps);
    qSmoother.reset(steps);
    reset();
}

void EqualiserFilterStage::reset()
{
    lastFrequency = safeFrequency();
    lastGain = gain;
    lastQ = q;
    frequencySmoother.setCurrentAndTargetValue(lastFrequency);
    gainSmoother.setCurrentAndTargetValue(lastGain);
    qSmoother.setCurrentAndTargetValue(lastQ);
    writeCoefficients(lastFrequency, lastGain, lastQ);
    for (auto& f : filters)
        f.reset();
}

void EqualiserFilterStage::process(juce::AudioBuffer<double>& buffer)
{
    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();

    if (numChannels != activeChannels)
    {
        setActiveChannels(numChannels);
        writeCoefficients(frequencySmoother.getCurrentValue(), gainSmoother.getCurrentValue(),
                          qSmoother.getCurrentValue());
    }

    const double f = safeFrequency();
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
        writeCoefficients(frequencySmoother.getCurrentValue(), gainSmoother.getCurrentValue(),
                          qSmoother.getCurrentValue());
        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto& filter = filters[(size_t) ch];
            double* data = channels[ch];
            for (int i = 0; i < numSamples; ++i)
                data[i] = filter.processSample(data[i]);
        }
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const double fi = frequencySmoother.getNextValue();
        const double gi = gainSmoother.getNextValue();
        const double qi = qSmoother.getNextValue();
        writeCoefficients(fi, gi, qi);
        for (int ch = 0; ch < numChannels; ++ch)
            channels[ch][i] = filters[(size_t) ch].processSample(channels[ch][i]);
    }
}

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
    shelf.setCutoff(200.0);
    shelf.setGain(juce::jlimit(-24.0, 24.0, fat / 100.0 * 6.0));
}

FatStage::FatStage()
{
    setFat(0.0);
}

void FatStage::prepareToPlay(double sampleRate, int samplesPerBlock, int numChannels)
{
    setFat(fat);
    shelf.prepareToPlay(sampleRate, samplesPerBlock, numChannels);
}

void FatStage::process(juce::AudioBuffer<double>& buffer)
{
    if (enabled)
        shelf.process(buffer);
}

void FatStage::reset()
{
    shelf.reset();
}
} // namespace dsp_core::audio_pipeline
