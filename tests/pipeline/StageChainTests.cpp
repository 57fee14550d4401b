/*
 * Tests the full stage chain from buildStageChain, through a fixture that owns the engine and
 * shared records the builder is given pointers to. The fixture's members are declared before the
 * built pipeline, so they outlive the stages that point at them. The checks cover stage order and
 * names, lookups by id and by type, and reported latency at each factor. They also cover nulling
 * against the delayed input at different mixes, auto-squash undone by auto-restore, live factor
 * switches, factor changes from a second thread, and zero allocations while processing after
 * prepare.
 */
#include "pipeline/AudioInputFifo.h"
#include "pipeline/AudioPipelineBuilder.h"
#include "pipeline/AutoNormalizeState.h"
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

#include "engine/SeamlessTransferFunction.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace dsp_core;
using namespace dsp_core::audio_pipeline;

namespace
{
// All chain tests run at 48 kHz in 512-sample blocks.
constexpr double chainRate = 48000.0;
constexpr int chainBlock = 512;

// The plug-in's chain over its own engine and shared records, with typed
// pointers to the stages a block driver sets.
struct Chain
{
    // Declared ahead of built, so these are constructed first and destroyed after the stages that
    // hold their addresses.
    SeamlessTransferFunction engine;
    double modulator1 = 0.0, modulator2 = 0.0;
    AutoNormalizeState autoNormalize;
    AudioInputFifo inputFifo;
    BuiltPipeline built;
    GainStage* inputGain = nullptr;
    GainStage* outputGain = nullptr;
    DCBlockingFilter* dcBlock = nullptr;
    HysteresisStage* hysteresis = nullptr;
    BiasStage* bias = nullptr;
    SurgeStage* surge = nullptr;
    ToneStage* tonePre = nullptr;
    ToneStage* tonePost = nullptr;

    Chain()
    {
        // Passes addresses of the fixture's own members; the chain reads and writes through them
        // while it runs.
        built = buildStageChain({&engine, &modulator1, &modulator2, &autoNormalize, &inputFifo});
        inputGain = built.registry.get<GainStage>(StageId::inputGain);
        outputGain = built.registry.get<GainStage>(StageId::outputGain);
        // The DC blocker is found by its string name; find yields a map-style entry whose second
        // member is the stage.
        dcBlock = dynamic_cast<DCBlockingFilter*>(built.registry.find("dcBlock")->second);
        hysteresis = built.registry.get<HysteresisStage>(StageId::hysteresis);
        bias = built.registry.get<BiasStage>(StageId::bias);
        surge = built.registry.get<SurgeStage>(StageId::surge);
        tonePre = built.registry.get<ToneStage>(StageId::tonePre);
        tonePost = built.registry.get<ToneStage>(StageId::tonePost);
    }

    // Neutral settings: unity gains, plain identity table, no DC blocker.
    void prepareNeutral(int factorIndex, double mix)
    {
        inputGain->setGainLinear(1.0);
        outputGain->setGainLinear(1.0);
        dcBlock->setEnabled(false);
        hysteresis->setEnabled(false);
        // The input FIFO is prepared for two channels before the chain is prepared.
        inputFifo.prepare(2);
        // The factor is set after prepareToPlay, so the change is only pending and is taken up on
        // the first process call.
        built.root->prepareToPlay(chainRate, chainBlock, 2);
        setFactor(factorIndex);
        built.dryWet->setMix(mix);
    }

    // The wet wrapper and the dry path must share one index so their oversampler latencies cancel;
    // the dry delay is then recomputed.
    void setFactor(int index)
    {
        built.oversampling->setFactorIndex(index);
        built.dryWet->getDryPath().setFactorIndex(index);
        built.dryWet->updateDryDelay();
    }

