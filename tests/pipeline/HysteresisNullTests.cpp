#include "pipeline/AudioInputFifo.h"
#include "pipeline/AudioPipelineBuilder.h"
#include "pipeline/AutoNormalizeState.h"
#include "pipeline/DryWetMixStage.h"
#include "pipeline/HysteresisStage.h"
#include "pipeline/OversamplingWrapper.h"

#include "HysteresisReference.h"
#include "engine/SeamlessTransferFunction.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

using namespace dsp_core;
using namespace dsp_core::audio_pipeline;

// The stage's stereo hysteresis against the model as first written, over a
// sweep of rates, widths, levels and table shapes (with a table crossfade in
// the middle of each run, a width ramp and a non-finite input). Only the order
// of evaluation differs (reciprocals in place of divisions, one division per
// rate in place of two, the table's cubic in another form), so the outputs
// agree to within rounding. The model class itself, run a channel at a time
// with the table as callbacks, is held to the same bound.
namespace
{
using Shape = std::function<double(double)>;

struct TableCase
{
    const char* name;
    Shape shape;
    int edgeMode;
    bool softClip;
};

const std::vector<TableCase>& tableCases()
{
    static const std::vector<TableCase> cases{
        {"identity", [](double x) { return x; }, 0, false},
        {"tanh", [](double x) { return std::tanh(2.5 * x) / std::tanh(2.5); }, 0, false},
        {"offset linear edges", [](double x) { return 0.6 * x + 0.2; }, 2, false},
        {"hard knee, mirrored", [](double x) { return std::clamp(3.0 * x, -1.0, 1.0); }, 3, false},
        {"cubic with soft clip", [](double x) { return 1.5 * x - 0.5 * x * x * x; }, 0, true},
    };
    return cases;
}

void publish(SeamlessTransferFunction& engine, const Shape& shape, int edgeMode, bool softClip)
{
    auto& lut = engine.getLutState();
    auto* table = lut.beginWrite(true);
    ASSERT_NE(table, nullptr);
    for (int i = 0; i < transferTableSize; ++i)
        table->values[static_cast<size_t>(i)] = shape(gridX(i));
    lut.publish(edgeMode, softClip);
}

std::vector<HysteresisStage::KernelLoop> runnableKernelLoops()
{
    std::vector<HysteresisStage::KernelLoop> loops;
    for (const auto loop : {HysteresisStage::KernelLoop::plain, HysteresisStage::KernelLoop::fusedMultiplyAdd,
                            HysteresisStage::KernelLoop::wideRegisters})
        if (HysteresisStage::canRunKernelLoop(loop))
            loops.push_back(loop);
    return loops;
}

const char* loopName(HysteresisStage::KernelLoop loop)
{
    switch (loop)
    {
        case HysteresisStage::KernelLoop::plain: return "plain";
        case HysteresisStage::KernelLoop::fusedMultiplyAdd: return "fused multiply-add";
        case HysteresisStage::KernelLoop::wideRegisters: return "AVX-512VL";
        default: return "automatic";
    }
}

struct ScopedKernelLoop
{
    explicit ScopedKernelLoop(HysteresisStage::KernelLoop loop) : previous(HysteresisStage::forceKernelLoop(loop))
    {
        EXPECT_EQ(HysteresisStage::activeKernelLoop(), loop);
    }
    ~ScopedKernelLoop() { HysteresisStage::forceKernelLoop(previous); }
    HysteresisStage::KernelLoop previous;
};

struct Settings
{
    double rate;
    double level;
    double width;
};

// Largest error of the stage against the reference, relative to the larger of
// the reference sample and a thousandth of its peak.
struct Comparison
{
    double worstRelative = 0.0;
    double peak = 0.0;
    long samples = 0;
    double worstRelativeOfModelClass = 0.0;
};

Comparison compare(const TableCase& table, const Settings& run, int channels)
{
    SeamlessTransferFunction stageEngine, referenceEngine;
    HysteresisStage stage(&stageEngine);
    stage.setEnabled(true);
    stage.setWidth(run.width);
    stage.prepareToPlay(run.rate, 64, channels);

    // The reference models read their own engine, which goes through the same table history.
    referenceEngine.setSampleRate(run.rate);
    const auto& lut = referenceEngine.getLutState();
    std::array<test_support::ReferenceHysteresisModel, 2> reference;
    std::array<HysteresisModel, 2> ramps; // the reversibility each sample uses
    std::array<HysteresisModel, 2> scalar;  // the model class run one channel at a time
    for (int ch = 0; ch < 2; ++ch)
    {
        auto& one = scalar[static_cast<size_t>(ch)];
        one.setAnhystereticFunction([&referenceEngine](double x) { return referenceEngine.processSample(x); });
        one.setAnhystereticDerivative([&lut](double x) { return lut.slope(lut.getFrontTable(), x); });
        one.timeStep = 1.0 / run.rate;
        one.coercivity = 0.4;
        one.shape = one.inverseShape = 1.0;
        one.setRampLength(static_cast<int>(std::floor(run.rate * 0.01)));
        one.setWidth(run.width);
        one.setRampLength(static_cast<int>(std::floor(run.rate * 0.01)));

        auto& model = reference[static_cast<size_t>(ch)];
        model.anhysteretic = [&referenceEngine](double x) { return referenceEngine.processSample(x); };
        model.anhystereticDerivative = [&lut](double x) { return lut.slope(lut.getFrontTable(), x); };
        model.timeStep = 1.0 / run.rate;
        model.coercivity = 0.4;
        model.shape = model.inverseShape = 1.0;
        ramps[static_cast<size_t>(ch)].setRampLength(static_cast<int>(std::floor(run.rate * 0.01)));
        ramps[static_cast<size_t>(ch)].setWidth(run.width);
        ramps[static_cast<size_t>(ch)].setRampLength(static_cast<int>(std::floor(run.rate * 0.01)));
    }

    std::mt19937 random(7);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    Comparison result;
    juce::AudioBuffer<double> buffer(channels, 64);
    const int blocks = static_cast<int>(run.rate * 0.03) / 64;
    for (int b = 0; b < blocks; ++b)
    {
        if (b == 0 || b == blocks / 2)
        {
            const Shape shape = b == 0 ? Shape([](double x) { return x; }) : table.shape;
            publish(stageEngine, shape, table.edgeMode, table.softClip);
            publish(referenceEngine, shape, table.edgeMode, table.softClip);
        }
        if (b == blocks / 3)
        {
            const double width = 1.0 - run.width;
            stage.setWidth(width);
            for (auto& ramp : ramps)
                ramp.setWidth(width);
            for (auto& one : scalar)
                one.setWidth(width);
        }
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < 64; ++i)
            {
                const double t = static_cast<double>(b * 64 + i) / run.rate;
                double x = run.level * (0.7 * std::sin(2.0 * 3.14159265358979 * (110.0 + 37.0 * ch) * t)
                                        + 0.25 * std::sin(2.0 * 3.14159265358979 * 3150.0 * t + ch) + 0.05 * noise(random));
                if (b == blocks / 4 && i == 10 + ch * 20)
                    x = std::nan("");
                buffer.setSample(ch, i, x);
            }
        juce::AudioBuffer<double> input(buffer);
        stage.process(buffer);

        referenceEngine.getLutState().acquirePendingTable();
        for (int i = 0; i < 64; ++i)
        {
            for (int ch = 0; ch < channels; ++ch)
            {
                const double x = input.getSample(ch, i);
                auto& ramp = ramps[static_cast<size_t>(ch)];
                const double c = std::isfinite(x) ? ramp.nextReversibility() : ramp.getReversibility();
                const double expected = reference[static_cast<size_t>(ch)].processSample(x, c);
                result.peak = std::max(result.peak, std::abs(expected));
                const double floor = std::max(std::abs(expected), 1.0e-3 * result.peak + 1.0e-300);
                const double actual = buffer.getSample(ch, i);
                result.worstRelative = std::max(result.worstRelative, std::abs(actual - expected) / floor);
                const double modelClass = scalar[static_cast<size_t>(ch)].processSample(x);
                result.worstRelativeOfModelClass = std::max(result.worstRelativeOfModelClass, std::abs(modelClass - expected) / floor);
                ++result.samples;
            }
            referenceEngine.getLutState().advanceCrossfade();
        }
    }
    return result;
}
} // namespace

