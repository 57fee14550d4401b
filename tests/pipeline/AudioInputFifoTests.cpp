/*
 * Checks the audio input FIFO and the writer stage that feeds it: a fill capped at capacity - 1,
 * partial writes when space runs short, reads that follow write order across the wrap, channel
 * trimming to the prepared count, a peak read that drains the queue, and re-preparing while
 * another thread reads.
 */
#include "pipeline/AudioInputFifo.h"
#include "pipeline/AudioInputWriter.h"

#include <gtest/gtest.h>

#include <thread>

using namespace dsp_core::audio_pipeline;

namespace
{
// Sample i of channel ch is start + i + 100000 * ch, so each value shows which channel and
// position it came from; ramp(2, 4, 5.0) puts 7.0 at channel 0 index 2 and 100007.0 at channel 1
// index 2.
juce::AudioBuffer<double> ramp(int channels, int samples, double start)
{
    juce::AudioBuffer<double> block(channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            block.setSample(ch, i, start + i + 100000.0 * ch);
    return block;
}
} // namespace

TEST(AudioInputFifoTest, FillsToOneBelowCapacityThenDropsWholeBlocks)
{
    AudioInputFifo fifo;
    fifo.prepare(2);
    const auto block = ramp(2, 512, 0.0);
    int taken = 0;
    for (int i = 0; i < 100; ++i)
        taken += fifo.write(block);
    // 100 blocks of 512 overfill the queue; it stops at capacity - 1 samples, so the last accepted
    // block is taken only in part.
    EXPECT_EQ(taken, AudioInputFifo::capacity - 1);
    EXPECT_EQ(fifo.getNumReady(), AudioInputFifo::capacity - 1);
    EXPECT_EQ(fifo.write(block), 0);
}

TEST(AudioInputFifoTest, WrapsIntoTheSpaceFreedByTheReaderAndDropsTheRest)
{
    AudioInputFifo fifo;
    fifo.prepare(1);
    int offset = 0;
    // 1000-sample blocks, the last one 800, leave 47800 queued with the write position close to
    // the end of the ring.
    while (offset < 47800)
    {
        const int n = std::min(1000, 47800 - offset);
        fifo.write(ramp(1, n, offset));
        offset += n;
    }
    juce::AudioBuffer<double> head(1, 300);
    ASSERT_EQ(fifo.read(head), 300);
    EXPECT_EQ(head.getSample(0, 299), 299.0);

    // Free space 500, so 499 of the 512 samples go in: 200 at the end, 299 wrapped.
    EXPECT_EQ(fifo.write(ramp(1, 512, 1e6)), 499);
    EXPECT_EQ(fifo.getNumReady(), 47999);

    juce::AudioBuffer<double> all(1, 48000);
    // The 47500 older samples come back first, ending with ramp value 47799 at index 47499, then
    // the wrapped block starting at 1e6.
    ASSERT_EQ(fifo.read(all), 47999);
    EXPECT_EQ(all.getSample(0, 0), 300.0);
    EXPECT_EQ(all.getSample(0, 47499), 47799.0);
    EXPECT_EQ(all.getSample(0, 47500), 1e6);
    EXPECT_EQ(all.getSample(0, 47998), 1e6 + 498);
}

TEST(AudioInputFifoTest, StoresOnlyThePreparedChannels)
{
    AudioInputFifo fifo;
    fifo.prepare(1);
    // Only channel 0 is kept, giving 5 + 3 = 8 at index 3, while output channel 1 reads back as 0.
    fifo.write(ramp(2, 16, 5.0));
    juce::AudioBuffer<double> out(2, 16);
    ASSERT_EQ(fifo.read(out), 16);
    EXPECT_EQ(out.getSample(0, 3), 8.0);
    EXPECT_EQ(out.getSample(1, 3), 0.0);
}

TEST(AudioInputFifoTest, WriterStageLeavesAudioUnchangedAndResetEmpties)
{
    AudioInputFifo fifo;
    fifo.prepare(2);
    AudioInputWriter writer(&fifo);
    writer.prepareToPlay(48000.0, 64, 2);
    auto block = ramp(2, 64, -0.5);
    const auto before = block;
    writer.process(block);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(block.getSample(1, i), before.getSample(1, i));
    EXPECT_EQ(fifo.getNumReady(), 64);
    // Channel 1's top sample is 100000 + 63 - 0.5 = 100062.5; reading the peak also consumes the
    // queued samples.
    EXPECT_DOUBLE_EQ(fifo.readPeak(), 100000.0 + 62.5);
    EXPECT_EQ(fifo.getNumReady(), 0);

    writer.process(block);
    writer.reset();
    EXPECT_EQ(fifo.getNumReady(), 0);
    EXPECT_EQ(fifo.readPeak(), 0.0);
}

TEST(AudioInputFifoTest, ReaderSurvivesRepreparingWhileItReads)
{
    AudioInputFifo fifo;
    fifo.prepare(1);
    std::atomic<bool> stop{false};
    // The ready count must stay within capacity - 1 even while the channel count changes under
    // this reader.
    std::thread reader([&] {
        juce::AudioBuffer<double> out(4, 256);
        while (!stop.load())
        {
            fifo.read(out);
            EXPECT_LE(fifo.getNumReady(), AudioInputFifo::capacity - 1);
        }
    });
    const auto block = ramp(4, 256, 0.0);
    for (int round = 0; round < 400; ++round)
    {
        fifo.prepare(1 + round % 4);
        for (int i = 0; i < 20; ++i)
            fifo.write(block);
    }
    stop = true;
    reader.join();
    // The last round, 399, prepares 1 + 399 % 4 = 4 channels.
    EXPECT_EQ(fifo.getNumChannels(), 4);
}