    void process(juce::AudioBuffer<double>& buffer) { built.root->process(buffer); }
};

double chainTone(long n, double hz, double amplitude = 0.5)
{
    // Negative indices return silence, so comparisons with a delayed source are valid from the
    // start.
    return n < 0 ? 0.0 : amplitude * std::sin(2.0 * juce::MathConstants<double>::pi * hz * static_cast<double>(n) / chainRate);
}

// Feeds channel 1 the negation of channel 0, checks on every output sample that the relation
// survives within 1e-9, and returns channel 0 only.
std::vector<double> runSignal(Chain& chain, int blocks, const std::function<double(long)>& signal)
{
    std::vector<double> out;
    juce::AudioBuffer<double> buffer(2, chainBlock);
    long n = 0;
    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < chainBlock; ++i, ++n)
            buffer.setSample(0, i, signal(n)), buffer.setSample(1, i, -signal(n));
        chain.process(buffer);
        for (int i = 0; i < chainBlock; ++i)
        {
            out.push_back(buffer.getSample(0, i));
            EXPECT_NEAR(buffer.getSample(1, i), -buffer.getSample(0, i), 1e-9);
        }
    }
    return out;
}
} // namespace

TEST(StageChainTest, BuildsTheStagesInOrderWithTheirNames)
{
    Chain chain;
    // Eleven stages inside the dry/wet mix, with the oversampled section at 1x by default.
    EXPECT_EQ(chain.built.root->getName(),
              "DryWetMix(Pipeline[Gain -> ModulatorSlot -> ModulatorSlot -> Tone -> AutoSquash -> AudioInputWriter"
              " -> 1x(Pipeline[Bias -> Surge -> Hysteresis]) -> Tone -> DCBlockingFilter -> Gain -> AutoRestore])");
    // The root is the dry/wet stage itself, and its wet side is the stage pipeline.
    EXPECT_EQ(chain.built.root.get(), chain.built.dryWet);
    EXPECT_EQ(&chain.built.dryWet->getWet(), chain.built.pipeline);
    EXPECT_EQ(chain.built.pipeline->getNumStages(), 11);

    const auto& registry = chain.built.registry;
    EXPECT_NE(chain.inputGain, nullptr);
    EXPECT_NE(chain.outputGain, chain.inputGain);
    EXPECT_NE(registry.get<ModulatorSlotStage>(StageId::modulator1), nullptr);
    EXPECT_NE(registry.get<ModulatorSlotStage>(StageId::modulator2), nullptr);
    EXPECT_NE(chain.tonePre, nullptr);
    EXPECT_NE(chain.tonePost, chain.tonePre);
    EXPECT_NE(registry.get<AutoSquashStage>(StageId::autoSquash), nullptr);
    EXPECT_NE(registry.get<AutoRestoreStage>(StageId::autoRestore), nullptr);
    EXPECT_NE(chain.bias, nullptr);
    EXPECT_NE(chain.surge, nullptr);
    EXPECT_NE(chain.hysteresis, nullptr);
    EXPECT_NE(chain.dcBlock, nullptr);
    EXPECT_EQ(registry.get<OversamplingWrapper>(StageId::oversampling), chain.built.oversampling);
    // A lookup with the wrong type returns null even though the id exists.
    EXPECT_EQ(registry.get<GainStage>(StageId::surge), nullptr) << "another type";
    // Ids the chain does not build have no entry under their string name.
    for (auto id : {StageId::softClip, StageId::waveshaper, StageId::dryWetMix, StageId::envelopeFollower})
        EXPECT_EQ(registry.find(toString(id)), registry.end()) << toString(id);

    EXPECT_FALSE(chain.surge->isEnabled());
    EXPECT_EQ(chain.surge->getDuration(), 0.001);
    EXPECT_TRUE(chain.dcBlock->isEnabled());
    EXPECT_EQ(chain.dcBlock->getCutoff(), 5.0);
    EXPECT_FALSE(chain.bias->isEnabled());

    // The processor runs the built chain as the single stage of its own pipeline.
    AudioPipeline processorPipeline;
    // An empty stage name makes the pipeline generate the name "stage_0".
    processorPipeline.addStage(std::move(chain.built.root), "");
    EXPECT_EQ(processorPipeline.getNumStages(), 1);
    EXPECT_NE(processorPipeline.getStage("stage_0"), nullptr);
    EXPECT_EQ(processorPipeline.getName(), "Pipeline[DryWetMix(" + chain.built.pipeline->getName() + ")]");
}

