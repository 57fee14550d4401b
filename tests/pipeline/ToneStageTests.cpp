/*
 * Tests ToneStage, which routes buffers through one filter strategy chosen by the integer type
 * passed to setParameters. A fixture prepares a stereo stage at 48 kHz with 256-sample blocks and
 * drives it with seeded noise or silence. Together the tests cover pass-through of inactive types,
 * resetting on type switches, parameter limits reaching the strategies, glide behaviour, stability
 * at extreme settings, and the absence of heap allocation while processing.
 */
#include "pipeline/ToneStage.h"
#include "support/AllocationCounter.h"
#include "ToneTestSupport.h"

#include <gtest/gtest.h>

using namespace dsp_core::audio_pipeline;

namespace
{
constexpr double toneRate = 48000.0;
constexpr int toneBlock = 256;

// Fixed values for the later setParameters arguments, which the limits test below identifies as
// fat 30, ratio 0.0625, Q 1, mix 1 and choke 1.
void setType(ToneStage& stage, int type, double resonance = 0.5, double gain = 6.0)
{
    stage.setParameters(type, 1500.0, resonance, gain, 30.0f, 0.0625f, 1.0f, 1.0, 1.0f);
}

// Compares samples to exactly 0.0, so even a denormal tail counts as sound.
bool isSilent(const juce::AudioBuffer<double>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (buffer.getSample(ch, i) != 0.0)
                return false;
    return true;
}

struct ToneStageFixture : ::testing::Test
{
    ToneStage stage;
    juce::Random random { 11 };
    juce::AudioBuffer<double> buffer { 2, toneBlock };

    void SetUp() override { stage.prepareToPlay(toneRate, toneBlock, 2); }

    // Leaves the selected filter holding non-zero state, which the reset tests then probe with
    // silence.
    void runNoise(int type)
    {
        setType(stage, type);
        tone_test::fillNoise(buffer, 0.5, random);
        stage.process(buffer);
    }

    // Processes silence; true when nothing rings out of the selected filter.
    bool silenceStaysSilent(int type)
    {
        setType(stage, type);
        buffer.clear();
        stage.process(buffer);
        return isSilent(buffer);
    }
};
} // namespace

TEST_F(ToneStageFixture, InactiveTypesPassTheBufferUnchanged)
{
    // Types 0 and 7, and out-of-range values such as 11 and -1, are inactive, and the output must
    // be bit-identical to the input.
    for (int type : { 0, 7, 11, -1 })
    {
        setType(stage, type);
        EXPECT_FALSE(stage.isActive()) << type;
        tone_test::fillNoise(buffer, 0.5, random);
        juce::AudioBuffer<double> input;
        input.makeCopyOf(buffer);
        stage.process(buffer);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < toneBlock; ++i)
                ASSERT_EQ(buffer.getSample(ch, i), input.getSample(ch, i)) << type;
    }
}

TEST_F(ToneStageFixture, SwitchingTypeStartsTheNewFilterFromSilence)
{
    // Type 1 is active, then type 2, then type 1 is selected again. Silence from type 1 must be
    // exact zero, so reselecting a type has to clear its old state.
    runNoise(1);
    runNoise(2);
    EXPECT_TRUE(silenceStaysSilent(1)) << "1 -> 2 -> 1 must reset type 1";
    runNoise(1);
    EXPECT_TRUE(silenceStaysSilent(2)) << "switching to 2 must reset it";

    // Every other type is reset when selected too.
    for (int type : { 3, 4, 5, 6, 8, 9 })
    {
        runNoise(type);
        runNoise(1);
        EXPECT_TRUE(silenceStaysSilent(type)) << type;
    }
}

// Selecting an inactive type does not count as a switch. Type 2's state survives a block at type 0
// or 7, so its tail still sounds afterwards.
TEST_F(ToneStageFixture, ReturningFromAnInactiveTypeKeepsTheFilterState)
{
    for (int inactive : { 0, 7 })
    {
        runNoise(2);
        setType(stage, inactive);
        // This block still holds the noise output of runNoise(2), which the inactive type passes
        // through untouched.
        stage.process(buffer);
        EXPECT_FALSE(silenceStaysSilent(2)) << "the tail of type 2 goes on after type " << inactive;
    }
}

