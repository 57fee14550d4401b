/*
 * Tests for the tool that records an anchor's morph gesture on the selected spline lane. MorphRig
 * puts lane 3 in spline mode with the given anchors and optional odd symmetry. Its clock reads the
 * rig's own now field, so each drag advances time by a chosen number of milliseconds. Tests press
 * on an anchor, drag in plot units and release. They then check the anchors, the stored gesture
 * and home, the undo steps, and the (lane, anchor, mirror) triples the tool reports as recording
 * starts and stops.
 */
#include "ToolTestRig.h"

#include "curve_editor/MorphEditTool.h"
#include "platform/System.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tool_test;
using transfer_function_editor::MorphEditTool;

namespace
{
struct MorphRig : ToolRig
{
    // By default the anchors sit at x -1, -0.4, 0.2, 0.6 and 1. Anchor 2, at (0.2, 0.1), is the
    // one most tests drag.
    explicit MorphRig(std::vector<std::pair<double, double>> points = { { -1, -1 }, { -0.4, -0.3 }, { 0.2, 0.1 }, { 0.6, 0.5 }, { 1, 1 } },
                      bool odd = false)
        : clock([this] { return now; })
    {
        auto& l = lane(3);
        l.contentType = dsp_core::LaneMixer::ContentType::Spline;
        l.splineAnchors.clear();
        for (auto [x, y] : points)
            l.splineAnchors.emplace_back(x, y);
        l.oddSymmetryEnabled = odd;
        controller->selectLane(3);
        tool = std::make_unique<MorphEditTool>(*controller);
        tool->setBounds(view->getBounds());
        tool->setPlotMapping(viewMapping());
        tool->setHitRadius(8.0f);
        tool->onRecordingChanged = [this](int lane, int anchor, int mirror) { recordings.push_back({ lane, anchor, mirror }); };
        // History is cleared after setup so that undoNames lists only the tool's own steps.
        undoManager.clearUndoHistory();
    }

    // The tool is destroyed first, while recordings, which its callback appends to, still exists.
    ~MorphRig() { tool.reset(); }

    const std::vector<dsp_core::SplineAnchorPoint>& anchors() { return lane(3).splineAnchors; }
    juce::Point<float> at(int anchor) { return viewPoint(anchors()[static_cast<size_t>(anchor)].x, anchors()[static_cast<size_t>(anchor)].y); }
    void press(juce::Point<float> p, juce::ModifierKeys mods = left) { tool->mouseDown(mouse(*tool, p, mods)); }
    void drag(double x, double y, double ms = 20.0)
    {
        // Time advances before the event, so the tool sees each drag ms after the one before.
        now += ms;
        tool->mouseDrag(mouse(*tool, viewPoint(x, y), left, 1, true));
    }
    void release(double x, double y) { tool->mouseUp(mouse(*tool, viewPoint(x, y), {}, 1, true)); }

    double now = 5000.0;
    platform::ScopedClock clock;
    std::unique_ptr<MorphEditTool> tool;
    std::vector<std::array<int, 3>> recordings;
};
} // namespace

TEST(MorphEditTool, PressWithoutMovingRecordsNothing)
{
    MorphRig rig;
    const auto before = rig.anchors();
    rig.press(rig.at(2));
    EXPECT_TRUE(rig.tool->isRecording());
    rig.release(0.2, 0.1);
    EXPECT_FALSE(rig.tool->isRecording());
    EXPECT_TRUE(rig.undoNames().isEmpty());
    EXPECT_TRUE(rig.anchors()[2].gesture.empty());
    EXPECT_DOUBLE_EQ(rig.anchors()[2].x, before[2].x);
    ASSERT_EQ(rig.recordings.size(), 2u);
    // The start reports lane 3, anchor 2 and no mirror (-1); the stop reports -1 in all three
    // places.
    EXPECT_EQ(rig.recordings[0], (std::array<int, 3> { 3, 2, -1 }));
    EXPECT_EQ(rig.recordings[1], (std::array<int, 3> { -1, -1, -1 }));
    rig.settle();
}

