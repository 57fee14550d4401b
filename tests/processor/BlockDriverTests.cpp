/*
 * Tests the processor's block entry point: transport taken from a play head, a zero-sample block
 * consuming the output crossfade that prepareToPlay arms, steady-state processing with no heap
 * allocations, and decaying tails that never produce subnormal floats. The fixture owns temporary
 * roots and a processor. Its helpers write parameters in plain units and fill buffers with a sine
 * whose phase carries over between calls. Each test prepares the processor before processing, and
 * a test that installs a play head detaches it before the head goes out of scope.
 */
#include "processor/PluginAudioProcessor.h"
#include "processor/ProcessorTestSupport.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Play head that returns whatever position the test stored; an empty Optional stands for a host
// with no position for this block.
struct BlockPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> position;
    juce::Optional<PositionInfo> getPosition() const override { return position; }
};

class BlockDriverTest : public ::testing::Test
{
protected:
    // Declared before the processor, so it is constructed before it and destroyed after it.
    processor_test::TempRoots roots;
    PluginAudioProcessor processor;

    // Converts a plain value through the parameter's own range to 0..1 and notifies as a host edit
    // would; the id must name an existing parameter, since the pointer is used unchecked.
    void set(const char* id, float plain)
    {
        auto* p = processor.getValueTreeState().getParameter(id);
        p->setValueNotifyingHost(p->convertTo0to1(plain));
    }

    // Phase advances once per sample, not per channel, so consecutive calls continue the waveform;
    // each channel is offset by ch radians, e.g. phase 0 on channel 1 gives 0.5 * sin(1), about
    // 0.42.
    static void fillSine(juce::AudioBuffer<float>& b, int& phase, float amplitude = 0.5f)
    {
        for (int i = 0; i < b.getNumSamples(); ++i, ++phase)
            for (int ch = 0; ch < b.getNumChannels(); ++ch)
                b.setSample(ch, i, amplitude * (float) std::sin(0.03 * phase + ch));
    }
};
} // namespace

TEST_F(BlockDriverTest, TransportIsReadFromThePlayHeadAndKeptWithoutOne)
{
    processor.prepareToPlay(48000.0, 64);
    juce::AudioBuffer<float> buffer(2, 64);
    juce::MidiBuffer midi;

    BlockPlayHead head;
    juce::AudioPlayHead::PositionInfo info;
    info.setBpm(96.0);
    info.setPpqPosition(10.5);
    info.setIsPlaying(true);
    head.position = info;
    processor.setPlayHead(&head);
    processor.processBlock(buffer, midi);
    EXPECT_EQ(processor.getHostBpm(), 96.0);
    EXPECT_EQ(processor.getHostPpqPosition(), 10.5);
    EXPECT_TRUE(processor.isHostPlaying());

    // An empty Optional, unlike the present-but-empty position below, leaves bpm, ppq and playing
    // untouched.
    head.position = {}; // no position: the last values stay
    processor.processBlock(buffer, midi);
    EXPECT_EQ(processor.getHostBpm(), 96.0);

    // Present but carrying no bpm, ppq or playing flag: the processor falls back to 120 bpm, ppq 0
    // and stopped instead of keeping the previous values.
    head.position = juce::AudioPlayHead::PositionInfo {}; // a position without tempo or ppq
    processor.processBlock(buffer, midi);
    EXPECT_EQ(processor.getHostBpm(), 120.0);
    EXPECT_EQ(processor.getHostPpqPosition(), 0.0);
    EXPECT_FALSE(processor.isHostPlaying());
    // Detached before the stack-local head is destroyed.
    processor.setPlayHead(nullptr);
}

TEST_F(BlockDriverTest, ZeroSampleBlockConsumesThePendingFade)
{
    processor.prepareToPlay(48000.0, 64);
    juce::AudioBuffer<float> empty(2, 0);
    juce::MidiBuffer midi;
    // prepareToPlay has armed the fade before any audio arrives.
    EXPECT_TRUE(processor.isOutputCrossfadePending());
    processor.processBlock(empty, midi);
    EXPECT_FALSE(processor.isOutputCrossfadePending());
    processor.prepareToPlay(48000.0, 64);
    EXPECT_TRUE(processor.isOutputCrossfadePending()) << "every prepare arms the fade again";
}

