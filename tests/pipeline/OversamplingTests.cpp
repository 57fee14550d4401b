/*
 * Tests the oversampling wrapper and the dry/wet mix stage. They use a probe stage that scales
 * samples, reports a fixed latency and records the rate, block size and largest block it was
 * given. The wrapper tests check several things: the name format, that the inner stage is prepared
 * at 2^index times the host rate and block, and the latency sum. They also check that a factor
 * change waits for the next process call and that oversize blocks are split. The mix tests check
 * exact pass-through at full wet, the ramped blend, a dry delay that absorbs wet latency, and that
 * a dry side stopped at 100 % rejoins an always-running one.
 */
#include "pipeline/DryWetMixStage.h"
#include "pipeline/OversamplingWrapper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace dsp_core::audio_pipeline;

namespace
{
// Multiplies by a factor, reports a latency and records how it was prepared.
class ScaleStage : public AudioProcessingStage
{
public:
    // With the defaults, factor 1 and latency 0, the stage is an identity with no delay.
    explicit ScaleStage(double factor = 1.0, int latency = 0) : factor(factor), latency(latency) {}
    // Counts its prepares so a test can tell whether the wrapper re-prepared it; the channel count
    // is ignored.
    void prepareToPlay(double sr, int block, int) override
    {
        rate = sr;
        blockSize = block;
        ++prepares;
    }
    void process(juce::AudioBuffer<double>& buffer) override
    {
        // Keeps the largest block ever processed, to compare against the oversampled block size
        // the wrapper prepared.
        maxSeen = std::max(maxSeen, buffer.getNumSamples());
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            juce::FloatVectorOperations::multiply(buffer.getWritePointer(ch), factor, buffer.getNumSamples());
    }
    // Holds no state, so reset has nothing to clear.
    void reset() override {}
    juce::String getName() const override { return "Scale"; }
    int getLatencySamples() const override { return latency; }

    // Fields are public so a test can read them through a raw pointer kept after the stage is
    // moved into a wrapper.
    double factor;
    int latency;
    double rate = 0;
    int blockSize = 0, prepares = 0, maxSeen = 0;
};

// A 0.5-amplitude 50 Hz sine at 48 kHz, so low that oversampling filters pass it almost unchanged.
double lowSine(long n) { return 0.5 * std::sin(2.0 * juce::MathConstants<double>::pi * 50.0 * static_cast<double>(n) / 48000.0); }
} // namespace

TEST(OversamplingWrapperTest, NamesPreparesAndReportsLatencyPerFactor)
{
    // Indices 0 to 4 give factors 1, 2, 4, 8 and 16.
    for (int index = 0; index < 5; ++index)
    {
        auto inner = std::make_unique<ScaleStage>(1.0, 10);
        auto* probe = inner.get();
        OversamplingWrapper wrapper(std::move(inner), index);
        // A host asks before it prepares (a restored state's latency): the answer
        // is the one the prepared path has.
        const int unprepared = wrapper.getLatencySamples();
        wrapper.prepareToPlay(48000.0, 512, 2);
        EXPECT_EQ(unprepared, wrapper.getLatencySamples()) << index;
        const int factor = 1 << index;
        EXPECT_EQ(wrapper.getName(), juce::String(factor) + "x(Scale)");
        EXPECT_EQ(probe->rate, 48000.0 * factor);
        EXPECT_EQ(probe->blockSize, 512 * factor);
        const double own = wrapper.getOversampler(index).getLatencyInSamples();
        EXPECT_EQ(own, std::floor(own)) << "whole-sample latency";
        // The inner latency counts at the oversampled rate and is divided down with integer
        // division. At index 1, 10 / 2 = 5; at index 3, 10 / 8 = 1; at index 4, 10 / 16 = 0. Each
        // is added to the oversampler's own whole-sample latency.
        EXPECT_EQ(wrapper.getLatencySamples(), 10 / factor + static_cast<int>(own)) << index;
        // At 1x there is no filtering, so the oversampler adds nothing.
        if (index == 0)
            EXPECT_EQ(own, 0.0);
    }
}

