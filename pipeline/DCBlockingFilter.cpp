/*
 * Runs one first-order high-pass per channel, with the state of each in a flat vector that prepare
 * sizes to at least eight channels, so blocks with a different channel count only change how many
 * states are in use. Process runs channels in pairs so that two independent recurrences
 * interleave, then handles an odd last channel alone.
 */
#include "pipeline/DCBlockingFilter.h"

#include <algorithm>

namespace dsp_core::audio_pipeline
{
namespace
{
constexpr int minimumFilters = 8;
}

DCBlockingFilter::DCBlockingFilter(bool shouldBeEnabled, double cutoffHz, double newSampleRate)
    : enabled(shouldBeEnabled), cutoff(cutoffHz), sampleRate(newSampleRate)
{
    // Built here too, so process works before prepareToPlay at the constructor's sample rate.
    coefficients = juce::dsp::IIR::Coefficients<double>::makeFirstOrderHighPass(sampleRate, cutoff);
    makeFilters(minimumFilters);
}

void DCBlockingFilter::makeFilters(int count)
{
    states.assign(static_cast<size_t>(count), 0.0);
}

void DCBlockingFilter::prepareToPlay(double newSampleRate, int, int numChannels)
{
    sampleRate = newSampleRate;
    coefficients = juce::dsp::IIR::Coefficients<double>::makeFirstOrderHighPass(sampleRate, cutoff);
    makeFilters(juce::jmax(minimumFilters, numChannels));
    activeFilters = numChannels;
}

void DCBlockingFilter::reset()
{
    std::fill(states.begin(), states.end(), 0.0);
}

namespace
{
// y = b0 · x + s, s = b1 · x - a1 · y: a first-order section as
// juce::dsp::IIR::Filter runs it, with its state kept in a register.
struct Section
{
    double b0, b1, a1;

    double run(double x, double& state) const noexcept
    {
        const double y = (b0 * x) + state;
        state = (b1 * x) - (a1 * y);
        return y;
    }
};
} // namespace

void DCBlockingFilter::process(juce::AudioBuffer<double>& buffer)
{
    // Channels beyond the state count stay unfiltered; e.g. 10 channels with 8 states filter only
    // the first 8.
    const int channels = juce::jmin(buffer.getNumChannels(), static_cast<int>(states.size()));
    if (channels != activeFilters)
    {
        // Channels switched in start from zero so that history from an earlier layout cannot leak
        // in; dropped channels are cleared when they come back. This runs even while disabled, so
        // the count keeps tracking the buffers.
        for (int ch = activeFilters; ch < channels; ++ch)
            states[static_cast<size_t>(ch)] = 0.0;
        activeFilters = channels;
    }
    if (!enabled)
        return;

    const double* c = coefficients->getRawCoefficients();
    // A first-order section's raw coefficients come in the order b0, b1, a1.
    const Section section{c[0], c[1], c[2]};
    const int n = buffer.getNumSamples();
    // Two channels at a time, so that their sections' serial chains overlap.
    int ch = 0;
    for (; ch + 1 < channels; ch += 2)
    {
        double* left = buffer.getWritePointer(ch);
        double* right = buffer.getWritePointer(ch + 1);
        double stateLeft = states[static_cast<size_t>(ch)];
        double stateRight = states[static_cast<size_t>(ch + 1)];
        for (int i = 0; i < n; ++i)
        {
            left[i] = section.run(left[i], stateLeft);
            right[i] = section.run(right[i], stateRight);
        }
        states[static_cast<size_t>(ch)] = stateLeft;
        states[static_cast<size_t>(ch + 1)] = stateRight;
    }
    // An odd channel count leaves one channel for the single loop; e.g. 3 channels run 0 and 1 as
    // a pair, then 2 alone.
    if (ch < channels)
    {
        double* data = buffer.getWritePointer(ch);
        double state = states[static_cast<size_t>(ch)];
        for (int i = 0; i < n; ++i)
            data[i] = section.run(data[i], state);
        states[static_cast<size_t>(ch)] = state;
    }
}
} // namespace dsp_core::audio_pipeline
