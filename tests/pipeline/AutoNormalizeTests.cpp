/*
 * These tests drive AutoSquashStage and AutoRestoreStage through one shared AutoNormalizeState.
 * The squash stage writes a per-sample gain into state.gainBuffer, and the restore stage divides
 * its input by that gain. The DelayStage helper sits between them as a path with latency. Squasher
 * wraps a state and a prepared squash stage and feeds it stereo blocks, with the right channel at
 * half the left. Every stage is prepared with prepareToPlay before it processes.
 */
#include "pipeline/AudioPipeline.h"
#include "pipeline/AutoSquashStage.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace dsp_core::audio_pipeline;

namespace
{
// 480 samples at 48 kHz is 10 ms, so block counts below read directly as tens of milliseconds: 3
// blocks is 30 ms and 5 blocks is 50 ms.
constexpr double rate = 48000.0;
constexpr int block = 480;

// Delays every channel by a fixed number of samples and reports it.
class DelayStage : public AudioProcessingStage
{
public:
    explicit DelayStage(int delay) : delay(delay) {}
    // The code keeps at least 8 lines because pos has 8 fixed slots. Each line holds delay
    // samples, and the ring index is taken modulo delay, so delay must be positive.
    void prepareToPlay(double, int, int ch) override { line.assign(static_cast<size_t>(std::max(ch, 8)), std::vector<double>(static_cast<size_t>(delay), 0.0)); }
    void process(juce::AudioBuffer<double>& buffer) override
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                auto& l = line[static_cast<size_t>(ch)];
                // The oldest slot is read before it is overwritten, so each output is the input
                // from delay samples earlier. For example, with delay 7, input sample 0 comes out
                // at output sample 7 and the first 7 outputs are zero.
                const double out = l[static_cast<size_t>(pos[ch] % delay)];
                l[static_cast<size_t>(pos[ch] % delay)] = buffer.getSample(ch, i);
                ++pos[ch];
                buffer.setSample(ch, i, out);
            }
    }
    void reset() override {}
    juce::String getName() const override { return "Delay"; }
    // The reported latency equals the real shift of the output, which is what the restore stage
    // relies on when it is given this stage.
    int getLatencySamples() const override { return delay; }

    int delay;
    std::vector<std::vector<double>> line;
    // These are per-channel write counters, which persist across blocks so the ring stays
    // continuous between calls.
    long pos[8]{};
};

double sine(long n, double amplitude, double hz = 100.0)
{
    return amplitude * std::sin(2.0 * juce::MathConstants<double>::pi * hz * static_cast<double>(n) / rate);
}

struct Squasher
{
    // state is declared before squash, so it is constructed first and squash can take its address
    // safely.
    AutoNormalizeState state;
    AutoSquashStage squash{&state};

    explicit Squasher(bool enabled)
    {
        state.enabled = enabled;
        squash.prepareToPlay(rate, block, 2);
    }

    // Runs blocks of a signal; returns the gain of the block's last sample.
    double run(long& n, int blocks, const std::function<double(long)>& signal)
    {
        juce::AudioBuffer<double> buffer(2, block);
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < block; ++i, ++n)
                buffer.setSample(0, i, signal(n)), buffer.setSample(1, i, 0.5 * signal(n));
            squash.process(buffer);
        }
        // Only channel 0 of the gain buffer is read.
        return state.gainBuffer.getSample(0, block - 1);
    }
};
} // namespace

TEST(AutoNormalizeTest, PreparingComputesTheCoefficients)
{
    AutoNormalizeState state;
    state.prepare(48000.0);
    // The time constants in samples at 48 kHz are: attack 24 (0.5 ms), release 9600 (200 ms) and
    // smoothing 96 (2 ms).
    EXPECT_DOUBLE_EQ(state.attackCoef, 1.0 - std::exp(-1.0 / 24.0));
    EXPECT_DOUBLE_EQ(state.releaseCoef, 1.0 - std::exp(-1.0 / 9600.0));
    EXPECT_DOUBLE_EQ(state.smoothingCoef, 1.0 - std::exp(-1.0 / 96.0));
    // The hold is 1920 samples (40 ms) and the ramp is 960 samples (20 ms).
    EXPECT_EQ(state.holdSamples, 1920);
    EXPECT_EQ(state.rampSamples, 960);
    // A zero rate falls back to 44100 for the hold, giving 1764 samples, while sampleRate itself
    // stays 0.
    state.prepare(0.0);
    EXPECT_EQ(state.holdSamples, static_cast<int>(44100 * 0.04));
    EXPECT_EQ(state.sampleRate, 0.0);
}

TEST(AutoNormalizeTest, BringsASteadySineToTheTargetLevel)
{
    Squasher s(true);
    long n = 0;
    const double gain = s.run(n, 50, [](long k) { return sine(k, 0.1); });
    // A 0.1 sine times a gain of 9 gives 0.9. The 50 blocks (500 ms) exceed the 200 ms release, so
    // the gain has settled.
    EXPECT_NEAR(gain, 9.0, 0.09);
}