TEST(HysteresisNullTest, StereoEvaluationMatchesTheFirstWrittenModel)
{
    double worst = 0.0;
    // Every build of the steady frames this processor can run.
    for (const auto loop : runnableKernelLoops())
    for (const auto& table : tableCases())
        for (const Settings run : {Settings{44100.0, 0.05, 0.0}, Settings{48000.0 * 4, 0.7, 0.35}, Settings{48000.0 * 16, 1.6, 1.0},
                              Settings{96000.0, 6.0, 0.6}})
            for (const int channels : {2, 1})
            {
                if (channels == 1 && run.rate != 192000.0)
                    continue;
                const ScopedKernelLoop forced(loop);
                const auto c = compare(table, run, channels);
                ASSERT_GT(c.peak, 1.0e-3 * run.level) << table.name;
                EXPECT_LT(c.worstRelative, 1.0e-9) << table.name << " (" << loopName(loop) << ") rate " << run.rate << " level " << run.level
                                                   << " width " << run.width << " channels " << channels;
                EXPECT_LT(c.worstRelativeOfModelClass, 1.0e-9) << "model class, " << table.name;
                worst = std::max({worst, c.worstRelative, c.worstRelativeOfModelClass});
            }
    RecordProperty("worstRelativeError", std::to_string(worst));
    std::printf("worst relative error %.3g\n", worst);
}