TEST(StageChainTest, SectionStagesGoIntoTheWrapper)
{
    AudioPipelineBuilder builder;
    // Stages added between beginOversampledSection and endOversampledSection go into the wrapper;
    // index 2 gives 4x.
    builder.addGain(StageId::inputGain)
        .beginOversampledSection(StageId::oversampling, 2)
        .addStage(StageId::bias, std::make_unique<BiasStage>())
        .endOversampledSection()
        .addGain(StageId::outputGain);
    auto built = builder.build();
    // Without a dry/wet stage, dryWet is null and the root is the pipeline itself.
    EXPECT_EQ(built.dryWet, nullptr);
    EXPECT_EQ(built.root.get(), built.pipeline);
    EXPECT_EQ(built.pipeline->getNumStages(), 3);
    EXPECT_EQ(built.root->getName(), "Pipeline[Gain -> 4x(Pipeline[Bias]) -> Gain]");
    EXPECT_NE(built.registry.get<BiasStage>(StageId::bias), nullptr);
    // The section's stages are registered, but they cannot be found by name in the root pipeline.
    EXPECT_EQ(built.pipeline->getStage("bias"), nullptr) << "not in the root";
}

TEST(StageChainTest, LatencyIsTheOversamplersAtEveryFactor)
{
    Chain chain;
    chain.prepareNeutral(0, 1.0);
    // Steps up through every factor and back down, so both directions are checked.
    for (int index : {0, 1, 2, 3, 4, 2, 0})
    {
        chain.setFactor(index);
        const int oversampler = static_cast<int>(chain.built.oversampling->getOversampler(index).getLatencyInSamples());
        int sum = 0;
        for (int i = 0; i < chain.built.pipeline->getNumStages(); ++i)
            sum += chain.built.pipeline->getStage(i)->getLatencySamples();
        EXPECT_EQ(chain.built.oversampling->getLatencySamples(), oversampler) << index;
        // The latency summed over the root pipeline's stages equals the oversampler's alone.
        EXPECT_EQ(sum, oversampler) << "every other stage adds none";
        EXPECT_EQ(chain.built.root->getLatencySamples(), sum);
        // At matching factors the dry path's oversampler already provides the whole delay, so no
        // extra dry delay is needed.
        EXPECT_EQ(chain.built.dryWet->getDryDelay(), 0);
        if (index > 0)
            EXPECT_GT(oversampler, 0);
    }
}

// Identity table and neutral settings: the output is the input delayed by the
// reported latency, and the dry path lines up with the wet one sample for sample.
TEST(StageChainTest, NullsAgainstTheDelayedInputAtEveryFactor)
{
    for (int index = 0; index < 5; ++index)
    {
        std::vector<std::vector<double>> outputs;
        int latency = 0;
        // Three separate chains per factor, at full wet, half and full dry.
        for (double mix : {1.0, 0.5, 0.0})
        {
            Chain chain;
            chain.prepareNeutral(index, mix);
            latency = chain.built.root->getLatencySamples();
            outputs.push_back(runSignal(chain, 12, [](long n) { return chainTone(n, 1000.0) + chainTone(n, 60.0, 0.3); }));
        }
        double worstDelay = 0.0, worstMix = 0.0;
        // The first two blocks (1024 samples) are skipped for filter warm-up.
        for (size_t k = 2 * chainBlock; k < outputs[0].size(); ++k)
        {
            const long source = static_cast<long>(k) - latency;
            worstDelay = std::max(worstDelay, std::abs(outputs[0][k] - chainTone(source, 1000.0) - chainTone(source, 60.0, 0.3)));
            // The half and full-dry outputs must equal the full-wet one, which proves the dry side
            // is aligned sample for sample.
            worstMix = std::max({worstMix, std::abs(outputs[1][k] - outputs[0][k]), std::abs(outputs[2][k] - outputs[0][k])});
        }
        // 1x is exact; oversampling filters leave up to 1e-3 of error.
        EXPECT_LT(worstDelay, index == 0 ? 1e-12 : 1e-3) << "factor " << (1 << index) << " latency " << latency;
        EXPECT_LT(worstMix, 1e-12) << "factor " << (1 << index);
    }
}

