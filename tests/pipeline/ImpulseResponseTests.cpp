#include "pipeline/ToneStage.h"
#include "support/AllocationCounter.h"
#include "support/PipeWatchdog.h"
#include "support/TempFolder.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <atomic>
#include <sys/stat.h>
#include <functional>
#include <thread>

using namespace dsp_core::audio_pipeline;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 256;
const double kImpulseGain = std::pow(10.0, 18.0 / 20.0); // a flat response gets the +18 dB ceiling

struct ImpulseResponseFixture : ::testing::Test
{
    juce::File folder;

    void SetUp() override
    {
        folder = test_support::createUniqueTempFolder("qvx_ir_test");
        ASSERT_TRUE(folder.createDirectory());
    }
    void TearDown() override { folder.deleteRecursively(); }

    juce::String writeWav(const juce::String& name, const juce::AudioBuffer<float>& data, double rate = kRate)
    {
        const auto file = folder.getChildFile(name);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(
            new juce::FileOutputStream(file), rate, (unsigned) data.getNumChannels(), 24, {}, 0));
        EXPECT_NE(writer, nullptr);
        writer->writeFromAudioSampleBuffer(data, 0, data.getNumSamples());
        return file.getFullPathName();
    }

    juce::String writeImpulse(const juce::String& name, float amplitude = 1.0f, int length = 64, int channels = 2)
    {
        juce::AudioBuffer<float> data(channels, length);
        data.clear();
        for (int ch = 0; ch < channels; ++ch)
            data.setSample(ch, 0, amplitude);
        return writeWav(name, data);
    }

    // Processes a constant block until the output settles at the expected ratio
    // to the input (the convolution switches responses on its own thread).
    static bool settlesAt(ImpulseResponseStrategy& ir, double ratio)
    {
        juce::AudioBuffer<double> buffer(2, kBlock);
        for (int attempt = 0; attempt < 2000; ++attempt)
        {
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill(buffer.getWritePointer(ch), 0.5, kBlock);
            ir.process(buffer);
            if (std::abs(buffer.getSample(0, kBlock - 1) - 0.5 * ratio) < 1e-4
                && std::abs(buffer.getSample(1, 0) - 0.5 * ratio) < 1e-4)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
};

juce::AudioBuffer<float> tone(int bin, int n, float amplitude = 1.0f)
{
    juce::AudioBuffer<float> data(1, n);
    for (int i = 0; i < n; ++i)
        data.setSample(0, i, amplitude * (float) std::sin(2.0 * juce::MathConstants<double>::pi * bin * i / n));
    return data;
}
} // namespace

TEST(ImpulseResponseGain, CompensationFollowsTheBandLevel)
{
    juce::AudioBuffer<float> silent(2, 1000);
    silent.clear();
    EXPECT_EQ(ImpulseResponseStrategy::compensationGain(silent, 44100.0), 1.0);
    EXPECT_EQ(ImpulseResponseStrategy::compensationGain(juce::AudioBuffer<float>(0, 0), 44100.0), 1.0);

    juce::AudioBuffer<float> impulse(1, 1000);
    impulse.clear();
    impulse.setSample(0, 0, 1.0f);
    EXPECT_NEAR(ImpulseResponseStrategy::compensationGain(impulse, 44100.0), kImpulseGain, 1e-9);
    EXPECT_EQ(ImpulseResponseStrategy::compensationGain(impulse, 0.0), 1.0);

    // All energy in one bin inside 80 Hz..5 kHz (bin 20 of 1024 at 44.1 kHz is
    // 861 Hz; the band is bins 2..116): t = sqrt(513/115).
    const double inBand = 20.0 * std::log10(1.0 / (0.125 * std::sqrt(513.0 / 115.0)));
    EXPECT_NEAR(20.0 * std::log10(ImpulseResponseStrategy::compensationGain(tone(20, 1024), 44100.0)), inBand, 0.01);
    // The loudest channel decides.
    juce::AudioBuffer<float> twoChannels(2, 1024);
    twoChannels.copyFrom(0, 0, tone(200, 1024, 0.1f), 0, 0, 1024);
    twoChannels.copyFrom(1, 0, tone(20, 1024), 0, 0, 1024);
    EXPECT_NEAR(20.0 * std::log10(ImpulseResponseStrategy::compensationGain(twoChannels, 44100.0)), inBand, 0.01);
    // Energy only above the band: limited to +18 dB.
    EXPECT_NEAR(ImpulseResponseStrategy::compensationGain(tone(200, 1024), 44100.0), kImpulseGain, 1e-6);
}

