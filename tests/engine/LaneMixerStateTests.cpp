/*
 * Tests how LaneMixer writes its lanes to a ValueTree and reads them back. toValueTree records
 * mixer mode, blend amount, next lane id, format version 9 and table size, plus one Lane child per
 * lane; it leaves out an empty name and a false odd-symmetry flag, and stores a curve only where
 * the reader cannot rebuild it. fromValueTree reads version-dependent fields, bounds lane counts
 * and ids, decodes or regenerates each curve, clears lanes the tree does not fill and then
 * publishes one change. Further tests follow lane ids through addLane, duplicateLane and
 * raiseNextLaneId, and check renderProceduralLanes on equation and spline lanes.
 */
#include "ContentTestSupport.h"
#include "engine/LaneMixer.h"
#include "engine/LaneState.h"
#include "engine/SplineMorph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>
#include <zlib.h>

#include <cmath>

using namespace dsp_core;
using content_test::keepLanes;
using ContentType = LaneMixer::ContentType;

namespace
{
constexpr int statePoints = transferTableSize;

// Samples f at each point of the shared grid, giving a full-size curve for setLaneCurve.
std::vector<double> curveOf(double (*f)(double))
{
    std::vector<double> c(statePoints);
    for (int i = 0; i < statePoints; ++i)
        c[(size_t) i] = f(gridX(i));
    return c;
}


// Writes the tree to JUCE's binary form and parses it back, so the round trip also passes through
// the stream format rather than handing over the same tree.
juce::ValueTree viaBinaryStream(const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream(out);
    return juce::ValueTree::readFromData(out.getData(), out.getDataSize());
}

// The reader places each Lane child at the lane given by its index; a child with no index, or one
// past numLanes, is ignored (see ClampsAndTolerantReading).
juce::ValueTree laneTree(int index)
{
    juce::ValueTree lane("Lane");
    lane.setProperty("index", index, nullptr);
    return lane;
}

// A mixer with one lane of every content type and non-default fields.
void fillOneOfEach(LaneMixer& mixer)
{
    // Lanes 0 and 1 are set through setLaneHarmonic (lane 1 with harmonic number 0), 2 is drawn, 3
    // spline, 4 an equation with text, 5 a preset and 6 an equation without text; storesCurve in
    // the round-trip test shows which of these keep a curve in the tree.
    keepLanes(mixer, 7);
    mixer.setLaneHarmonic(0, 3, -0.5);
    mixer.setLaneHarmonic(1, 0, 1.0);
    mixer.setLaneCurve(2, curveOf([](double x) { return 0.3 * std::sin(7.0 * x); }));
    mixer.getLane(2).contentType = ContentType::Drawn;

    auto& spline = mixer.getLane(3);
    spline.contentType = ContentType::Spline;
    spline.splineAnchors = { { -1.0, -0.8 }, { 0.0, 0.3 }, { 1.0, 0.9 } };
    spline.splineAnchors[1].homeX = 0.0;
    spline.splineAnchors[1].homeY = 0.3;
    // The home position and gesture give the spline its morph motion; on load the lane is
    // re-rendered from these anchors at morph 0.
    spline.splineAnchors[1].gesture = { { 0.0, 0.0 }, { 0.2, -0.4 } };
    spline.splineAnchors[2].hasCustomTangent = true;
    spline.splineAnchors[2].tangent = 0.25;
    mixer.setLaneCurve(3, std::vector<double>(statePoints, 0.123)); // stale: regenerated on load

    mixer.getLane(4).contentType = ContentType::Equation;
    mixer.getLane(4).equationText = "tanh(3x)";
    // Overwritten on load by the normalised render of tanh(3x), so the 0.5 never comes back.
    mixer.setLaneCurve(4, std::vector<double>(statePoints, 0.5));

    mixer.setLaneCurve(5, curveOf([](double x) { return x * x * x; }));
    mixer.getLane(5).contentType = ContentType::Preset;
    mixer.getLane(5).presetSourcePath = "/presets/cubic.tfunc";

    mixer.setLaneCurve(6, curveOf([](double x) { return -x; }));
    mixer.getLane(6).contentType = ContentType::Equation; // no text: the curve is stored

    for (int i = 0; i < 7; ++i)
    {
        auto& lane = mixer.getLane(i);
        // Lane 0 keeps an empty name and the odd lanes a false odd-symmetry flag, so the round
        // trip can show those fields are left out of the tree; ids 100 to 106 are set directly and
        // sit above the mixer's own next id.
        lane.customName = i == 0 ? juce::String() : "Lane " + juce::String(i);
        lane.oddSymmetryEnabled = i % 2 == 0;
        lane.laneId = 100 + i;
        mixer.setLaneAmplitude(i, 0.1 * i);
        mixer.setLaneBlendDepth(i, -0.05 * i);
        mixer.setLaneModulationDepth(i, 0, 0.2);
        mixer.setLaneModulationDepth(i, 1, -0.3 + 0.01 * i);
    }
    mixer.setMixerMode(LaneMixer::MixerMode::Series);
    mixer.setBlendAmount(0.625);
}
} // namespace

