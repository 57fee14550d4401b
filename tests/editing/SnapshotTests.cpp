/*
 * Unit tests for Snapshot on its own: its default values, its equality operator, and copy and
 * move. The equality test is driven by a table. Each row changes a copy of a small two-lane base
 * and states whether == should still hold, and the result is checked in both directions. The rows
 * show which fields are ignored, which are compared within a tolerance, and which are compared
 * exactly.
 */
#include "editing/Snapshot.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using transfer_function_editor::LaneSnapshot;
using transfer_function_editor::Snapshot;

namespace
{
// Two lanes with ids 0 and 1, content type 2 and a straight two-anchor line each. The lane count,
// the amplitude count and nextLaneId all match, so the base is consistent until a row changes it.
Snapshot twoLaneSnapshot()
{
    Snapshot s;
    s.gridSpacing = 0.0; // so that a step of 1e-9 is exact in binary
    s.brushParams.sigma = 0.0;
    s.numLanes = 2;
    s.nextLaneId = 2;
    s.laneAmplitudes = { 1.0, 0.5 };
    for (int i = 0; i < 2; ++i)
    {
        LaneSnapshot lane;
        lane.laneId = i;
        lane.contentType = 2;
        lane.anchors = { dsp_core::SplineAnchorPoint(-1.0, -1.0), dsp_core::SplineAnchorPoint(1.0, 1.0) };
        s.lanes.push_back(lane);
    }
    return s;
}

// One table row: a label for failure messages, the change to make, and whether equality must still
// hold afterwards.
struct Change
{
    const char* what;
    std::function<void(Snapshot&)> apply;
    bool staysEqual;
};
} // namespace

TEST(Snapshot, DefaultsAreVersion17WithGridAndBrushDefaults)
{
    const Snapshot s;
    EXPECT_EQ(s.version, 17);
    EXPECT_EQ(s.tableSize, 16384);
    EXPECT_EQ(s.gridSpacing, 0.25);
    EXPECT_FALSE(s.gridSnapEnabled);
    EXPECT_EQ(s.selectedLane, -1);
    EXPECT_EQ(s.brushParams.radiusSamples, 80);
    EXPECT_EQ(s.brushParams.octaves, 4);
    EXPECT_DOUBLE_EQ(s.brushParams.noiseWavelength, 40.0);
}

