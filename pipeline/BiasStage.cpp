/*
 * Adds a linearly ramped DC offset to every channel, sample by sample, and skips all work once the
 * ramp has settled at zero.
 */
#include "pipeline/BiasStage.h"

namespace dsp_core::audio_pipeline
{
void BiasStage::prepareToPlay(double sampleRate, int, int)
{
    offset.reset(sampleRate, 0.01);
    offset.setCurrentAndTargetValue(bias);
}

void BiasStage::process(juce::AudioBuffer<double>& buffer)
{
    offset.setTargetValue(enabled ? bias : 0.0);
    // Disabled and fully ramped down to zero: the buffer is left as it is.
    if (!offset.isSmoothing() && offset.getCurrentValue() == 0.0)
        return;

    const int channels = buffer.getNumChannels();
    double* const* data = buffer.getArrayOfWritePointers();
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const double value = offset.getNextValue();
        for (int ch = 0; ch < channels; ++ch)
            data[ch][i] += value;
    }
}
} // namespace dsp_core::audio_pipeline