// Auto-squash and auto-restore around the oversampled core: with the core
// neutral the level-normalised chain must match the plain one, also where the
// level jumps and the squash gain changes at once.
TEST(StageChainTest, AutoRestoreUndoesAutoSquashAtEveryFactor)
{
    // Level steps up by 8 make the squash gain drop at once; a low target keeps
    // the squashed signal inside the identity table's range.
    auto signal = [](long n) { return chainTone(n, 300.0, (n / 3000) % 2 == 0 ? 0.05 : 0.4); };
    for (int index = 0; index < 5; ++index)
    {
        Chain plain, normalised;
        plain.prepareNeutral(index, 1.0);
        // Auto-normalise settings are written before prepareToPlay, into the shared record the
        // chain reads.
        normalised.autoNormalize.enabled = true;
        normalised.autoNormalize.targetLevel = 0.05;
        normalised.prepareNeutral(index, 1.0);
        const auto reference = runSignal(plain, 40, signal);
        const auto result = runSignal(normalised, 40, signal);
        // The oversampling filters smear the fastest gain drops a little; away
        // from the level steps the two chains agree closely.
        double worst = 0.0, worstSteady = 0.0;
        for (size_t k = 0; k < reference.size(); ++k)
        {
            const double error = std::abs(result[k] - reference[k]);
            worst = std::max(worst, error);
            // Skips the first 300 samples after each 3000-sample level step, where the gain drop
            // is smeared.
            if (k % 3000 > 300)
                worstSteady = std::max(worstSteady, error);
        }
        EXPECT_LT(worst, index == 0 ? 1e-12 : 0.1) << "factor " << (1 << index);
        EXPECT_LT(worstSteady, index == 0 ? 1e-12 : 1e-3) << "factor " << (1 << index);
    }
}

// A factor change is taken up at the next block boundary: a few blocks later
// wet and dry line up again at the newly reported latency.
TEST(StageChainTest, FactorSwitchWhileRunningRealignsAtTheNewLatency)
{
    Chain chain;
    // At a mix of 0.5, both dry and wet must realign after each switch.
    chain.prepareNeutral(0, 0.5);
    auto signal = [](long n) { return chainTone(n, 700.0) + chainTone(n, 45.0, 0.2); };
    juce::AudioBuffer<double> buffer(2, chainBlock);
    long n = 0;
    for (int index : {3, 1, 4, 0, 2})
    {
        chain.setFactor(index);
        // The latency is read right after setFactor, before any block has taken the change up.
        const int latency = chain.built.root->getLatencySamples();
        double worst = 0.0;
        for (int b = 0; b < 6; ++b)
        {
            for (int i = 0; i < chainBlock; ++i)
                buffer.setSample(0, i, signal(n + i)), buffer.setSample(1, i, signal(n + i));
            chain.process(buffer);
            // The two blocks after each switch are skipped while the new path settles.
            if (b >= 2)
                for (int i = 0; i < chainBlock; ++i)
                    worst = std::max(worst, std::abs(buffer.getSample(0, i) - signal(n + i - latency)));
            n += chainBlock;
        }
        EXPECT_EQ(chain.built.oversampling->getActiveFactorIndex(), index);
        EXPECT_EQ(chain.built.dryWet->getDryPath().getActiveFactorIndex(), index);
        EXPECT_LT(worst, index == 0 ? 1e-12 : 1e-3) << "factor " << (1 << index);
    }
}