TEST_F(ImpulseResponseFixture, LoadsConvolvesAndMixes)
{
    ImpulseResponseStrategy ir;
    ir.prepareToPlay(kRate, kBlock, 2);
    EXPECT_FALSE(ir.isLoaded());

    // The convolution normalises a unit impulse to 0.125; the compensation
    // brings it back to 0.125 * 10^(18/20), just under unity.
    ASSERT_TRUE(ir.loadFile(writeImpulse("impulse.wav", 0.5f)));
    EXPECT_TRUE(ir.isLoaded());
    EXPECT_NEAR(ir.getGainTarget(), kImpulseGain, 1e-6);
    EXPECT_TRUE(settlesAt(ir, 0.125 * kImpulseGain));

    // Mix 0: the dry signal exactly; mix 0.5: half of each.
    ir.setMixTarget(0.0);
    ir.reset();
    EXPECT_TRUE(settlesAt(ir, 1.0));
    ir.setMixTarget(0.5);
    ir.reset();
    EXPECT_TRUE(settlesAt(ir, 0.5 + 0.5 * 0.125 * kImpulseGain));

    // Clearing the file passes audio dry at once.
    ir.setMixTarget(1.0);
    ir.reset();
    EXPECT_TRUE(ir.setFile({}));
    EXPECT_FALSE(ir.isLoaded());
    EXPECT_EQ(ir.getGainTarget(), 1.0);
    juce::AudioBuffer<double> buffer(2, kBlock);
    buffer.clear();
    buffer.setSample(0, 3, 0.25);
    ir.process(buffer);
    EXPECT_EQ(buffer.getSample(0, 3), 0.25);
}

TEST_F(ImpulseResponseFixture, FailedLoadsReportAndKeepTheCurrentResponse)
{
    ImpulseResponseStrategy ir;
    ir.prepareToPlay(kRate, kBlock, 2);
    const auto good = writeImpulse("good.wav");
    ASSERT_TRUE(ir.loadFile(good));
    ASSERT_TRUE(settlesAt(ir, 0.125 * kImpulseGain));

    const auto garbage = folder.getChildFile("garbage.wav");
    garbage.replaceWithText("RIFF this is not audio");
    juce::AudioBuffer<float> empty(2, 0);
    const auto emptyWav = writeWav("empty.wav", empty);

    // A named pipe (a restored path can name anything) is refused without waiting for a writer.
    const auto pipe = folder.getChildFile("pipe.wav");
    ASSERT_EQ(::mkfifo(pipe.getFullPathName().toRawUTF8(), 0600), 0);

    for (const juce::String& path :
         { folder.getChildFile("missing.wav").getFullPathName(), garbage.getFullPathName(), emptyWav,
           juce::String("relative/cab.wav"), folder.getFullPathName(), pipe.getFullPathName() })
    {
        test_support::PipeWatchdog watchdog(pipe, 20);
        EXPECT_FALSE(ir.loadFile(path)) << path;
        EXPECT_FALSE(ir.setFile(path)) << path;
        EXPECT_FALSE(watchdog.disarm()) << path << ": the load waited on the pipe";
        EXPECT_TRUE(ir.isLoaded()) << path;
        EXPECT_NEAR(ir.getGainTarget(), kImpulseGain, 1e-6) << path;
    }
    EXPECT_TRUE(settlesAt(ir, 0.125 * kImpulseGain)) << "the previous response still plays";
}

