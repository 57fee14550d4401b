#pragma once

#include "pipeline/AudioProcessingStage.h"
#include "pipeline/StageId.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace dsp_core::audio_pipeline
{
// A stage made of stages, run in insertion order on the same buffer.
class AudioPipeline : public AudioProcessingStage
{
public:
    AudioPipeline() = default;

    // Appends the stage. An empty name becomes "stage_" and a running number;
    // a name used before now refers to the newer stage.
    void addStage(std::unique_ptr<AudioProcessingStage> stage, std::string name);
    void addStage(std::unique_ptr<AudioProcessingStage> stage, StageId id);

    void prepareToPlay(double sampleRate, int samplesPerBlock, int numChannels) override;
    void process(juce::AudioBuffer<double>& buffer) override;
    void reset() override;
    juce::String getName() const override;
    int getLatencySamples() const override;

    int getNumStages() const { return static_cast<int>(stages.size()); }
    AudioProcessingStage* getStage(int index) const;
    // The stage registered under the name, or nullptr.
    AudioProcessingStage* getStage(const std::string& name) const;
    // Position of the stage registered under the name, or -1.
    int getStageIndex(const std::string& name) const;

    double getSampleRate() const { return sampleRate; }
    int getSamplesPerBlock() const { return samplesPerBlock; }

private:
    std::vector<std::unique_ptr<AudioProcessingStage>> stages;
    std::unordered_map<std::string, size_t> nameIndex;
    int nameCounter = 0;
    double sampleRate = 44100.0;
    int samplesPerBlock = 512;
};
} // namespace dsp_core::audio_pipeline
