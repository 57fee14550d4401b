/*
 * Checks importLegacyState, which converts a "LayeredTransferFunction" tree into lanes. Lane 0
 * takes the first coefficient as its amplitude and, without spline data, becomes harmonic 0. The
 * other lanes are rebuilt in one of three layouts chosen by the two flags and renumbered from id
 * 0, and every slot above the new lane count is cleared. BaseLayer table data and a SplineLayer
 * turn lane 0 into a spline lane. A tree of another type leaves the mixer alone, and a successful
 * import publishes once.
 */
#include "engine/LaneMixer.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace dsp_core;
using ContentType = LaneMixer::ContentType;

namespace
{
constexpr int legacyPoints = transferTableSize;

juce::ValueTree legacyTree(std::initializer_list<double> coefficients)
{
    // Coefficients are stored as a var array on the root; index k belongs to harmonic k.
    juce::ValueTree tree("LayeredTransferFunction");
    juce::Array<juce::var> list;
    for (double c : coefficients)
        list.add(c);
    tree.setProperty("coefficients", list, nullptr);
    return tree;
}

juce::MemoryBlock rawDoubles(const std::vector<double>& samples)
{
    juce::MemoryOutputStream out;
    for (double s : samples)
        out.writeDouble(s); // little-endian
    return out.getMemoryBlock();
}

// Expected lane curves are checked against HarmonicBasis::shape.
double shape(int h, double x)
{
    return HarmonicBasis::shape(h, x);
}
} // namespace