TEST_F(ImpulseResponseFixture, FileChosenBeforePrepareLoadsWithPrepare)
{
    ToneStage stage;
    // A quieter response in band than a flat one gets a smaller compensation.
    const auto path = writeWav("band.wav", tone(8, 512));
    EXPECT_TRUE(stage.setImpulseResponseFile(path));
    auto& ir = stage.getImpulseResponseStrategy();
    EXPECT_FALSE(ir.isLoaded()) << "nothing loads before prepare";
    EXPECT_EQ(ir.getPendingPath(), path);

    EXPECT_FALSE(stage.setImpulseResponseFile(folder.getChildFile("missing.wav").getFullPathName()));
    EXPECT_EQ(ir.getPendingPath(), path) << "a failed choice keeps the pending file";

    stage.prepareToPlay(kRate, kBlock, 2);
    EXPECT_TRUE(ir.isLoaded());
    EXPECT_TRUE(ir.getPendingPath().isEmpty());
    const double gain = ir.getGainTarget();
    EXPECT_GT(gain, std::pow(10.0, -6.0 / 20.0));
    EXPECT_LT(gain, kImpulseGain);

    // The gain was snapped by prepare: the first block plays at the target already.
    stage.setParameters(10, 1000.0, 0.0, 0.0, 0.0f, 0.0625f, 1.0f, 0.0, 1.0f);
    stage.reset();
    juce::AudioBuffer<double> buffer(2, kBlock);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill(buffer.getWritePointer(ch), 0.5, kBlock);
    stage.process(buffer);
    EXPECT_EQ(buffer.getSample(0, 0), 0.5) << "mix 0 is dry";
}

TEST_F(ImpulseResponseFixture, ProcessingAllocatesNothing)
{
    ToneStage stage;
    stage.prepareToPlay(kRate, kBlock, 2);
    ASSERT_TRUE(stage.setImpulseResponseFile(writeImpulse("alloc.wav", 1.0f, 4800)));
    ASSERT_TRUE(settlesAt(stage.getImpulseResponseStrategy(), 0.125 * kImpulseGain));

    juce::AudioBuffer<double> stereo(2, kBlock), mono(1, kBlock);
    test_support::ScopedAllocationCounter counter;
    for (int i = 0; i < 50; ++i)
    {
        stage.setParameters(10, 1000.0, 0.0, 0.0, 0.0f, 0.0625f, 1.0f, (i % 10) / 10.0, 1.0f);
        stage.process(stereo);
        stage.process(mono);
    }
    EXPECT_EQ(counter.count(), 0u);
}

namespace
{
// Runs a 100 Hz sine through the strategy block by block; returns the largest step
// between neighbouring output samples (a 100 Hz sine at 0.5 steps by 0.0066 at most).
struct SineRunner
{
    ImpulseResponseStrategy& ir;
    long phase = 0;
    juce::AudioBuffer<double> buffer { 2, kBlock };
    double last = 0.0;
    bool started = false;

    double run(int blocks)
    {
        double maxStep = 0.0;
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < kBlock; ++i, ++phase)
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample(ch, i, 0.5 * std::sin(2.0 * juce::MathConstants<double>::pi * 100.0 * phase / kRate));
            ir.process(buffer);
            for (int i = 0; i < kBlock; ++i)
            {
                const double y = buffer.getSample(0, i);
                if (started)
                    maxStep = std::max(maxStep, std::abs(y - last));
                last = y;
                started = true;
            }
        }
        return maxStep;
    }
};
} // namespace

TEST_F(ImpulseResponseFixture, SwitchingResponsesWhilePlayingIsSmooth)
{
    juce::AudioBuffer<float> late(2, 64);
    late.clear();
    late.setSample(0, 9, 1.0f);
    late.setSample(1, 9, 1.0f);
    const auto direct = writeImpulse("direct.wav");
    const auto delayed = writeWav("delayed.wav", late);

    ImpulseResponseStrategy ir;
    ir.prepareToPlay(kRate, kBlock, 2);
    SineRunner audio { ir };
    EXPECT_LT(audio.run(10), 0.0067) << "dry";

    struct Step
    {
        const char* name;
        std::function<void()> change;
    };
    const Step steps[] = {
        { "first response, from the dry signal", [&] { ASSERT_TRUE(ir.loadFile(direct)); } },
        { "another response", [&] { ASSERT_TRUE(ir.loadFile(delayed)); } },
        { "the first again", [&] { ASSERT_TRUE(ir.setFile(direct)); } },
        { "cleared, then loaded again", [&] { ir.setFile({}); audio.run(5); ASSERT_TRUE(ir.loadFile(delayed)); } },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.name);
        step.change();
        EXPECT_LT(audio.run(40), 0.008) << "no jump while the response changes";
        EXPECT_FALSE(ir.isSwitchPending());
    }
    EXPECT_TRUE(settlesAt(ir, 0.125 * kImpulseGain));
}

