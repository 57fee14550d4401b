/*
 * Drives the whole processing chain through processBlock and checks what the host hears: the first
 * block's fade from dry input, float and double agreement, the side-chain follower across host
 * block lengths, reported latency against a measured impulse, modulation amount and depth scaling,
 * slot type switches reaching the display ring, oversampling changes from another thread, long
 * host blocks split into prepared slices, and non-finite parameter or side-chain values. Each
 * Instance pairs temporary roots with a processor. Most tests run two identically set instances
 * fed in different ways and require their outputs to match closely.
 */
#include "processor/PluginAudioProcessor.h"
#include "processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

namespace
{
constexpr double rate = 48000.0;

// Roots are declared first so they exist for the whole life of the processor.
struct Instance
{
    processor_test::TempRoots roots;
    PluginAudioProcessor processor;

    void set(const char* id, float plain)
    {
        auto* p = processor.getValueTreeState().getParameter(id);
        p->setValueNotifyingHost(p->convertTo0to1(plain));
    }

    // Input bus 1 becomes stereo or disabled; a failed ASSERT inside this helper only returns from
    // the helper, not from the calling test.
    void enableSidechain(bool enabled)
    {
        auto layout = processor.getBusesLayout();
        layout.inputBuses.getReference(1) = enabled ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::disabled();
        ASSERT_TRUE(processor.setBusesLayout(layout));
    }
};

// Amplitude-modulated sine: carrier 0.02 rad per sample, channel offset 0.7 rad, and a slow
// envelope between 0.2 and 1.0; phase advances per sample so calls continue the signal, and the
// same values reach float and double buffers.
template <typename Sample>
void fill(juce::AudioBuffer<Sample>& b, int channels, long& phase, double amplitude = 0.6)
{
    for (int i = 0; i < b.getNumSamples(); ++i, ++phase)
        for (int ch = 0; ch < channels; ++ch)
            b.setSample(ch, i, (Sample) (amplitude * std::sin(0.02 * (double) phase + 0.7 * ch) * (0.6 + 0.4 * std::sin(0.0007 * (double) phase))));
}
} // namespace

TEST(ChainDriver, FirstBlockFadesLinearlyFromTheDryInput)
{
    constexpr int n = 256;
    // Both get identical settings; only reference has its fade consumed, so its first real block
    // is fully processed.
    Instance faded, reference;
    for (auto* inst : { &faded, &reference })
    {
        inst->set("inputGain", 12.0f);
        inst->set("outputGain", -9.0f);
        inst->processor.prepareToPlay(rate, n);
    }
    juce::MidiBuffer midi;
    juce::AudioBuffer<double> empty(2, 0);
    reference.processor.processBlock(empty, midi); // consumes the fade without moving anything

    juce::AudioBuffer<double> input(2, n);
    long phase = 0;
    fill(input, 2, phase);
    juce::AudioBuffer<double> a(input), b(input);
    faded.processor.processBlock(a, midi);
    reference.processor.processBlock(b, midi);

    double difference = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < n; ++i)
        {
            // t runs from 0 at the first sample to 255/256 at the last, e.g. i = 128 gives an even
            // mix of dry input and processed output.
            const double t = (double) i / n;
            ASSERT_NEAR(a.getSample(ch, i), (1.0 - t) * input.getSample(ch, i) + t * b.getSample(ch, i), 1e-9) << ch << " " << i;
            // Sums how far the processed output is from the input, so a fade between two equal
            // signals cannot pass unnoticed.
            difference += std::abs(b.getSample(ch, i) - input.getSample(ch, i));
        }
    EXPECT_EQ(a.getSample(0, 0), input.getSample(0, 0)) << "the fade starts exactly at the input";
    EXPECT_GT(difference, 1.0) << "the processed signal differs from the input, so the fade is visible";

    // The fade lasts exactly one block, so from here both instances must match.
    fill(input, 2, phase);
    a.makeCopyOf(input);
    b.makeCopyOf(input);
    faded.processor.processBlock(a, midi);
    reference.processor.processBlock(b, midi);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR(a.getSample(ch, i), b.getSample(ch, i), 1e-9) << "the second block is fully processed";
}