TEST(StageChainTest, FactorChangesFromAnotherThreadAreSafe)
{
    Chain chain;
    chain.prepareNeutral(0, 0.7);
    std::atomic<bool> stop{false};
    // Cycles through all five factors as fast as possible while the main thread processes 150
    // blocks; only finite output under 2.0 is required.
    std::thread controller([&] {
        for (int k = 0; !stop.load(); ++k)
        {
            chain.setFactor(k % 5);
            std::this_thread::yield();
        }
    });
    juce::AudioBuffer<double> buffer(2, chainBlock);
    long n = 0;
    double peak = 0.0;
    for (int b = 0; b < 150; ++b)
    {
        for (int i = 0; i < chainBlock; ++i, ++n)
            buffer.setSample(0, i, chainTone(n, 300.0)), buffer.setSample(1, i, chainTone(n, 200.0));
        chain.process(buffer);
        for (int i = 0; i < chainBlock; ++i)
            peak = std::max({peak, std::abs(buffer.getSample(0, i)), std::abs(buffer.getSample(1, i))});
    }
    stop = true;
    controller.join();
    EXPECT_TRUE(std::isfinite(peak));
    // Each input tone has a peak of 0.5, so a peak of 2.0 or more would mean a switch glitch.
    EXPECT_LT(peak, 2.0);
}

TEST(StageChainTest, ProcessingAllocatesNothingAfterPrepare)
{
    Chain chain;
    // Everything is prepared before the allocation counter starts.
    chain.inputFifo.prepare(2);
    chain.autoNormalize.enabled = true;
    chain.built.root->prepareToPlay(chainRate, chainBlock, 2);
    chain.setFactor(1);

    auto* slot1 = chain.built.registry.get<ModulatorSlotStage>(StageId::modulator1);
    auto* slot2 = chain.built.registry.get<ModulatorSlotStage>(StageId::modulator2);
    juce::AudioBuffer<double> sidechain(1, chainBlock);
    juce::FloatVectorOperations::fill(sidechain.getWritePointer(0), 0.25, chainBlock);

    // Sized through setSize, whose layout later setSize calls reuse (the sizing constructor's is a little smaller).
    juce::AudioBuffer<double> buffer;
    buffer.setSize(2, chainBlock);
    // From here on, every heap allocation in this scope is counted.
    test_support::ScopedAllocationCounter counter;
    long n = 0;
    for (int b = 0; b < 200; ++b)
    {
        // Every seventh block is shortened to 170 samples (512 / 3).
        const int len = b % 7 == 3 ? chainBlock / 3 : chainBlock;
        // The last argument, true, asks setSize to avoid reallocating, so shrinking and growing
        // back reuse the same storage.
        buffer.setSize(2, len, false, false, true);
        for (int i = 0; i < len; ++i, ++n)
            buffer.setSample(0, i, chainTone(n, 440.0, 1.2)), buffer.setSample(1, i, chainTone(n, 330.0, 0.8));

        // Every parameter setter is called on every block, so each one must also avoid allocating.
        chain.inputGain->setGainDecibels(-6.0 + b % 12);
        chain.outputGain->setGainDecibels(-(b % 5));
        chain.built.dryWet->setMix((b % 10) / 10.0);
        chain.bias->setEnabled(true);
        chain.bias->setBias(0.1 * (b % 4));
        chain.surge->setEnabled(b % 3 == 0);
        chain.surge->setDuration(0.0005 * (b % 4));
        chain.hysteresis->setEnabled((b / 20) % 2 == 1);
        chain.hysteresis->setWidth((b % 10) / 10.0);
        chain.hysteresis->setOutputGain(1.0 + (b % 3) * 0.1);
        chain.dcBlock->setEnabled(b % 2 == 0);
        chain.autoNormalize.enabled = (b / 30) % 2 == 0;
        chain.autoNormalize.targetLevel = 0.5 + 0.01 * (b % 10);
        chain.tonePre->setParameters(1 + b % 6, 1000.0 + b, 0.3, 3.0, 10.0f, 0.1f, 1.0f, 0.5, 1.0f);
        chain.tonePost->setParameters(b % 9, 3000.0, 0.1, -3.0, 0.0f, 0.1f, 2.0f, 0.5, 1.0f);
        // Switches the factor every 25 blocks, so pending factor changes are taken up inside the
        // counted region.
        if (b % 25 == 0)
            chain.setFactor((b / 25) % 5);
        slot1->setType((b / 10) % 2);
        slot1->getEnvelopeFollower().setEnabled(slot1->getType() == 0);
        slot1->getEnvelopeFollower().setHighPassFrequency(50.0 + b);
        slot1->getLfo().setEnabled(slot1->getType() == 1);
        slot1->getLfo().setShape(1 + b % 5);
        slot2->getEnvelopeFollower().setEnabled(true);
        slot2->getEnvelopeFollower().setHighPassFrequency(120.0);
        // Switches the side chain between a mono buffer and none on alternate blocks.
        slot2->getEnvelopeFollower().setSidechain(b % 2 == 0 ? &sidechain : nullptr);

        chain.process(buffer);
        // Reading the FIFO peak is part of the counted work.
        if (b % 4 == 0)
            chain.inputFifo.readPeak();
    }
    EXPECT_EQ(counter.count(), 0u);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        ASSERT_TRUE(std::isfinite(buffer.getSample(0, i)));
}

