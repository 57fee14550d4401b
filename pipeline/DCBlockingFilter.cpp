#include "pipeline/DCBlockingFilter.h"

namespace dsp_core::audio_pipeline
{
namespace
{
constexpr int minimumFilters = 8;
}

DCBlockingFilter::DCBlockingFilter(bool shouldBeEnabled, double cutoffHz, double newSampleRate)
    : enabled(shouldBeEnabled), cutoff(cutoffHz), sampleRate(newSampleRate)
{
    coefficients = juce::dsp::IIR::Coefficients<double>::makeFirstOrderHighPass(sampleRate, cutoff);
    makeFilters(minimumFilters);
}

void DCBlockingFilter::makeFilters(int count)
{
    filters.clear();
    filters.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        filters.emplace_back(coefficients);
        filters.back().reset();
    }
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
    for (auto& filter : filters)
        filter.reset();
}

void DCBlockingFilter::process(juce::AudioBuffer<double>& buffer)
{
    const int channels = juce::jmin(buffer.getNumChannels(), static_cast<int>(filters.size()));
    if (channels != activeFilters)
    {
        for (int ch = activeFilters; ch < channels; ++ch)
            filters[static_cast<size_t>(ch)].reset();
        activeFilters = channels;
    }
    if (!enabled)
        return;

    for (int ch = 0; ch < channels; ++ch)
    {
        auto& filter = filters[static_cast<size_t>(ch)];
        double* data = buffer.getWritePointer(ch);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            data[i] = filter.processSample(data[i]);
    }
}
} // namespace dsp_core::audio_pipeline