TEST(OversamplingWrapperTest, RebuildsItsOversamplersForAnotherChannelCount)
{
    OversamplingWrapper wrapper(std::make_unique<ScaleStage>(), 1);
    // Before any prepare the wrapper is set up for two channels.
    EXPECT_EQ(wrapper.getNumChannels(), 2);
    // Preparing for one channel rebuilds the oversamplers for mono.
    wrapper.prepareToPlay(48000.0, 64, 1);
    EXPECT_EQ(wrapper.getNumChannels(), 1);

    // The rebuilt path carries a mono signal through, delayed by its latency.
    const int latency = wrapper.getLatencySamples();
    juce::AudioBuffer<double> mono(1, 64);
    long n = 0;
    double error = 0.0;
    // Runs 40 blocks of 64 samples, 2560 in all.
    for (int block = 0; block < 40; ++block)
    {
        for (int i = 0; i < 64; ++i)
            mono.setSample(0, i, lowSine(n + i));
        wrapper.process(mono);
        for (int i = 0; i < 64; ++i, ++n)
            if (n >= latency + 256)
                error = std::max(error, std::abs(mono.getSample(0, i) - lowSine(n - latency)));
    }
    EXPECT_LT(error, 0.01);
}

TEST(OversamplingWrapperTest, FactorChangeIsTakenUpAtTheNextBlock)
{
    auto inner = std::make_unique<ScaleStage>();
    auto* probe = inner.get();
    OversamplingWrapper wrapper(std::move(inner), 0);
    wrapper.prepareToPlay(48000.0, 512, 2);
    const int preparesBefore = probe->prepares;

    // Only the requested index changes here. The inner stage is not re-prepared, yet the reported
    // latency already follows the new index.
    wrapper.setFactorIndex(3);
    EXPECT_EQ(wrapper.getFactorIndex(), 3);
    // The inner latency is 0, so the total latency is just the oversampler's at index 3.
    EXPECT_EQ(wrapper.getLatencySamples(), static_cast<int>(wrapper.getOversampler(3).getLatencyInSamples()));
    EXPECT_EQ(probe->prepares, preparesBefore) << "no re-prepare outside the audio thread";

    juce::AudioBuffer<double> buffer(2, 512);
    buffer.clear();
    // The pending index is taken up here. At 8x the inner stage is prepared for 48000 * 8 = 384000
    // Hz and 512 * 8 = 4096 samples.
    wrapper.process(buffer);
    EXPECT_EQ(wrapper.getActiveFactorIndex(), 3);
    EXPECT_EQ(probe->rate, 384000.0);
    EXPECT_EQ(probe->blockSize, 4096);
    EXPECT_EQ(probe->maxSeen, 4096);

    // Repeating the same index is harmless. Index 9 is out of range and clamps to the highest, 4.
    wrapper.setFactorIndex(3);
    wrapper.setFactorIndex(9);
    EXPECT_EQ(wrapper.getFactorIndex(), 4);
}

TEST(OversamplingWrapperTest, LongerBlocksThanPreparedRunInPieces)
{
    auto inner = std::make_unique<ScaleStage>(2.0);
    auto* probe = inner.get();
    // At 4x, with a prepared block of 100, the inner stage is prepared for 400. A 250-sample block
    // runs as 100, 100 and 50, so the inner stage never sees more than 400.
    OversamplingWrapper wrapper(std::move(inner), 2);
    wrapper.prepareToPlay(48000.0, 100, 2);
    juce::AudioBuffer<double> buffer(2, 250);
    buffer.clear();
    wrapper.process(buffer);
    EXPECT_EQ(probe->maxSeen, 400);
}

