#include "engine/EventDrivenRenderer.h"
#include "engine/SeamlessTransferFunction.h"
#include "engine/VisualizerUpdateDispatcher.h"
#include "platform/System.h"

#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

using dsp_core::EventDrivenRenderer;
using dsp_core::LaneMixer;
using dsp_core::SeamlessTransferFunction;
using dsp_core::VisualizerUpdateDispatcher;
using engine_test::pumpUntil;

namespace
{
struct Pass
{
    double startMs;
    bool full;
};

// Records the renderer's passes.
class PassLog
{
public:
    explicit PassLog(EventDrivenRenderer& renderer)
    {
        renderer.setPassObserver([this](double start, bool full) {
            const std::lock_guard<std::mutex> lock(mutex);
            passes.push_back({ start, full });
        });
    }

    std::vector<Pass> snapshot() const
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return passes;
    }

    std::size_t count() const { return snapshot().size(); }

private:
    mutable std::mutex mutex;
    std::vector<Pass> passes;
};

// Lets the audio side take the pending table and finish its crossfade.
void playUntilSteady(SeamlessTransferFunction& engine)
{
    juce::AudioBuffer<double> buffer(1, 512);
    buffer.clear();
    do
        engine.processBlock(buffer);
    while (engine.getLutState().isCrossfading() || engine.getLutState().isPending());
}

std::uint64_t previewVersion(EventDrivenRenderer& renderer)
{
    std::vector<double> table(static_cast<std::size_t>(dsp_core::transferTableSize));
    std::uint64_t version = 0;
    renderer.copyPreview(table.data(), version);
    return version;
}

// Waits for the condition on this thread without running the message loop, so that no
// timer of the message thread fires meanwhile, up to a generous limit.
bool waitWithoutMessageLoop(const std::function<bool()>& condition, int limitMs = 5000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A clock the test moves by hand.
struct ManualClock
{
    std::atomic<double> now { 1000.0 };
    platform::ScopedClock scope { [this] { return now.load(); } };
};
} // namespace