TEST(MorphEditTool, RecordsOneStepWithHomeAtThePress)
{
    MorphRig rig;
    rig.press(rig.at(2));
    // Twenty 20 ms steps end at (0.4, 0.4), 400 ms in all, well within five seconds.
    for (int i = 1; i <= 20; ++i)
        rig.drag(0.2 + 0.01 * i, 0.1 + 0.015 * i);
    EXPECT_NEAR(rig.anchors()[2].x, 0.4, 3e-3) << "live preview";
    rig.release(0.4, 0.4);
    EXPECT_EQ(rig.undoNames(), juce::StringArray { "Record Morph Gesture" });
    const auto& a = rig.anchors()[2];
    // Here twenty drags yield a stored gesture of 64 points.
    EXPECT_EQ(a.gesture.size(), 64u);
    EXPECT_DOUBLE_EQ(a.homeX, 0.2);
    EXPECT_DOUBLE_EQ(a.homeY, 0.1);
    // The expected 0.2 equals the last drag's x of 0.4 minus home 0.2. The next test's 0.1 fits
    // the same arithmetic: 0.3 minus 0.2.
    EXPECT_NEAR(a.gesture.back().x, 0.2, 3e-3);

    rig.controller->undo();
    EXPECT_TRUE(rig.anchors()[2].gesture.empty());
    rig.settle();
}

TEST(MorphEditTool, StopsSamplingAfterFiveSecondsButFollowsThePointer)
{
    MorphRig rig;
    rig.press(rig.at(2));
    rig.drag(0.25, 0.2, 1000.0);
    rig.drag(0.3, 0.25, 3000.0);
    rig.drag(0.35, 0.3, 1500.0); // 5.5 s after the press
    EXPECT_TRUE(rig.tool->isSamplingStopped());
    // Three samples are kept, and the last comes from the drag at 4 s (x 0.3). The drag at 5.5 s
    // falls past the limit.
    EXPECT_EQ(rig.tool->getSamples().size(), 3u);
    rig.drag(0.5, 0.45, 100.0);
    // The anchor still follows the pointer after sampling has stopped.
    EXPECT_NEAR(rig.anchors()[2].x, 0.5, 3e-3);
    rig.release(0.5, 0.45);
    const auto& a = rig.anchors()[2];
    EXPECT_NEAR(a.gesture.back().x, 0.1, 3e-3) << "the path recorded in the first five seconds";
    EXPECT_DOUBLE_EQ(a.homeX, 0.2);
}

TEST(MorphEditTool, KeepsItsNeighboursDistance)
{
    MorphRig rig;
    rig.press(rig.at(2));
    rig.drag(0.9, 0.2);
    // The anchor is held 0.001 inside its neighbours, anchor 3 at 0.6 and anchor 1 at -0.4.
    EXPECT_NEAR(rig.anchors()[2].x, 0.6 - 0.001, 1e-12);
    rig.drag(-0.9, 0.2);
    EXPECT_NEAR(rig.anchors()[2].x, -0.4 + 0.001, 1e-12);
    rig.release(-0.9, 0.2);
}

TEST(MorphEditTool, MirrorPartnerUnderOddSymmetry)
{
    MorphRig rig({ { -1, -1 }, { -0.5, -0.3 }, { 0, 0 }, { 0.5, 0.3 }, { 1, 1 } }, true);
    rig.press(rig.at(3));
    // Under odd symmetry, anchor 1 at -0.5 mirrors anchor 3 at 0.5.
    EXPECT_EQ(rig.tool->getRecordingMirror(), 1);
    rig.drag(0.6, 0.4);
    EXPECT_NEAR(rig.anchors()[1].x, -rig.anchors()[3].x, 1e-12);
    EXPECT_NEAR(rig.anchors()[1].y, -rig.anchors()[3].y, 1e-12);

    // Towards the origin the pair stays apart and in order (the origin anchor is
    // in the way here, so the neighbour limit holds it first).
    rig.drag(-0.3, 0.1);
    const auto& a = rig.anchors();
    for (size_t i = 1; i < a.size(); ++i)
        EXPECT_GT(a[i].x, a[i - 1].x) << i;
    rig.drag(0.7, 0.5);
    rig.release(0.7, 0.5);
    EXPECT_EQ(rig.undoNames(), juce::StringArray { "Record Morph Gesture" });
    const auto& anchor = rig.anchors()[3];
    const auto& mirror = rig.anchors()[1];
    ASSERT_EQ(mirror.gesture.size(), anchor.gesture.size());
    EXPECT_DOUBLE_EQ(mirror.homeX, -0.5);
    EXPECT_DOUBLE_EQ(mirror.homeY, -0.3);
    // Each mirror sample is the negated x of the dragged anchor's sample.
    for (size_t i = 0; i < anchor.gesture.size(); ++i)
        EXPECT_DOUBLE_EQ(mirror.gesture[i].x, -anchor.gesture[i].x);
}

