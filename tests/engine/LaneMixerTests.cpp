/*
 * Exercises LaneMixer's lane list, weight setters and change publishing through its public
 * interface. Each test builds a fresh mixer, which starts with ten odd-harmonic lanes, edits it,
 * and then reads back the lanes, the version counter, the weight-change counter and the number of
 * onChange calls. An edit that publishes raises the version and fires the callback together, while
 * the weight-change counter rises only for weight edits. A ScopedBatch or a begin/endBatchUpdate
 * pair holds all of these back and publishes once on close. The last test covers the free
 * spline-anchor helpers.
 */
#include "engine/LaneMixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

using dsp_core::LaneMixer;
using dsp_core::gridX;
using dsp_core::transferTableSize;

namespace
{
// Counts onChange calls. It installs the listener in its constructor and captures this, so it must
// outlive every edit made to the mixer it watches.
struct CallbackCounter
{
    explicit CallbackCounter(LaneMixer& m)
    {
        m.setOnChange([this] { ++calls; });
    }
    int calls = 0;
};

// Returns the largest absolute gap between a table and a reference function sampled at gridX(i)
// over every table index; curve must hold at least transferTableSize entries.
double maxDeviation(const std::vector<double>& curve, const std::function<double(double)>& expected)
{
    double worst = 0.0;
    for (int i = 0; i < transferTableSize; ++i)
        worst = std::max(worst, std::abs(curve[static_cast<std::size_t>(i)] - expected(gridX(i))));
    return worst;
}
} // namespace

TEST(LaneMixer, FreshMixerHoldsTheDefaultHarmonicLanes)
{
    LaneMixer mixer;
    ASSERT_EQ(mixer.getNumLanes(), 10);
    EXPECT_EQ(mixer.getNextLaneId(), 10);
    EXPECT_EQ(mixer.getMixerMode(), LaneMixer::MixerMode::Blend);
    EXPECT_EQ(mixer.getVersion(), 0u);

    // Lane 0 has no blend depth; lanes 1 to 9 start at 1 and halve at each step.
    const double blendDepths[] = { 0.0, 1.0, 0.5, 0.25, 0.125, 0.0625, 0.03125, 0.015625, 0.0078125, 0.00390625 };
    for (int i = 0; i < 10; ++i)
    {
        SCOPED_TRACE(i);
        const auto& lane = mixer.getLane(i);
        // The default lanes are the odd harmonics 1, 3, ..., 19, so lane i carries harmonic 2i+1;
        // for example, lane 4 is "H9".
        const int n = 2 * i + 1;
        EXPECT_EQ(lane.customName, "H" + juce::String(n));
        EXPECT_EQ(lane.harmonicNumber, n);
        EXPECT_EQ(lane.contentType, LaneMixer::ContentType::Harmonic);
        EXPECT_EQ(lane.laneId, i);
        EXPECT_TRUE(lane.oddSymmetryEnabled);
        EXPECT_DOUBLE_EQ(lane.amplitude, i == 0 ? 1.0 : 0.0);
        EXPECT_DOUBLE_EQ(lane.blendDepth, blendDepths[i]);
        ASSERT_EQ(lane.curve.size(), static_cast<std::size_t>(transferTableSize));
        // Odd harmonic n is sin(n·asin x), and harmonic 1 reduces to the identity x.
        EXPECT_LT(maxDeviation(lane.curve, [n](double x) { return n == 1 ? x : std::sin(n * std::asin(x)); }), 1e-12);
    }
    // Slots past getNumLanes() exist but are left with an empty curve.
    EXPECT_TRUE(mixer.getLane(10).curve.empty());
}

