/*
 * Assembles the processing chain. Stages go into the root pipeline, or, between
 * beginOversampledSection and endOversampledSection, into a separate pipeline that the end call
 * wraps in an OversamplingWrapper and appends to root. Each stage is also registered by id through
 * a raw pointer, while ownership stays with the pipelines. build links auto-restore to the stages
 * between it and auto-squash, optionally wraps root in a DryWetMixStage, and moves everything into
 * a BuiltPipeline. After build the builder holds no root, so later calls add nothing.
 */
#include "pipeline/AudioPipelineBuilder.h"

#include "pipeline/AudioInputWriter.h"
#include "pipeline/AutoSquashStage.h"
#include "pipeline/BiasStage.h"
#include "pipeline/DCBlockingFilter.h"
#include "pipeline/DryWetMixStage.h"
#include "pipeline/GainStage.h"
#include "pipeline/HysteresisStage.h"
#include "pipeline/ModulatorSlotStage.h"
#include "pipeline/OversamplingWrapper.h"
#include "pipeline/SurgeStage.h"
#include "pipeline/ToneStage.h"

namespace dsp_core::audio_pipeline
{
AudioPipelineBuilder::AudioPipelineBuilder() : root(std::make_unique<AudioPipeline>()) {}

AudioPipelineBuilder::~AudioPipelineBuilder() = default;

AudioPipelineBuilder& AudioPipelineBuilder::withDryWet()
{
    dryWetWanted = true;
    return *this;
}

AudioPipelineBuilder& AudioPipelineBuilder::addGain(StageId id)
{
    return addStage(id, std::make_unique<GainStage>());
}

AudioPipelineBuilder& AudioPipelineBuilder::addModulatorSlot(StageId id, double* output)
{
    return addStage(id, std::make_unique<ModulatorSlotStage>(output));
}

AudioPipelineBuilder& AudioPipelineBuilder::addTone(StageId id)
{
    return addStage(id, std::make_unique<ToneStage>());
}

AudioPipelineBuilder& AudioPipelineBuilder::addStage(StageId id, std::unique_ptr<AudioProcessingStage> stage)
{
    // After build has moved root away, added stages are dropped here.
    if (stage == nullptr || root == nullptr)
        return *this;
    // The raw pointer is taken before the move and stays valid while the pipeline owns the stage.
    auto* raw = stage.get();
    current().addStage(std::move(stage), id);
    registry.add(id, raw);
    return *this;
}

AudioPipelineBuilder& AudioPipelineBuilder::beginOversampledSection(StageId id, int factorIndex)
{
    sectionId = id;
    sectionFactorIndex = factorIndex;
    section = std::make_unique<AudioPipeline>();
    inSection = true;
    return *this;
}

AudioPipelineBuilder& AudioPipelineBuilder::endOversampledSection()
{
    if (!inSection || root == nullptr)
        return *this;
    inSection = false;
    // The wrapper takes ownership of the section pipeline with its stages.
    auto wrapper = std::make_unique<OversamplingWrapper>(std::move(section), sectionFactorIndex);
    oversampling = wrapper.get();
    // The wrapper always goes into root rather than current(), so sections do not nest.
    root->addStage(std::move(wrapper), sectionId);
    registry.add(sectionId, oversampling);
    return *this;
}

BuiltPipeline AudioPipelineBuilder::build()
{
    BuiltPipeline built;
    if (root == nullptr)
        return built;

    // The restore stage divides by the gain applied to the sample it receives,
    // so it must know how far the stages between the two delay the signal.
    auto* restore = registry.get<AutoRestoreStage>(StageId::autoRestore);
    // Only root's name map is searched, so squash and restore are found only as top-level stages.
    // In buildStageChain squash is at index 4 and restore at 10, so indices 5 to 9 are handed on:
    // input writer, oversampling wrapper, post tone, DC blocker and output gain.
    const int squashIndex = root->getStageIndex(toString(StageId::autoSquash));
    const int restoreIndex = root->getStageIndex(toString(StageId::autoRestore));
    if (restore != nullptr && squashIndex >= 0 && restoreIndex > squashIndex
        && root->getStage(restoreIndex) == restore)
    {
        std::vector<const AudioProcessingStage*> between;
        for (int i = squashIndex + 1; i < restoreIndex; ++i)
            between.push_back(root->getStage(i));
        restore->setDelayingStages(std::move(between));
    }

    // The wet chain's pointer is read before root is moved into the mix stage.
    built.pipeline = root.get();
    built.oversampling = oversampling;
    if (dryWetWanted)
    {
        // The dry/wet stage takes ownership of the whole wet chain and becomes the outermost
        // stage.
        auto dryWet = std::make_unique<DryWetMixStage>(std::move(root));
        built.dryWet = dryWet.get();
        built.root = std::move(dryWet);
    }
    else
    {
        built.root = std::move(root);
    }
    built.registry = std::move(registry);
    // The moved-from registry is reset so the builder is left empty.
    registry = {};
    return built;
}

BuiltPipeline buildStageChain(const StageChainSources& sources)
{
    AudioPipelineBuilder builder;
    // Order matters: auto-squash must precede auto-restore in root for build to link them, and the
    // input writer sits after squash, so the editor sees the squashed signal.
    builder.withDryWet()
        .addGain(StageId::inputGain)
        .addModulatorSlot(StageId::modulator1, sources.modulator1Output)
        .addModulatorSlot(StageId::modulator2, sources.modulator2Output)
        .addTone(StageId::tonePre)
        .addStage(StageId::autoSquash, std::make_unique<AutoSquashStage>(sources.autoNormalize))
        .addStage(StageId::audioInputWriter, std::make_unique<AudioInputWriter>(sources.inputFifo))
        .beginOversampledSection(StageId::oversampling, 0)
        .addStage(StageId::bias, std::make_unique<BiasStage>())
        .addStage(StageId::surge, std::make_unique<SurgeStage>(48000.0, 0.001, false))
        .addStage(StageId::hysteresis, std::make_unique<HysteresisStage>(sources.engine))
        .endOversampledSection()
        .addTone(StageId::tonePost)
        .addStage(StageId::dcBlock, std::make_unique<DCBlockingFilter>(true, 5.0, 48000.0))
        .addGain(StageId::outputGain)
        .addStage(StageId::autoRestore, std::make_unique<AutoRestoreStage>(sources.autoNormalize));
    return builder.build();
}
} // namespace dsp_core::audio_pipeline