// A second response picked while the first still fades in from the dry signal
// waits for that fade to end, as it waits for a fade from another response: taken
// at once, the half-faded first response would jump to full weight. The first
// response turns the signal over, so such a jump is a step of up to twice the
// signal; every fade here moves the output by far less per sample than a 500 Hz
// sine moves by itself.
TEST_F(ImpulseResponseFixture, SecondPickDuringTheFadeInFromDryWaitsForIt)
{
    constexpr int block = 64; // the 20 ms switch spans 15 blocks
    const auto inverted = writeImpulse("inverted.wav", -1.0f);
    const auto upright = writeImpulse("upright.wav", 1.0f);

    for (const int blocksBetween : { 1, 2, 4, 8 })
    {
        SCOPED_TRACE(juce::String(blocksBetween) + " blocks between the picks");
        ImpulseResponseStrategy ir;
        ir.prepareToPlay(kRate, block, 2);
        juce::AudioBuffer<double> buffer(2, block);
        long phase = 0;
        double last = 0.0, inputLast = 0.0, maxStep = 0.0, inputStep = 0.0;
        const auto run = [&](int blocks)
        {
            for (int b = 0; b < blocks; ++b)
            {
                double input[block];
                for (int i = 0; i < block; ++i, ++phase)
                {
                    input[i] = 0.5 * std::sin(2.0 * juce::MathConstants<double>::pi * 500.0 * phase / kRate);
                    for (int ch = 0; ch < 2; ++ch)
                        buffer.setSample(ch, i, input[i]);
                }
                ir.process(buffer);
                for (int i = 0; i < block; ++i)
                {
                    if (phase > block)
                    {
                        maxStep = std::max(maxStep, std::abs(buffer.getSample(0, i) - last));
                        inputStep = std::max(inputStep, std::abs(input[i] - inputLast));
                    }
                    last = buffer.getSample(0, i);
                    inputLast = input[i];
                }
            }
        };

        run(4);
        ASSERT_TRUE(ir.loadFile(inverted));
        run(blocksBetween);
        ASSERT_TRUE(ir.loadFile(upright));
        EXPECT_TRUE(ir.isSwitchPending()) << "waits for the fade-in to end";
        run(60);
        EXPECT_FALSE(ir.isSwitchPending());
        EXPECT_LT(maxStep, inputStep + 0.005) << "the input itself steps by " << inputStep;
        // The response picked last plays: the input upright, at the compensated level.
        EXPECT_NEAR(buffer.getSample(0, block - 1), 0.125 * kImpulseGain * inputLast, 1e-4);
    }
}

TEST_F(ImpulseResponseFixture, LoadingWhileAudioRunsLeavesThePlayingResponseAlone)
{
    const juce::String files[] = { writeImpulse("one.wav", 1.0f, 4800), writeImpulse("two.wav", 0.3f, 2400) };
    ToneStage stage;
    stage.prepareToPlay(kRate, kBlock, 2);
    stage.setParameters(10, 1000.0, 0.0, 0.0, 0.0f, 0.0625f, 1.0f, 1.0, 1.0f);

    std::atomic<bool> running { true };
    std::atomic<bool> finite { true };
    std::atomic<int> blocks { 0 };
    std::thread audio([&]
    {
        juce::AudioBuffer<double> buffer(2, kBlock);
        long phase = 0;
        while (running.load())
        {
            for (int i = 0; i < kBlock; ++i, ++phase)
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample(ch, i, 0.5 * std::sin(0.01 * phase));
            stage.process(buffer);
            for (int i = 0; i < kBlock; ++i)
                if (! std::isfinite(buffer.getSample(0, i)) || std::abs(buffer.getSample(0, i)) > 4.0)
                    finite = false;
            ++blocks;
        }
    });

    // Loads, reloads and clears as fast as the message thread can make them, some
    // of them before the audio thread took the previous one.
    for (int i = 0; i < 200; ++i)
    {
        if (i % 13 == 12)
            stage.setImpulseResponseFile({});
        else
            EXPECT_TRUE(stage.setImpulseResponseFile(files[i % 2]));
        if (i % 3 == 0)
        {
            const int seen = blocks.load();
            while (blocks.load() < seen + 3)
                std::this_thread::yield();
        }
    }
    running = false;
    audio.join();
    EXPECT_TRUE(finite.load());
    EXPECT_TRUE(settlesAt(stage.getImpulseResponseStrategy(), 0.125 * kImpulseGain)) << "the last file plays";
}