TEST(LaneMixer, AddLaneTakesTheLowestUnusedHarmonicUpToTheLimit)
{
    LaneMixer mixer;
    CallbackCounter callbacks(mixer);

    // The default lanes use every odd harmonic up to 19, so the lowest free one is 2, and after
    // that 4.
    EXPECT_EQ(mixer.addLane(), 10);
    EXPECT_EQ(mixer.getLane(10).harmonicNumber, 2);
    EXPECT_DOUBLE_EQ(mixer.getLane(10).amplitude, 0.0);
    EXPECT_EQ(mixer.getLane(10).laneId, 10);
    EXPECT_EQ(mixer.getVersion(), 2u); // the harmonic shape, then the addition
    // onChange fires once per version step.
    EXPECT_EQ(callbacks.calls, 2);

    EXPECT_EQ(mixer.addLane(), 11);
    EXPECT_EQ(mixer.getLane(11).harmonicNumber, 4);
    EXPECT_EQ(mixer.getNextLaneId(), 12);

    // Fill up to maxLanes. Once the mixer is full, both addLane and duplicateLane return -1 and
    // leave the version untouched.
    while (mixer.getNumLanes() < LaneMixer::maxLanes)
        ASSERT_GE(mixer.addLane(), 0);
    const auto version = mixer.getVersion();
    EXPECT_EQ(mixer.addLane(), -1);
    EXPECT_EQ(mixer.duplicateLane(0), -1);
    EXPECT_EQ(mixer.getNumLanes(), LaneMixer::maxLanes);
    EXPECT_EQ(mixer.getVersion(), version);
}

TEST(LaneMixer, RemoveLaneMovesLanesDownAndKeepsTheLastOne)
{
    LaneMixer mixer;
    // Removing slot 0 shifts every lane down one slot but keeps each lane's laneId. Slot 0 now
    // holds "H3" with id 1, the vacated slot 9 is cleared, and the next id stays 10 because ids
    // are not reused.
    EXPECT_TRUE(mixer.removeLane(0));
    EXPECT_EQ(mixer.getNumLanes(), 9);
    EXPECT_EQ(mixer.getLane(0).customName, "H3");
    EXPECT_EQ(mixer.getLane(0).laneId, 1);
    EXPECT_TRUE(mixer.getLane(9).curve.empty());
    EXPECT_EQ(mixer.getLane(9).customName, "");
    EXPECT_EQ(mixer.getNextLaneId(), 10);

    // With nine lanes, index 9 is already past the end, and -1 is rejected too.
    EXPECT_FALSE(mixer.removeLane(9));
    EXPECT_FALSE(mixer.removeLane(-1));
    while (mixer.getNumLanes() > 1)
        ASSERT_TRUE(mixer.removeLane(0));
    // The last lane cannot be removed, and the refused call publishes nothing.
    const auto version = mixer.getVersion();
    EXPECT_FALSE(mixer.removeLane(0));
    EXPECT_EQ(mixer.getNumLanes(), 1);
    EXPECT_EQ(mixer.getVersion(), version);
}

TEST(LaneMixer, DuplicateLaneCopiesTheLaneAndKeepsTheScanOnTheSameLanes)
{
    struct Case
    {
        double scanBefore;
        double scanAfter;
    };
    // The scan position is a fraction across the gaps between lanes. With four lanes, 1/3 of three
    // gaps lands on lane 1. Duplicating lane 2 inserts at slot 3, and lane 1 is then 1/4 of four
    // gaps, so the scan becomes 0.25. Positions 1.0 and 0.0 still point at the same end lanes
    // after the insert.
    const Case cases[] = { { 1.0 / 3.0, 0.25 }, { 1.0, 1.0 }, { 0.0, 0.0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.scanBefore);
        LaneMixer mixer;
        // Trim to four lanes: H1, H3, H5 and H7.
        while (mixer.getNumLanes() > 4)
            mixer.removeLane(mixer.getNumLanes() - 1);
        mixer.getLane(2).splineAnchors.push_back({ 0.5, -0.25 });
        mixer.getLane(2).splineAnchors[0].gesture.push_back({ 0.1, 0.2 });
        mixer.setLaneAmplitude(2, 0.7);
        mixer.setScanPosition(c.scanBefore);

        // The copy goes right after its source and takes the next free id (10). It copies the
        // name, the curve, and the anchors with their gestures, but starts silent. The lane that
        // was at slot 3 moves to slot 4.
        EXPECT_EQ(mixer.duplicateLane(2), 3);
        EXPECT_EQ(mixer.getNumLanes(), 5);
        EXPECT_DOUBLE_EQ(mixer.getScanPosition(), c.scanAfter);
        const auto& copy = mixer.getLane(3);
        EXPECT_EQ(copy.customName, "H5");
        EXPECT_EQ(copy.curve, mixer.getLane(2).curve);
        ASSERT_EQ(copy.splineAnchors.size(), 1u);
        EXPECT_EQ(copy.splineAnchors[0].gesture.size(), 1u);
        EXPECT_EQ(copy.laneId, 10);
        EXPECT_DOUBLE_EQ(copy.amplitude, 0.0);
        EXPECT_DOUBLE_EQ(mixer.getLane(2).amplitude, 0.7);
        EXPECT_EQ(mixer.getLane(4).customName, "H7");
    }

    // With a single lane there is no gap to remap, so the scan stays at 0.6. An index past the end
    // returns -1.
    LaneMixer single;
    while (single.getNumLanes() > 1)
        single.removeLane(0);
    single.setScanPosition(0.6);
    EXPECT_EQ(single.duplicateLane(0), 1);
    EXPECT_DOUBLE_EQ(single.getScanPosition(), 0.6);
    EXPECT_EQ(single.duplicateLane(5), -1);
}