TEST(MorphEditTool, PairWithoutAnOriginAnchorNeverCrosses)
{
    MorphRig rig({ { -1, -1 }, { -0.5, -0.3 }, { 0.5, 0.3 }, { 1, 1 } }, true);
    rig.press(rig.at(2));
    ASSERT_EQ(rig.tool->getRecordingMirror(), 1);
    rig.drag(-0.2, 0.1); // past the mirror, which moves to +0.2
    const auto& a = rig.anchors();
    // The pair stops symmetric about zero, 0.001 apart, instead of swapping order.
    EXPECT_NEAR(a[2].x, 0.0005, 1e-12);
    EXPECT_NEAR(a[1].x, -0.0005, 1e-12);
    for (size_t i = 1; i < a.size(); ++i)
        EXPECT_GT(a[i].x, a[i - 1].x) << i;
    rig.release(-0.2, 0.1);
}

TEST(MorphEditTool, LaneChangeEndsTheRecordingAsItsOwnStep)
{
    MorphRig rig;
    rig.tool->activate(rig.controller->captureSnapshot());
    const auto lane3 = rig.anchors();
    const auto lane5 = rig.curve(5);
    rig.press(rig.at(2));
    rig.drag(0.4, 0.3);
    // Selecting another lane mid-drag ends the recording and keeps it as an undo step.
    rig.controller->selectLane(5);
    EXPECT_FALSE(rig.tool->isRecording());
    EXPECT_EQ(rig.controller->getSelectedLane(), 5) << "the user's new lane stays selected";
    EXPECT_EQ(rig.undoNames(), juce::StringArray { "Record Morph Gesture" }) << "the recording is kept, as its own step";
    EXPECT_FALSE(rig.anchors()[2].gesture.empty());
    rig.drag(0.5, 0.5);
    rig.release(0.5, 0.5);
    // The drag and release after the switch leave lane 5 unchanged.
    EXPECT_EQ(rig.curve(5), lane5) << "nothing reaches the newly selected lane";
    EXPECT_EQ(rig.undoNames(), juce::StringArray { "Record Morph Gesture" });
    rig.controller->undo();
    EXPECT_DOUBLE_EQ(rig.anchors()[2].x, lane3[2].x) << "undo puts the recorded lane back";
    EXPECT_EQ(rig.recordings.back(), (std::array<int, 3> { -1, -1, -1 }));
    rig.tool->deactivate();
    rig.settle();
}

TEST(MorphEditTool, RightClickAndHover)
{
    MorphRig rig;
    int reported = -7;
    rig.tool->onRightClick = [&](const juce::MouseEvent&, int anchor) { reported = anchor; };
    rig.lane(3).contentType = dsp_core::LaneMixer::ContentType::Drawn;
    rig.press(rig.at(1), right);
    // The right-click reports the anchor even though lane 3 is now a drawn lane.
    EXPECT_EQ(reported, 1) << "reported on any lane";
    rig.press(rig.at(1));
    EXPECT_FALSE(rig.tool->isRecording()) << "records only on spline lanes";

    std::vector<int> hovers;
    rig.tool->onHoveredAnchorChanged = [&](int i) { hovers.push_back(i); };
    rig.tool->mouseMove(mouse(*rig.tool, rig.at(3)));
    rig.tool->mouseMove(mouse(*rig.tool, rig.at(3)));
    rig.tool->mouseExit(mouse(*rig.tool, rig.at(3)));
    // Two moves onto anchor 3 report it once, and leaving reports -1.
    EXPECT_EQ(hovers, (std::vector<int> { 3, -1 }));
}