TEST(ToneStage, ParametersReachTheStrategiesWithTheirLimits)
{
    ToneStage stage;
    stage.prepareToPlay(toneRate, toneBlock, 2);

    // Each argument is beyond its limit here. Ratio 0.9 becomes 0.5, Q 20 becomes 10, mix 1.5
    // becomes 1, choke 0.01 becomes 0.1 and fat 150 becomes 100 (a 6 dB shelf). Gain 30 is limited
    // to 24 dB in the smile, and resonance 1.2 gives a ladder resonance of 3.5.
    stage.setParameters(2, 2000.0, 1.2, 30.0, 150.0f, 0.9f, 20.0f, 1.5, 0.01f);
    // If type 2 were not a LowpassStrategy<4>, this reference cast would throw std::bad_cast.
    auto& lowpass = dynamic_cast<LowpassStrategy<4>&>(*stage.getStrategy(2));
    EXPECT_DOUBLE_EQ(lowpass.getLadder().getResonance(), 3.5);
    EXPECT_DOUBLE_EQ(lowpass.getLadder().getChoke(), 0.1);
    EXPECT_DOUBLE_EQ(lowpass.getFatStage().getFat(), 100.0);
    EXPECT_DOUBLE_EQ(lowpass.getFatStage().getShelf().getGain(), 6.0);
    auto& smile = dynamic_cast<SmileStrategy&>(*stage.getStrategy(5));
    EXPECT_DOUBLE_EQ(smile.getLowShelfRatio(), 0.5);
    EXPECT_DOUBLE_EQ(smile.getHighShelf().getGain(), 24.0);
    auto& bell = dynamic_cast<BellStrategy&>(*stage.getStrategy(6));
    EXPECT_DOUBLE_EQ(bell.getStage().getQ(), 10.0);
    EXPECT_DOUBLE_EQ(stage.getImpulseResponseStrategy().getMixTarget(), 1.0);

    stage.setParameters(5, 3000.0, 1.0, 0.0, 0.0f, 0.0625f, 1.0f, 0.25, 1.0f);
    EXPECT_DOUBLE_EQ(dynamic_cast<LowpassStrategy<4>&>(*stage.getStrategy(2)).getLadder().getResonance(), 3.5);
    // The smile's low shelf follows ratio × cutoff: 0.0625 × 3000 Hz = 187.5 Hz.
    EXPECT_DOUBLE_EQ(smile.getLowShelf().getCutoff(), 187.5);
    EXPECT_DOUBLE_EQ(smile.getHighShelf().getCutoff(), 3000.0);
    EXPECT_DOUBLE_EQ(stage.getImpulseResponseStrategy().getMixTarget(), 0.25);

    const auto shown = stage.getDisplaySettings();
    EXPECT_DOUBLE_EQ(shown.cutoff, 3000.0);
    EXPECT_DOUBLE_EQ(shown.resonance, 1.0);
    EXPECT_DOUBLE_EQ(shown.sampleRate, toneRate);

    EXPECT_DOUBLE_EQ(stage.getDisplayFrequencies().front(), 10.0);
    EXPECT_DOUBLE_EQ(stage.getDisplayFrequencies().back(), 20000.0);
    // Type numbers map to named strategies: 1 is the 12 dB low-pass, 9 the 24 dB high-pass and 10
    // the impulse response.
    EXPECT_EQ(stage.getStrategy(1)->getName(), "Lowpass12dB");
    EXPECT_EQ(stage.getStrategy(9)->getName(), "Highpass24dB");
    EXPECT_EQ(stage.getStrategy(10)->getName(), "ImpulseResponse");
}

TEST(ToneStage, BellGlidesQLinearlyAndFrequencyGeometricallyOver2ms)
{
    BellStage bell;
    bell.setFrequency(1000.0);
    bell.setQ(1.0);
    // One-sample blocks make each process call a single glide step.
    bell.prepareToPlay(toneRate, 1, 1);
    const int steps = 96; // 2 ms at 48 kHz
    juce::AudioBuffer<double> one(1, 1);

    bell.setQ(10.0);
    for (int i = 1; i <= steps; ++i)
    {
        one.setSample(0, 0, 0.1);
        bell.process(one);
        // Q glides linearly over 96 steps: after i steps it is 1 + 9i/96, e.g. 5.5 at step 48.
        ASSERT_NEAR(bell.getCurrentQ(), 1.0 + 9.0 * i / steps, 1e-9);
        ASSERT_DOUBLE_EQ(bell.getCurrentFrequency(), 1000.0);
    }
    EXPECT_FALSE(bell.isGliding());

    bell.setFrequency(4000.0);
    for (int i = 1; i <= steps; ++i)
    {
        bell.process(one);
        // Frequency glides geometrically: 1000 × 4^(i/96) passes 2000 Hz halfway, at step 48, and
        // lands on 4000 Hz.
        ASSERT_NEAR(bell.getCurrentFrequency(), 1000.0 * std::pow(4.0, (double) i / steps), 1e-6);
    }
    EXPECT_DOUBLE_EQ(bell.getCurrentFrequency(), 4000.0);
    EXPECT_DOUBLE_EQ(bell.getCurrentQ(), 10.0);
}

