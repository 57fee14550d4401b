// The impulse-response curve's file read, which runs on a thread nobody waits for:
// it stops at its next access to the file once told to, and never opens anything
// but a regular file.
#include "editor/ImpulseResponseCurve.h"
#include "support/PipeWatchdog.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
// A format that only reads: its reader walks the whole stream a byte at a time,
// raises the stop flag after `raiseAfter` bytes and counts what it got.
struct CountingFormat : juce::AudioFormat
{
    CountingFormat(std::atomic<bool>& flag, juce::int64 raiseAt)
        : juce::AudioFormat("Counting", ".count"), stop(flag), raiseAfter(raiseAt)
    {
    }

    juce::Array<int> getPossibleSampleRates() override { return { 48000 }; }
    juce::Array<int> getPossibleBitDepths() override { return { 16 }; }
    bool canDoStereo() override { return false; }
    bool canDoMono() override { return true; }

    juce::AudioFormatReader* createReaderFor(juce::InputStream* stream, bool deleteStreamIfOpeningFails) override
    {
        char byte = 0;
        while (stream->read(&byte, 1) == 1)
            if (++bytesRead == raiseAfter)
                stop = true;
        if (deleteStreamIfOpeningFails)
            delete stream;
        return nullptr;
    }

    juce::AudioFormatWriter* createWriterFor(juce::OutputStream*, double, unsigned int, int, const juce::StringPairArray&,
                                             int) override
    {
        return nullptr;
    }

    std::atomic<bool>& stop;
    const juce::int64 raiseAfter;
    juce::int64 bytesRead = 0;
};
} // namespace

TEST(ImpulseResponseCurveRead, AStoppedReadGetsNothingMoreFromTheFile)
{
    const auto folder = test_support::createUniqueTempFolder("qvx-ir-read");
    const auto file = folder.getChildFile("Long.count");
    ASSERT_TRUE(file.replaceWithData(juce::MemoryBlock(64 * 1024, true).getData(), 64 * 1024));

    std::atomic<bool> stop { false };
    juce::AudioFormatManager formats;
    auto* format = new CountingFormat(stop, 1000);
    formats.registerFormat(format, false);
    const double hz = 1000.0;
    double out = 5.0;
    EXPECT_FALSE(impulse_response_curve::readCurve(formats, file.getFullPathName(), &hz, &out, 1, &stop));
    EXPECT_EQ(format->bytesRead, 1000) << "the read went on after it was stopped";
    EXPECT_EQ(out, 0.0);
    folder.deleteRecursively();
}

TEST(ImpulseResponseCurveRead, APipeIsRefusedWithoutWaitingForAWriter)
{
    const auto folder = test_support::createUniqueTempFolder("qvx-ir-pipe");
    const auto pipe = folder.getChildFile("Cab.wav");
    ASSERT_EQ(::mkfifo(pipe.getFullPathName().toRawUTF8(), 0600), 0);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const double hz = 1000.0;
    double out = 5.0;
    bool read = true;
    {
        test_support::PipeWatchdog watchdog(pipe, 20);
        read = impulse_response_curve::readCurve(formats, pipe.getFullPathName(), &hz, &out, 1);
        EXPECT_FALSE(watchdog.disarm()) << "the read waited on the pipe";
    }
    EXPECT_FALSE(read);
    EXPECT_EQ(out, 0.0);
    folder.deleteRecursively();
}