TEST(LaneMixer, WeightSettersClampAndPublishOnlyRealChanges)
{
    LaneMixer mixer;
    CallbackCounter callbacks(mixer);

    // Blend depth is clamped to [0, 1], so 2.0 becomes 1.0. A later 5.0 clamps to the same value,
    // so nothing is published.
    mixer.setLaneBlendDepth(0, 2.0);
    EXPECT_DOUBLE_EQ(mixer.getLane(0).blendDepth, 1.0);
    EXPECT_EQ(mixer.getVersion(), 1u);
    EXPECT_EQ(mixer.getWeightChangeCount(), 1u);
    mixer.setLaneBlendDepth(0, 5.0);
    EXPECT_EQ(mixer.getVersion(), 1u);

    // Modulation depth clamps to [-1, 1], so -3.0 becomes -1.0. Slot 1 is valid and slot 2 is not.
    mixer.setLaneModulationDepth(0, 1, -3.0);
    EXPECT_DOUBLE_EQ(mixer.getLane(0).modulationDepth[1], -1.0);
    mixer.setLaneModulationDepth(0, 2, 0.5); // no such slot
    // Scan clamps to [0, 1]; this is the third published change.
    mixer.setScanPosition(1.5);
    EXPECT_DOUBLE_EQ(mixer.getScanPosition(), 1.0);
    mixer.setBlendAmount(-1.0);
    EXPECT_EQ(mixer.getVersion(), 3u); // the blend amount was already 0
    // Amplitude keeps 7.0 as given, and a write to slot 10, beyond the ten lanes in use, is
    // dropped. Four changes give four versions, four weight changes and four callbacks.
    mixer.setLaneAmplitude(1, 7.0);
    EXPECT_DOUBLE_EQ(mixer.getLane(1).amplitude, 7.0);
    mixer.setLaneAmplitude(10, 1.0); // not a lane in use
    EXPECT_EQ(mixer.getVersion(), 4u);
    EXPECT_EQ(mixer.getWeightChangeCount(), 4u);
    EXPECT_EQ(callbacks.calls, 4);
}

TEST(LaneMixer, NonFiniteWeightsAreIgnored)
{
    LaneMixer mixer;
    // NaN and both infinities are rejected by every weight setter and by setModulatorValue, so no
    // state changes and the version stays 0.
    const double bad[] = { std::nan(""), INFINITY, -INFINITY };
    for (double v : bad)
    {
        mixer.setLaneAmplitude(0, v);
        mixer.setLaneBlendDepth(0, std::nan(""));
        mixer.setLaneModulationDepth(0, 0, std::nan(""));
        mixer.setScanPosition(std::nan(""));
        mixer.setBlendAmount(std::nan(""));
        mixer.setModulatorValue(0, v);
    }
    EXPECT_EQ(mixer.getVersion(), 0u);
    EXPECT_DOUBLE_EQ(mixer.getLane(0).amplitude, 1.0);
    EXPECT_DOUBLE_EQ(mixer.getScanPosition(), 0.0);
    EXPECT_DOUBLE_EQ(mixer.getModulatorValue(0), 0.0);
}