TEST_F(BlockDriverTest, SteadyStateProcessingAllocatesNothing)
{
    constexpr int block = 512;
    processor.prepareToPlay(48000.0, block);
    // 3 * 512 + 17 = 1553 samples, so processing must cope with more than the prepared size
    // without growing any storage.
    juce::AudioBuffer<float> buffer(processor.getTotalNumInputChannels(), 3 * block + 17); // longer than prepared
    // A double-precision buffer so the double path is also inside the counted window.
    juce::AudioBuffer<double> doubles(processor.getTotalNumInputChannels(), block);
    juce::MidiBuffer midi;
    BlockPlayHead head;
    juce::AudioPlayHead::PositionInfo info;
    info.setBpm(140.0);
    info.setPpqPosition(1.0);
    info.setIsPlaying(true);
    head.position = info;
    processor.setPlayHead(&head);

    // Both modulators run and move several targets, the lanes included.
    set("slot1_type", 1.0f);
    set("slot1_lfo_shape", 1.0f);
    set("slot1_lfo_rate", 15.0f);
    set("slot2_lfo_shape", 5.0f);
    set("modDepth_slot2_morph", 0.7f);
    set("modDepth_slot1_tonePostCutoff", -0.5f);
    set("modDepth_slot2_coercivity", 0.4f);
    set("modDepth_slot1_slot2Amount", 0.3f);
    set("tonePostType", 2.0f);

    int phase = 0;
    // Each call moves many parameters, including slot type switches and hysteresis on and off,
    // then processes one float and one double block.
    auto run = [&](int i)
    {
        buffer.clear();
        fillSine(buffer, phase);
        set("inputGain", (float) (i % 24) - 12.0f);
        set("morph", (float) (i % 10) / 10.0f);
        set("tonePreCutoff", 200.0f + 50.0f * (float) i);
        set("modDepth_slot1_bias", 0.1f * (float) (i % 5));
        set("slot2_type", (float) ((i / 3) % 2));
        set("slot2_env_input", (float) (i % 3));
        set("hysteresisEnabled", (float) ((i / 4) % 2));
        processor.processBlock(buffer, midi);
        for (int ch = 0; ch < doubles.getNumChannels(); ++ch)
            for (int s = 0; s < doubles.getNumSamples(); ++s)
                doubles.setSample(ch, s, 0.3 * std::sin(0.01 * s));
        processor.processBlock(doubles, midi);
    };
    // Eight warm-up calls keep any work done only on first use outside the counted window.
    for (int i = 0; i < 8; ++i)
        run(i);

    // Counting starts here; the 64 calls revisit the same parameter patterns because every value
    // is taken modulo a small cycle.
    test_support::ScopedAllocationCounter counter;
    for (int i = 0; i < 64; ++i)
        run(i);
    EXPECT_EQ(counter.count(), 0u);
    processor.setPlayHead(nullptr);
}

// After the signal stops, the tail decays through the range below the smallest
// normal float: a host taking floats gets 0 there, never a subnormal sample, at
// every oversampling factor. With the hysteresis on the tail settles at a floor
// of rounding far above that range; its samples are checked all the same. A low
// rate keeps the decay short in samples.
TEST(BlockDriverOutput, SilenceAfterSignalGivesNoSubnormalSamples)
{
    processor_test::TempRoots roots;
    constexpr int block = 512;
    for (const bool hysteresis : { false, true })
        for (int factor = 0; factor <= 4; ++factor)
        {
            SCOPED_TRACE(juce::String("hysteresis ") + (hysteresis ? "on" : "off") + ", factor index " + juce::String(factor));
            PluginAudioProcessor p;
            auto* h = p.getValueTreeState().getParameter("hysteresisEnabled");
            h->setValueNotifyingHost(hysteresis ? 1.0f : 0.0f);
            p.setOversamplingIndex(factor);
            p.prepareToPlay(8000.0, block);

            juce::AudioBuffer<float> buffer(p.getTotalNumInputChannels(), block);
            juce::MidiBuffer midi;
            // tiny counts nonzero samples below 1e-30, which is still above the smallest normal
            // float, so it shows the tail reached the bottom of the range without being subnormal.
            long subnormal = 0, tiny = 0;
            int silentBlocks = 0;
            // With hysteresis on the tail never reaches exact zero, so 40 blocks are enough;
            // without it, up to 400 blocks are allowed for the decay to end.
            const int blocks = hysteresis ? 40 : 400;
            for (int b = 0; b < blocks && silentBlocks < 4; ++b)
            {
                for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                    for (int i = 0; i < block; ++i)
                        buffer.setSample(ch, i, b < 4 ? 0.7f * (float) std::sin(0.05 * (b * block + i) + ch) : 0.0f);
                p.processBlock(buffer, midi);
                // Blocks that still carried input never count as silent.
                bool silent = b >= 4;
                for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                    for (int i = 0; i < block; ++i)
                    {
                        const float y = buffer.getSample(ch, i);
                        subnormal += std::fpclassify(y) == FP_SUBNORMAL ? 1 : 0;
                        tiny += y != 0.0f && std::abs(y) < 1.0e-30f ? 1 : 0;
                        silent = silent && y == 0.0f;
                    }
                // Counts consecutive all-zero blocks; any nonzero sample restarts the count, and
                // four in a row end the loop.
                silentBlocks = silent ? silentBlocks + 1 : 0;
            }
            // Only without hysteresis must the tail pass below 1e-30 and then reach exact zero.
            if (! hysteresis)
            {
                EXPECT_GT(tiny, 0) << "the tail decayed down to the float range's floor";
                EXPECT_EQ(silentBlocks, 4) << "and then to silence";
            }
            EXPECT_EQ(subnormal, 0);
        }
}
