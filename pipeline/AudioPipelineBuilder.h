#pragma once

#include "pipeline/AudioPipeline.h"
#include "pipeline/StageRegistry.h"

#include <memory>

namespace dsp_core
{
class SeamlessTransferFunction;
}

namespace dsp_core::audio_pipeline
{
class AudioInputFifo;
class DryWetMixStage;
class OversamplingWrapper;
struct AutoNormalizeState;

// What the builder hands on: the registry, typed pointers, and the outermost stage.
struct BuiltPipeline
{
    StageRegistry registry;
    DryWetMixStage* dryWet = nullptr;
    OversamplingWrapper* oversampling = nullptr;
    AudioPipeline* pipeline = nullptr; // the main (wet) chain
    std::unique_ptr<AudioProcessingStage> root;
};

// Appends stages to a pipeline, registers them by name, can open a section
// whose stages run inside an oversampling wrapper, and finally wraps the chain
// in a dry/wet mix.
class AudioPipelineBuilder
{
public:
    AudioPipelineBuilder();
    ~AudioPipelineBuilder();

    AudioPipelineBuilder& withDryWet();
    AudioPipelineBuilder& addGain(StageId id);
    AudioPipelineBuilder& addModulatorSlot(StageId id, double* output);
    AudioPipelineBuilder& addTone(StageId id);
    AudioPipelineBuilder& addStage(StageId id, std::unique_ptr<AudioProcessingStage> stage);
    AudioPipelineBuilder& beginOversampledSection(StageId id, int factorIndex);
    AudioPipelineBuilder& endOversampledSection();

    // Hands the chain on; the builder is empty afterwards.
    BuiltPipeline build();

private:
    AudioPipeline& current() { return inSection ? *section : *root; }

    std::unique_ptr<AudioPipeline> root;
    StageRegistry registry;
    bool dryWetWanted = false;
    std::unique_ptr<AudioPipeline> section;
    bool inSection = false;
    StageId sectionId = StageId::oversampling;
    int sectionFactorIndex = 0;
    OversamplingWrapper* oversampling = nullptr;
};

// What the plug-in's chain is built over; all owned by the processor.
struct StageChainSources
{
    SeamlessTransferFunction* engine = nullptr;
    double* modulator1Output = nullptr;
    double* modulator2Output = nullptr;
    AutoNormalizeState* autoNormalize = nullptr;
    AudioInputFifo* inputFifo = nullptr;
};

// The plug-in's chain: input gain, modulator 1 and 2, pre tone, auto-squash,
// input tap, [oversampled: bias, surge, hysteresis waveshaper], post tone,
// DC blocker, output gain, auto-restore, all as the wet side of a dry/wet mix.
BuiltPipeline buildStageChain(const StageChainSources& sources);
} // namespace dsp_core::audio_pipeline
