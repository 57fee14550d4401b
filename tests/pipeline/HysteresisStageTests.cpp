/*
 * Checks HysteresisStage against a 0.6-amplitude 220 Hz sine by comparing channel 0 of the output
 * with the input itself, which is what the stage yields through the identity table. Runner keeps
 * one engine and one stage and feeds them consecutive blocks, recording channel 0 so any span can
 * be checked afterwards. The tests walk the stage's states: steady when enabled before prepare,
 * preCharge then fadeIn when switched on, fadeOut when switched off. They also check that reset
 * and restartSwitchOn move those states and that enable requests made mid-transition wait for it
 * to end.
 */
#include "pipeline/HysteresisStage.h"

#include "engine/SeamlessTransferFunction.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace dsp_core;
using namespace dsp_core::audio_pipeline;

namespace
{
constexpr double hysteresisRate = 44100.0;
// 0.025 · 44100 = 1102.5, so the stage's fade is expected to be 1102 samples.
constexpr int fade = 1102; // 25 ms at 44.1 kHz

// Depends only on the absolute sample index, so deviationFromPlain can recompute the input for any
// recorded sample.
double input(long n) { return 0.6 * std::sin(2.0 * juce::MathConstants<double>::pi * 220.0 * static_cast<double>(n) / hysteresisRate); }

// Runs blocks of the test signal through the stage, recording channel 0.
struct Runner
{
    SeamlessTransferFunction engine;
    // The stage is given the engine's address; declaring engine first means it is constructed
    // before the stage and destroyed after it.
    HysteresisStage stage{&engine};
    // Samples fed so far across all run calls, which keeps the sine continuous from block to
    // block.
    long n = 0;
    std::vector<double> out;

    explicit Runner(bool enabled, int channels = 2)
    {
        stage.setEnabled(enabled);
        stage.prepareToPlay(hysteresisRate, 64, channels);
    }

    void run(int frames, int block = 64, int channels = 2)
    {
        juce::AudioBuffer<double> buffer(channels, block);
        while (frames > 0)
        {
            const int len = std::min(block, frames);
            // Shrinks the buffer for a short last block; the final argument keeps the storage
            // allocated at full size.
            buffer.setSize(channels, len, false, false, true);
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < len; ++i)
                    buffer.setSample(ch, i, input(n + i));
            stage.process(buffer);
            for (int i = 0; i < len; ++i)
                out.push_back(buffer.getSample(0, i));
            n += len;
            frames -= len;
        }
    }

    // Largest deviation from the plain (identity table) output over [from, to).
    double deviationFromPlain(long from, long to) const
    {
        double worst = 0.0;
        for (long k = from; k < to; ++k)
            worst = std::max(worst, std::abs(out[static_cast<size_t>(k)] - input(k)));
        return worst;
    }
};

// Fills the table with 0.5·x and lets the crossfade to it finish.
void loadHalfTable(Runner& r)
{
    // ASSERT_NE in a void helper only returns from the helper, so the caller goes on with the
    // default table.
    auto* table = r.engine.getLutState().beginWrite(false);
    ASSERT_NE(table, nullptr);
    for (int i = 0; i < transferTableSize; ++i)
        table->values[static_cast<size_t>(i)] = 0.5 * (2.0 * i / (transferTableSize - 1) - 1.0);
    r.engine.getLutState().publish(0, false);
    // The crossfade length is 220 samples (see the first test), so 2048 samples finish it with
    // room to spare.
    r.run(2048);
}
} // namespace

TEST(HysteresisStageTest, PreparingSetsModelsAndTableRate)
{
    Runner r(true);
    EXPECT_EQ(r.stage.getFadeLength(), fade);
    // 220 samples is 5 ms at 44.1 kHz.
    EXPECT_EQ(r.engine.getLutState().getCrossfadeLength(), 220);
    const auto& model = r.stage.getModel(1);
    EXPECT_EQ(model.coercivity, 0.4);
    EXPECT_EQ(model.shape, 1.0);
    EXPECT_EQ(model.inverseShape, 1.0);
    EXPECT_EQ(model.timeStep, 1.0 / hysteresisRate);
    EXPECT_EQ(r.stage.getName(), "Hysteresis");
    EXPECT_EQ(r.stage.getLatencySamples(), 0);
}