TEST(Snapshot, EqualityToleranceTable)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The rows imply the following tolerances. Grid spacing, blend depth and amplitude accept a
    // difference of 1e-9, but not 2e-9 or 1e-6. Brush sigma is stricter, passing 1e-10 and failing
    // 1e-9, and persistence fails at 1e-8. A NaN intensity never compares equal. Tangents and the
    // custom-tangent flag are ignored, but a gesture with a home counts as a change. Appending a
    // copy of an existing lane still counts as a change.
    const std::vector<Change> changes {
        { "description and timestamp", [](Snapshot& s) { s.description = "x"; s.timestampMs = 123; }, true },
        { "grid spacing by exactly 1e-9", [](Snapshot& s) { s.gridSpacing += 1e-9; }, true },
        { "grid spacing by 2e-9", [](Snapshot& s) { s.gridSpacing += 2e-9; }, false },
        { "grid snap flag", [](Snapshot& s) { s.gridSnapEnabled = true; }, false },
        { "brush sigma by exactly 1e-9", [](Snapshot& s) { s.brushParams.sigma += 1e-9; }, false },
        { "brush sigma by 1e-10", [](Snapshot& s) { s.brushParams.sigma += 1e-10; }, true },
        { "brush intensity NaN", [=](Snapshot& s) { s.brushParams.intensity = nan; }, false },
        { "brush radius", [](Snapshot& s) { s.brushParams.radiusSamples = 81; }, false },
        { "brush octaves", [](Snapshot& s) { s.brushParams.octaves = 5; }, false },
        { "brush persistence by 1e-8", [](Snapshot& s) { s.brushParams.persistence += 1e-8; }, false },
        { "preset path", [](Snapshot& s) { s.currentPresetPath = "/a.tfunc"; }, false },
        { "equation text", [](Snapshot& s) { s.equationText = "x"; }, false },
        { "active tool", [](Snapshot& s) { s.activeTool = 2; }, false },
        { "selection", [](Snapshot& s) { s.selectedLane = 0; }, false },
        { "mixer mode", [](Snapshot& s) { s.mixerMode = 1; }, false },
        { "next lane id", [](Snapshot& s) { s.nextLaneId = 3; }, false },
        { "lane 0 content hash", [](Snapshot& s) { s.lane0ContentHash = 7; }, false },
        { "lane content hash", [](Snapshot& s) { s.lanes[1].contentHash = 7; }, false },
        { "lane odd flag", [](Snapshot& s) { s.lanes[1].oddSymmetryEnabled = true; }, false },
        { "lane preset path", [](Snapshot& s) { s.lanes[0].presetSourcePath = "p"; }, false },
        { "lane blend depth by 1e-9", [](Snapshot& s) { s.lanes[0].blendDepth += 1e-9; }, true },
        { "lane modulation depth slot 1", [](Snapshot& s) { s.lanes[0].modulationDepth[1] = 0.5; }, false },
        { "anchor x by 2e-9", [](Snapshot& s) { s.lanes[0].anchors[0].x += 2e-9; }, false },
        { "anchor tangent", [](Snapshot& s) { s.lanes[0].anchors[0].tangent = 3.0; }, true },
        { "anchor custom tangent flag", [](Snapshot& s) { s.lanes[0].anchors[1].hasCustomTangent = true; }, true },
        { "anchor gesture and home (a recorded gesture is an edit)", [](Snapshot& s)
          {
              auto& a = s.lanes[0].anchors[1];
              a.gesture.push_back({ 0.1, 0.2 });
              a.homeX = 0.3;
              a.hasCustomTangent = true;
          }, false },
        { "anchor count", [](Snapshot& s) { s.lanes[0].anchors.pop_back(); }, false },
        { "lane count with shared lanes equal", [](Snapshot& s) { s.numLanes = 3; s.lanes.push_back(s.lanes[1]); s.laneAmplitudes.push_back(0.0); }, false },
        { "amplitude by 1e-9", [](Snapshot& s) { s.laneAmplitudes[1] += 1e-9; }, true },
        { "amplitude by 1e-6", [](Snapshot& s) { s.laneAmplitudes[1] += 1e-6; }, false },
        { "amplitude vector length", [](Snapshot& s) { s.laneAmplitudes.push_back(0.0); }, false },
    };

    for (const auto& change : changes)
    {
        // A fresh base for every row keeps changes from piling up across rows.
        const auto base = twoLaneSnapshot();
        auto changed = base;
        change.apply(changed);
        EXPECT_EQ(base == changed, change.staysEqual) << change.what;
        // Checking both orders catches a comparison that gives different results depending on
        // which side holds the change.
        EXPECT_EQ(changed == base, change.staysEqual) << change.what << " (reversed)";
    }
}

TEST(Snapshot, CopiesDeeplyAndMovesLeaveTheSourceValid)
{
    auto original = twoLaneSnapshot();
    original.lanes[0].anchors[0].gesture = { { 0.1, 0.1 }, { 0.2, 0.2 } };
    original.currentPresetPath = "/p.tfunc";

    // Clearing the copy's gesture and path must leave the original's untouched, which shows that
    // nested vectors and strings are copied.
    auto copy = original;
    copy.lanes[0].anchors[0].gesture.clear();
    copy.currentPresetPath = "other";
    EXPECT_EQ(original.lanes[0].anchors[0].gesture.size(), 2u);
    EXPECT_EQ(original.currentPresetPath, "/p.tfunc");

    auto moved = std::move(original);
    EXPECT_EQ(moved.lanes.size(), 2u);
    EXPECT_TRUE(original.lanes.empty()); // NOLINT: moved-from state is specified
    // Assigning to the moved-from object must give a value equal to the source, and a default
    // Snapshot must differ from it.
    original = moved;
    EXPECT_TRUE(original == moved);
    EXPECT_FALSE(Snapshot {} == moved);
}
