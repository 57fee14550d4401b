/*
 * Runs a low shelf and a high shelf in series with one shared gain. The low shelf's frequency
 * stays tied to the stored cutoff through a ratio.
 */
#include "pipeline/EqualiserStrategies.h"

namespace dsp_core::audio_pipeline
{
void SmileStrategy::setCutoff(double hz)
{
    cutoff = hz;
    // The stored cutoff is kept unclamped, and each shelf frequency is clamped on its own. With
    // 3000 Hz and a ratio of 0.0625, the shelves sit at 3000 Hz and 187.5 Hz.
    highShelf.setCutoff(juce::jlimit(20.0, 20000.0, hz));
    lowShelf.setCutoff(juce::jlimit(20.0, 20000.0, lowShelfRatio * hz));
}

void SmileStrategy::setLowShelfRatio(double ratio)
{
    // The ratio is held between 0.015 and 0.5, and the low shelf is recomputed from the stored,
    // unclamped cutoff.
    lowShelfRatio = juce::jlimit(0.015, 0.5, ratio);
    lowShelf.setCutoff(juce::jlimit(20.0, 20000.0, lowShelfRatio * cutoff));
}

void SmileStrategy::setGain(double dB)
{
    const double g = juce::jlimit(-24.0, 24.0, dB);
    lowShelf.setGain(g);
    highShelf.setGain(g);
}

void SmileStrategy::prepareToPlay(double sampleRate, int samplesPerBlock, int numChannels)
{
    lowShelf.prepareToPlay(sampleRate, samplesPerBlock, numChannels);
    highShelf.prepareToPlay(sampleRate, samplesPerBlock, numChannels);
}

void SmileStrategy::process(juce::AudioBuffer<double>& buffer)
{
    // The low shelf runs before the high shelf, on the same buffer.
    lowShelf.process(buffer);
    highShelf.process(buffer);
}

void SmileStrategy::reset()
{
    lowShelf.reset();
    highShelf.reset();
}
} // namespace dsp_core::audio_pipeline
