/*
 * Checks the modulator stages, each of which writes its result into a double it was given at
 * construction and leaves the audio alone. LfoStage is tested through its static waveform and
 * noise functions, then as a running stage in Hz and in tempo-synced beats against a transport
 * position. EnvelopeFollowerStage is driven by the follow helper over whole seconds of a signal to
 * check RMS level, attack and release, high-pass and side-chain input. ModulatorSlotStage switches
 * between the two, updates a ModulatorDisplayRing, and must not allocate while processing.
 */
#include "pipeline/ModulatorSlotStage.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace dsp_core::audio_pipeline;

namespace
{
// At this rate a 480-sample block is 10 ms.
constexpr double modulatorRate = 48000.0;

void fill(juce::AudioBuffer<double>& buffer, const std::function<double(int)>& signal, int& t)
{
    // t is advanced through the reference so successive blocks continue the same signal; every
    // channel gets the same value.
    for (int i = 0; i < buffer.getNumSamples(); ++i, ++t)
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.setSample(ch, i, signal(t));
}

double sine(double hz, int t, double amplitude = 1.0)
{
    return amplitude * std::sin(2.0 * juce::MathConstants<double>::pi * hz * t / modulatorRate);
}

// Runs a follower over seconds of a signal in 480-sample blocks; returns its last output.
double follow(EnvelopeFollowerStage& follower, double& output, double seconds,
              const std::function<double(int)>& signal, int channels = 2)
{
    juce::AudioBuffer<double> buffer(channels, 480);
    int t = 0;
    // Whole 480-sample blocks only: 0.5 s gives 50 blocks. t restarts at 0 on each call, so each
    // call starts the signal from its beginning.
    for (int block = 0; block < (int) (seconds * modulatorRate / 480.0); ++block)
    {
        fill(buffer, signal, t);
        follower.process(buffer);
    }
    // Returns the value the follower wrote, so output must be the same double the follower was
    // built with.
    return output;
}
} // namespace