TEST(ToneStage, GlidingFilterMatchesTheSettledFilterAfterTheGlide)
{
    // After the glide, the coefficients are those of the new settings: a stage
    // that glided and one prepared at the target agree once the glide's
    // transient has died away.
    HighShelfStage glided, settled;
    glided.setCutoff(500.0);
    glided.prepareToPlay(toneRate, 512, 1);
    glided.setCutoff(5000.0);
    glided.setGain(12.0);
    settled.setCutoff(5000.0);
    settled.setGain(12.0);
    settled.prepareToPlay(toneRate, 512, 1);
    juce::Random random(3);
    juce::AudioBuffer<double> a(1, 512), b(1, 512);
    // 20 blocks of 512 samples let the glide transient die out before the final block is compared
    // sample by sample.
    for (int block = 0; block < 20; ++block)
    {
        tone_test::fillNoise(a, 0.5, random);
        b.makeCopyOf(a);
        glided.process(a);
        settled.process(b);
    }
    for (int i = 0; i < 512; ++i)
        ASSERT_NEAR(a.getSample(0, i), b.getSample(0, i), 1e-9);
}

TEST(ToneStage, ExtremeSettingsStayFiniteAndBounded)
{
    struct Extreme
    {
        double cutoff, resonance, gain;
        float q, choke, fat;
    } extremes[] = {
        { 20.0, 1.0, 24.0, 10.0f, 10.0f, 100.0f },
        { 30000.0, 1.0, -24.0, 0.1f, 10.0f, 100.0f },
        { 20000.0, 1.0, 24.0, 10.0f, 0.1f, 0.0f },
    };
    for (double rate : { 22050.0, 48000.0, 192000.0 })
    {
        for (int type = 1; type <= 9; ++type)
        {
            for (const auto& e : extremes)
            {
                ToneStage stage;
                stage.prepareToPlay(rate, toneBlock, 2);
                juce::Random random(type);
                juce::AudioBuffer<double> buffer(2, toneBlock);
                double peak = 0.0;
                // The first 22 blocks are only checked for finiteness. The peak is taken over the
                // last 18, after the extreme settings have had time to act.
                for (int block = 0; block < 40; ++block)
                {
                    // Alternate the cutoff to keep the filters gliding.
                    const double cutoff = block % 2 == 0 ? e.cutoff : 1000.0;
                    stage.setParameters(type, cutoff, e.resonance, e.gain, e.fat, 0.015f, e.q, 1.0, e.choke);
                    // Noise at amplitude 10 drives the saturating stages hard.
                    tone_test::fillNoise(buffer, 10.0, random);
                    stage.process(buffer);
                    for (int ch = 0; ch < 2; ++ch)
                        for (int i = 0; i < toneBlock; ++i)
                        {
                            const double y = buffer.getSample(ch, i);
                            ASSERT_TRUE(std::isfinite(y)) << "type " << type << " at " << rate;
                            if (block > 21)
                                peak = std::max(peak, std::abs(y));
                        }
                }
                EXPECT_LT(peak, 1e3) << "type " << type << " at " << rate << " cutoff " << e.cutoff;
            }
        }
    }
}

TEST(ToneStage, SteadyStateAndTypeSwitchesAllocateNothing)
{
    ToneStage stage;
    stage.prepareToPlay(toneRate, toneBlock, 2);
    juce::AudioBuffer<double> stereo(2, toneBlock), mono(1, toneBlock);
    juce::Random random(5);
    tone_test::fillNoise(stereo, 0.5, random);
    tone_test::fillNoise(mono, 0.5, random);

    // The counter must see zero allocations across every type in three rounds with changing
    // parameters. That covers each type switch and alternating stereo and mono blocks on a stage
    // prepared for two channels.
    test_support::ScopedAllocationCounter counter;
    for (int round = 0; round < 3; ++round)
    {
        for (int type = 0; type < ToneStage::numTypes; ++type)
        {
            stage.setParameters(type, 300.0 + 1000.0 * round, 0.7, round * 3.0, 40.0f, 0.1f, 2.0f, 0.5, 3.0f);
            stage.process(stereo);
            // The channel count changing mid-stream is followed without allocating.
            stage.process(mono);
        }
    }
    EXPECT_EQ(counter.count(), 0u);
}
