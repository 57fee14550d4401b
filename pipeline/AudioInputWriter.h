#pragma once

#include "pipeline/AudioInputFifo.h"
#include "pipeline/AudioProcessingStage.h"

namespace dsp_core::audio_pipeline
{
// Copies every block into the editor's input FIFO; the audio passes unchanged.
class AudioInputWriter : public AudioProcessingStage
{
public:
    explicit AudioInputWriter(AudioInputFifo* fifo) : fifo(fifo) {}

    void prepareToPlay(double, int, int) override {}
    void process(juce::AudioBuffer<double>& buffer) override
    {
        if (fifo != nullptr)
            fifo->write(buffer);
    }
    void reset() override
    {
        if (fifo != nullptr)
            fifo->reset();
    }
    juce::String getName() const override { return "AudioInputWriter"; }

private:
    AudioInputFifo* fifo;
};
} // namespace dsp_core::audio_pipeline