TEST(LegacyImport, ThreeLayouts)
{
    struct Case
    {
        const char* name;
        bool harmonicLayout;
        bool oddSymmetry;
        int lanes;
        std::vector<int> harmonics; // of lanes 1...
        std::vector<double> amplitudes;
        bool laneOddSymmetry;
    };
    // The coefficients are {0.5, 1, 0, 0.25}. "full" gives 41 lanes with lane k on harmonic k, so
    // lanes 1 to 3 take 1, 0 and 0.25. "odd" gives 21 lanes on harmonics 2k-1, so lanes 1 to 3
    // (H1, H3, H5) take coefficients 1, 0.25 and 0. "base" gives the ten default odd lanes, with
    // odd symmetry and silent amplitudes.
    const Case cases[] = {
        { "full", true, false, 41, {}, { 1.0, 0.0, 0.25 }, false },
        { "odd", true, true, 21, {}, { 1.0, 0.25, 0.0 }, false },
        { "base", false, false, 11, { 1, 3, 5, 7, 9, 11, 13, 15, 17, 19 }, { 0.0, 0.0, 0.0 }, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        LaneMixer mixer;
        // Fill well past the new lane counts, with a named lane at slot 50, to see that leftover
        // slots are cleared.
        for (int i = 0; i < 60; ++i)
            mixer.addLane();
        mixer.getLane(50).customName = "leftover";
        const int nextId = mixer.getNextLaneId();
        mixer.importLegacyState(legacyTree({ 0.5, 1.0, 0.0, 0.25 }), c.harmonicLayout, c.oddSymmetry);

        ASSERT_EQ(mixer.getNumLanes(), c.lanes);
        // Ids restart at 0, so the next id equals the lane count, unlike before the import.
        EXPECT_EQ(mixer.getNextLaneId(), c.lanes);
        EXPECT_NE(nextId, c.lanes);
        const auto& base = mixer.getLane(0);
        EXPECT_EQ(base.amplitude.load(), 0.5);
        EXPECT_EQ(base.contentType, ContentType::Harmonic);
        EXPECT_EQ(base.harmonicNumber, 0);
        // Lane 0's tanh shape runs from -1 to 1.
        EXPECT_NEAR(base.curve.front(), -1.0, 1e-12);
        EXPECT_NEAR(base.curve.back(), 1.0, 1e-12);
        EXPECT_NEAR(base.curve[legacyPoints / 4], std::tanh(2.0 * gridX(legacyPoints / 4)) / std::tanh(2.0), 1e-12);

        for (int slot = 1; slot < c.lanes; ++slot)
        {
            const auto& lane = mixer.getLane(slot);
            const int h = !c.harmonics.empty() ? c.harmonics[(size_t) slot - 1] : (c.oddSymmetry ? 2 * slot - 1 : slot);
            EXPECT_EQ(lane.harmonicNumber, h);
            EXPECT_EQ(lane.contentType, ContentType::Harmonic);
            EXPECT_EQ(lane.laneId, slot);
            EXPECT_EQ(lane.harmonicStrength, 1.0);
            EXPECT_EQ(lane.oddSymmetryEnabled, c.laneOddSymmetry);
            EXPECT_EQ(lane.amplitude.load(), (size_t) slot <= c.amplitudes.size() ? c.amplitudes[(size_t) slot - 1] : 0.0);
            ASSERT_EQ(lane.curve.size(), (size_t) legacyPoints);
            EXPECT_NEAR(lane.curve[1000], shape(h, gridX(1000)), 1e-12);
        }
        // Slots from the lane count up to maxLanes end empty.
        for (int slot = c.lanes; slot < LaneMixer::maxLanes; ++slot)
        {
            EXPECT_TRUE(mixer.getLane(slot).curve.empty()) << slot;
            EXPECT_TRUE(mixer.getLane(slot).customName.isEmpty()) << slot;
        }
    }
}

TEST(LegacyImport, BaseTableAndSplineLayer)
{
    std::vector<double> small(4096);
    for (size_t i = 0; i < small.size(); ++i)
        small[i] = std::sin(0.002 * (double) i);
    // A NaN inside the stored table must not survive.
    small[7] = std::nan("");

    auto tree = legacyTree({});
    juce::ValueTree base("BaseLayer");
    base.setProperty("tableData", rawDoubles(small), nullptr);
    tree.appendChild(base, nullptr);
    juce::ValueTree spline("SplineLayer");
    juce::ValueTree anchors("Anchors");
    for (const auto& [x, y] : { std::pair { -1.0, -0.5 }, { 0.2, 0.1 }, { 1.0, 0.7 } })
    {
        juce::ValueTree a("Point");
        a.setProperty("x", x, nullptr).setProperty("y", y, nullptr);
        anchors.appendChild(a, nullptr);
    }
    // Only anchor 1 has a custom tangent.
    anchors.getChild(1).setProperty("tangent", 0.4, nullptr).setProperty("hasCustomTangent", true, nullptr);
    spline.appendChild(anchors, nullptr);
    tree.appendChild(spline, nullptr);

    LaneMixer mixer;
    // With an empty coefficient list, lane 0 is silent. The anchors make it a Spline lane, and its
    // curve is the 4096-point table stretched to the grid with the NaN made finite.
    mixer.importLegacyState(tree, false, false);
    const auto& lane = mixer.getLane(0);
    EXPECT_EQ(lane.amplitude.load(), 0.0);
    EXPECT_EQ(lane.contentType, ContentType::Spline);
    ASSERT_EQ(lane.splineAnchors.size(), 3u);
    EXPECT_EQ(lane.splineAnchors[1].x, 0.2);
    EXPECT_TRUE(lane.splineAnchors[1].hasCustomTangent);
    EXPECT_EQ(lane.splineAnchors[1].tangent, 0.4);
    EXPECT_TRUE(lane.splineAnchors[1].gesture.empty());
    EXPECT_EQ(lane.splineAnchors[1].homeX, 0.0);
    ASSERT_EQ(lane.curve.size(), (size_t) legacyPoints);
    EXPECT_EQ(lane.curve.front(), small.front());
    EXPECT_NEAR(lane.curve.back(), small.back(), 1e-12);
    for (double v : lane.curve)
        ASSERT_TRUE(std::isfinite(v));

    // The restore's re-render evaluates the spline from its anchors.
    mixer.renderProceduralLanes(0.0);
    // The anchors at x -1 and 1 have y -0.5 and 0.7, which become the ends of the curve.
    EXPECT_NEAR(mixer.getLane(0).curve.front(), -0.5, 1e-12);
    EXPECT_NEAR(mixer.getLane(0).curve.back(), 0.7, 1e-12);
}

TEST(LegacyImport, MissingAndOddBaseData)
{
    struct Case
    {
        const char* name;
        juce::var tableData; // void: no BaseLayer at all
        double expectedFront;
    };
    // A missing BaseLayer or a non-block tableData leaves lane 0 starting at -1. An empty block
    // gives 0, and a single sample fills the curve with 0.3.
    const Case cases[] = {
        { "no base layer", juce::var(), -1.0 },
        { "empty block", juce::var(juce::MemoryBlock()), 0.0 },
        { "not a block", juce::var("text"), -1.0 },
        { "one sample", juce::var(rawDoubles({ 0.3 })), 0.3 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto tree = legacyTree({ 0.7 });
        // Coefficients that are not an array leave every amplitude at 0, but the full layout still
        // builds 41 lanes.
        tree.setProperty("coefficients", "not an array", nullptr);
        if (!c.tableData.isVoid())
        {
            juce::ValueTree base("BaseLayer");
            base.setProperty("tableData", c.tableData, nullptr);
            tree.appendChild(base, nullptr);
        }
        // An empty SplineLayer still makes lane 0 a Spline lane with no anchors.
        tree.appendChild(juce::ValueTree("SplineLayer"), nullptr);
        LaneMixer mixer;
        mixer.importLegacyState(tree, true, false);
        EXPECT_EQ(mixer.getNumLanes(), 41);
        EXPECT_EQ(mixer.getLane(0).amplitude.load(), 0.0);
        EXPECT_EQ(mixer.getLane(1).amplitude.load(), 0.0);
        EXPECT_EQ(mixer.getLane(0).contentType, ContentType::Spline);
        EXPECT_TRUE(mixer.getLane(0).splineAnchors.empty());
        ASSERT_EQ(mixer.getLane(0).curve.size(), (size_t) legacyPoints);
        EXPECT_NEAR(mixer.getLane(0).curve.front(), c.expectedFront, 1e-12);
    }
}

TEST(LegacyImport, PublishesOnceAndIgnoresOtherTrees)
{
    LaneMixer mixer;
    int calls = 0;
    mixer.setOnChange([&] { ++calls; });
    const auto version = mixer.getVersion();
    // A tree of another type and an invalid tree are both ignored: there is no callback, and the
    // default lanes remain.
    mixer.importLegacyState(juce::ValueTree("LaneMixer"), true, false);
    mixer.importLegacyState({}, true, false);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(mixer.getNumLanes(), 10);

    mixer.setBlendAmount(0.3);
    mixer.setMixerMode(LaneMixer::MixerMode::Scan);
    calls = 0;
    const auto before = mixer.getVersion();
    // A successful import publishes one version and one callback, and it leaves the blend amount
    // and mixer mode as they were.
    mixer.importLegacyState(legacyTree({ 1.0 }), true, true);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(mixer.getVersion(), before + 1);
    EXPECT_GT(before, version);
    EXPECT_EQ(mixer.getBlendAmount(), 0.3);
    EXPECT_EQ(mixer.getMixerMode(), LaneMixer::MixerMode::Scan);
}
