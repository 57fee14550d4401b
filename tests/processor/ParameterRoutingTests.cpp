#include "pipeline/BiasStage.h"
#include "pipeline/DCBlockingFilter.h"
#include "pipeline/DryWetMixStage.h"
#include "pipeline/GainStage.h"
#include "pipeline/HysteresisStage.h"
#include "pipeline/SurgeStage.h"
#include "pipeline/ToneStage.h"
#include "processor/PluginAudioProcessor.h"
#include "processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
class RoutingTest : public ::testing::Test
{
protected:
    processor_test::TempRoots roots;
    PluginAudioProcessor processor;

    juce::RangedAudioParameter& param(const char* id) { return *processor.getValueTreeState().getParameter(id); }
    void set(const char* id, float plain) { param(id).setValueNotifyingHost(param(id).convertTo0to1(plain)); }
    float plain(const char* id) { return processor.getValueTreeState().getRawParameterValue(id)->load(); }

    void runBlock(int n = 64)
    {
        juce::AudioBuffer<float> buffer(2, n);
        buffer.clear();
        juce::MidiBuffer midi;
        processor.processBlock(buffer, midi);
    }
};
} // namespace

TEST_F(RoutingTest, UnmodulatedParametersReachTheirStages)
{
    processor.prepareToPlay(48000.0, 64);
    set("inputGain", -36.0f);
    set("outputGain", 6.0f);
    set("dry_wet_mix", 25.0f);
    set("bias", 0.3f);
    set("surgeDuration", 0.0f);
    set("tonePreType", 3.0f);
    set("tonePostType", 9.0f);
    processor.setDCBlockingEnabled(false);
    runBlock();

    const auto& s = processor.getStages();
    EXPECT_NEAR(s.inputGain->getTargetGain(), std::pow(10.0, -1.8), 1e-12);
    EXPECT_NEAR(s.outputGain->getTargetGain(), std::pow(10.0, 0.3), 1e-12);
    EXPECT_NEAR(s.dryWet->getMixTarget(), 0.25, 1e-6);
    EXPECT_NEAR(s.bias->getBias(), 0.3, 1e-6);
    EXPECT_TRUE(s.bias->isEnabled());
    EXPECT_FALSE(s.dcBlock->isEnabled());
    EXPECT_EQ(s.surge->getStep(), 1.0) << "a surge of 0 ms clamps from the first sample";
    EXPECT_EQ(s.tone[0]->getType(), 3);
    EXPECT_EQ(s.tone[1]->getType(), 9);
}

TEST_F(RoutingTest, OnlyTheSurgeOverflowModeEnablesTheSurgeStage)
{
    processor.prepareToPlay(48000.0, 64);
    for (int mode = 0; mode <= 4; ++mode)
    {
        processor.setOverflowMode(mode);
        runBlock();
        EXPECT_EQ(processor.getStages().surge->isEnabled(), mode == 4) << mode;
    }
}

TEST_F(RoutingTest, HysteresisSwitchFollowsItsParameterAndPreparingRestartsIt)
{
    // A fresh instance is prepared in the mode of the parameter: it starts plain,
    // without fading out of hysteresis models that never ran.
    processor.prepareToPlay(48000.0, 64);
    EXPECT_FALSE(processor.getStages().hysteresis->isEnabled());
    EXPECT_FALSE(processor.getStages().hysteresis->wasLastEnabled());
    runBlock();
    EXPECT_FALSE(processor.getStages().hysteresis->isEnabled());
    EXPECT_EQ(processor.getStages().hysteresis->getState(), dsp_core::audio_pipeline::HysteresisStage::State::steady);
    set("hysteresisEnabled", 1.0f);
    runBlock();
    EXPECT_TRUE(processor.getStages().hysteresis->isEnabled());
    processor.prepareToPlay(48000.0, 64);
    EXPECT_TRUE(processor.getStages().hysteresis->isEnabled());
    EXPECT_EQ(processor.getStages().hysteresis->getFadePosition(), 0);
    EXPECT_NE(processor.getStages().hysteresis->getState(), dsp_core::audio_pipeline::HysteresisStage::State{}) << "the switch-on transition starts again";
}

