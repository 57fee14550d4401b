/*
 * Tests four simple stages: the ramped gain stage, the bias offset, the surge clamp and the
 * first-order DC blocker. Most checks feed constant buffers and compare exact or near-exact sample
 * values derived from a 10 ms ramp or from the surge step size. The DC blocker is also compared
 * bit for bit with JUCE's first-order high-pass filter, including across resets and when the
 * channel count changes.
 */
#include "pipeline/BiasStage.h"
#include "pipeline/DCBlockingFilter.h"
#include "pipeline/GainStage.h"
#include "pipeline/SurgeStage.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <random>

using namespace dsp_core::audio_pipeline;

namespace
{
// Returns a buffer of the given size with every sample on every channel set to the value.
juce::AudioBuffer<double> constant(int channels, int samples, double value)
{
    juce::AudioBuffer<double> buffer(channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill(buffer.getWritePointer(ch), value, samples);
    return buffer;
}
} // namespace

TEST(GainStageTest, FreshStageRampsLinearlyFromZeroOverTenMilliseconds)
{
    GainStage gain;
    // A 600-sample block lets the 480-sample ramp (10 ms at 48 kHz) finish inside one block.
    gain.prepareToPlay(48000.0, 600, 2);
    gain.setGainLinear(1.0);
    auto buffer = constant(2, 600, 1.0);
    gain.process(buffer);
    for (int i : {0, 99, 239, 478})
    {
        // Ramping from 0, sample i holds (i + 1) / 480; for example, sample 239 gives 0.5. Both
        // channels get the same gain.
        EXPECT_NEAR(buffer.getSample(0, i), (i + 1) / 480.0, 1e-12) << i;
        EXPECT_EQ(buffer.getSample(1, i), buffer.getSample(0, i));
    }
    EXPECT_NEAR(buffer.getSample(0, 479), 1.0, 1e-12);
    EXPECT_NEAR(buffer.getSample(1, 599), 1.0, 1e-12);
}

TEST(GainStageTest, KeepsItsTargetAcrossPreparesAndConvertsDecibels)
{
    GainStage gain;
    // A target set before prepareToPlay is applied at once when prepared, so the first sample
    // already has 10^(−6/20) ≈ 0.501.
    gain.setGainDecibels(-6.0);
    gain.prepareToPlay(44100.0, 64, 1);
    auto buffer = constant(1, 64, 1.0);
    gain.process(buffer);
    EXPECT_NEAR(buffer.getSample(0, 0), std::pow(10.0, -6.0 / 20.0), 1e-12);

    // −100 dB maps to a target of exactly 0.
    gain.setGainDecibels(-100.0);
    EXPECT_EQ(gain.getTargetGain(), 0.0);
    gain.prepareToPlay(48000.0, 64, 1);
    buffer = constant(1, 64, 1.0);
    gain.process(buffer);
    // Re-preparing jumps straight to the zero target instead of ramping from the old gain.
    EXPECT_EQ(buffer.getSample(0, 63), 0.0);
}

TEST(GainStageTest, UnpreparedStageLeavesAudioAlone)
{
    GainStage gain;
    auto buffer = constant(1, 8, 0.7);
    // Without prepareToPlay, process leaves the buffer untouched.
    gain.process(buffer);
    EXPECT_EQ(buffer.getSample(0, 7), 0.7);
}

TEST(BiasStageTest, RampsInAndOutThenStopsTouchingTheBuffer)
{
    BiasStage bias;
    bias.setBias(0.5);
    bias.prepareToPlay(48000.0, 480, 2);
    bias.setEnabled(true);
    auto buffer = constant(2, 480, 0.25);
    bias.process(buffer);
    EXPECT_NEAR(buffer.getSample(1, 0), 0.75, 1e-12) << "prepared at the bias, no ramp";

    // Disabling ramps the 0.5 offset down to 0 over 480 samples. Sample 0 is 0.5 − 0.5/480, sample
    // 239 is 0.5·(1 − 240/480) = 0.25, and sample 479 is 0.
    bias.setEnabled(false);
    buffer = constant(2, 480, 0.0);
    bias.process(buffer);
    EXPECT_NEAR(buffer.getSample(0, 0), 0.5 - 0.5 / 480.0, 1e-12);
    EXPECT_NEAR(buffer.getSample(0, 239), 0.25, 1e-12);
    EXPECT_NEAR(buffer.getSample(1, 479), 0.0, 1e-12);

    // Once the ramp has ended, the disabled stage does not touch the buffer, so NaNs stay NaN and
    // 0.125 stays exact.
    buffer = constant(2, 16, std::numeric_limits<double>::quiet_NaN());
    buffer.setSample(0, 3, 0.125);
    bias.process(buffer);
    EXPECT_EQ(buffer.getSample(0, 3), 0.125);
    EXPECT_TRUE(std::isnan(buffer.getSample(1, 3)));
}

TEST(BiasStageTest, ClampsTheOffset)
{
    BiasStage bias;
    // The offset is clamped to the range −1 to 1.
    bias.setBias(3.0);
    EXPECT_EQ(bias.getBias(), 1.0);
    bias.setBias(-2.0);
    EXPECT_EQ(bias.getBias(), -1.0);
}

TEST(SurgeStageTest, StepFollowsDurationAndRate)
{
    struct Case
    {
        double rate, duration, step;
    };
    // The step is 1 / (duration · rate), clamped to at most 1. For example, 0.002 s at 96 kHz is
    // 192 samples, giving 1/192; 0.001 s at 48 kHz gives 1/48. A zero or one-sample duration gives
    // 1.
    for (const auto& c : {Case{96000.0, 0.002, 1.0 / 192.0}, Case{48000.0, 0.0, 1.0},
                          Case{48000.0, 1.0 / 48000.0, 1.0}, Case{48000.0, 0.001, 1.0 / 48.0}})
    {
        SurgeStage surge(48000.0, 0.001, true);
        // The rate comes from prepareToPlay, and the duration is set afterwards; both feed the
        // step.
        surge.prepareToPlay(c.rate, 64, 2);
        surge.setDuration(c.duration);
        EXPECT_DOUBLE_EQ(surge.getStep(), c.step) << c.rate << " " << c.duration;
    }
}

TEST(SurgeStageTest, ZeroDurationClampsEveryPeakFromTheFirstSample)
{
    // A step of 1 clamps at once. Peaks beyond ±1 become ±1 on the first sample, values inside
    // pass unchanged, and the mirrored channel behaves symmetrically.
    SurgeStage surge(48000.0, 0.0, true);
    surge.prepareToPlay(48000.0, 4, 2);
    juce::AudioBuffer<double> buffer(2, 4);
    const double in[] = {1.5, -2.0, 0.5, -0.75};
    for (int i = 0; i < 4; ++i)
        buffer.setSample(0, i, in[i]), buffer.setSample(1, i, -in[i]);
    surge.process(buffer);
    const double out[] = {1.0, -1.0, 0.5, -0.75};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(buffer.getSample(0, i), out[i]) << i;
        EXPECT_EQ(buffer.getSample(1, i), -out[i]) << i;
    }
}