TEST(EngineStateTree, RoundTripOfEveryContentType)
{
    LaneMixer source;
    fillOneOfEach(source);
    const auto tree = source.toValueTree();

    EXPECT_TRUE(tree.hasType("LaneMixer"));
    // Writers stamp format version 9; versions 7 and later read the per-slot modulation depths
    // (see FormatVersionRules).
    EXPECT_EQ((int) tree["formatVersion"], 9);
    EXPECT_EQ((int) tree["tableSize"], statePoints);
    ASSERT_EQ(tree.getNumChildren(), 7);
    // Lane 0 (harmonic 3) and lanes 3 and 4 (spline, and equation with text) are rebuilt on load.
    // The drawn lane, the preset lane, the equation lane without text and lane 1, with harmonic
    // number 0, store their curve.
    const bool storesCurve[] = { false, true, true, false, false, true, true };
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(tree.getChild(i).hasProperty("curveDataF32"), storesCurve[i]) << "lane " << i;
    EXPECT_FALSE(tree.getChild(0).hasProperty("customName"));
    EXPECT_FALSE(tree.getChild(1).hasProperty("oddSymmetryEnabled"));
    EXPECT_TRUE(tree.getChild(3).getChildWithName("SplineAnchors").isValid());
    EXPECT_FALSE(tree.getChild(4).getChildWithName("SplineAnchors").isValid());

    LaneMixer target;
    // Lane 8 lies beyond the 7 lanes in the tree, so the read must clear it.
    target.setLaneCurve(8, std::vector<double>(statePoints, 0.9)); // leftover beyond the loaded lanes
    target.fromValueTree(viaBinaryStream(tree));

    ASSERT_EQ(target.getNumLanes(), 7);
    // The next id becomes 107, one above the highest id read, 106.
    EXPECT_EQ(target.getNextLaneId(), 107) << "above every id read, though the source's own lay below them";
    EXPECT_EQ(target.getMixerMode(), LaneMixer::MixerMode::Series);
    EXPECT_EQ(target.getBlendAmount(), 0.625);
    for (int i = 0; i < 7; ++i)
    {
        SCOPED_TRACE(i);
        const auto& a = source.getLane(i);
        const auto& b = target.getLane(i);
        EXPECT_EQ(b.laneId, a.laneId);
        EXPECT_EQ(b.amplitude.load(), a.amplitude.load());
        EXPECT_EQ(b.blendDepth.load(), a.blendDepth.load());
        EXPECT_EQ(b.modulationDepth[0].load(), a.modulationDepth[0].load());
        EXPECT_EQ(b.modulationDepth[1].load(), a.modulationDepth[1].load());
        EXPECT_EQ(b.contentType, a.contentType);
        EXPECT_EQ(b.harmonicNumber, a.harmonicNumber);
        EXPECT_EQ(b.harmonicStrength, a.harmonicStrength);
        EXPECT_EQ(b.equationText, a.equationText);
        EXPECT_EQ(b.presetSourcePath, a.presetSourcePath);
        EXPECT_EQ(b.customName, a.customName);
        EXPECT_EQ(b.oddSymmetryEnabled, a.oddSymmetryEnabled);
        ASSERT_EQ(b.curve.size(), (size_t) statePoints);
    }

    // Harmonic lanes are regenerated; stored curves come back at float precision.
    for (int i = 0; i < statePoints; i += 61)
        ASSERT_DOUBLE_EQ(target.getLane(0).curve[(size_t) i], source.getLane(0).curve[(size_t) i]);
    // Stored curves are written as float32, so each value comes back as the source double rounded
    // to float and widened again, compared exactly.
    for (int lane : { 1, 2, 5, 6 })
        for (int i = 0; i < statePoints; ++i)
            ASSERT_EQ(target.getLane(lane).curve[(size_t) i], (double) (float) source.getLane(lane).curve[(size_t) i]);

    // The spline lane is evaluated at morph 0 and keeps the anchors it read.
    std::vector<SplineAnchorPoint> moved;
    std::vector<double> expectedSpline;
    // Rendering the source anchors at morph 0 gives the curve the reader should have produced in
    // place of the stale 0.123 values.
    spline::renderAtMorph(source.getLane(3).splineAnchors, 0.0, moved, expectedSpline);
    EXPECT_EQ(target.getLane(3).curve, expectedSpline);
    const auto& anchors = target.getLane(3).splineAnchors;
    ASSERT_EQ(anchors.size(), 3u);
    EXPECT_EQ(anchors[1].gesture.size(), 2u);
    EXPECT_EQ(anchors[1].homeY, 0.3);
    EXPECT_TRUE(anchors[2].hasCustomTangent);
    EXPECT_EQ(anchors[2].tangent, 0.25);

    // The equation lane is rendered normalised at morph 0.
    EXPECT_NEAR(target.getLane(4).curve.back(), 1.0, 1e-12);
    // tanh(3x) is divided by tanh(3): the right end is 1, and the point a quarter of the way along
    // matches the formula.
    EXPECT_NEAR(target.getLane(4).curve[statePoints / 4], std::tanh(3.0 * gridX(statePoints / 4)) / std::tanh(3.0), 1e-12);

    EXPECT_TRUE(target.getLane(8).curve.empty()) << "slots beyond the state are cleared";
}