namespace
{
// The stage's hysteresis and the first written model from the same state,
// sample by sample: each frame of a block runs in the stage, and the reference
// (whose state is set to the stage's at the start of the block) runs the same
// inputs. Resets come from unstable steps: the model restarts from rest.
struct ResetSweep
{
    SeamlessTransferFunction stageEngine, referenceEngine;
    HysteresisStage stage{&stageEngine};
    std::array<test_support::ReferenceHysteresisModel, 2> reference;
    double reversibility = 0.0;
    double worstRelative = 0.0;
    long resets = 0, framesAfterReset = 0;

    ResetSweep(const TableCase& table, double rate, double width)
    {
        stage.setEnabled(true);
        stage.setWidth(width);
        stage.prepareToPlay(rate, 64, 2);
        referenceEngine.setSampleRate(rate);
        publish(stageEngine, table.shape, table.edgeMode, table.softClip);
        publish(referenceEngine, table.shape, table.edgeMode, table.softClip);
        referenceEngine.getLutState().acquirePendingTable();
        // Past the table crossfade on both sides.
        juce::AudioBuffer<double> quiet(2, 64);
        for (int b = 0; b < 16; ++b)
        {
            quiet.clear();
            stage.process(quiet);
            for (int i = 0; i < 64; ++i)
                referenceEngine.getLutState().advanceCrossfade();
        }
        reversibility = stage.getModel(0).getReversibility();
        const auto& lut = referenceEngine.getLutState();
        for (auto& model : reference)
        {
            model.anhysteretic = [this](double x) { return referenceEngine.processSample(x); };
            model.anhystereticDerivative = [&lut](double x) { return lut.slope(lut.getFrontTable(), x); };
            model.timeStep = 1.0 / rate;
            model.coercivity = 0.4;
            model.shape = model.inverseShape = 1.0;
        }
    }

    // One block from the stage's current state.
    void run(const std::vector<std::array<double, 2>>& frames)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto& model = stage.getModel(ch);
            auto& r = reference[static_cast<size_t>(ch)];
            r.M = model.M;
            r.previousH = model.previousH;
            r.direction = model.direction;
        }
        juce::AudioBuffer<double> buffer(2, static_cast<int>(frames.size()));
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample(ch, i, frames[static_cast<size_t>(i)][static_cast<size_t>(ch)]);
        stage.process(buffer);
        std::array<bool, 2> afterReset{false, false};
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            for (int ch = 0; ch < 2; ++ch)
            {
                auto& r = reference[static_cast<size_t>(ch)];
                const double expected = r.processSample(frames[static_cast<size_t>(i)][static_cast<size_t>(ch)], reversibility);
                const double actual = buffer.getSample(ch, i);
                const double relative = std::abs(actual - expected) / std::max(std::abs(expected), 1.0e-6);
                worstRelative = std::max(worstRelative, relative);
                if (afterReset[static_cast<size_t>(ch)])
                    ++framesAfterReset;
                afterReset[static_cast<size_t>(ch)] = r.M == 0.0 && r.previousH == 0.0;
                resets += afterReset[static_cast<size_t>(ch)] ? 1 : 0;
            }
    }
};

const TableCase& cubicSoftClip()
{
    return tableCases().back();
}
} // namespace