TEST(HysteresisStageTest, EnabledFromTheStartRunsTheModelsAtOnce)
{
    Runner r(true);
    r.run(64);
    EXPECT_EQ(r.stage.getState(), HysteresisStage::State::steady);

    // This reference must be configured exactly as the stage configures its models; the per-sample
    // match at 1e-9 breaks if either side changes.
    HysteresisModel reference;
    reference.setAnhystereticFunction([&r](double x) { return r.engine.processSample(x); });
    reference.setAnhystereticDerivative([&r](double x) {
        const auto& lut = r.engine.getLutState();
        return lut.slope(lut.getFrontTable(), x);
    });
    reference.timeStep = 1.0 / hysteresisRate;
    // 441 samples is 10 ms at this rate.
    reference.setRampLength(441);
    reference.coercivity = 0.4;
    reference.shape = reference.inverseShape = 1.0;
    for (long k = 0; k < 64; ++k)
        EXPECT_NEAR(r.out[static_cast<size_t>(k)], reference.processSample(input(k)), 1e-9) << k;
    // Guards against a trivial match: the model must really bend the signal.
    EXPECT_GT(r.deviationFromPlain(0, 64), 1e-3);
}

TEST(HysteresisStageTest, SwitchingOnPreChargesThenFadesIn)
{
    Runner r(false);
    r.run(640);
    EXPECT_LT(r.deviationFromPlain(0, 640), 1e-12);

    r.stage.setEnabled(true);
    r.run(18 * 64);
    // 1102 = 17·64 + 14: the 18th block ends the pre-charge and starts the fade-in.
    EXPECT_EQ(r.stage.getState(), HysteresisStage::State::fadeIn);
    // 18·64 = 1152, and 1152 − 1102 leaves 50 samples already into the fade-in.
    EXPECT_EQ(r.stage.getFadePosition(), 18 * 64 - fade);
    EXPECT_LT(r.deviationFromPlain(640, 640 + fade), 1e-12) << "plain output during pre-charge";

    r.run(fade);
    EXPECT_EQ(r.stage.getState(), HysteresisStage::State::steady);
    EXPECT_TRUE(r.stage.wasLastEnabled());
    // 640 + 1152 + 1102 = 2894 = 640 + 2·1102 + 50, the total number of samples run so far.
    const long end = 640 + 2 * fade + 50;
    EXPECT_GT(r.deviationFromPlain(end - 200, end), 1e-3);
}

TEST(HysteresisStageTest, SwitchingOffFadesBackToPlain)
{
    Runner r(true);
    r.run(640);
    r.stage.setEnabled(false);
    // One sample short of the fade length still leaves the stage fading out; the next sample ends
    // it.
    r.run(fade - 1);
    EXPECT_EQ(r.stage.getState(), HysteresisStage::State::fadeOut);
    r.run(1);
    EXPECT_EQ(r.stage.getState(), HysteresisStage::State::steady);
    EXPECT_FALSE(r.stage.wasLastEnabled());
    r.run(640);
    EXPECT_LT(r.deviationFromPlain(640 + fade, 640 + fade + 640), 1e-12);
}