TEST(EventDrivenRenderer, BurstOfChangesIsRenderedAtMostOncePerInterval)
{
    SeamlessTransferFunction engine;
    engine.setSampleRate(1000.0); // 5-sample crossfades: the audio side is never what holds a render back
    engine.startSeamlessUpdates();
    PassLog log(*engine.getRenderer());
    auto& mixer = engine.getMixer();

    std::atomic<bool> playing { true };
    std::thread audio([&] {
        juce::AudioBuffer<double> buffer(1, 64);
        while (playing.load())
        {
            buffer.clear();
            engine.processBlock(buffer);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });

    // Sixty edits about a millisecond apart: unthrottled, nearly each would get its
    // own pass; throttled, they share one pass per interval.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 60; ++i)
    {
        mixer.setLaneBlendDepth(1, (i % 50) / 100.0 + 0.01);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const double editMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const auto finalVersion = mixer.getVersion();
    ASSERT_TRUE(pumpUntil([&] { return previewVersion(*engine.getRenderer()) == finalVersion; }));
    playing = false;
    audio.join();

    const auto passes = log.snapshot();
    ASSERT_FALSE(passes.empty());
    for (std::size_t i = 1; i < passes.size(); ++i)
        EXPECT_GE(passes[i].startMs - passes[i - 1].startMs, EventDrivenRenderer::minRenderIntervalMs) << i;
    // However slowly the edits came, no more passes than intervals they spanned (plus the last one).
    EXPECT_LE((double) passes.size(), editMs / EventDrivenRenderer::minRenderIntervalMs + 2.0);
}

TEST(EventDrivenRenderer, WeightChangesInScanModeRenderNoTable)
{
    SeamlessTransferFunction engine;
    engine.getMixer().setMixerMode(LaneMixer::MixerMode::Scan);
    engine.startSeamlessUpdates();
    playUntilSteady(engine);
    PassLog log(*engine.getRenderer());

    auto& mixer = engine.getMixer();
    mixer.setLaneAmplitude(2, 0.5);
    mixer.setBlendAmount(0.75);
    ASSERT_TRUE(pumpUntil([&] { return previewVersion(*engine.getRenderer()) == mixer.getVersion(); }));
    EXPECT_FALSE(engine.getLutState().isPending());
    for (const auto& pass : log.snapshot())
        EXPECT_FALSE(pass.full);

    // Moving the scan position does change the table.
    mixer.setScanPosition(0.5);
    ASSERT_TRUE(pumpUntil([&] { return engine.getLutState().isPending(); }));
}

// A change that finds the back table taken (a crossfade running, or a table the audio
// has not taken yet) shows in the preview at once and reaches the table as soon as the
// audio thread has ended its crossfade. The message loop does not run meanwhile, so
// the renderer's look-out timer cannot be what brings it, and the renderer's clock
// stands 199 ms after the crossfade's end: within the 200 ms the table may take.
TEST(EventDrivenRenderer, AChangeThatMetATakenTableFollowsOnceTheCrossfadeEnds)
{
    struct Case
    {
        const char* name;
        bool crossfadeRunning; // else the first table is still pending
    };
    for (const Case c : { Case { "crossfade running", true }, Case { "table pending", false } })
    {
        SCOPED_TRACE(c.name);
        ManualClock clock;
        SeamlessTransferFunction engine;
        engine.startSeamlessUpdates(); // the first table is pending
        auto& lut = engine.getLutState();
        juce::AudioBuffer<double> buffer(1, 512);
        buffer.clear();
        if (c.crossfadeRunning)
        {
            juce::AudioBuffer<double> shortBlock(1, 16);
            shortBlock.clear();
            engine.processBlock(shortBlock); // a crossfade of 441 samples is now running
            ASSERT_TRUE(lut.isCrossfading());
        }
        else
        {
            ASSERT_TRUE(lut.isPending());
        }
        PassLog log(*engine.getRenderer());

        auto& mixer = engine.getMixer();
        mixer.setLaneHarmonic(0, 2, 1.0);
        const auto changed = mixer.getVersion();
        ASSERT_TRUE(waitWithoutMessageLoop([&] { return previewVersion(*engine.getRenderer()) == changed; }));
        ASSERT_FALSE(log.snapshot().empty());
        EXPECT_FALSE(log.snapshot().back().full) << "deferred";

        clock.now = clock.now.load() + 199.0;
        engine.processBlock(buffer); // takes a pending table and ends the crossfade
        ASSERT_FALSE(lut.isCrossfading());
        ASSERT_TRUE(waitWithoutMessageLoop([&] { return lut.isPending(); }));
        EXPECT_TRUE(log.snapshot().back().full);

        engine.processBlock(buffer);
        std::vector<double> expected(static_cast<std::size_t>(dsp_core::transferTableSize));
        mixer.mix(expected.data());
        const auto& front = lut.getFrontTable().values;
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), front.begin())) << "the audio reads the changed table";
    }
}

