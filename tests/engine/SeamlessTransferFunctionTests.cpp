/*
 * Tests the engine that turns the lane mixer's settings into a lookup table and fades the audio
 * over to each new table. A change on the mixer is rendered outside processBlock and left pending
 * in the LUT state. The next processBlock takes the pending table over and crossfades to it over a
 * fixed number of samples. The dispatcher counts renders and hands the mixed table and a
 * 1024-point lane preview to the visualizer callback. startSeamlessUpdates renders the first table
 * at once, and pumpUntil runs the message loop so that a render can land between blocks.
 */
#include "engine/EventDrivenRenderer.h"
#include "engine/SeamlessTransferFunction.h"
#include "engine/VisualizerUpdateDispatcher.h"

#include "EngineTestSupport.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>

using dsp_core::LaneMixer;
using dsp_core::SeamlessTransferFunction;
using dsp_core::gridX;
using dsp_core::transferTableSize;
using engine_test::pumpUntil;

namespace
{
// Fills every channel and sample with one value, so a transfer function's output for that input
// can be read off any sample.
juce::AudioBuffer<double> constantBuffer(int channels, int samples, double value)
{
    juce::AudioBuffer<double> buffer(channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        for (int s = 0; s < samples; ++s)
            buffer.setSample(ch, s, value);
    return buffer;
}

// Makes the mix sound as the third harmonic instead of the identity.
void switchToThirdHarmonic(LaneMixer& mixer)
{
    LaneMixer::ScopedBatch batch(mixer);
    mixer.setLaneAmplitude(0, 0.0);
    mixer.setLaneAmplitude(1, 1.0);
}

// sin(3·asin(0.5)) = sin(3·π/6) = sin(π/2) = 1, the value the third-harmonic curve gives for an
// input of 0.5.
const double thirdAtHalf = std::sin(3.0 * std::asin(0.5)); // 1
} // namespace

TEST(SeamlessTransferFunction, FirstBlockAfterStartPassesTheIdentity)
{
    SeamlessTransferFunction engine;
    engine.setSampleRate(48000.0);
    int callbacks = 0;
    engine.setVisualizerCallback([&] { ++callbacks; });
    // Starting renders synchronously: one update is counted, one visualizer callback fires, and a
    // table is left pending for the audio side.
    engine.startSeamlessUpdates();
    EXPECT_TRUE(engine.getLutState().isPending());
    ASSERT_NE(engine.getDispatcher(), nullptr);
    EXPECT_EQ(engine.getDispatcher()->getUpdateCounter(), 1u);
    EXPECT_EQ(callbacks, 1);
    // Entry 4000 of the mixed table equals the grid x at that index, so the first table is the
    // identity.
    EXPECT_NEAR(engine.getDispatcher()->getMixedTable()[4000], gridX(4000), 1e-12);

    juce::AudioBuffer<double> buffer(2, 512);
    for (int s = 0; s < 512; ++s)
    {
        buffer.setSample(0, s, std::sin(s * 0.05) * 0.9);
        buffer.setSample(1, s, -std::sin(s * 0.05) * 0.9);
    }
    juce::AudioBuffer<double> input(buffer);
    engine.processBlock(buffer);
    // The first block takes the pending table over; after 512 samples the fade is either still
    // running or already at or past sample 240.
    EXPECT_TRUE(engine.getLutState().isCrossfading() || engine.getLutState().getCrossfadePosition() >= 240);
    // Whatever the fade starts from, the output must equal the untouched input copy within 1e-9.
    for (int ch = 0; ch < 2; ++ch)
        for (int s = 0; s < 512; ++s)
            ASSERT_NEAR(buffer.getSample(ch, s), input.getSample(ch, s), 1e-9);
}

TEST(SeamlessTransferFunction, ChangeIsFadedInAfterTheNextRender)
{
    SeamlessTransferFunction engine;
    engine.setSampleRate(48000.0);
    engine.startSeamlessUpdates();
    auto settle = constantBuffer(1, 512, 0.5);
    // The settling block lets the start-up fade finish, so the next change begins from a table at
    // rest.
    engine.processBlock(settle);
    ASSERT_FALSE(engine.getLutState().isCrossfading());

    switchToThirdHarmonic(engine.getMixer());
    // The setter does not render by itself; pumping until a table is pending makes the next block
    // the one that takes it over.
    ASSERT_TRUE(pumpUntil([&] { return engine.getLutState().isPending(); }));

    auto buffer = constantBuffer(2, 512, 0.5);
    engine.processBlock(buffer);
    // Sample 0 still sounds the old identity (0.5), sample 120 lies between 0.5 and 1, and from
    // sample 240 on the third harmonic (1) is reached, so at 48 kHz the fade ends inside this
    // block.
    EXPECT_NEAR(buffer.getSample(0, 0), 0.5, 1e-9);
    EXPECT_GT(buffer.getSample(0, 120), 0.5);
    EXPECT_LT(buffer.getSample(0, 120), thirdAtHalf);
    EXPECT_LT(buffer.getSample(0, 239), thirdAtHalf);
    EXPECT_NEAR(buffer.getSample(0, 240), thirdAtHalf, 1e-6);
    EXPECT_NEAR(buffer.getSample(1, 511), thirdAtHalf, 1e-6);
    EXPECT_FALSE(engine.getLutState().isCrossfading());
}

TEST(SeamlessTransferFunction, ProcessSampleReadsTheCrossfadeWithoutAdvancingIt)
{
    SeamlessTransferFunction engine;
    engine.getMixer().setLaneAmplitude(0, 0.0);
    engine.getMixer().setLaneAmplitude(1, 1.0);
    engine.startSeamlessUpdates();
    auto buffer = constantBuffer(1, 100, 0.5);
    engine.processBlock(buffer); // 100 of 441 samples into the crossfade
    // processSample reads the blend of old and new tables at the current fade position but leaves
    // the position at 100, so two calls agree.
    const double first = engine.processSample(0.5);
    const double second = engine.processSample(0.5);
    EXPECT_EQ(first, second);
    EXPECT_EQ(engine.getLutState().getCrossfadePosition(), 100);
    const double w = engine.getLutState().crossfadeWeight();
    // With weight w from the LUT state, the output is the linear blend of identity (0.5) and third
    // harmonic (1) at input 0.5.
    EXPECT_NEAR(first, (1.0 - w) * 0.5 + w * thirdAtHalf, 1e-9);
    // A NaN input gives 0.0 rather than propagating.
    EXPECT_EQ(engine.processSample(std::nan("")), 0.0);
}

TEST(SeamlessTransferFunction, RenderNowMakesTheMixAudibleAndTheDisplaysCurrent)
{
    // renderNow is checked both before and after seamless updates are started.
    for (bool started : { false, true })
    {
        SCOPED_TRACE(started);
        SeamlessTransferFunction engine;
        int callbacks = 0;
        engine.setVisualizerCallback([&] { ++callbacks; });
        if (started)
            engine.startSeamlessUpdates(); // leaves the first table pending: renderNow replaces it
        const int callbacksBefore = callbacks;

        switchToThirdHarmonic(engine.getMixer());
        engine.setPreviewLane(1);
        // renderNow renders synchronously: exactly one more visualizer callback, a new pending
        // table, and a preview of lane 1 whose last point is that lane curve's last value.
        engine.renderNow();
        EXPECT_EQ(callbacks, callbacksBefore + 1);
        EXPECT_TRUE(engine.getLutState().isPending());
        EXPECT_NEAR(engine.getLanePreview()[1023], engine.getMixer().getLane(1).curve.back(), 1e-12);
        if (started)
        {
            auto* dispatcher = engine.getDispatcher();
            // The dispatcher has counted the start-up render and this one, and it records the
            // mixer version it rendered.
            EXPECT_EQ(dispatcher->getUpdateCounter(), 2u);
            EXPECT_EQ(dispatcher->getLastDispatchedVersion(), engine.getMixer().getVersion());
            EXPECT_NEAR(dispatcher->getMixedTable()[12287], thirdAtHalf, 1e-3);
        }

        auto buffer = constantBuffer(1, 1024, 0.5);
        engine.processBlock(buffer);
        // In both states the next block ends on the new mix, so by sample 1023 the output is 1.
        EXPECT_NEAR(buffer.getSample(0, 1023), thirdAtHalf, 1e-6);
    }
}

TEST(SeamlessTransferFunction, PreviewLaneUpdatesOnceAndIgnoresInvalidLanes)
{
    SeamlessTransferFunction engine;
    auto& mixer = engine.getMixer();
    // Trimming to five lanes makes lane 7 out of range, alongside -1.
    while (mixer.getNumLanes() > 5)
        mixer.removeLane(mixer.getNumLanes() - 1);
    int callbacks = 0;
    engine.setVisualizerCallback([&] { ++callbacks; });
    engine.startSeamlessUpdates();
    const auto counter = engine.getDispatcher()->getUpdateCounter();

    engine.setPreviewLane(3);
    engine.setPreviewLane(3);
    // Two identical requests for lane 3 must give one render: once the counter first moves,
    // another 250 ms of message loop must not move it again.
    ASSERT_TRUE(pumpUntil([&] { return engine.getDispatcher()->getUpdateCounter() > counter; }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil(250);
    EXPECT_EQ(engine.getDispatcher()->getUpdateCounter(), counter + 1);
    const auto& curve = mixer.getLane(3).curve;
    const auto& preview = engine.getLanePreview();
    EXPECT_DOUBLE_EQ(preview[0], curve[0]);
    EXPECT_DOUBLE_EQ(preview[1023], curve[16383]);
    // Preview point i samples the 16384-point curve at i/1023·16383 with linear interpolation;
    // point 500 falls near 8007.33, between curve entries 8007 and 8008.
    const double pos = 500.0 / 1023.0 * 16383.0;
    const auto j = static_cast<std::size_t>(pos);
    EXPECT_NEAR(preview[500], curve[j] + (curve[j + 1] - curve[j]) * (pos - static_cast<double>(j)), 1e-12);

    const auto kept = preview;
    // Out-of-range lanes are ignored: even a forced render leaves the lane 3 preview as it was.
    for (int lane : { -1, 7 })
    {
        engine.setPreviewLane(lane);
        engine.renderNow();
        EXPECT_EQ(engine.getLanePreview(), kept);
    }
}

TEST(SeamlessTransferFunction, AudioPathAllocatesNothing)
{
    SeamlessTransferFunction engine;
    engine.startSeamlessUpdates();
    auto buffer = constantBuffer(2, 1024, 0.3);
    // Every heap allocation made while the counter lives is counted; block and sample processing
    // and the mixer setters must make none.
    test_support::ScopedAllocationCounter counter;
    engine.processBlock(buffer);
    double sink = engine.processSample(0.2);
    engine.getMixer().setScanPosition(0.5); // the per-block weight update wakes the renderer
    engine.getMixer().setBlendAmount(0.5);
    EXPECT_EQ(counter.count(), 0u);
    EXPECT_TRUE(std::isfinite(sink));
}

TEST(SeamlessTransferFunction, EmptyBufferStillTakesOverThePendingTable)
{
    SeamlessTransferFunction engine;
    engine.startSeamlessUpdates();
    // A zero-length block still swaps in the pending table and starts the fade, so the takeover
    // does not wait for a block with samples.
    juce::AudioBuffer<double> empty(2, 0);
    engine.processBlock(empty);
    EXPECT_FALSE(engine.getLutState().isPending());
    EXPECT_TRUE(engine.getLutState().isCrossfading());
}