TEST(LfoStage, WaveformsOverOneCycle)
{
    struct Case
    {
        int shape;
        double phase, expected;
    } cases[] = {
        { LfoStage::sine, 0.0, 0.5 },     { LfoStage::sine, 0.25, 1.0 },    { LfoStage::sine, 0.75, 0.0 },
        { LfoStage::triangle, 0.0, 0.0 }, { LfoStage::triangle, 0.25, 0.5 }, { LfoStage::triangle, 0.5, 1.0 },
        { LfoStage::saw, 0.3, 0.3 },      { LfoStage::square, 0.49, 1.0 },  { LfoStage::square, 0.5, 0.0 },
        { LfoStage::off, 0.3, 0.0 },      { 9, 0.3, 0.0 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR(LfoStage::waveform(c.shape, c.phase, 0.0, LfoStage::defaultSeed), c.expected, 1e-12)
            << "shape " << c.shape << " phase " << c.phase;
}

TEST(LfoStage, RandomShapeIsDeterministicNoise)
{
    for (int i = -3; i <= 3; ++i)
        EXPECT_EQ(LfoStage::gradientNoise(i, LfoStage::defaultSeed), 0.0) << i;

    double minValue = 1.0, maxValue = 0.0;
    int differentSeeds = 0;
    for (int i = 0; i < 400; ++i)
    {
        // A step of 0.037 puts most samples between integers, where the noise is not zero.
        const double cycles = i * 0.037;
        const double v = LfoStage::waveform(LfoStage::random, 0.0, cycles, LfoStage::defaultSeed);
        // The random shape depends on cycles alone; the phase argument makes no difference.
        EXPECT_EQ(v, LfoStage::waveform(LfoStage::random, 0.5, cycles, LfoStage::defaultSeed));
        minValue = std::min(minValue, v);
        maxValue = std::max(maxValue, v);
        // Counted as different when another seed moves the value by more than 1e-6; over 300 of
        // the 400 positions must differ.
        if (std::abs(v - LfoStage::waveform(LfoStage::random, 0.0, cycles, 12345u)) > 1e-6)
            ++differentSeeds;
    }
    EXPECT_GE(minValue, 0.0);
    EXPECT_LE(maxValue, 1.0);
    EXPECT_GT(maxValue - minValue, 0.3) << "the noise moves";
    EXPECT_GT(differentSeeds, 300) << "the seed changes the pattern";
}

TEST(LfoStage, FreeRunningInHertz)
{
    double out = -1.0;
    LfoStage lfo(&out);
    lfo.prepareToPlay(modulatorRate, 480, 2);
    lfo.setEnabled(true);
    lfo.setShape(LfoStage::saw);
    lfo.setRate(1.0);
    juce::AudioBuffer<double> block(2, 480);
    lfo.process(block);
    // 1 Hz over 480 samples at 48 kHz advances the phase by 0.01, and the saw output equals it.
    EXPECT_NEAR(lfo.getPhase(), 0.01, 1e-12);
    EXPECT_NEAR(out, 0.01, 1e-12);

    // A phase offset of 90 degrees moves the output by a quarter cycle.
    lfo.setPhaseOffset(90.0 / 360.0);
    lfo.process(block);
    // The phase has reached 0.02; adding the 0.25 offset gives a saw output of 0.27.
    EXPECT_NEAR(out, 0.27, 1e-9);

    // 100 blocks of 0.01 s at 1 Hz: one cycle wraps back.
    for (int i = 0; i < 98; ++i)
        lfo.process(block);
    EXPECT_NEAR(lfo.getPhase(), 0.0, 1e-9);
    // After 100 blocks the phase wraps to 0 while the cycle count keeps the whole cycle.
    EXPECT_NEAR(lfo.getCycles(), 1.0, 1e-9);

    lfo.reset();
    EXPECT_EQ(out, 0.0);
    EXPECT_EQ(lfo.getPhase(), 0.0);

    // Disabled or shape Off: output 0.
    lfo.setEnabled(false);
    // Set to a non-zero value so the test shows that the disabled LFO writes 0.
    out = 0.7;
    lfo.process(block);
    EXPECT_EQ(out, 0.0);
}

TEST(LfoStage, TempoSyncedDivisionsAndFlavours)
{
    struct Case
    {
        int division, flavour;
        double ppq;
        bool playing;
        int blockSize;
        double expectedCycles, expectedPhase;
    } cases[] = {
        // Locked to the song position at the block's last sample.
        { 2, 0, 10.5, true, 1, 10.5, 0.5 },
        { 1, 2, 10.5, true, 1, 14.0, 0.0 },     // dotted 1/8 = 0.75 beats
        { 0, 1, 1.0, true, 1, 6.0, 0.0 },       // triplet 1/16 = 1/6 beat
        { 4, 0, 6.0, true, 1, 1.5, 0.5 },       // one bar
        { 6, 0, 8.0, true, 1, 0.5, 0.5 },       // four bars
        { 2, 0, 1.0, true, 481, 1.02, 0.02 },   // 480 samples on at 120 BPM = 0.02 beats
        { 2, 0, -0.25, true, 1, -0.25, 0.75 },  // pre-roll wraps into [0, 1)
        // Stopped: free-running at the tempo (120 BPM, quarter notes: 2 Hz).
        { 2, 0, 10.5, false, 480, 0.02, 0.02 },
        { 3, 0, 10.5, false, 480, 0.01, 0.01 },
    };
    for (const auto& c : cases)
    {
        double out = 0.0;
        LfoStage lfo(&out);
        lfo.prepareToPlay(modulatorRate, 512, 2);
        lfo.setEnabled(true);
        lfo.setShape(LfoStage::saw);
        lfo.setUnits(LfoStage::beats);
        lfo.setDivision(c.division);
        lfo.setFlavour(c.flavour);
        lfo.setTransport(120.0, c.ppq, c.playing);
        juce::AudioBuffer<double> block(1, c.blockSize);
        lfo.process(block);
        EXPECT_NEAR(lfo.getCycles(), c.expectedCycles, 1e-9) << c.division << "/" << c.flavour << " at " << c.ppq;
        EXPECT_NEAR(lfo.getPhase(), c.expectedPhase, 1e-9) << c.division << "/" << c.flavour << " at " << c.ppq;
    }

    // Without a tempo the rate in Hz applies.
    double out = 0.0;
    LfoStage lfo(&out);
    lfo.prepareToPlay(modulatorRate, 512, 2);
    lfo.setEnabled(true);
    lfo.setUnits(LfoStage::beats);
    lfo.setRate(5.0);
    // A tempo of 0 falls back to the Hz rate: 5 Hz over 0.01 s is phase 0.05.
    lfo.setTransport(0.0, 3.0, true);
    juce::AudioBuffer<double> block(1, 480);
    lfo.process(block);
    EXPECT_NEAR(lfo.getPhase(), 0.05, 1e-12);
}

TEST(LfoStage, PlaybackFromTheSamePositionRepeatsTheModulation)
{
    const auto playFrom = [](double startPpq, int blocksBefore)
    {
        double out = 0.0;
        LfoStage lfo(&out);
        lfo.prepareToPlay(modulatorRate, 256, 2);
        lfo.setEnabled(true);
        lfo.setShape(LfoStage::random);
        lfo.setUnits(LfoStage::beats);
        lfo.setDivision(1);
        juce::AudioBuffer<double> block(2, 256);
        // Some history: free-running, then playing elsewhere.
        for (int i = 0; i < blocksBefore; ++i)
        {
            // History before the test run alternates between playing and stopped at other
            // positions.
            lfo.setTransport(128.0, 40.0 + i, i % 2 == 0);
            lfo.process(block);
        }
        std::vector<double> values;
        for (int i = 0; i < 50; ++i)
        {
            // Advances the position by one 256-sample block at 128 BPM, in beats, so each block
            // follows on from the last.
            lfo.setTransport(128.0, startPpq + i * 256 * 128.0 / 60.0 / modulatorRate, true);
            lfo.process(block);
            values.push_back(out);
        }
        return values;
    };
    // The same start position yields the same sequence whatever came before it, while a different
    // start yields a different one.
    EXPECT_EQ(playFrom(17.25, 0), playFrom(17.25, 7));
    EXPECT_NE(playFrom(17.25, 0), playFrom(33.0, 0));
}

TEST(EnvelopeFollower, FollowsTheRmsLevelInDecibels)
{
    double out = -1.0;
    EnvelopeFollowerStage follower(&out);
    follower.prepareToPlay(modulatorRate, 480, 2);

    // Off: disabled, writes 0 every block.
    EXPECT_EQ(follow(follower, out, 0.1, [](int) { return 1.0; }), 0.0);

    follower.setEnabled(true);
    // A ±1 square with a 48-sample period has RMS 1; the output must get close to it but not
    // overshoot.
    const double square = follow(follower, out, 0.5, [](int t) { return (t / 24) % 2 == 0 ? 1.0 : -1.0; });
    EXPECT_GT(square, 0.99);
    EXPECT_LE(square, 1.0);

    // A -20 dB sine: RMS 0.1/sqrt 2, and input gain scales the level.
    follower.reset();
    EXPECT_EQ(out, 0.0);
    // The value written is the linear RMS level: a 0.1-amplitude sine gives about 0.0707.
    EXPECT_NEAR(follow(follower, out, 0.5, [](int t) { return sine(1000.0, t, 0.1); }), 0.1 / std::sqrt(2.0), 0.002);
    follower.setInputGain(2.0);
    EXPECT_NEAR(follow(follower, out, 0.5, [](int t) { return sine(1000.0, t, 0.1); }), 0.2 / std::sqrt(2.0), 0.004);

    // Silence: the envelope falls to the -120 dB floor and the output to 0.
    follower.setInputGain(1.0);
    follower.setReleaseTime(0.01);
    follower.updateCoefficients();
    // 1e-6 is the -120 dB floor in linear terms; the small margin allows for rounding.
    EXPECT_LT(follow(follower, out, 1.0, [](int) { return 0.0; }), 1.001e-6);
    EXPECT_NEAR(follower.getEnvelopeDb(), -120.0, 1e-3);
}

TEST(EnvelopeFollower, AttackAndReleaseTimesShapeTheEnvelope)
{
    // Level after 20 ms of a full-scale tone, and after 100 ms of silence that follows it.
    const auto measure = [](double attack, double release)
    {
        double out = 0.0;
        EnvelopeFollowerStage follower(&out);
        follower.prepareToPlay(modulatorRate, 480, 1);
        follower.setEnabled(true);
        follower.setAttackTime(attack);
        follower.setReleaseTime(release);
        follower.updateCoefficients();
        // Half a second of silence first, so every measurement starts from the floor.
        follow(follower, out, 0.5, [](int) { return 0.0; }, 1);
        // Two blocks, 20 ms, of a full-scale tone measure the rise; the 0.5 s of tone that follow
        // bring the envelope to full level before the release is measured.
        const double attacked = follow(follower, out, 0.02, [](int t) { return sine(500.0, t); }, 1);
        follow(follower, out, 0.5, [](int t) { return sine(500.0, t); }, 1);
        const double released = follow(follower, out, 0.1, [](int) { return 0.0; }, 1);
        return std::make_pair(attacked, released);
    };
    const auto fast = measure(0.001, 0.05);
    const auto slow = measure(0.05, 0.5);
    // Zero times must be at least as fast as the 1 ms attack and 50 ms release in both directions.
    const auto instant = measure(0.0, 0.0);
    EXPECT_GT(fast.first, 4.0 * slow.first) << "a short attack rises faster";
    EXPECT_LT(fast.second, 0.5 * slow.second) << "a short release falls faster";
    EXPECT_GE(instant.first, fast.first);
    EXPECT_LE(instant.second, fast.second);
}

TEST(EnvelopeFollower, HighPassIgnoresLowFrequencies)
{
    const auto level = [](double hpf, double toneHz)
    {
        double out = 0.0;
        EnvelopeFollowerStage follower(&out);
        follower.prepareToPlay(modulatorRate, 480, 2);
        follower.setEnabled(true);
        follower.setHighPassFrequency(hpf);
        return follow(follower, out, 0.5, [toneHz](int t) { return sine(toneHz, t, 0.5); });
    };
    // A 500 Hz high-pass must pull a 30 Hz tone below a tenth of its unfiltered level while 8 kHz
    // stays within 0.01.
    EXPECT_LT(level(500.0, 30.0), 0.1 * level(0.0, 30.0));
    EXPECT_NEAR(level(500.0, 8000.0), level(0.0, 8000.0), 0.01);
    EXPECT_NEAR(level(10.0, 30.0), level(0.0, 30.0), 1e-12) << "below 20 Hz the high-pass is off";
    // Settings above 500 Hz are held at 500 Hz.
    EXPECT_NEAR(level(2000.0, 400.0), level(500.0, 400.0), 1e-12);
}

TEST(EnvelopeFollower, FollowsTheSideChainInsteadOfTheBlock)
{
    double out = 0.0;
    EnvelopeFollowerStage follower(&out);
    follower.prepareToPlay(modulatorRate, 512, 2);
    follower.setEnabled(true);

    // The side-chain buffer is twice the block length; only the first 256 samples are refreshed
    // each time, and the rest are cleared to zero.
    juce::AudioBuffer<double> sidechain(2, 512);
    juce::AudioBuffer<double> block(2, 256);
    int t = 0;
    for (int i = 0; i < 100; ++i)
    {
        // Host blocks of 256: the side-chain buffer holds 256 new samples and stale zeros after them.
        sidechain.clear();
        for (int s = 0; s < 256; ++s, ++t)
            for (int ch = 0; ch < 2; ++ch)
                sidechain.setSample(ch, s, (t / 24) % 2 == 0 ? 0.5 : -0.5);
        block.clear();
        follower.setSidechain(&sidechain);
        follower.process(block);
    }
    // A ±0.5 square has RMS 0.5; if the stale zeros were read too, the level would sit well below
    // that.
    EXPECT_NEAR(out, 0.5, 0.005) << "only the block's length of the side chain is followed";

    // Back to the main signal, which is silent here.
    follower.setSidechain(nullptr);
    // A 1 ms release lets the level drop to the floor within the 100 silent blocks.
    follower.setReleaseTime(0.001);
    follower.updateCoefficients();
    for (int i = 0; i < 100; ++i)
        follower.process(block);
    EXPECT_LT(out, 1.001e-6);
}

TEST(ModulatorSlot, TypeSwitchesAndDisplayRing)
{
    double out = 0.0;
    ModulatorDisplayRing ring;
    ModulatorSlotStage slot(&out);
    slot.prepareToPlay(modulatorRate, 480, 2);
    slot.setDisplayRing(&ring);
    EXPECT_EQ(slot.getName(), "ModulatorSlot");
    EXPECT_EQ(ring.type.load(), 0);
    // One ring entry per 28 samples.
    EXPECT_EQ(slot.getEnvelopeFollower().getRingDecimation(), 28);

    // Envelope: one ring entry per 28 samples, one counter step per block.
    slot.getEnvelopeFollower().setEnabled(true);
    // 280-sample blocks give 10 ring entries each, so 10 blocks fill 100 entries and step the
    // counter 10 times.
    juce::AudioBuffer<double> block(2, 280);
    for (int i = 0; i < 10; ++i)
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill(block.getWritePointer(ch), 0.5, 280);
        slot.process(block);
    }
    EXPECT_EQ(ring.writeIndex.load(), 100);
    EXPECT_EQ(ring.updateCounter.load(), 10u);
    EXPECT_GT(out, 0.0);
    // The newest ring entry tracks the value written to out.
    EXPECT_NEAR(ring.values[99].load(), out, 1e-3);
    // The slot never changes the audio.
    EXPECT_EQ(block.getSample(1, 279), 0.5);

    // To LFO: the follower is disabled, the output zeroed, the ring told once.
    slot.setType(ModulatorSlotStage::lfo);
    EXPECT_EQ(out, 0.0);
    EXPECT_FALSE(slot.getEnvelopeFollower().isEnabled());
    EXPECT_EQ(ring.type.load(), 1);
    // The type switch steps the counter once, from 10 to 11.
    EXPECT_EQ(ring.updateCounter.load(), 11u);
    slot.setType(ModulatorSlotStage::lfo);
    EXPECT_EQ(ring.updateCounter.load(), 11u) << "same type: nothing happens";

    auto& lfo = slot.getLfo();
    lfo.setEnabled(true);
    lfo.setShape(LfoStage::saw);
    lfo.setRate(2.0);
    slot.process(block);
    // A 2 Hz saw over 280 samples gives phase 280 · 2 / 48000 ≈ 0.0117, which the ring also
    // receives as lfoPhase.
    EXPECT_NEAR(out, 280.0 * 2.0 / modulatorRate, 1e-12);
    EXPECT_NEAR(ring.lfoPhase.load(), out, 1e-12);
    EXPECT_EQ(ring.updateCounter.load(), 11u) << "the LFO does not move the envelope counter";

    // Back to the follower: the LFO is disabled.
    slot.setType(ModulatorSlotStage::envelopeFollower);
    EXPECT_FALSE(lfo.isEnabled());
    EXPECT_EQ(ring.type.load(), 0);

    slot.reset();
    EXPECT_EQ(out, 0.0);
}

TEST(ModulatorSlot, SteadyStateAllocatesNothingAsTheSideChainChanges)
{
    double out = 0.0;
    ModulatorDisplayRing ring;
    ModulatorSlotStage slot(&out);
    slot.prepareToPlay(modulatorRate, 256, 2);
    slot.setDisplayRing(&ring);
    auto& follower = slot.getEnvelopeFollower();
    follower.setEnabled(true);
    follower.setHighPassFrequency(120.0);

    juce::AudioBuffer<double> block(2, 256), mono(1, 256), stereo(2, 256), wide(6, 256);
    // Every buffer is allocated and filled before the counter starts, so only the stage's own work
    // is counted.
    for (auto* b : { &block, &mono, &stereo, &wide })
        for (int ch = 0; ch < b->getNumChannels(); ++ch)
            for (int i = 0; i < 256; ++i)
                b->setSample(ch, i, sine(300.0, i, 0.5));

    test_support::ScopedAllocationCounter counter;
    for (int round = 0; round < 4; ++round)
    {
        // The side-chain source changes each pass, from none to mono, stereo and six channels,
        // together with the filter and attack settings.
        for (const juce::AudioBuffer<double>* source : { (const juce::AudioBuffer<double>*) nullptr,
                                                          (const juce::AudioBuffer<double>*) &mono,
                                                          (const juce::AudioBuffer<double>*) &stereo,
                                                          (const juce::AudioBuffer<double>*) &wide })
        {
            follower.setSidechain(source);
            follower.setHighPassFrequency(100.0 + 50.0 * round);
            follower.setAttackTime(0.001 * (round + 1));
            follower.updateCoefficients();
            slot.process(block);
        }
        // Alternates the slot type each round, so the switches between types also fall inside the
        // counted region.
        slot.setType(round % 2 == 0 ? ModulatorSlotStage::lfo : ModulatorSlotStage::envelopeFollower);
        slot.getLfo().setEnabled(round % 2 == 0);
        slot.getLfo().setShape(LfoStage::random);
        slot.process(block);
        // Switching to the LFO disables the follower, so it is re-enabled to keep the next round's
        // follower passes active.
        follower.setEnabled(true);
    }
    EXPECT_EQ(counter.count(), 0u);
}