TEST(HysteresisStageTest, RequestsDuringATransitionWaitForItsEnd)
{
    struct Case
    {
        const char* name;
        int switchOffAfter; // frames after switching on
        int totalFrames;    // until steady plain again
    };
    // Off during the pre-charge: pre-charge, fade-in and fade-out all run.
    // Off during the fade-in: the same.
    for (const auto& c : {Case{"pre-charge", 100, 3 * fade}, Case{"fade-in", fade + 100, 3 * fade}})
    {
        Runner r(false);
        r.stage.setEnabled(true);
        r.run(c.switchOffAfter, 50);
        r.stage.setEnabled(false);
        // Stops one sample before the expected end of the three transitions.
        r.run(c.totalFrames - c.switchOffAfter - 1, 50);
        EXPECT_NE(r.stage.getState(), HysteresisStage::State::steady) << c.name;
        r.run(1);
        EXPECT_EQ(r.stage.getState(), HysteresisStage::State::steady) << c.name;
        EXPECT_FALSE(r.stage.wasLastEnabled()) << c.name;
        r.run(200);
        // The runner started at sample 0 with the switch-on, so totalFrames is also the absolute
        // index where plain output resumes.
        EXPECT_LT(r.deviationFromPlain(c.totalFrames, c.totalFrames + 200), 1e-12) << c.name;
    }
}

TEST(HysteresisStageTest, ResetDuringSwitchOnGoesStraightToHysteresis)
{
    Runner r(false);
    r.stage.setEnabled(true);
    r.run(300);
    EXPECT_EQ(r.stage.getState(), HysteresisStage::State::preCharge);
    // Reset during the pre-charge skips the rest of the transition and leaves the models running.
    r.stage.reset();
    EXPECT_TRUE(r.stage.wasLastEnabled());
    r.run(64);
    EXPECT_EQ(r.stage.getState(), HysteresisStage::State::steady);
    // Exact equality: the model's last input must be the final sample of the block just run.
    EXPECT_EQ(r.stage.getModel(0).previousH, input(r.n - 1));
}

TEST(HysteresisStageTest, RestartSwitchOnRunsTheWholeTransition)
{
    Runner r(true);
    r.run(64);
    r.stage.restartSwitchOn();
    EXPECT_EQ(r.stage.getState(), HysteresisStage::State::preCharge);
    // The restart also clears the model's magnetisation.
    EXPECT_EQ(r.stage.getModel(0).M, 0.0);
    // A re-prepare before the next block (a deferred factor change) keeps it armed.
    r.stage.prepareToPlay(hysteresisRate * 2, 128, 2);
    r.stage.prepareToPlay(hysteresisRate, 64, 2);
    EXPECT_EQ(r.stage.getState(), HysteresisStage::State::preCharge);
    // Two fade lengths cover the pre-charge and the fade-in.
    r.run(2 * fade);
    EXPECT_EQ(r.stage.getState(), HysteresisStage::State::steady);
}

TEST(HysteresisStageTest, PlainModeShapesEveryChannelHysteresisOnlyTwo)
{
    for (bool enabled : {false, true})
    {
        Runner r(enabled, 4);
        loadHalfTable(r);
        juce::AudioBuffer<double> buffer(4, 32);
        for (int ch = 0; ch < 4; ++ch)
            for (int i = 0; i < 32; ++i)
                buffer.setSample(ch, i, 0.4);
        r.stage.process(buffer);
        // With hysteresis on, channels past the second pass through unchanged; off, every channel
        // goes through the half table, so 0.4 becomes 0.2.
        EXPECT_NEAR(buffer.getSample(2, 31), enabled ? 0.4 : 0.2, 1e-12);
        EXPECT_NEAR(buffer.getSample(3, 0), enabled ? 0.4 : 0.2, 1e-12);
        if (!enabled)
            EXPECT_NEAR(buffer.getSample(0, 0), 0.2, 1e-12);
    }
}

TEST(HysteresisStageTest, NonFiniteInputRestartsTheModelWithSilence)
{
    Runner r(true);
    r.run(256);
    juce::AudioBuffer<double> buffer(2, 2);
    buffer.setSample(0, 0, std::nan(""));
    buffer.setSample(1, 0, 0.3);
    buffer.setSample(0, 1, 0.0);
    buffer.setSample(1, 1, 0.3);
    r.stage.process(buffer);
    // The NaN sample and the sample after it both come out as zero on that channel.
    EXPECT_EQ(buffer.getSample(0, 0), 0.0);
    EXPECT_EQ(buffer.getSample(0, 1), 0.0);
    EXPECT_TRUE(std::isfinite(buffer.getSample(1, 0)));
}