TEST_F(ImpulseResponseFixture, PreparingAgainKeepsTheResponseAtTheNewBlockSize)
{
    ImpulseResponseStrategy ir;
    ir.prepareToPlay(kRate, kBlock, 2);
    ASSERT_TRUE(ir.loadFile(writeImpulse("kept.wav")));
    ASSERT_TRUE(settlesAt(ir, 0.125 * kImpulseGain));

    // A larger block: the response is rebuilt for it, not dropped.
    ir.prepareToPlay(kRate, 4 * kBlock, 2);
    EXPECT_TRUE(ir.isLoaded());
    juce::AudioBuffer<double> buffer(2, 4 * kBlock);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill(buffer.getWritePointer(ch), 0.5, 4 * kBlock);
    ir.process(buffer);
    EXPECT_NEAR(buffer.getSample(0, 4 * kBlock - 1), 0.5 * 0.125 * kImpulseGain, 1e-4);
    EXPECT_NEAR(buffer.getSample(1, 0), 0.5 * 0.125 * kImpulseGain, 1e-4) << "plays at once, without a switch";
}

// Loads that follow each other within the 20 ms switch (one block apart): the
// response loaded last is the one that ends up playing, however many came
// between, and the responses left behind are released by the next load.
TEST_F(ImpulseResponseFixture, LastOfSeveralLoadsWithinOneSwitchPlays)
{
    const int delays[] = { 3, 20, 37, 54, 71 };
    juce::String files[5];
    for (int k = 0; k < 5; ++k)
    {
        // A lead-in spike keeps the convolution's trimming from moving the peak.
        juce::AudioBuffer<float> data(2, 96);
        data.clear();
        for (int ch = 0; ch < 2; ++ch)
        {
            data.setSample(ch, 0, 0.4f);
            data.setSample(ch, delays[k], 1.0f);
        }
        files[k] = writeWav("d" + juce::String(k) + ".wav", data);
    }
    const auto impulsePosition = [](ImpulseResponseStrategy& ir)
    {
        juce::AudioBuffer<double> buffer(2, kBlock);
        for (int b = 0; b < 8; ++b) // past any switch, and the tail of what played before
        {
            buffer.clear();
            ir.process(buffer);
        }
        buffer.clear();
        buffer.setSample(0, 0, 1.0);
        buffer.setSample(1, 0, 1.0);
        ir.process(buffer);
        int peak = -1;
        for (int i = 0; i < kBlock; ++i)
            if (peak < 0 || std::abs(buffer.getSample(0, i)) > std::abs(buffer.getSample(0, peak)))
                peak = i;
        return peak;
    };

    for (const int loads : { 2, 3, 4 })
    {
        SCOPED_TRACE(juce::String(loads) + " loads");
        ImpulseResponseStrategy ir;
        ir.prepareToPlay(kRate, 64, 2);
        ASSERT_TRUE(ir.loadFile(files[0]));
        ASSERT_EQ(impulsePosition(ir), delays[0]);

        juce::AudioBuffer<double> block(2, 64);
        for (int k = 1; k <= loads; ++k)
        {
            ASSERT_TRUE(ir.loadFile(files[k]));
            block.clear();
            ir.process(block);
        }
        EXPECT_EQ(impulsePosition(ir), delays[loads]);
        EXPECT_FALSE(ir.isSwitchPending());
    }
}