// Stopping waits for a pass however long it takes, and never ends the thread by force.
TEST(EventDrivenRenderer, StopWaitsForAPassWithoutATimeLimit)
{
    auto engine = std::make_unique<SeamlessTransferFunction>();
    engine->startSeamlessUpdates();
    playUntilSteady(*engine);
    std::atomic<bool> inPass { false }, release { false }, passEnded { false };
    engine->getRenderer()->setPassObserver([&](double, bool) {
        inPass = true;
        while (!release.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        passEnded = true;
    });
    engine->getMixer().setLaneAmplitude(1, 0.5);
    ASSERT_TRUE(waitWithoutMessageLoop([&] { return inPass.load(); }));

    std::atomic<bool> stopped { false };
    std::thread stopper([&] {
        engine->getRenderer()->stop();
        stopped = true;
    });
    // Longer than any time limit a stop might have had (the framework's stop ends a
    // thread by force once its limit passes).
    const auto holdUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
    bool returnedEarly = false;
    while (!returnedEarly && std::chrono::steady_clock::now() < holdUntil)
    {
        returnedEarly = stopped.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    release = true;
    stopper.join();
    EXPECT_FALSE(returnedEarly) << "the stop returned while a pass was running";
    EXPECT_TRUE(passEnded.load()) << "the pass ran to its end";
    EXPECT_FALSE(engine->getRenderer()->isThreadRunning());
    engine.reset();
}

TEST(EventDrivenRenderer, TeardownWhileThrottledReturnsWithoutAnotherPass)
{
    auto engine = std::make_unique<SeamlessTransferFunction>();
    engine->startSeamlessUpdates();
    playUntilSteady(*engine);
    // The renderer's clock stands still until the renderer thread has been asked to stop,
    // then runs on: the throttle's interval can only run out once the stop was asked for,
    // so however long any thread is descheduled, a second pass can only be one that the
    // renderer started after the stop request.
    const juce::Thread* const rendererThread = engine->getRenderer();
    const double frozenAt = juce::Time::getMillisecondCounterHiRes() + 60000.0;
    std::atomic<double> stopSeenAt { 0.0 };
    std::atomic<int> rendererClockReads { 0 };
    platform::ScopedClock clock([&] {
        if (juce::Thread::getCurrentThread() == rendererThread)
            ++rendererClockReads;
        if (!juce::Thread::currentThreadShouldExit())
            return frozenAt;
        const double real = juce::Time::getMillisecondCounterHiRes();
        double unset = 0.0;
        stopSeenAt.compare_exchange_strong(unset, real);
        return frozenAt + (real - stopSeenAt.load());
    });
    std::atomic<int> passesAfterStop { 0 };
    std::atomic<int> passes { 0 };
    engine->getRenderer()->setPassObserver([&](double, bool) {
        // Called on the renderer thread, which then reads its clock once as the pass
        // ends and again once it sleeps out the interval before the next.
        if (++passes == 1)
            rendererClockReads = 0;
        if (juce::Thread::currentThreadShouldExit())
            ++passesAfterStop;
    });

    engine->getMixer().setLaneAmplitude(1, 0.5);
    ASSERT_TRUE(pumpUntil([&] { return passes.load() == 1; }));
    engine->getMixer().setLaneAmplitude(1, 0.25);
    ASSERT_TRUE(waitWithoutMessageLoop([&] { return rendererClockReads.load() >= 2; }))
        << "the renderer never began to sleep out its interval";

    const auto start = std::chrono::steady_clock::now();
    engine.reset();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(passesAfterStop.load(), 0);
    EXPECT_EQ(passes.load(), 1);
    // The stop cuts the throttle's sleep short (it lasts at most an interval; this bound only catches a stop that waits for something else).
    EXPECT_LT(elapsed, std::chrono::milliseconds(1500));
}

TEST(EventDrivenRenderer, ConcurrentEditsRenderingAndAudioStayConsistent)
{
    SeamlessTransferFunction engine;
    engine.setSampleRate(2000.0);
    engine.startSeamlessUpdates();
    auto& mixer = engine.getMixer();

    std::atomic<bool> running { true };
    std::atomic<bool> allFinite { true };
    std::thread audio([&] {
        juce::AudioBuffer<double> buffer(2, 64);
        int block = 0;
        while (running.load())
        {
            for (int s = 0; s < 64; ++s)
            {
                buffer.setSample(0, s, std::sin((block * 64 + s) * 0.01));
                buffer.setSample(1, s, s % 7 == 0 ? std::nan("") : 1e6);
            }
            mixer.setModulatorValue(0, (block % 10) / 10.0);
            mixer.setScanPosition((block % 17) / 16.0);
            mixer.setBlendAmount((block % 5) / 4.0);
            engine.processBlock(buffer);
            for (int ch = 0; ch < 2; ++ch)
                for (int s = 0; s < 64; ++s)
                    if (!std::isfinite(buffer.getSample(ch, s)))
                        allFinite = false;
            ++block;
        }
    });

    for (int round = 0; round < 60; ++round)
    {
        const int added = mixer.addLane();
        if (added >= 0)
            mixer.setLaneModulationDepth(added, 0, 0.5);
        mixer.duplicateLane(round % mixer.getNumLanes());
        mixer.setMixerMode(static_cast<LaneMixer::MixerMode>(round % 3));
        if (mixer.getNumLanes() > 3)
            mixer.removeLane(1);
        if (round % 10 == 0)
            engine.renderNow();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    }
    running = false;
    audio.join();
    EXPECT_TRUE(allFinite.load());
}

TEST(VisualizerUpdateDispatcher, DispatchesAtMostOncePerInterval)
{
    ManualClock clock;
    LaneMixer mixer;
    VisualizerUpdateDispatcher dispatcher(mixer);
    int callbacks = 0;
    dispatcher.setCallback([&] { ++callbacks; });

    dispatcher.dispatchNow();
    EXPECT_EQ(dispatcher.getUpdateCounter(), 1u);
    EXPECT_EQ(callbacks, 1);
    EXPECT_DOUBLE_EQ(dispatcher.getLastDispatchTime(), 1000.0);

    dispatcher.handleAsyncUpdate(); // nothing changed
    EXPECT_EQ(dispatcher.getUpdateCounter(), 1u);

    mixer.setLaneAmplitude(1, 0.5);
    clock.now = 1005.0;
    dispatcher.handleAsyncUpdate();
    EXPECT_EQ(dispatcher.getUpdateCounter(), 1u);
    EXPECT_EQ(dispatcher.getTimerInterval(), 12);

    clock.now = 1017.0;
    dispatcher.timerCallback();
    EXPECT_EQ(dispatcher.getUpdateCounter(), 2u);
    EXPECT_EQ(callbacks, 2);
    EXPECT_EQ(dispatcher.getLastDispatchedVersion(), mixer.getVersion());
    EXPECT_EQ(dispatcher.getTimerInterval(), VisualizerUpdateDispatcher::idleIntervalMs);
}

TEST(VisualizerUpdateDispatcher, StalePreviewIsDispatchedAgainForTheNewVersion)
{
    ManualClock clock;
    LaneMixer mixer;
    std::vector<double> table(static_cast<std::size_t>(dsp_core::transferTableSize));
    SeamlessTransferFunction::LutState state;
    EventDrivenRenderer renderer(mixer, &state);
    renderer.stop(); // passes are driven by hand below
    VisualizerUpdateDispatcher dispatcher(mixer);
    dispatcher.setRenderer(&renderer);

    {
        EventDrivenRenderer::ScopedRenderPass pass(renderer);
        renderer.renderFull();
    }
    mixer.setLaneAmplitude(1, 0.5); // newer than the renderer's preview
    clock.now = 2000.0;
    dispatcher.handleAsyncUpdate();
    EXPECT_EQ(dispatcher.getUpdateCounter(), 1u);
    EXPECT_LT(dispatcher.getLastDispatchedVersion(), mixer.getVersion());

    {
        EventDrivenRenderer::ScopedRenderPass pass(renderer);
        renderer.renderPreviewOnly();
    }
    clock.now = 2100.0;
    dispatcher.timerCallback();
    EXPECT_EQ(dispatcher.getUpdateCounter(), 2u);
    EXPECT_EQ(dispatcher.getLastDispatchedVersion(), mixer.getVersion());
    mixer.mix(table.data());
    EXPECT_EQ(dispatcher.getMixedTable(), table);
}