TEST(StageChainTest, ModulatorsAllocateNothingAsTheSideChainChanges)
{
    Chain chain;
    chain.inputFifo.prepare(2);
    chain.built.root->prepareToPlay(chainRate, chainBlock, 2);
    auto* slot1 = chain.built.registry.get<ModulatorSlotStage>(StageId::modulator1);
    auto* slot2 = chain.built.registry.get<ModulatorSlotStage>(StageId::modulator2);
    ASSERT_NE(slot1, nullptr);
    ASSERT_NE(slot2, nullptr);
    ModulatorDisplayRing rings[2];
    slot1->setDisplayRing(&rings[0]);
    slot2->setDisplayRing(&rings[1]);

    // Side chains of one, two and six channels, as a host may switch its bus.
    juce::AudioBuffer<double> sidechains[3] = { juce::AudioBuffer<double>(1, chainBlock), juce::AudioBuffer<double>(2, chainBlock),
                                                juce::AudioBuffer<double>(6, chainBlock) };
    for (auto& sc : sidechains)
        for (int ch = 0; ch < sc.getNumChannels(); ++ch)
            for (int i = 0; i < chainBlock; ++i)
                sc.setSample(ch, i, chainTone(i, 200.0 * (ch + 1)));

    juce::AudioBuffer<double> buffer(2, chainBlock);
    test_support::ScopedAllocationCounter counter;
    long n = 0;
    for (int b = 0; b < 200; ++b)
    {
        for (int i = 0; i < chainBlock; ++i, ++n)
            buffer.setSample(0, i, chainTone(n, 440.0)), buffer.setSample(1, i, chainTone(n, 330.0));

        for (auto* slot : { slot1, slot2 })
        {
            const int type = slot == slot1 ? (b / 50) % 2 : 1 - (b / 50) % 2;
            slot->setType(type);
            auto& follower = slot->getEnvelopeFollower();
            follower.setEnabled(type == 0);
            // Every fourth block has no side chain; otherwise the three buffers are used in turn.
            follower.setSidechain(b % 4 == 3 ? nullptr : &sidechains[b % 3]);
            // Every fifth block sets the high-pass frequency to 0.
            follower.setHighPassFrequency(b % 5 == 0 ? 0.0 : 40.0 + b);
            follower.setAttackTime(0.001 * (1 + b % 3));
            // The coefficients are recomputed on every block, inside the counted region.
            follower.updateCoefficients();
            auto& lfo = slot->getLfo();
            lfo.setEnabled(type == 1);
            lfo.setShape(1 + b % 5);
            lfo.setUnits(b % 2);
            lfo.setTransport(120.0, b * 0.25, b % 3 != 0);
        }
        chain.tonePre->setParameters(b % 11, 800.0 + 10.0 * b, 0.5, 6.0, 20.0f, 0.1f, 2.0f, 0.5, 2.0f);
        chain.process(buffer);
    }
    EXPECT_EQ(counter.count(), 0u);
    // Slot 1 must have written to its display ring at least once.
    EXPECT_GT(rings[0].updateCounter.load(), 0u);
}