TEST(EngineStateTree, FormatVersionRules)
{
    struct Case
    {
        juce::var formatVersion; // void: absent
        int expectedLanes;
        int expectedNextId;
        double slot1;
        double slot2;
        int laneId;
    };
    // Without a version, or at version 2, the reader makes 41 lanes with ids equal to their index
    // and next id 41. It ignores numLanes, nextLaneId and the stored laneId, and the single
    // modulationDepth goes to slot 1. From version 6, numLanes and laneId are read. Only from
    // version 7 are the two per-slot depths read, and version 42 reads like 9.
    const Case cases[] = {
        { juce::var(), 41, 41, 0.4, 0.0, 2 },
        { 2, 41, 41, 0.4, 0.0, 2 },
        // The unnamed lanes share id 0: all but the first get ids above 77.
        { 6, 5, 81, 0.4, 0.0, 77 },
        { 7, 5, 81, 0.6, -0.7, 77 },
        { 42, 5, 81, 0.6, -0.7, 77 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.formatVersion.toString());
        juce::ValueTree tree("LaneMixer");
        if (!c.formatVersion.isVoid())
            tree.setProperty("formatVersion", c.formatVersion, nullptr);
        tree.setProperty("numLanes", 5, nullptr).setProperty("nextLaneId", 12, nullptr);
        auto lane = laneTree(2);
        lane.setProperty("laneId", 77, nullptr)
            .setProperty("modulationDepth", 0.4, nullptr)
            .setProperty("modulationDepth_slot1", 0.6, nullptr)
            .setProperty("modulationDepth_slot2", -0.7, nullptr)
            .setProperty("harmonicNumber", 5, nullptr);
        tree.appendChild(lane, nullptr);

        LaneMixer mixer;
        mixer.fromValueTree(tree);
        EXPECT_EQ(mixer.getNumLanes(), c.expectedLanes);
        EXPECT_EQ(mixer.getNextLaneId(), c.expectedNextId);
        EXPECT_EQ(mixer.getLane(2).modulationDepth[0].load(), c.slot1);
        EXPECT_EQ(mixer.getLane(2).modulationDepth[1].load(), c.slot2);
        // From version 6, lane 2 keeps 77 while the four lanes without a child share 0; one of
        // them keeps it and the others take 78, 79 and 80, so the next id is 81 and the stored 12
        // is passed over.
        EXPECT_EQ(mixer.getLane(2).laneId, c.laneId);
        EXPECT_EQ(mixer.getLane(2).harmonicNumber, 5);
        if (c.expectedLanes == 41)
            EXPECT_EQ(mixer.getLane(40).laneId, 40);
    }
}

