// Closing the window while every worker it started is busy: the library's scan in a
// large stray preset, the update check waiting on a slow service and the impulse
// response's curve inside a slow file, on a machine kept busy. No worker may be
// killed (a thread killed inside a read or a lock takes the host down): each one
// is told to stop and either ends at once or owns what it still touches.
#include "EditorWindowSupport.h"
#include "community/StandInServer.h"
#include "platform/DetachedWork.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sched.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace editor_test;

namespace
{
// Counts JUCE's report of a thread it had to kill.
struct KillWatch : juce::Logger
{
    KillWatch() { juce::Logger::setCurrentLogger(this); }
    ~KillWatch() override { juce::Logger::setCurrentLogger(nullptr); }
    void logMessage(const juce::String& message) override
    {
        if (message.containsIgnoreCase("killing thread"))
            ++kills;
    }
    std::atomic<int> kills { 0 };
};

// One spinning thread per core this process may use, at the lowest priority.
struct BusyMachine
{
    BusyMachine()
    {
        cpu_set_t cores;
        CPU_ZERO(&cores);
        const int count = sched_getaffinity(0, sizeof(cores), &cores) == 0 ? CPU_COUNT(&cores) : 2;
        for (int i = 0; i < count; ++i)
            spinners.emplace_back([this]
            {
                [[maybe_unused]] const int niced = nice(19);
                volatile double x = 1.0;
                while (! stop.load(std::memory_order_relaxed))
                    x = x * 1.0000001 + 1.0e-9;
            });
    }
    ~BusyMachine()
    {
        stop = true;
        for (auto& t : spinners)
            t.join();
    }
    std::atomic<bool> stop { false };
    std::vector<std::thread> spinners;
};

void writeLittleEndian(juce::OutputStream& out, juce::uint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.writeByte((char) ((value >> (8 * i)) & 0xff));
}

// A valid 16-bit mono WAV whose samples come after `padChunks` small unknown chunks: a
// reader walks them one by one, so the file takes long to open however fast the disk.
void writeSlowToOpenWav(const juce::File& file, int padChunks)
{
    file.deleteFile();
    juce::FileOutputStream out(file, 1 << 20);
    constexpr int samples = 64;
    const juce::uint32 riffSize = 4 + (8 + 16) + (juce::uint32) padChunks * 10 + 8 + samples * 2;
    out.write("RIFF", 4);
    writeLittleEndian(out, riffSize, 4);
    out.write("WAVE", 4);
    out.write("fmt ", 4);
    writeLittleEndian(out, 16, 4);
    writeLittleEndian(out, 1, 2);         // PCM
    writeLittleEndian(out, 1, 2);         // mono
    writeLittleEndian(out, 48000, 4);
    writeLittleEndian(out, 48000 * 2, 4);
    writeLittleEndian(out, 2, 2);
    writeLittleEndian(out, 16, 2);
    for (int i = 0; i < padChunks; ++i)
    {
        out.write("zpad", 4);
        writeLittleEndian(out, 2, 4);
        writeLittleEndian(out, 0, 2);
    }
    out.write("data", 4);
    writeLittleEndian(out, samples * 2, 4);
    writeLittleEndian(out, 0x4000, 2);
    for (int i = 1; i < samples; ++i)
        writeLittleEndian(out, 0, 2);
}

// A plain response the processor loads at once.
void writePlainWav(const juce::File& file)
{
    file.deleteFile();
    juce::AudioBuffer<float> buffer(1, 64);
    buffer.clear();
    buffer.setSample(0, 0, 1.0f);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(new juce::FileOutputStream(file), 48000.0, 1, 16, {}, 0));
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(writer->writeFromAudioSampleBuffer(buffer, 0, 64));
}

const juce::String updateVersionPath = "/api/plugins/quorvex/version";
} // namespace

TEST(EditorWorkers, ClosingTheWindowWhileEveryWorkerIsBusyKillsNoThread)
{
    KillWatch watch;
    community_test::StandInServer server;
    ASSERT_TRUE(server.isRunning());
    update_check::ScopedUpdateAddress address(server.baseUrl() + updateVersionPath);

    EditorRig rig;
    // A stray file just under the preset size limit: the scan reads it whole.
    auto& patches = rig.processor->getPluginPresetManager();
    ASSERT_TRUE(patches.userFolder.createDirectory().wasOk());
    saveFullPatch(*rig.processor, "Kept Patch");
    const auto stray = patches.userFolder.getChildFile("Stray.qvxpreset");
    {
        juce::FileOutputStream out(stray);
        ASSERT_TRUE(out.openedOk());
        const juce::MemoryBlock chunk(1 << 20, true);
        for (int i = 0; i < 63; ++i)
            out.write(chunk.getData(), chunk.getSize());
    }

    // The processor plays a response; on disk it is then replaced by one that is slow
    // to open, which each window's curve read has to walk.
    const auto response = rig.roots.user.getChildFile("Slow Cab.wav");
    writePlainWav(response);
    auto* toneType = rig.tree().getParameter("tonePreType");
    toneType->setValueNotifyingHost(toneType->convertTo0to1(10.0f));
    rig.processor->setImpulseResponseFile(response);
    ASSERT_EQ(rig.processor->getImpulseResponseFile(), response);
    writeSlowToOpenWav(response, 1500000);

    BusyMachine busy;
    constexpr int rounds = 20;
    for (int round = 0; round < rounds; ++round)
    {
        SCOPED_TRACE(round);
        server.fault(R"({"path":")" + versionPath + R"(","delayMs":30000})");
        auto& editor = rig.open();
        ASSERT_TRUE(showOnDesktop(editor));
        editor.checkForUpdates();
        ASSERT_TRUE(pumpUntil([&] { return server.countRequests(updateVersionPath) == round + 1; }, 30000));
        // The scan and the curve read start again just before the close, whatever
        // finished while the service was reached.
        auto* library = editor.getPresetLibrary();
        ASSERT_NE(library, nullptr);
        if (! library->isScanning())
            library->reindex();
        editor.updateImpulseResponseCurve(response.getFullPathName());
        // Closed with every one of them still busy.
        ASSERT_TRUE(library->isScanning());
        ASSERT_TRUE(editor.isUpdateCheckRunning());
        ASSERT_TRUE(editor.isImpulseResponseCurvePending());
        rig.editor.reset();
        ASSERT_EQ(watch.kills.load(), 0) << "a worker was killed";
        pump(round % 4 * 10);
    }

    // Whatever was left to finish on its own ends by itself.
    EXPECT_TRUE(platform::waitForDetachedWork(120000));
    EXPECT_EQ(watch.kills.load(), 0);
}