TEST(SurgeStageTest, OverdriveChargesToTheClampAndDrainsAtTheSameRate)
{
    SurgeStage surge(48000.0, 0.002, true);
    // 0.002 s at 96 kHz is 192 samples, so a constant 1.5 overdrive reaches the clamp at the last
    // sample of this block.
    surge.prepareToPlay(96000.0, 192, 3);
    auto buffer = constant(3, 192, 1.5);
    surge.process(buffer);
    // The output starts only slightly below the input and is still above 1 at sample 150.
    EXPECT_LT(buffer.getSample(0, 0), 1.5);
    EXPECT_GT(buffer.getSample(0, 0), 1.499);
    EXPECT_GT(buffer.getSample(0, 150), 1.0);
    EXPECT_EQ(buffer.getSample(0, 191), 1.0);
    // Only the first two channels are limited; the third passes through unchanged.
    EXPECT_EQ(buffer.getSample(2, 191), 1.5) << "third channel passes";

    // 191 in-range samples plus one probe sample make 192, the same count the overdrive took to
    // charge.
    auto inRange = constant(3, 191, 0.5);
    surge.process(inRange);
    EXPECT_EQ(inRange.getSample(0, 0), 0.5);
    auto probe = constant(3, 1, 1.5);
    surge.process(probe);
    EXPECT_GT(probe.getSample(0, 0), 1.499) << "drained after 192 samples in range";

    // After reset and disable, the stage leaves the buffer as it is.
    surge.reset();
    surge.setEnabled(false);
    auto untouched = constant(2, 8, -3.0);
    surge.process(untouched);
    EXPECT_EQ(untouched.getSample(1, 7), -3.0);
}