TEST(DryWetMixStageTest, IdentityWetAtUnitMixReturnsTheInputExactly)
{
    // An identity wet path with no latency, so the dry path needs no delay.
    DryWetMixStage mix(std::make_unique<OversamplingWrapper>(std::make_unique<ScaleStage>(), 0));
    mix.prepareToPlay(48000.0, 128, 2);
    EXPECT_EQ(mix.getDryDelay(), 0);
    EXPECT_EQ(mix.getName(), "DryWetMix(1x(Scale))");
    juce::AudioBuffer<double> buffer(2, 128);
    for (int i = 0; i < 128; ++i)
        buffer.setSample(0, i, lowSine(i)), buffer.setSample(1, i, -lowSine(i));
    // The mix starts fully wet and setMix is never called, so the output must equal the input bit
    // for bit.
    mix.process(buffer);
    for (int i = 0; i < 128; ++i)
        EXPECT_EQ(buffer.getSample(0, i), lowSine(i));
}

TEST(DryWetMixStageTest, BlendsDryAndWetAfterTheRamp)
{
    DryWetMixStage mix(std::make_unique<ScaleStage>(2.0));
    mix.prepareToPlay(48000.0, 480, 1);
    // The mix ramps from 1 to 0.25 over 480 samples (10 ms at 48 kHz). The output is dry·(1−m) +
    // wet·m = 1 + m with dry 1 and wet 2. After the first step m = 1 − 0.75/480, and by sample 479
    // m = 0.25, giving 1.25.
    mix.setMix(0.25);
    juce::AudioBuffer<double> buffer(1, 480);
    juce::FloatVectorOperations::fill(buffer.getWritePointer(0), 1.0, 480);
    mix.process(buffer);
    EXPECT_NEAR(buffer.getSample(0, 0), 2.0 - 1.0 * (0.75 / 480.0), 1e-12) << "starts all wet";
    EXPECT_NEAR(buffer.getSample(0, 479), 1.25, 1e-12);
    // Mix targets are clamped to at most 1.
    mix.setMix(7.0);
    EXPECT_EQ(mix.getMixTarget(), 1.0);
}

TEST(DryWetMixStageTest, DryDelayAbsorbsTheInnerLatency)
{
    struct Case
    {
        int factorIndex, innerLatency, dryDelay;
    };
    // The dry delay is the wet latency minus the dry path's oversampler latency, which cancels
    // because both use the same index. For example, 10 / 4 = 2, 5 at 1x, and 3 / 2 = 1. The last
    // case shows the delay capped at 1023.
    for (const auto& c : {Case{2, 10, 2}, Case{0, 5, 5}, Case{1, 3, 1}, Case{0, 5000, 1023}})
    {
        auto wet = std::make_unique<OversamplingWrapper>(std::make_unique<ScaleStage>(1.0, c.innerLatency), c.factorIndex);
        DryWetMixStage mix(std::move(wet));
        // The dry path has its own factor index. It must match the wet one so that the two
        // oversampler latencies cancel.
        mix.getDryPath().setFactorIndex(c.factorIndex);
        mix.prepareToPlay(48000.0, 256, 2);
        EXPECT_EQ(mix.getDryDelay(), c.dryDelay) << c.factorIndex << " " << c.innerLatency;
    }
}

TEST(DryWetMixStageTest, DryPathIsDelayedByTheReportedAmount)
{
    // A factor of 0 silences the wet side. With the mix at 0 the output is only the dry side,
    // delayed by the 37 samples the wet side reports.
    DryWetMixStage mix(std::make_unique<ScaleStage>(0.0, 37));
    mix.prepareToPlay(48000.0, 64, 2);
    mix.setMix(0.0);
    juce::AudioBuffer<double> buffer(2, 64);
    long n = 0;
    for (int b = 0; b < 20; ++b)
    {
        for (int i = 0; i < 64; ++i)
            buffer.setSample(0, i, static_cast<double>(n + i)), buffer.setSample(1, i, 1.0);
        mix.process(buffer);
        n += 64;
    }
    // Mix ramp is over: output is the dry signal 37 samples late.
    EXPECT_EQ(buffer.getSample(0, 63), static_cast<double>(n - 1 - 37));
}