TEST(ChainDriver, SingleAndDoublePrecisionAgree)
{
    constexpr int n = 300;
    Instance single, twice;
    for (auto* inst : { &single, &twice })
    {
        inst->set("inputGain", 6.0f);
        inst->set("bias", 0.2f);
        inst->set("dry_wet_mix", 70.0f);
        // Oversampling index 1 puts the resampling filters in both precision paths.
        inst->processor.setOversamplingIndex(1);
        inst->processor.prepareToPlay(rate, n);
    }
    juce::MidiBuffer midi;
    long phaseF = 0, phaseD = 0;
    juce::AudioBuffer<float> f(2, n);
    juce::AudioBuffer<double> d(2, n);
    for (int block = 0; block < 20; ++block)
    {
        fill(f, 2, phaseF);
        // The double buffer gets exactly the float input values, so any gap comes from processing
        // precision alone.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                d.setSample(ch, i, (double) f.getSample(ch, i));
        single.processor.processBlock(f, midi);
        twice.processor.processBlock(d, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                ASSERT_NEAR(f.getSample(ch, i), d.getSample(ch, i), 1e-6) << "block " << block << " sample " << i;
    }
}

TEST(ChainDriver, SidechainFollowerHearsTheSidechainInput)
{
    // One run of the side-chain follower: whether bus 1 is enabled, the host block length, and
    // whether a level is expected.
    struct Case
    {
        const char* name;
        bool busEnabled;
        int hostBlock;
        bool expectLevel;
    };
    const Case cases[] = {
        { "disabled bus follows silence", false, 512, false },
        { "prepared-size blocks", true, 512, true },
        { "shorter blocks", true, 96, true },
        { "longer blocks", true, 2000, true },
    };
    double levels[std::size(cases)] = {};
    for (size_t c = 0; c < std::size(cases); ++c)
    {
        SCOPED_TRACE(cases[c].name);
        Instance inst;
        inst.enableSidechain(cases[c].busEnabled);
        inst.set("slot1_type", 0.0f);
        inst.set("slot1_env_input", 2.0f);
        inst.set("slot1_env_attack", 1.0f);
        inst.processor.prepareToPlay(rate, 512);
        // The channel count comes from the current layout: with the side chain enabled there are
        // at least four channels, otherwise the side-chain loop below writes nothing.
        juce::AudioBuffer<float> buffer(inst.processor.getTotalNumInputChannels(), cases[c].hostBlock);
        juce::MidiBuffer midi;
        long phase = 0;
        // Half a second, 24000 samples: 47 blocks of 512 (24064 samples), 250 of 96 and 12 of
        // 2000; the small overshoot is within the settled follower's tolerance.
        for (int done = 0; done < (int) rate / 2; done += cases[c].hostBlock)
        {
            buffer.clear();
            // Channels 2 and 3 carry the side chain, while the main channels stay silent.
            if (buffer.getNumChannels() >= 4)
                for (int i = 0; i < buffer.getNumSamples(); ++i, ++phase)
                    for (int ch = 2; ch < 4; ++ch)
                        buffer.setSample(ch, i, 0.5f * (float) std::sin(0.05 * (double) phase));
            inst.processor.processBlock(buffer, midi);
        }
        // The follower output is read once, after the last block.
        levels[c] = inst.processor.getModulationSignal(0);
        if (cases[c].expectLevel)
            EXPECT_GT(levels[c], 0.2);
        else
            EXPECT_EQ(levels[c], 0.0);
    }
    // The follower reads only the samples the host gave, whatever the block length.
    EXPECT_NEAR(levels[2], levels[1], 0.01 * levels[1]);
    EXPECT_NEAR(levels[3], levels[1], 0.01 * levels[1]);
}

TEST(ChainDriver, ReportedLatencyMatchesAnImpulseAtEveryOversamplingIndex)
{
    for (int index = 0; index <= 4; ++index)
    {
        SCOPED_TRACE(index);
        Instance inst;
        // With the mix fully dry the output is the dry path, so the impulse's peak shows the delay
        // applied to it, which must match the reported latency.
        inst.set("dry_wet_mix", 0.0f);
        inst.processor.setOversamplingIndex(index);
        constexpr int n = 256;
        inst.processor.prepareToPlay(rate, n);
        const int latency = inst.processor.getLatencySamples();
        if (index == 0)
            EXPECT_EQ(latency, 0);
        else
            EXPECT_GT(latency, 0);

        juce::AudioBuffer<double> buffer(2, n);
        juce::MidiBuffer midi;
        for (int b = 0; b < 8; ++b) // let the mix settle at fully dry
        {
            buffer.clear();
            inst.processor.processBlock(buffer, midi);
        }
        // at is the absolute sample index of each block's start, so peakIndex counts from the
        // impulse; four blocks give 1024 samples in which the peak must appear.
        int peakIndex = -1, at = 0;
        double peak = 0.0;
        for (int b = 0; b < 4; ++b, at += n)
        {
            buffer.clear();
            if (b == 0)
                buffer.setSample(0, 0, 1.0);
            inst.processor.processBlock(buffer, midi);
            for (int i = 0; i < n; ++i)
                if (std::abs(buffer.getSample(0, i)) > peak)
                {
                    peak = std::abs(buffer.getSample(0, i));
                    peakIndex = at + i;
                }
        }
        EXPECT_NEAR(peakIndex, latency, 1);
    }
}

TEST(ChainDriver, OversamplingChangeWhilePreparedReportsTheNewLatencyAtOnce)
{
    Instance inst;
    inst.processor.prepareToPlay(rate, 512);
    EXPECT_EQ(inst.processor.getLatencySamples(), 0);
    // The latency changes without a new prepareToPlay call.
    inst.processor.setOversamplingIndex(3);
    const int at3 = inst.processor.getLatencySamples();
    EXPECT_GT(at3, 0);
    inst.processor.setOversamplingIndex(1);
    EXPECT_LT(inst.processor.getLatencySamples(), at3);
    // An index above the top is stored as 4, the highest the tests use.
    inst.processor.setOversamplingIndex(17);
    EXPECT_EQ(inst.processor.getOversamplingIndex(), 4);
}

TEST(ChainDriver, ModulationAmountsScaleTheModulatorOutputs)
{
    Instance inst;
    // Slot 1: a square LFO so slow that it stays high; slot 2: an LFO that is off.
    inst.set("slot1_type", 1.0f);
    // Shape 4 with a rate of 0.01 keeps the square at its high level for the few blocks run here.
    inst.set("slot1_lfo_shape", 4.0f);
    inst.set("slot1_lfo_rate", 0.01f);
    inst.set("slot2_lfo_shape", 0.0f);
    inst.processor.prepareToPlay(rate, 128);
    juce::AudioBuffer<float> buffer(2, 128);
    juce::MidiBuffer midi;
    // Three blocks per setting let amounts and signals settle before they are read.
    auto run = [&]
    {
        for (int b = 0; b < 3; ++b)
        {
            buffer.clear();
            inst.processor.processBlock(buffer, midi);
        }
    };

    struct Case
    {
        float amount1, selfDepth, crossDepth; // modAmount_slot1, modDepth_slot1_slot1Amount, modDepth_slot2_slot1Amount
        double expectedAmount;
    };
    // The expected values fit amount plus self depth times slot 1's output, capped at 1: 0 + 0.3
    // gives 0.3 and 0.9 + 0.5 gives 1.0; the cross depth adds nothing because slot 2's output is
    // 0.
    for (const auto& c : { Case { 1.0f, 0.0f, 0.0f, 1.0 }, Case { 0.4f, 0.0f, 0.0f, 0.4 }, Case { 0.0f, 0.0f, 0.0f, 0.0 },
                           Case { 0.0f, 0.3f, 0.0f, 0.3 }, Case { 0.0f, 0.0f, 0.8f, 0.0 }, Case { 0.9f, 0.5f, 0.0f, 1.0 } })
    {
        SCOPED_TRACE(juce::String(c.amount1) + " " + juce::String(c.selfDepth) + " " + juce::String(c.crossDepth));
        inst.set("modAmount_slot1", c.amount1);
        inst.set("modDepth_slot1_slot1Amount", c.selfDepth);
        inst.set("modDepth_slot2_slot1Amount", c.crossDepth);
        run();
        EXPECT_NEAR(inst.processor.getModulatorAmount(0), c.expectedAmount, 1e-6);
        EXPECT_NEAR(inst.processor.getModulationSignal(0), c.expectedAmount, 1e-6) << "the square sits at 1";
        EXPECT_EQ(inst.processor.getModulationSignal(1), 0.0);
    }

    // With modulation 1 at full strength: log cutoffs span the decades, linear values their range.
    inst.set("modAmount_slot1", 1.0f);
    inst.set("modDepth_slot1_slot1Amount", 0.0f);
    run();
    inst.set("tonePreCutoff", 1000.0f);
    struct Push
    {
        float depth;
        double cutoff;
    };
    // Depth +1 and -1 reach the top and bottom of the 20..20000 log range from 1000, and depth 0
    // leaves the base cutoff unchanged.
    for (const auto& c : { Push { 1.0f, 20000.0 }, Push { -1.0f, 20.0 }, Push { 0.0f, 1000.0 } })
    {
        inst.set("modDepth_slot1_tonePreCutoff", c.depth);
        EXPECT_NEAR(inst.processor.getModulatedParameterValueLog("tonePreCutoff", "modDepth_slot1_tonePreCutoff", "modDepth_slot2_tonePreCutoff", 20.0, 20000.0),
                    c.cutoff, 1e-3 * c.cutoff);
    }
    inst.set("inputGain", -10.0f);
    inst.set("modDepth_slot1_inputGain", 0.5f);
    // -10 dB plus 0.5 times the 72 dB span of -36..36 gives 26 dB.
    EXPECT_NEAR(inst.processor.getModulatedParameterValue("inputGain", "modDepth_slot1_inputGain", "modDepth_slot2_inputGain", -36.0, 36.0), 26.0, 1e-4);
}

TEST(ChainDriver, SwitchingSlotTypeResetsItsOutputAndTellsTheRing)
{
    Instance inst;
    inst.set("slot1_type", 0.0f); // envelope follower with input off
    inst.processor.prepareToPlay(rate, 128);
    juce::AudioBuffer<float> buffer(2, 128);
    juce::MidiBuffer midi;
    buffer.clear();
    inst.processor.processBlock(buffer, midi);
    // The counter is read after one block, so only the type change can move it.
    const auto before = inst.processor.getDisplayRing(0).updateCounter.load();
    inst.set("slot1_type", 1.0f);
    inst.processor.processBlock(buffer, midi);
    // Exactly one update for one switch.
    EXPECT_EQ(inst.processor.getDisplayRing(0).updateCounter.load(), before + 1);
    EXPECT_EQ(inst.processor.getDisplayRing(0).type.load(), 1);
}

TEST(ChainDriver, OversamplingChangesWhileAudioRunsStayClean)
{
    Instance inst;
    inst.processor.prepareToPlay(rate, 256);
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> finite { true };
    // Stands in for the host's audio thread while the test thread changes the oversampling index.
    std::thread audio([&]
    {
        juce::AudioBuffer<float> buffer(2, 256);
        juce::MidiBuffer midi;
        long phase = 0;
        while (! stop.load())
        {
            fill(buffer, 2, phase);
            inst.processor.processBlock(buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    if (! std::isfinite(buffer.getSample(ch, i)))
                        finite = false;
            ++blocks;
        }
    });
    // Forty changes cycle the index through 0..4; after each, the test waits up to about 2 s for
    // at least two more blocks so each change overlaps running audio.
    for (int change = 0; change < 40; ++change)
    {
        inst.processor.setOversamplingIndex(change % 5);
        const int seen = blocks.load();
        for (int wait = 0; wait < 2000 && blocks.load() < seen + 2; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    stop = true;
    audio.join();
    EXPECT_TRUE(finite.load());
    // More than 40 blocks shows audio kept running through the changes.
    EXPECT_GT(blocks.load(), 40);
}

TEST(ChainDriver, LongHostBlocksRunInPreparedSlices)
{
    constexpr int prepared = 256;
    Instance sliced, plain;
    for (auto* inst : { &sliced, &plain })
    {
        inst->set("inputGain", 9.0f);
        inst->set("dry_wet_mix", 80.0f);
        inst->processor.setOversamplingIndex(2);
        inst->processor.prepareToPlay(rate, prepared);
    }
    juce::MidiBuffer midi;
    long phaseA = 0, phaseB = 0;
    // The long block is four prepared sizes long, so it must be processed as four slices.
    juce::AudioBuffer<double> longBlock(2, 4 * prepared), shortBlock(2, prepared);
    for (int round = 0; round < 6; ++round)
    {
        fill(longBlock, 2, phaseA);
        sliced.processor.processBlock(longBlock, midi);
        for (int part = 0; part < 4; ++part)
        {
            fill(shortBlock, 2, phaseB);
            plain.processor.processBlock(shortBlock, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < prepared; ++i)
                    ASSERT_NEAR(longBlock.getSample(ch, part * prepared + i), shortBlock.getSample(ch, i), 1e-12)
                        << "round " << round << " part " << part << " sample " << i;
        }
    }
}

TEST(ChainDriver, NonFiniteParameterValuesNeverReachTheAudio)
{
    Instance inst;
    inst.processor.prepareToPlay(rate, 128);
    // NaN is written straight to the 0..1 values, skipping the plain-to-normalised conversion.
    for (const char* id : { "tonePreCutoff", "tonePostQ", "inputGain", "hysteresisWidth", "bias", "dry_wet_mix", "slot1_env_attack" })
        inst.processor.getValueTreeState().getParameter(id)->setValueNotifyingHost(std::numeric_limits<float>::quiet_NaN());
    inst.set("tonePreType", 1.0f);
    inst.set("tonePostType", 6.0f);
    inst.set("hysteresisEnabled", 1.0f);
    // Each modulated read must be finite and inside the parameter's range despite the NaN base
    // value.
    for (const char* id : { "tonePreCutoff", "inputGain", "bias" })
    {
        const auto* range = &inst.processor.getValueTreeState().getParameter(id)->getNormalisableRange();
        const double v = inst.processor.getModulatedParameterValue(id, "modDepth_slot1_bias", "modDepth_slot2_bias", range->start, range->end);
        EXPECT_TRUE(std::isfinite(v) && v >= range->start && v <= range->end) << id << " reads " << v;
    }

    juce::AudioBuffer<float> buffer(2, 128);
    juce::MidiBuffer midi;
    long phase = 0;
    // Forty blocks of signal, each checked sample by sample, with the filters, hysteresis and gain
    // fed from the NaN parameters.
    for (int b = 0; b < 40; ++b)
    {
        fill(buffer, 2, phase);
        inst.processor.processBlock(buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 128; ++i)
                ASSERT_TRUE(std::isfinite(buffer.getSample(ch, i))) << "block " << b;
    }
}

TEST(ChainDriver, NonFiniteSidechainSamplesDoNotHoldTheFollower)
{
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };
    for (const float value : bad)
    {
        SCOPED_TRACE(value);
        Instance inst;
        inst.enableSidechain(true);
        inst.set("slot1_type", 0.0f);
        inst.set("slot1_env_input", 2.0f);
        inst.set("slot1_env_attack", 1.0f);
        inst.set("slot1_env_release", 50.0f);
        constexpr int n = 256;
        inst.processor.prepareToPlay(rate, n);
        juce::AudioBuffer<float> buffer(inst.processor.getTotalNumInputChannels(), n);
        // Channels 2 and 3 must exist to carry the side chain.
        ASSERT_GE(buffer.getNumChannels(), 4);
        juce::MidiBuffer midi;

        // A loud side chain with one broken sample, then a second of silence.
        for (int block = 0; block < 20; ++block)
        {
            buffer.clear();
            for (int i = 0; i < n; ++i)
                for (int ch = 2; ch < 4; ++ch)
                    buffer.setSample(ch, i, 0.5f * (float) std::sin(0.05 * (block * n + i)));
            // One broken sample on channel 2 at index 100 in block 10, with loud signal before and
            // after it.
            if (block == 10)
                buffer.setSample(2, 100, value);
            inst.processor.processBlock(buffer, midi);
        }
        // The follower is high after the loud side chain, so the fall measured below is real.
        EXPECT_GT(inst.processor.getModulationSignal(0), 0.2);
        buffer.clear();
        // One second of silence: 188 blocks of 256 samples.
        for (int done = 0; done < (int) rate; done += n)
            inst.processor.processBlock(buffer, midi);
        const double level = inst.processor.getModulationSignal(0);
        EXPECT_TRUE(std::isfinite(level));
        EXPECT_LT(level, 0.01) << "the follower falls back once the side chain is silent";
    }
}

TEST(ChainDriver, LongHostBlocksMoveTheSongPositionSliceBySlice)
{
    // Play head reporting 120 bpm and playing, at whatever ppq the test sets before each call.
    struct Head : juce::AudioPlayHead
    {
        double ppq = 0.0;
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm(120.0);
            info.setPpqPosition(ppq);
            info.setIsPlaying(true);
            return info;
        }
    };

    // The same tempo-locked LFO, fed 1,024-sample host blocks (four prepared slices)
    // and 256-sample host blocks; the position passed to the LFO must agree.
    constexpr int prepared = 256, longBlock = 1024;
    Instance sliced, direct;
    Head slicedHead, directHead;
    for (auto* inst : { &sliced, &direct })
    {
        inst->set("slot1_type", 1.0f);
        inst->set("slot1_lfo_shape", 1.0f);  // sine
        inst->set("slot1_lfo_units", 1.0f);  // beats
        inst->set("slot1_lfo_div", 0.0f);    // a cycle per sixteenth note
        inst->set("modAmount_slot1", 1.0f);
        inst->processor.prepareToPlay(rate, prepared);
    }
    sliced.processor.setPlayHead(&slicedHead);
    direct.processor.setPlayHead(&directHead);

    juce::AudioBuffer<float> big(2, longBlock), small(2, prepared);
    juce::MidiBuffer midi;
    // 120 bpm is 2 beats per second, so 1/24000 beat per sample at 48 kHz; a 1024-sample block
    // spans about 0.043 beats.
    const double beatsPerSample = 120.0 / 60.0 / rate;
    double maxDifference = 0.0;
    for (int block = 0; block < 40; ++block)
    {
        const int start = block * longBlock;
        big.clear();
        // The sliced instance sees only the position at the start of its long block.
        slicedHead.ppq = start * beatsPerSample;
        sliced.processor.processBlock(big, midi);
        for (int s = 0; s < longBlock; s += prepared)
        {
            small.clear();
            // The direct instance gets the exact position for every 256-sample slice.
            directHead.ppq = (start + s) * beatsPerSample;
            direct.processor.processBlock(small, midi);
        }
        // After a long block the stored position is that of its last slice, 768 samples past the
        // start, e.g. 0.032 beats in block 0, so the processor advances the position slice by
        // slice itself.
        EXPECT_NEAR(sliced.processor.getHostPpqPosition(), (start + longBlock - prepared) * beatsPerSample, 1e-9);
        // Compares the LFO outputs after each long block against the four direct calls.
        maxDifference = std::max(maxDifference, std::abs(sliced.processor.getModulationSignal(0)
                                                         - direct.processor.getModulationSignal(0)));
    }
    EXPECT_LT(maxDifference, 1e-9);
    // Both heads are detached before they go out of scope.
    sliced.processor.setPlayHead(nullptr);
    direct.processor.setPlayHead(nullptr);
}