TEST(DCBlockingFilterTest, RemovesDcAndPassesWhenDisabled)
{
    DCBlockingFilter filter;
    filter.prepareToPlay(48000.0, 4800, 2);
    // Ten seconds of DC at 48 kHz are enough for the high-pass filter to settle below 0.01.
    auto buffer = constant(2, 4800 * 10, 1.0);
    filter.process(buffer);
    EXPECT_LT(std::abs(buffer.getSample(0, 4800 * 10 - 1)), 0.01);
    EXPECT_LT(std::abs(buffer.getSample(1, 4800 * 10 - 1)), 0.01);

    filter.setEnabled(false);
    auto untouched = constant(2, 64, 1.0);
    filter.process(untouched);
    EXPECT_EQ(untouched.getSample(0, 63), 1.0);
}

// The inline sections against JUCE's own first-order filter, over one to
// three channels, blocks of odd lengths and a reset: equal bit for bit.
TEST(DCBlockingFilterTest, EqualsJuceFirstOrderHighPassBitForBit)
{
    for (const int channels : {1, 2, 3})
    {
        DCBlockingFilter filter;
        filter.prepareToPlay(96000.0, 300, channels);
        // The reference is a first-order 5 Hz high-pass at the same rate as the filter under test.
        auto coefficients = juce::dsp::IIR::Coefficients<double>::makeFirstOrderHighPass(96000.0, 5.0);
        std::vector<juce::dsp::IIR::Filter<double>> reference;
        for (int ch = 0; ch < channels; ++ch)
            reference.emplace_back(coefficients);

        std::mt19937 random(3);
        std::uniform_real_distribution<double> noise(-1.0, 1.0);
        long differing = 0;
        for (int block = 0; block < 6; ++block)
        {
            // Both the filter under test and the reference filters are reset at the start of block
            // 4.
            if (block == 4)
            {
                filter.reset();
                for (auto& one : reference)
                    one.reset();
            }
            // Block lengths 37, 128, 219, 310, 401 and 492; the last three exceed the prepared
            // 300.
            const int n = 37 + 91 * block;
            juce::AudioBuffer<double> buffer(channels, n);
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < n; ++i)
                    buffer.setSample(ch, i, 0.3 * ch + noise(random));
            // Keeps a copy of the input, because process works in place.
            juce::AudioBuffer<double> expected(buffer);
            filter.process(buffer);
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < n; ++i)
                    if (buffer.getSample(ch, i) != reference[static_cast<size_t>(ch)].processSample(expected.getSample(ch, i)))
                        ++differing;
        }
        EXPECT_EQ(differing, 0) << channels << " channels";
    }
}

TEST(DCBlockingFilterTest, FollowsTheBufferChannelCountWithFreshFilters)
{
    DCBlockingFilter filter;
    filter.prepareToPlay(48000.0, 256, 2);
    auto warm = constant(2, 256, 0.8);
    filter.process(warm);

    auto mono = constant(1, 256, 0.8);
    // Processing a mono buffer drops to one active filter. Channel 1's old state is discarded, not
    // kept.
    filter.process(mono);
    EXPECT_EQ(filter.getNumActiveFilters(), 1);

    DCBlockingFilter fresh;
    fresh.prepareToPlay(48000.0, 256, 1);
    auto reference = constant(1, 256, 0.8);
    // A mono filter prepared fresh gives the output a never-used filter produces for this input.
    fresh.process(reference);

    auto three = constant(3, 256, 0.8);
    // Growing to three channels adds filters in their initial state, so channels 1 and 2 must
    // match the fresh reference. Channel 0 carries the warm state from before.
    filter.process(three);
    EXPECT_EQ(filter.getNumActiveFilters(), 3);
    for (int i : {0, 100, 255})
    {
        EXPECT_EQ(three.getSample(1, i), reference.getSample(0, i)) << "channel 1 starts fresh";
        EXPECT_EQ(three.getSample(2, i), reference.getSample(0, i)) << "channel 2 starts fresh";
    }
    EXPECT_NE(three.getSample(0, 0), reference.getSample(0, 0)) << "channel 0 keeps its state";
}