// The dry side stops while the mix rests at 100 % and is primed from the input
// history when the mix leaves it: through an automation from 100 % to 0 % and
// back (twice), the output stays within -100 dBFS of a dry side that never
// stopped, at every factor, with and without a dry delay, for loud broadband input.
TEST(DryWetMixStageTest, StoppedDryPathJoinsAnAlwaysRunningOne)
{
    struct Case
    {
        int factorIndex, innerLatency, block;
    };
    // The cases cover every factor, small and large inner latencies (8000 exceeds the dry-delay
    // cap), and several block sizes.
    for (const auto& c : {Case{0, 0, 512}, Case{1, 0, 512}, Case{2, 0, 256}, Case{3, 0, 512}, Case{4, 0, 512},
                          Case{2, 24, 128}, Case{4, 160, 512}, Case{0, 700, 64}, Case{3, 8000, 512}})
    {
        // Builds two chains that are identical except for whether the dry side keeps running while
        // the mix is at 100 %.
        const auto make = [&c](bool alwaysRunning) {
            // A gain of −0.5 makes wet and dry differ, so any misaligned dry sample shows up in
            // the blend.
            auto wet = std::make_unique<OversamplingWrapper>(std::make_unique<ScaleStage>(-0.5, c.innerLatency), c.factorIndex);
            auto mix = std::make_unique<DryWetMixStage>(std::move(wet));
            mix->getDryPath().setFactorIndex(c.factorIndex);
            mix->setDryPathAlwaysRunning(alwaysRunning);
            mix->prepareToPlay(48000.0, c.block, 2);
            return mix;
        };
        auto gated = make(false);
        auto reference = make(true);

        juce::Random random(11);
        juce::AudioBuffer<double> a(2, c.block), b(2, c.block);
        double worst = 0.0;
        bool stopped = false, restarted = false;
        long n = 0;
        // Runs two seconds at 48 kHz, in blocks of the case's size.
        for (int block = 0; n < 48000 * 2; ++block, n += c.block)
        {
            // 100 % for 0.4 s, 0 % until 0.8 s, 100 % until 1.3 s, then 35 %.
            const double t = static_cast<double>(n) / 48000.0;
            const double target = t < 0.4 ? 1.0 : t < 0.8 ? 0.0 : t < 1.3 ? 1.0 : 0.35;
            gated->setMix(target);
            reference->setMix(target);
            for (int i = 0; i < c.block; ++i)
                for (int ch = 0; ch < 2; ++ch)
                {
                    // Each sample is drawn once and written into both buffers, so both chains get
                    // identical input.
                    const double x = 0.7 * std::sin(0.031 * static_cast<double>(n + i) + ch)
                                     + 0.3 * (2.0 * random.nextDouble() - 1.0);
                    a.setSample(ch, i, x);
                    b.setSample(ch, i, x);
                }
            gated->process(a);
            reference->process(b);
            // The gated chain must stop its dry side at some point, and must restart it once the
            // mix settles at 35 % after 1.3 s.
            stopped = stopped || !gated->isDryPathRunning();
            restarted = restarted || (t > 1.3 && gated->isDryPathRunning());
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < c.block; ++i)
                    worst = std::max(worst, std::abs(a.getSample(ch, i) - b.getSample(ch, i)));
        }
        EXPECT_TRUE(stopped && restarted);
        // The −400 dB floor turns an exact match (zero difference) into a finite value below the
        // −100 dB bound.
        EXPECT_LT(juce::Decibels::gainToDecibels(worst, -400.0), -100.0)
            << "factor index " << c.factorIndex << " inner latency " << c.innerLatency << " block " << c.block;
    }
}
