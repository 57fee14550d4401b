/*
 * Runs owned stages in series on one buffer. A vector keeps the insertion order, and a name map
 * points each name at a vector position. prepareToPlay, process and reset are passed to every
 * stage in that order, and latency is the sum over all stages.
 */
#include "pipeline/AudioPipeline.h"

namespace dsp_core::audio_pipeline
{
void AudioPipeline::addStage(std::unique_ptr<AudioProcessingStage> stage, std::string name)
{
    if (stage == nullptr)
        return;
    // Only unnamed stages advance the counter, so the first two unnamed stages become "stage_0"
    // and "stage_1".
    if (name.empty())
        name = "stage_" + std::to_string(nameCounter++);
    // The size before push_back is the new stage's index; reusing a name overwrites the map entry
    // while the older stage stays in the vector and keeps running.
    nameIndex[name] = stages.size();
    stages.push_back(std::move(stage));
}

void AudioPipeline::addStage(std::unique_ptr<AudioProcessingStage> stage, StageId id)
{
    addStage(std::move(stage), toString(id));
}

void AudioPipeline::prepareToPlay(double newSampleRate, int newSamplesPerBlock, int numChannels)
{
    // These values are kept only for the getters; the stages get them directly.
    sampleRate = newSampleRate;
    samplesPerBlock = newSamplesPerBlock;
    for (auto& stage : stages)
        stage->prepareToPlay(newSampleRate, newSamplesPerBlock, numChannels);
}

void AudioPipeline::process(juce::AudioBuffer<double>& buffer)
{
    for (auto& stage : stages)
        stage->process(buffer);
}

void AudioPipeline::reset()
{
    for (auto& stage : stages)
        stage->reset();
}

juce::String AudioPipeline::getName() const
{
    juce::String name("Pipeline[");
    for (size_t i = 0; i < stages.size(); ++i)
    {
        if (i > 0)
            name << " -> ";
        name << stages[i]->getName();
    }
    return name + "]";
}

int AudioPipeline::getLatencySamples() const
{
    int total = 0;
    // Stages run one after another, so their delays add up.
    for (const auto& stage : stages)
        total += stage->getLatencySamples();
    return total;
}

AudioProcessingStage* AudioPipeline::getStage(int index) const
{
    // An out-of-range index gives nullptr instead of touching the vector.
    if (index < 0 || index >= getNumStages())
        return nullptr;
    return stages[static_cast<size_t>(index)].get();
}

AudioProcessingStage* AudioPipeline::getStage(const std::string& name) const
{
    const auto it = nameIndex.find(name);
    return it == nameIndex.end() ? nullptr : stages[it->second].get();
}

int AudioPipeline::getStageIndex(const std::string& name) const
{
    const auto it = nameIndex.find(name);
    return it == nameIndex.end() ? -1 : static_cast<int>(it->second);
}
} // namespace dsp_core::audio_pipeline