TEST(EngineStateTree, LaneIdsFromAFileAreUniqueBoundedAndBelowTheNextId)
{
    constexpr int top = std::numeric_limits<int>::max();
    struct Case
    {
        const char* name;
        std::vector<juce::var> ids; // one lane each
        juce::var nextLaneId;
        std::vector<int> expectedIds;
        int expectedNext;
    };
    // Duplicate 5s become 5, 6, 7 with next 8. Negatives -1 and -7 take 4 and 5, above the valid
    // 3. An id of INT_MAX becomes 2, one past the kept 1, and a next id above the bound is clamped
    // to maxLaneId. A next id below the ids rises to 41. Non-numeric values read as 0, and the
    // next id becomes 3.
    const Case cases[] = {
        { "as stored", { 4, 9, 2 }, 10, { 4, 9, 2 }, 10 },
        { "duplicates", { 5, 5, 5 }, 6, { 5, 6, 7 }, 8 },
        { "negative", { -1, 3, -7 }, 4, { 4, 3, 5 }, 6 },
        { "at the int limit", { top, 1 }, top, { 2, 1 }, LaneMixer::maxLaneId },
        { "next below the ids", { 30, 40 }, 2, { 30, 40 }, 41 },
        { "next far above", { 0, 1 }, top, { 0, 1 }, LaneMixer::maxLaneId },
        { "not numbers", { "x", 2 }, "y", { 0, 2 }, 3 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        juce::ValueTree tree("LaneMixer");
        tree.setProperty("formatVersion", 9, nullptr).setProperty("numLanes", (int) c.ids.size(), nullptr);
        tree.setProperty("nextLaneId", c.nextLaneId, nullptr);
        for (size_t i = 0; i < c.ids.size(); ++i)
            tree.appendChild(laneTree((int) i).setProperty("laneId", c.ids[i], nullptr), nullptr);
        LaneMixer mixer;
        mixer.fromValueTree(tree);
        for (size_t i = 0; i < c.expectedIds.size(); ++i)
            EXPECT_EQ(mixer.getLane((int) i).laneId, c.expectedIds[i]) << i;
        EXPECT_EQ(mixer.getNextLaneId(), c.expectedNext);

        // The next lane gets an id no other lane has.
        const int added = mixer.addLane();
        ASSERT_GE(added, 0);
        for (int i = 0; i < added; ++i)
            EXPECT_NE(mixer.getLane(i).laneId, mixer.getLane(added).laneId) << i;
        EXPECT_GE(mixer.getLane(added).laneId, 0);
    }
}

// A stored next id at or near the bound: lanes added or duplicated afterwards
// get ids a reader keeps, so a save and read gives every lane its id back (a
// slot bound to a lane keeps its lane).
TEST(EngineStateTree, LanesAddedAtTheIdBoundKeepTheirIdsThroughSaveAndRead)
{
    // Lane 1 stores maxLaneId - 2, leaving only maxLaneId - 1 free above it, so of the three lanes
    // added later at least two must take ids below the highest one.
    for (const int storedNext : { LaneMixer::maxLaneId - 1, LaneMixer::maxLaneId, std::numeric_limits<int>::max() })
    {
        SCOPED_TRACE(storedNext);
        juce::ValueTree tree("LaneMixer");
        tree.setProperty("formatVersion", 9, nullptr).setProperty("numLanes", 3, nullptr);
        tree.setProperty("nextLaneId", storedNext, nullptr);
        for (int i = 0; i < 3; ++i)
            tree.appendChild(laneTree(i).setProperty("laneId", i == 1 ? LaneMixer::maxLaneId - 2 : i, nullptr), nullptr);
        LaneMixer mixer;
        mixer.fromValueTree(tree);
        ASSERT_GE(mixer.addLane(), 0);
        ASSERT_GE(mixer.addLane(), 0);
        ASSERT_GE(mixer.duplicateLane(0), 0);

        std::vector<int> ids;
        for (int i = 0; i < mixer.getNumLanes(); ++i)
        {
            const int id = mixer.getLane(i).laneId;
            EXPECT_GE(id, 0);
            EXPECT_LT(id, LaneMixer::maxLaneId) << "lane " << i;
            EXPECT_EQ(std::count(ids.begin(), ids.end(), id), 0) << "lane " << i;
            ids.push_back(id);
        }

        LaneMixer read;
        // Reading the saved tree must give each lane the same id it had, so the reader renumbers
        // nothing.
        read.fromValueTree(mixer.toValueTree());
        ASSERT_EQ(read.getNumLanes(), mixer.getNumLanes());
        for (int i = 0; i < read.getNumLanes(); ++i)
            EXPECT_EQ(read.getLane(i).laneId, ids[(size_t) i]) << "lane " << i;
    }
}

TEST(EngineStateTree, RaisingTheNextIdLeavesTheLanes)
{
    LaneMixer mixer;
    const auto before = mixer.toValueTree();
    // Raising only moves the next id upward and clamps it at maxLaneId. The lanes are checked as
    // untouched by restoring the old nextLaneId in the new tree and comparing it with the earlier
    // tree.
    mixer.raiseNextLaneId(20000);
    EXPECT_EQ(mixer.getNextLaneId(), 20000);
    mixer.raiseNextLaneId(5);
    EXPECT_EQ(mixer.getNextLaneId(), 20000) << "never lowered";
    mixer.raiseNextLaneId(std::numeric_limits<int>::max());
    EXPECT_EQ(mixer.getNextLaneId(), LaneMixer::maxLaneId);
    auto after = mixer.toValueTree();
    after.setProperty("nextLaneId", before["nextLaneId"], nullptr);
    EXPECT_TRUE(after.isEquivalentTo(before));
}

TEST(EngineStateTree, ClampsAndTolerantReading)
{
    struct CountCase
    {
        juce::var numLanes;
        juce::var nextLaneId;
        int lanes;
        int nextId;
    };
    // Lane counts are bounded to 1 to 100: 0 and -3 give 1 lane, and 150 gives 100. A missing next
    // id defaults to the lane count (1 and 3 here), and a missing numLanes gives 10 lanes with
    // next id 10.
    for (const auto& c : { CountCase { 0, 4, 1, 4 }, CountCase { -3, juce::var(), 1, 1 }, CountCase { 150, 200, 100, 200 },
                           CountCase { 3, juce::var(), 3, 3 }, CountCase { juce::var(), juce::var(), 10, 10 } })
    {
        juce::ValueTree tree("LaneMixer");
        tree.setProperty("formatVersion", 9, nullptr);
        if (!c.numLanes.isVoid())
            tree.setProperty("numLanes", c.numLanes, nullptr);
        if (!c.nextLaneId.isVoid())
            tree.setProperty("nextLaneId", c.nextLaneId, nullptr);
        LaneMixer mixer;
        mixer.fromValueTree(tree);
        EXPECT_EQ(mixer.getNumLanes(), c.lanes) << c.numLanes.toString();
        EXPECT_EQ(mixer.getNextLaneId(), c.nextId) << c.numLanes.toString();
    }

    juce::ValueTree tree("LaneMixer");
    tree.setProperty("formatVersion", 9, nullptr).setProperty("numLanes", 3, nullptr);
    // Harmonic strengths are clamped to -1..1 and NaN becomes 1, while a blend depth of 3.0 is
    // kept as read.
    const double strengths[] = { 2.5, -4.0, std::nan("") };
    for (int i = 0; i < 3; ++i)
    {
        auto lane = laneTree(i);
        lane.setProperty("harmonicNumber", 2, nullptr).setProperty("harmonicStrength", strengths[i], nullptr);
        lane.setProperty("blendDepth", 3.0, nullptr);
        tree.appendChild(lane, nullptr);
    }
    // Lane children with an index past numLanes, with no index, or of another type are skipped
    // without touching any lane.
    auto outOfRange = laneTree(5);
    outOfRange.setProperty("customName", "ignored", nullptr);
    tree.appendChild(outOfRange, nullptr);
    juce::ValueTree noIndex("Lane");
    noIndex.setProperty("customName", "ignored", nullptr);
    tree.appendChild(noIndex, nullptr);
    tree.appendChild(juce::ValueTree("Unknown"), nullptr);

    LaneMixer mixer;
    mixer.fromValueTree(tree);
    EXPECT_EQ(mixer.getLane(0).harmonicStrength, 1.0);
    EXPECT_EQ(mixer.getLane(1).harmonicStrength, -1.0);
    EXPECT_EQ(mixer.getLane(2).harmonicStrength, 1.0) << "a non-finite strength reads as the default";
    EXPECT_EQ(mixer.getLane(0).blendDepth.load(), 3.0);
    EXPECT_NEAR(mixer.getLane(1).curve[0], -1.0, 1e-12) << "cos(2 acos(-1)) at strength -1";
    for (int i = 0; i < LaneMixer::maxLanes; ++i)
        EXPECT_NE(mixer.getLane(i).customName, "ignored");
}

TEST(EngineStateTree, WrongTreesChangeNothing)
{
    LaneMixer mixer;
    const auto before = mixer.toValueTree();
    const auto version = mixer.getVersion();
    int calls = 0;
    mixer.setOnChange([&] { ++calls; });
    // An invalid tree and a tree of the wrong type are both ignored: there is no version bump, no
    // onChange call, and the saved state stays equal.
    mixer.fromValueTree({});
    mixer.fromValueTree(juce::ValueTree("LayeredTransferFunction"));
    EXPECT_EQ(mixer.getVersion(), version);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(mixer.toValueTree().isEquivalentTo(before));
}

TEST(EngineStateTree, ReadPublishesOnceWithEveryLaneInPlace)
{
    LaneMixer source;
    fillOneOfEach(source);
    const auto tree = source.toValueTree();

    LaneMixer target;
    const auto version = target.getVersion();
    const auto weights = target.getWeightChangeCount();
    int calls = 0;
    bool completeWhenCalled = false;
    // The callback inspects the mixer from inside, so every lane, including the rendered equation
    // lane 4, must already be in place when the single change is published.
    target.setOnChange([&]
    {
        ++calls;
        completeWhenCalled = target.getNumLanes() == 7 && target.getLane(6).curve.size() == (size_t) statePoints
                             && target.getLane(4).curve.back() > 0.99;
    });
    target.fromValueTree(tree);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(completeWhenCalled);
    EXPECT_EQ(target.getVersion(), version + 1);
    // A state read bumps the version once but leaves the weight change count as it was.
    EXPECT_EQ(target.getWeightChangeCount(), weights);

    // Inside a caller's batch the read publishes nothing itself.
    target.beginBatchUpdate();
    target.fromValueTree(tree);
    EXPECT_EQ(calls, 1);
    target.endBatchUpdate();
    EXPECT_EQ(calls, 2);
}

TEST(EngineStateTree, LanesWithoutChildDoNotKeepAnEarlierState)
{
    LaneMixer mixer;
    fillOneOfEach(mixer);
    juce::ValueTree tree("LaneMixer");
    tree.setProperty("formatVersion", 9, nullptr).setProperty("numLanes", 3, nullptr);
    // Only lane 0 has a child (first harmonic at amplitude 1); lanes 1 and 2 must be reset to
    // defaults rather than keep what fillOneOfEach gave them.
    auto lane = laneTree(0);
    lane.setProperty("amplitude", 1.0, nullptr).setProperty("harmonicNumber", 1, nullptr);
    tree.appendChild(lane, nullptr);
    mixer.fromValueTree(tree);

    ASSERT_EQ(mixer.getNumLanes(), 3);
    for (int i : { 1, 2 })
    {
        const auto& l = mixer.getLane(i);
        EXPECT_EQ(l.amplitude.load(), 0.0);
        EXPECT_EQ(l.blendDepth.load(), 0.0);
        EXPECT_TRUE(l.customName.isEmpty());
        EXPECT_EQ(l.curve, std::vector<double>(statePoints, 0.0));
    }
    std::vector<double> table(statePoints);
    // With the other lanes silent, the mix at point 100 is the first harmonic's shape, x.
    mixer.mix(table.data());
    EXPECT_NEAR(table[100], gridX(100), 1e-12) << "only the named lane is heard";
}

TEST(EngineStateTree, StoredCurveFailuresAndFallbacks)
{
    juce::ValueTree tree("LaneMixer");
    tree.setProperty("formatVersion", 9, nullptr).setProperty("numLanes", 5, nullptr);
    // Builds a curveData block of zlib-compressed doubles, the 64-bit curve form the reader also
    // accepts, with an infinity at point 10.
    std::vector<double> doubles(statePoints, 0.25);
    doubles[10] = std::numeric_limits<double>::infinity();
    juce::MemoryOutputStream raw;
    for (double d : doubles)
        raw.writeDouble(d);
    uLongf zippedSize = compressBound((uLong) raw.getDataSize());
    juce::MemoryBlock zipped(zippedSize);
    compress2(static_cast<Bytef*>(zipped.getData()), &zippedSize, static_cast<const Bytef*>(raw.getData()),
              (uLong) raw.getDataSize(), Z_DEFAULT_COMPRESSION);
    zipped.setSize(zippedSize);

    auto f64 = laneTree(0);
    f64.setProperty("contentType", 1, nullptr).setProperty("curveData", zipped, nullptr);
    auto broken = laneTree(1);
    broken.setProperty("contentType", 1, nullptr).setProperty("curveDataF32", "not a block", nullptr);
    auto badEquation = laneTree(2);
    badEquation.setProperty("contentType", 3, nullptr).setProperty("equationText", "log(x)", nullptr);
    auto unknown = laneTree(3);
    unknown.setProperty("contentType", 9, nullptr);
    auto tableSizeBomb = laneTree(4);
    tableSizeBomb.setProperty("contentType", 1, nullptr)
        .setProperty("curveDataF32", lane_state::encodeCurveF32(std::vector<double>(statePoints, -0.5)), nullptr);
    // Lane 1 has a string where a block belongs, lane 2 an equation whose render fails and lane 3
    // an unknown content type; each must end up as an all-zero curve.
    for (auto child : { f64, broken, badEquation, unknown, tableSizeBomb })
        tree.appendChild(child, nullptr);
    // A tableSize of INT_MAX must not change how lane 4's full-size float32 curve is decoded.
    tree.setProperty("tableSize", std::numeric_limits<int>::max(), nullptr);

    LaneMixer mixer;
    mixer.fromValueTree(tree);
    EXPECT_EQ(mixer.getLane(0).curve[0], 0.25);
    EXPECT_EQ(mixer.getLane(0).curve[10], 0.0) << "non-finite samples never reach a lane";
    for (int lane : { 1, 2, 3 })
        EXPECT_EQ(mixer.getLane(lane).curve, std::vector<double>(statePoints, 0.0)) << lane;
    EXPECT_EQ(mixer.getLane(4).curve, std::vector<double>(statePoints, -0.5));
}

TEST(ProceduralLanes, RenderAtMorph)
{
    LaneMixer mixer;
    keepLanes(mixer, 3);
    mixer.getLane(0).contentType = ContentType::Drawn;
    mixer.getLane(1).contentType = ContentType::Drawn;
    mixer.getLane(2).contentType = ContentType::Drawn;

    int calls = 0;
    mixer.setOnChange([&] { ++calls; });
    const auto version = mixer.getVersion();
    // With only drawn lanes there is nothing to render, so no change is published and the version
    // stays the same.
    mixer.renderProceduralLanes(0.5);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(mixer.getVersion(), version);

    // An equation that only fails at the far end of the morph range.
    mixer.getLane(1).contentType = ContentType::Equation;
    // At m = 0.5 the factor (1 + m)/(1 - m) is 3; normalising divides by that peak, so the curve
    // is x with its right end at 1.
    mixer.getLane(1).equationText = "x * (1 + m) / (1 - m)";
    mixer.renderProceduralLanes(0.5);
    EXPECT_EQ(calls, 1);
    const auto rendered = mixer.getLane(1).curve;
    ASSERT_EQ(rendered.size(), (size_t) statePoints);
    EXPECT_NEAR(rendered.back(), 1.0, 1e-12);
    EXPECT_NEAR(rendered[statePoints / 3], gridX(statePoints / 3), 1e-12);

    // At m = 1 the term 1/(1 - m) divides by zero, so this render fails.
    mixer.getLane(1).equationText = "x + 1/(1 - m) - 1";
    mixer.renderProceduralLanes(1.0);
    EXPECT_EQ(calls, 1) << "a failed render changes nothing";
    EXPECT_EQ(mixer.getLane(1).curve, rendered) << "a failed render keeps the previous curve";

    // A spline lane follows its gesture and keeps the moved anchors.
    mixer.getLane(2).contentType = ContentType::Spline;
    mixer.getLane(2).splineAnchors = { { -1.0, -1.0 }, { 0.0, 0.0 }, { 1.0, 1.0 } };
    // At morph 1 the gesture moves anchor 1 from y 0 to 0.5, so the curve near the grid's middle
    // passes close to 0.5.
    mixer.getLane(2).splineAnchors[1].gesture = { { 0.0, 0.0 }, { 0.0, 0.5 } };
    mixer.getLane(1).equationText.clear();
    mixer.renderProceduralLanes(1.0);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(mixer.getLane(2).splineAnchors[1].y, 0.5);
    EXPECT_NEAR(mixer.getLane(2).curve[8191], 0.5, 1e-3);
}
