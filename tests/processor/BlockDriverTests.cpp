#include "processor/PluginAudioProcessor.h"
#include "processor/ProcessorTestSupport.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
struct FixedPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> position;
    juce::Optional<PositionInfo> getPosition() const override { return position; }
};

class BlockDriverTest : public ::testing::Test
{
protected:
    processor_test::TempRoots roots;
    PluginAudioProcessor processor;

    void set(const char* id, float plain)
    {
        auto* p = processor.getValueTreeState().getParameter(id);
        p->setValueNotifyingHost(p->convertTo0to1(plain));
    }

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

    FixedPlayHead head;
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

    head.position = {}; // no position: the last values stay
    processor.processBlock(buffer, midi);
    EXPECT_EQ(processor.getHostBpm(), 96.0);

    head.position = juce::AudioPlayHead::PositionInfo {}; // a position without tempo or ppq
    processor.processBlock(buffer, midi);
    EXPECT_EQ(processor.getHostBpm(), 120.0);
    EXPECT_EQ(processor.getHostPpqPosition(), 0.0);
    EXPECT_FALSE(processor.isHostPlaying());
    processor.setPlayHead(nullptr);
}

TEST_F(BlockDriverTest, ZeroSampleBlockConsumesThePendingFade)
{
    processor.prepareToPlay(48000.0, 64);
    juce::AudioBuffer<float> empty(2, 0);
    juce::MidiBuffer midi;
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
    juce::AudioBuffer<float> buffer(processor.getTotalNumInputChannels(), 3 * block + 17); // longer than prepared
    juce::AudioBuffer<double> doubles(processor.getTotalNumInputChannels(), block);
    juce::MidiBuffer midi;
    FixedPlayHead head;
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
    for (int i = 0; i < 8; ++i)
        run(i);

    test_support::ScopedAllocationCounter counter;
    for (int i = 0; i < 64; ++i)
        run(i);
    EXPECT_EQ(counter.count(), 0u);
    processor.setPlayHead(nullptr);
}