TEST_F(RoutingTest, TableCrossfadeCountsAtTheCoresRate)
{
    struct Case
    {
        double rate;
        int index;
        double coreRate;
        int length;
    };
    for (const auto& c : { Case { 44100.0, 0, 44100.0, 220 }, Case { 48000.0, 0, 48000.0, 240 }, Case { 96000.0, 0, 96000.0, 480 },
                           Case { 48000.0, 2, 192000.0, 960 }, Case { 48000.0, 3, 384000.0, 1920 } })
    {
        processor.setOversamplingIndex(c.index);
        processor.prepareToPlay(c.rate, 512);
        const auto& lut = processor.getEngine().getLutState();
        EXPECT_EQ(lut.getSampleRate(), c.coreRate) << c.rate << " x" << (1 << c.index);
        EXPECT_EQ(lut.getCrossfadeLength(), c.length) << c.rate << " x" << (1 << c.index);
    }
}

TEST_F(RoutingTest, MorphGoesToScanOrBlendByMixerMode)
{
    using Mode = dsp_core::LaneMixer::MixerMode;
    auto& mixer = processor.getEngine().getMixer();
    processor.prepareToPlay(48000.0, 64);

    processor.setMixerMode(Mode::Blend);
    set("morph", 0.4f);
    EXPECT_NEAR(mixer.getBlendAmount(), 0.4, 1e-6) << "the listener routes a change at once";
    runBlock();
    EXPECT_NEAR(mixer.getBlendAmount(), 0.4, 1e-6);
    EXPECT_EQ(mixer.getScanPosition(), 0.0);

    Mode reported = Mode::Blend;
    processor.onMixerModeChanged = [&](Mode m) { reported = m; };
    processor.setMixerMode(Mode::Scan);
    EXPECT_EQ(reported, Mode::Scan);
    EXPECT_NEAR(mixer.getScanPosition(), 0.4, 1e-6);
    EXPECT_EQ(mixer.getBlendAmount(), 0.0);
    set("morph", 0.7f);
    EXPECT_NEAR(mixer.getScanPosition(), 0.7, 1e-6);
    runBlock();
    EXPECT_NEAR(mixer.getScanPosition(), 0.7, 1e-6);
    EXPECT_EQ(mixer.getBlendAmount(), 0.0);

    processor.setMixerMode(Mode::Blend);
    EXPECT_EQ(mixer.getBlendAmount(), 0.0) << "switching to Blend zeroes the blend until the next block";
    runBlock();
    EXPECT_NEAR(mixer.getBlendAmount(), 0.7, 1e-6);
}

TEST_F(RoutingTest, GainLinkKeepsTheSumOfBothGains)
{
    set("inputGain", 0.0f);
    set("outputGain", -3.0f);
    processor.setGainLinkEnabled(true);

    set("inputGain", 6.0f);
    EXPECT_NEAR(plain("outputGain"), -9.0f, 0.02f);
    set("inputGain", 30.0f);
    EXPECT_NEAR(plain("outputGain"), -33.0f, 0.02f);
    set("inputGain", 36.0f);
    EXPECT_NEAR(plain("outputGain"), -36.0f, 0.02f) << "clamped at the bottom";

    // The first hand move of the output after a linked change captures nothing; the next one does.
    set("inputGain", 0.0f);
    EXPECT_NEAR(plain("outputGain"), -3.0f, 0.02f);
    set("outputGain", 0.0f);
    set("outputGain", 2.0f);
    set("inputGain", 4.0f);
    EXPECT_NEAR(plain("outputGain"), -2.0f, 0.02f);

    processor.setGainLinkEnabled(false);
    set("inputGain", -10.0f);
    EXPECT_NEAR(plain("outputGain"), -2.0f, 0.02f);
}

TEST_F(RoutingTest, LatencyChangesAreReportedOnceEach)
{
    struct Counter : juce::AudioProcessorListener
    {
        int latencyChanges = 0;
        void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override
        {
            latencyChanges += details.latencyChanged ? 1 : 0;
        }
    } counter;
    processor.addListener(&counter);
    processor.prepareToPlay(48000.0, 256);
    EXPECT_EQ(counter.latencyChanges, 0) << "no oversampling, no latency";
    processor.setOversamplingIndex(2);
    EXPECT_EQ(counter.latencyChanges, 1);
    processor.prepareToPlay(48000.0, 256);
    processor.prepareToPlay(48000.0, 256);
    EXPECT_EQ(counter.latencyChanges, 1) << "preparing again with the same settings reports nothing new";
    const int atTwo = processor.getLatencySamples();
    processor.setOversamplingIndex(1);
    processor.setOversamplingIndex(1);
    ASSERT_NE(processor.getLatencySamples(), atTwo);
    EXPECT_EQ(counter.latencyChanges, 2);
    processor.setOversamplingIndex(0);
    EXPECT_EQ(processor.getLatencySamples(), 0);
    EXPECT_EQ(counter.latencyChanges, 3);
    processor.removeListener(&counter);
}