TEST(LaneMixer, ModulatorValueWakesOnlyWhenALaneListens)
{
    LaneMixer mixer;
    CallbackCounter callbacks(mixer);
    // The modulator value is stored, but it does not publish until a lane has been given a depth
    // on that slot.
    mixer.setModulatorValue(0, 0.5);
    EXPECT_DOUBLE_EQ(mixer.getModulatorValue(0), 0.5);
    EXPECT_EQ(mixer.getVersion(), 0u);
    EXPECT_EQ(callbacks.calls, 0);

    // The depth edit is version 1 and the new modulator value is version 2.
    mixer.setLaneModulationDepth(3, 0, 0.25);
    mixer.setModulatorValue(0, 0.75);
    EXPECT_EQ(mixer.getVersion(), 2u);
    mixer.setModulatorValue(1, 0.75); // nobody listens to slot 2
    EXPECT_EQ(mixer.getVersion(), 2u);
    EXPECT_EQ(callbacks.calls, 2);
}

TEST(LaneMixer, BatchPublishesOnceWhenItCloses)
{
    struct Case
    {
        const char* name;
        std::function<void(LaneMixer&)> edit;
        std::uint64_t weightIncrement;
    };
    // The "content" case changes the harmonic and the edge mode, which are not weight edits, so
    // the weight counter stays 0 after the batch closes. Even the empty batch publishes one
    // version.
    const Case cases[] = {
        { "weights", [](LaneMixer& m) { m.setLaneAmplitude(1, 0.5); m.setScanPosition(0.3); }, 1 },
        { "content", [](LaneMixer& m) { m.setLaneHarmonic(1, 4, 1.0); m.setEdgeMode(LaneMixer::EdgeMode::Mirror); }, 0 },
        { "empty", [](LaneMixer&) {}, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        LaneMixer mixer;
        CallbackCounter callbacks(mixer);
        {
            // While the batch is open, no version, weight count or callback moves.
            LaneMixer::ScopedBatch batch(mixer);
            c.edit(mixer);
            EXPECT_EQ(mixer.getVersion(), 0u);
            EXPECT_EQ(mixer.getWeightChangeCount(), 0u);
            EXPECT_EQ(callbacks.calls, 0);
        }
        EXPECT_EQ(mixer.getVersion(), 1u);
        EXPECT_EQ(mixer.getWeightChangeCount(), c.weightIncrement);
        EXPECT_EQ(callbacks.calls, 1);
    }
}

TEST(LaneMixer, ClosingABatchSwallowsACallbackException)
{
    LaneMixer mixer;
    // The listener throws, but endBatchUpdate does not let the exception out, and the version
    // still moves.
    mixer.setOnChange([] { throw std::runtime_error("listener failed"); });
    mixer.beginBatchUpdate();
    EXPECT_NO_THROW(mixer.endBatchUpdate());
    EXPECT_EQ(mixer.getVersion(), 1u);
}

TEST(LaneMixer, HarmonicShapes)
{
    struct Case
    {
        int harmonic;
        double strength;
        double storedStrength;
        std::function<double(double)> expected;
    };
    const auto tanhPeak = std::tanh(2.0);
    // Harmonic 0 is tanh(2x) normalised to peak 1 and ignores strength, so 0.3 is stored as 1.0.
    // Even harmonics use cos(n·acos x) and odd ones sin(n·asin x). Strength is clamped to [-1, 1]:
    // 5.0 stores 1.0, while -0.5 scales the curve by -0.5.
    const Case cases[] = {
        { 0, 0.3, 1.0, [=](double x) { return std::tanh(2.0 * x) / tanhPeak; } },
        { 1, 0.5, 0.5, [](double x) { return 0.5 * x; } },
        { 2, 5.0, 1.0, [](double x) { return std::cos(2.0 * std::acos(x)); } },
        { 3, -0.5, -0.5, [](double x) { return -0.5 * std::sin(3.0 * std::asin(x)); } },
        { 8, 1.0, 1.0, [](double x) { return std::cos(8.0 * std::acos(x)); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.harmonic);
        LaneMixer mixer;
        // The lane is set to Drawn first, so the call is seen switching the content type back to
        // Harmonic.
        mixer.getLane(2).contentType = LaneMixer::ContentType::Drawn;
        mixer.setLaneHarmonic(2, c.harmonic, c.strength);
        const auto& lane = mixer.getLane(2);
        EXPECT_EQ(lane.contentType, LaneMixer::ContentType::Harmonic);
        EXPECT_EQ(lane.harmonicNumber, c.harmonic);
        EXPECT_DOUBLE_EQ(lane.harmonicStrength, c.storedStrength);
        EXPECT_LT(maxDeviation(lane.curve, c.expected), 1e-12);
        EXPECT_EQ(mixer.getVersion(), 1u);
    }
}

TEST(LaneMixer, SetLaneCurveBringsTheCurveToTableSize)
{
    LaneMixer mixer;
    mixer.getLane(1).contentType = LaneMixer::ContentType::Drawn;
    // Shorter input is padded with zeros to the table size (entry 3 is 0.0), and the lane stays
    // Drawn.
    mixer.setLaneCurve(1, { 0.1, 0.2, 0.3 });
    const auto& curve = mixer.getLane(1).curve;
    ASSERT_EQ(curve.size(), static_cast<std::size_t>(transferTableSize));
    EXPECT_DOUBLE_EQ(curve[2], 0.3);
    EXPECT_DOUBLE_EQ(curve[3], 0.0);
    EXPECT_EQ(mixer.getLane(1).contentType, LaneMixer::ContentType::Drawn);

    // A 20000-point input is cut down to the table size. Two calls give two versions.
    mixer.setLaneCurve(1, std::vector<double>(20000, 0.5));
    EXPECT_EQ(mixer.getLane(1).curve.size(), static_cast<std::size_t>(transferTableSize));
    EXPECT_EQ(mixer.getVersion(), 2u);
}

TEST(LaneMixer, ModeSettersPublishEvenWhenUnchangedAndResetRestoresDefaults)
{
    LaneMixer mixer;
    // Each mode setter publishes once per call, so three calls give version 3, and none of them
    // counts as a weight change.
    mixer.setEdgeMode(LaneMixer::EdgeMode::Clamp);
    mixer.setSoftClipEnabled(false);
    mixer.setMixerMode(LaneMixer::MixerMode::Series);
    EXPECT_EQ(mixer.getVersion(), 3u);
    EXPECT_EQ(mixer.getWeightChangeCount(), 0u);

    mixer.addLane();
    mixer.setScanPosition(0.4);
    mixer.setEdgeMode(LaneMixer::EdgeMode::Linear);
    const auto before = mixer.getVersion();
    // resetToDefaults rebuilds the ten default lanes and Blend mode without publishing, and it
    // keeps the scan position and edge mode. reset() then publishes exactly one version.
    mixer.resetToDefaults();
    EXPECT_EQ(mixer.getVersion(), before);
    EXPECT_EQ(mixer.getNumLanes(), 10);
    EXPECT_TRUE(mixer.getLane(10).curve.empty());
    EXPECT_EQ(mixer.getMixerMode(), LaneMixer::MixerMode::Blend);
    EXPECT_DOUBLE_EQ(mixer.getScanPosition(), 0.4);
    EXPECT_EQ(mixer.getEdgeMode(), LaneMixer::EdgeMode::Linear);
    mixer.reset();
    EXPECT_EQ(mixer.getVersion(), before + 1);
}

TEST(SplineAnchorPoint, MadeFromAPointAndMirrored)
{
    // An anchor made from a point has no custom tangent, no gesture, and its home at (0, 0).
    const dsp_core::SplineAnchorPoint anchor(0.5, -0.25);
    EXPECT_DOUBLE_EQ(anchor.x, 0.5);
    EXPECT_DOUBLE_EQ(anchor.y, -0.25);
    EXPECT_FALSE(anchor.hasCustomTangent);
    EXPECT_DOUBLE_EQ(anchor.tangent, 0.0);
    EXPECT_TRUE(anchor.gesture.empty());
    EXPECT_DOUBLE_EQ(anchor.homeX, 0.0);
    EXPECT_DOUBLE_EQ(anchor.homeY, 0.0);

    // Mirroring through the origin negates both coordinates, so (0.1, -0.2) becomes (-0.1, 0.2)
    // and (-0.3, 0.0) gets x 0.3.
    const auto mirrored = dsp_core::spline::mirrorPointsThroughOrigin({ { 0.1, -0.2 }, { -0.3, 0.0 } });
    ASSERT_EQ(mirrored.size(), 2u);
    EXPECT_DOUBLE_EQ(mirrored[0].x, -0.1);
    EXPECT_DOUBLE_EQ(mirrored[0].y, 0.2);
    EXPECT_DOUBLE_EQ(mirrored[1].x, 0.3);
}