// After an unstable step restarts a lane from rest, the next frames follow the
// model from rest: the kernel reads nothing it worked out for the state before.
// First the case that showed it, then a random sweep full of restarts, in
// every build of the steady frames.
TEST(HysteresisNullTest, FramesAfterAnUnstableStepFollowTheModelFromRest)
{
    ASSERT_STREQ(cubicSoftClip().name, "cubic with soft clip");
    for (const auto loop : runnableKernelLoops())
    {
        SCOPED_TRACE(loopName(loop));
        const ScopedKernelLoop forced(loop);
        {
            ResetSweep sweep(cubicSoftClip(), 96000.0, 0.0);
            sweep.run({{-5.1095, -5.1095}, {-0.5245, -0.5245}, {-5.4702, -5.4702}});
            EXPECT_LT(sweep.worstRelative, 1.0e-6) << "the reported case";
        }

        ResetSweep sweep(cubicSoftClip(), 96000.0, 0.0);
        std::mt19937 random(11);
        std::uniform_real_distribution<double> level(-6.0, 6.0);
        std::vector<std::array<double, 2>> frames(16);
        for (int block = 0; block < 400; ++block)
        {
            for (auto& frame : frames)
                frame = {level(random), level(random)};
            sweep.stage.reset();
            sweep.run(frames);
        }
        EXPECT_GT(sweep.resets, 100) << "the sweep restarts the models often";
        EXPECT_GT(sweep.framesAfterReset, 100);
        EXPECT_LT(sweep.worstRelative, 1.0e-6) << sweep.resets << " restarts, " << sweep.framesAfterReset << " frames after one";
    }
}

// The whole chain with the stereo hysteresis on and off, table crossfades and
// the mix moving in and out of 100 % (stopping and priming the dry side), at
// every factor: nothing allocates once prepared.
TEST(HysteresisNullTest, ChainWithStoppingDryPathAllocatesNothing)
{
    SeamlessTransferFunction engine;
    double modulator1 = 0.0, modulator2 = 0.0;
    AutoNormalizeState autoNormalize;
    AudioInputFifo fifo;
    BuiltPipeline built = buildStageChain({&engine, &modulator1, &modulator2, &autoNormalize, &fifo});
    auto* hysteresis = built.registry.get<HysteresisStage>(StageId::hysteresis);
    fifo.prepare(2);
    built.root->prepareToPlay(48000.0, 256, 2);

    juce::AudioBuffer<double> buffer(2, 256);
    long n = 0;
    const auto run = [&](int i) {
        built.oversampling->setFactorIndex(i % 5);
        built.dryWet->getDryPath().setFactorIndex(i % 5);
        built.dryWet->updateDryDelay();
        built.dryWet->setMix((i / 2) % 3 == 0 ? 1.0 : 0.4);
        hysteresis->setEnabled((i / 7) % 2 == 0);
        hysteresis->setWidth(0.1 * (i % 10));
        if (i % 6 == 0)
            publish(engine, [i](double x) { return std::tanh((1.0 + i % 4) * x); }, 0, i % 12 == 0);
        for (int s = 0; s < 256; ++s, ++n)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample(ch, s, 0.8 * std::sin(0.013 * static_cast<double>(n) + ch));
        built.root->process(buffer);
    };
    for (int i = 0; i < 40; ++i)
        run(i);

    test_support::ScopedAllocationCounter counter;
    for (int i = 0; i < 120; ++i)
        run(i);
    EXPECT_EQ(counter.count(), 0u);
}

// With the hysteresis off the stage shapes every channel two at a time; the
// result equals the engine's own block lookup bit for bit, through a table
// crossfade, every edge mode, the soft knee, far and non-finite inputs.
TEST(HysteresisNullTest, PlainPathEqualsTheEngineBlockLookup)
{
    for (const auto& table : tableCases())
        for (const int channels : {1, 2, 3})
        {
            SeamlessTransferFunction stageEngine, referenceEngine;
            HysteresisStage stage(&stageEngine);
            stage.setEnabled(false);
            stage.prepareToPlay(48000.0, 128, channels);
            referenceEngine.setSampleRate(48000.0);

            juce::AudioBuffer<double> a(channels, 128), b(channels, 128);
            long differing = 0;
            for (int block = 0; block < 12; ++block)
            {
                if (block == 2 || block == 3)
                {
                    const Shape shape = block == 2 ? table.shape : Shape([](double x) { return 0.5 * x; });
                    publish(stageEngine, shape, table.edgeMode, table.softClip);
                    publish(referenceEngine, shape, table.edgeMode, table.softClip);
                }
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < 128; ++i)
                    {
                        double x = 3.0 * std::sin(0.05 * (block * 128 + i) + ch);
                        if (i == 7 * (ch + 1))
                            x = ch == 0 ? std::nan("") : (ch == 1 ? INFINITY : -1.0e300);
                        a.setSample(ch, i, x);
                        b.setSample(ch, i, x);
                    }
                stage.process(a);
                referenceEngine.processBlock(b);
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < 128; ++i)
                    {
                        const double x = a.getSample(ch, i), y = b.getSample(ch, i);
                        if (!(x == y || (std::isnan(x) && std::isnan(y))))
                            ++differing;
                    }
            }
            EXPECT_EQ(differing, 0) << table.name << " channels " << channels;
        }
}