TEST(AutoNormalizeTest, ReducesGainAtOnceOnAPeakThenHoldsBeforeReleasing)
{
    Squasher s(true);
    long n = 0;
    s.run(n, 50, [](long k) { return sine(k, 0.1); });
    // A full-scale step: the envelope rises within the attack, gain follows without smoothing.
    s.run(n, 1, [](long) { return 1.0; });
    const double* g = s.state.gainBuffer.getReadPointer(0);
    for (int i = 1; i < block; ++i)
        ASSERT_LE(g[i], g[i - 1]) << i;
    // A 1.0 input needs a gain of 0.9 to reach the same 0.9 level.
    EXPECT_NEAR(g[block - 1], 0.9, 1e-3);

    const double envelopeAfterPeak = s.state.envelope;
    // The hold is 1920 samples. Three blocks are 1440 samples, so the envelope is frozen; after
    // two more (2400 total) the release has begun.
    s.run(n, 3, [](long) { return 0.0; }); // 30 ms: within the hold
    EXPECT_EQ(s.state.envelope, envelopeAfterPeak);
    s.run(n, 2, [](long) { return 0.0; }); // past 40 ms: releasing
    EXPECT_LT(s.state.envelope, envelopeAfterPeak);
}

TEST(AutoNormalizeTest, SilenceAndDisablingLeaveUnityGain)
{
    {
        Squasher s(true);
        long n = 0;
        // A 0.0005 level is treated as below the threshold, so the gain stays exactly 1.
        EXPECT_EQ(s.run(n, 5, [](long) { return 0.0005; }), 1.0) << "below threshold";
    }
    Squasher s(true);
    long n = 0;
    s.run(n, 50, [](long k) { return sine(k, 0.1); });
    s.state.enabled = false;
    // With the squash disabled, the gain ramps back to unity. The 960-sample (20 ms) ramp fits
    // inside these 30 ms.
    const double afterRamp = s.run(n, 3, [](long k) { return sine(k, 0.1); }); // 30 ms
    EXPECT_NEAR(afterRamp, 1.0, 1e-3);
    EXPECT_EQ(s.run(n, 2, [](long k) { return sine(k, 0.1); }), 1.0);
}

TEST(AutoNormalizeTest, RestoreTreatsNonPositiveGainsAsUnity)
{
    AutoNormalizeState state;
    AutoRestoreStage restore(&state);
    restore.prepareToPlay(rate, 4, 1);
    const double gains[] = {2.0, 0.0, -1.0, 0.5};
    for (int i = 0; i < 4; ++i)
        state.gainBuffer.setSample(0, i, gains[i]);
    juce::AudioBuffer<double> buffer(1, 4);
    for (int i = 0; i < 4; ++i)
        buffer.setSample(0, i, 1.0);
    restore.process(buffer);
    // The restore divides by each gain: 1/2.0 = 0.5 and 1/0.5 = 2.0, while 0 and -1 leave the
    // input unchanged.
    const double expected[] = {0.5, 1.0, 1.0, 2.0};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(buffer.getSample(0, i), expected[i]) << i;
}

// Squash, a path that delays by some samples, restore: the restore must divide
// by the gain of the sample it receives, or level jumps turn into spikes.
TEST(AutoNormalizeTest, SquashThenRestoreReturnsTheInputThroughADelayingPath)
{
    // Delay 0 builds the chain with no middle stage at all.
    for (int delay : {0, 7, 33})
    {
        AutoNormalizeState state;
        state.enabled = true;
        AudioPipeline chain;
        auto squash = std::make_unique<AutoSquashStage>(&state);
        std::unique_ptr<AudioProcessingStage> path = delay > 0 ? std::make_unique<DelayStage>(delay) : nullptr;
        auto restore = std::make_unique<AutoRestoreStage>(&state);
        if (path != nullptr)
            restore->setDelayingStages({path.get()});
        chain.addStage(std::move(squash), StageId::autoSquash);
        if (path != nullptr)
            chain.addStage(std::move(path), "delay");
        chain.addStage(std::move(restore), StageId::autoRestore);
        chain.prepareToPlay(rate, 256, 2);

        // Level jumps force immediate gain reductions.
        auto signal = [](long k) { return sine(k, (k / 2000) % 2 == 0 ? 0.05 : 0.8, 440.0); };
        juce::AudioBuffer<double> buffer(2, 256);
        long n = 0;
        double worst = 0.0;
        for (int b = 0; b < 60; ++b)
        {
            const long first = n;
            for (int i = 0; i < 256; ++i, ++n)
                buffer.setSample(0, i, signal(n)), buffer.setSample(1, i, -signal(n));
            chain.process(buffer);
            for (int i = 0; i < 256; ++i)
            {
                // The expected output is the input shifted by delay samples, and it is zero before
                // the first delayed sample arrives.
                const long source = first + i - delay;
                const double expected = source < 0 ? 0.0 : signal(source);
                worst = std::max(worst, std::abs(buffer.getSample(0, i) - expected));
                worst = std::max(worst, std::abs(buffer.getSample(1, i) + expected));
            }
        }
        EXPECT_LT(worst, 1e-12) << "delay " << delay;
    }
}
