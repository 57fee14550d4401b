#include "ToolTestRig.h"

#include "curve_editor/PaintOperationHandler.h"
#include "curve_editor/PaintTool.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tool_test;
using transfer_function_editor::PaintTool;
using transfer_function_editor::Handlers::PaintOperationHandler;
using namespace transfer_function_editor::Services;

namespace
{
struct PaintRig : ToolRig
{
    PaintRig()
    {
        drawnLane(2, [](double) { return 0.0; });
        // The user switched odd symmetry off on the flat lane (which is odd): the
        // strokes are not mirrored.
        lane(2).oddSymmetryEnabled = true;
        controller->setOddSymmetryEnabled(false);
        undoManager.clearUndoHistory();
    }
    PaintTool& tool() { return *coordinator->getPaintTool(); }
    PaintOperationHandler& handler() { return controller->getPaintOperationHandler(); }
    double x01(int index) const { return (index + 0.5) / tablePoints; }
};
} // namespace

TEST(PaintTool, IndexAndValueMapping)
{
    struct Row
    {
        double x01;
        int index;
    };
    const Row rows[] = { { 0.0, 0 }, { 1.0, 16383 }, { 0.5, 8192 }, { -3.0, 0 }, { 7.0, 16383 }, { 0.25, 4096 } };
    for (const auto& row : rows)
        EXPECT_EQ(PaintOperationHandler::indexForPosition(row.x01), row.index) << row.x01;

    PaintRig rig;
    auto& c = rig.controller->getBrushSettings();
    c.params.radiusSamples = 0;
    rig.tool().beginStroke(1.0, 0.9, false);
    EXPECT_NEAR(rig.lane(2).curve[16383], 0.8, 1e-12) << "x01 = 1 paints the last index";
    rig.lane(2).curve[100] = 0.7;
    rig.tool().continueStroke(100.5 / tablePoints, 0.5);
    rig.tool().endStroke();
    EXPECT_EQ(rig.lane(2).curve[100], 0.0) << "y01 = 0.5 paints 0";
}

TEST(PaintTool, ClickPaintsOneDabAndOneStep)
{
    PaintRig rig;
    rig.tool().beginStroke(rig.x01(5000), 0.75, false);
    rig.tool().endStroke();
    const auto& curve = rig.lane(2).curve;
    EXPECT_NEAR(curve[5000], 0.5, 1e-12) << "the centre moves all the way";
    EXPECT_GT(curve[5000 + 80], 0.0) << "the Gaussian still reaches the edge";
    EXPECT_EQ(curve[5000 + 81], 0.0);
    EXPECT_EQ(curve[5000 - 81], 0.0);
    EXPECT_EQ(rig.undoNames(), juce::StringArray { "Paint Stroke" });
    EXPECT_FALSE(rig.controller->isGestureOpen());

    rig.controller->undo();
    EXPECT_EQ(rig.lane(2).curve[5000], 0.0) << "the whole stroke undoes in one step";
    rig.settle();
}

TEST(PaintTool, FastDragLeavesNoGaps)
{
    PaintRig rig;
    rig.tool().beginStroke(rig.x01(2000), 0.75, false);
    const double startValue = rig.lane(2).curve[2000];
    rig.tool().continueStroke(rig.x01(6000), 0.25);
    const auto& curve = rig.lane(2).curve;
    for (int k = 2000; k <= 6000; ++k)
        ASSERT_NEAR(curve[static_cast<size_t>(k)], startValue + (-0.5 - startValue) * (k - 2000) / 4000.0, 1e-12) << k;

    // Backwards joins the same way.
    rig.tool().continueStroke(rig.x01(3000), 1.0);
    for (int k = 3000; k <= 6000; ++k)
        ASSERT_NEAR(curve[static_cast<size_t>(k)], 1.0 + (-0.5 - 1.0) * (k - 3000) / 3000.0, 1e-12) << k;
    rig.tool().endStroke();
    EXPECT_EQ(rig.undoNames(), juce::StringArray { "Paint Stroke" }) << "one step per stroke";
    rig.settle();
}

TEST(PaintTool, OddSymmetryMirrorsAroundTheCentre)
{
    PaintRig rig;
    rig.lane(2).oddSymmetryEnabled = true;
    auto& curve = rig.lane(2).curve;

    // A dab left of the centre that reaches past 8192: direct changes up to 8191,
    // 8192 only through the mirror.
    rig.tool().beginStroke(rig.x01(8150), 0.9, false);
    rig.tool().endStroke();
    for (int i = 8070; i <= 8191; ++i)
        EXPECT_NEAR(curve[static_cast<size_t>(16383 - i)], -curve[static_cast<size_t>(i)], 1e-12) << i;
    EXPECT_NEAR(curve[8192], -curve[8191], 1e-12);
    EXPECT_NEAR(curve[8150], 0.8, 1e-12);

    // A dab right of the centre starts at 8193; its mirror reaches down to 8190
    // and leaves 8191 and 8192 as they were.
    std::fill(curve.begin(), curve.end(), 0.0);
    rig.tool().beginStroke(rig.x01(8230), 0.9, false);
    rig.tool().endStroke();
    EXPECT_NEAR(curve[8230], 0.8, 1e-12);
    EXPECT_NEAR(curve[16383 - 8230], -0.8, 1e-12);
    EXPECT_EQ(curve[8191], 0.0);
    EXPECT_EQ(curve[8192], 0.0);
    EXPECT_NE(curve[8190], 0.0);

    // Straight segments are mirrored too.
    std::fill(curve.begin(), curve.end(), 0.0);
    rig.tool().beginStroke(rig.x01(1000), 0.75, false);
    rig.tool().continueStroke(rig.x01(3000), 0.25);
    rig.tool().endStroke();
    for (int k = 1000; k <= 3000; k += 250)
        EXPECT_NEAR(curve[static_cast<size_t>(16383 - k)], -curve[static_cast<size_t>(k)], 1e-12) << k;
    rig.settle();
}

TEST(PaintTool, StrokeThatChangesNothingLeavesNoStep)
{
    PaintRig rig;
    rig.tool().beginStroke(rig.x01(4000), 0.5, false); // paints 0 onto a zero lane
    rig.tool().continueStroke(rig.x01(4100), 0.5);
    rig.tool().endStroke();
    rig.lane(2).oddSymmetryEnabled = true; // mirrored zeros are zeros too
    rig.tool().beginStroke(rig.x01(3000), 0.5, false);
    rig.tool().endStroke();
    rig.lane(2).oddSymmetryEnabled = false;
    EXPECT_TRUE(rig.undoNames().isEmpty()) << rig.undoNames().joinIntoString(",").toStdString();

    // A stroke on a lane of another kind makes it a drawn lane, in one step.
    rig.lane(2).contentType = dsp_core::LaneMixer::ContentType::Harmonic;
    rig.tool().beginStroke(rig.x01(4000), 0.7, false);
    rig.tool().endStroke();
    EXPECT_EQ(rig.lane(2).contentType, dsp_core::LaneMixer::ContentType::Drawn);
    EXPECT_EQ(rig.undoNames(), juce::StringArray { "Paint Stroke" });
}

TEST(PaintTool, HeldRollerRepeatsOthersDoNot)
{
    PaintRig rig;
    auto& brush = rig.controller->getBrushSettings();
    auto& curve = rig.lane(2).curve;
    for (int i = 0; i < tablePoints; ++i)
        curve[static_cast<size_t>(i)] = 0.4 * std::sin(i * 0.03);

    brush.setType(BrushType::Roller);
    rig.tool().beginStroke(rig.x01(6000), 0.5, false);
    EXPECT_TRUE(rig.tool().isRepeating());
    const auto afterPress = curve;
    rig.tool().timerCallback();
    EXPECT_NE(curve, afterPress) << "a held roller keeps smoothing";
    rig.tool().endStroke();
    EXPECT_FALSE(rig.tool().isRepeating());

    for (const auto type : { BrushType::Standard, BrushType::Spray, BrushType::Smudge, BrushType::Texture })
    {
        brush.setType(type);
        rig.tool().beginStroke(rig.x01(6000), 0.5, false);
        EXPECT_FALSE(rig.tool().isRepeating()) << int(type);
        rig.tool().endStroke();
    }
    EXPECT_EQ(rig.undoNames().size(), 5);
    for (const auto& name : rig.undoNames())
        EXPECT_EQ(name, "Paint Stroke");
}

TEST(PaintTool, RightButtonDragPaintsNothing)
{
    PaintRig rig;
    auto& view = *rig.view;
    auto& coordinator = *rig.coordinator;
    const auto before = rig.curve(2);
    const auto versionBefore = rig.mixer.getVersion();

    // The panel never forwards a right press; the drag and release that follow must not paint.
    coordinator.handleVisualizerMouseEvent(mouse(view, rig.viewPoint(-0.5, 0.5), right), "mouseDrag");
    coordinator.handleVisualizerMouseEvent(mouse(view, rig.viewPoint(-0.2, 0.5), right), "mouseDrag");
    coordinator.handleVisualizerMouseEvent(mouse(view, rig.viewPoint(-0.2, 0.5), right), "mouseUp");
    EXPECT_EQ(rig.curve(2), before);
    EXPECT_EQ(rig.mixer.getVersion(), versionBefore);
    EXPECT_TRUE(rig.undoNames().isEmpty());
    EXPECT_FALSE(rig.controller->isGestureOpen());

    // A left stroke through the curve view paints and records one step.
    coordinator.handleVisualizerMouseEvent(mouse(view, rig.viewPoint(-0.5, 0.5), left), "mouseDown");
    coordinator.handleVisualizerMouseEvent(mouse(view, rig.viewPoint(-0.2, 0.2), left), "mouseDrag");
    coordinator.handleVisualizerMouseEvent(mouse(view, rig.viewPoint(-0.2, 0.2), left), "mouseUp");
    EXPECT_NE(rig.curve(2), before);
    EXPECT_EQ(rig.undoNames(), juce::StringArray { "Paint Stroke" });
    EXPECT_FALSE(coordinator.isPaintStrokeActive());
}

TEST(PaintTool, HoverReadoutReadsThePaintedIndex)
{
    PaintRig rig;
    auto& curve = rig.lane(2).curve;
    for (int i = 0; i < tablePoints; ++i)
        curve[static_cast<size_t>(i)] = (i % 2 == 0) ? 0.5 : -0.5;
    auto& view = *rig.view;
    rig.controller->getBrushSettings().params.radiusSamples = 0;

    // The readout after a press shows the value the press wrote at the same index.
    for (const double x : { -0.9, -0.3137, 0.0, 0.41, 1.0 })
    {
        const auto at = rig.viewPoint(x, 0.6);
        rig.coordinator->handleVisualizerMouseEvent(mouse(view, at, left), "mouseDown");
        rig.coordinator->handleVisualizerMouseEvent(mouse(view, at, left), "mouseUp");
        const int painted = rig.controller->getLastPaintIndex();
        EXPECT_NEAR(curve[static_cast<size_t>(painted)], 0.6, 1e-9) << x;
        EXPECT_NEAR(view.getHoverPoint().y, 0.8, 1e-9) << "readout at the painted sample, x " << x;
    }
}

// Odd symmetry is judged from a lane's curve at the first stroke after the paint
// tool shows the lane, inside that stroke's step: showing a lane changes nothing
// saved. A curve already judged, or one the user set the flag on, keeps its flag.
TEST(PaintTool, OddSymmetryIsJudgedAtTheFirstStrokeInsideItsStep)
{
    ToolRig rig;
    auto& view = *rig.view;
    const auto stroke = [&]
    {
        const auto at = rig.viewPoint(0.9, 0.45);
        rig.coordinator->handleVisualizerMouseEvent(mouse(view, at, left), "mouseDown");
        rig.coordinator->handleVisualizerMouseEvent(mouse(view, at, left), "mouseUp");
    };
    const auto reselect = [&]
    {
        rig.controller->selectLane(3);
        rig.controller->selectLane(2);
    };
    rig.controller->getBrushSettings().params.radiusSamples = 0;
    rig.drawnLane(3, [](double x) { return x * x; });
    rig.drawnLane(2, [](double x) { return 0.5 * x; });
    EXPECT_FALSE(rig.lane(2).oddSymmetryEnabled) << "showing the lane judges nothing";
    EXPECT_TRUE(rig.undoNames().isEmpty());

    stroke();
    EXPECT_TRUE(rig.lane(2).oddSymmetryEnabled) << "judged at the first stroke";
    EXPECT_EQ(rig.undoNames(), juce::StringArray { "Paint Stroke" });
    rig.undoManager.undo();
    rig.settle();
    EXPECT_FALSE(rig.lane(2).oddSymmetryEnabled) << "the verdict is part of the stroke's step";
    rig.undoManager.redo();
    rig.settle();
    ASSERT_TRUE(rig.lane(2).oddSymmetryEnabled);

    // The user switches it off: later strokes keep the user's choice, also after
    // the lane is shown again.
    rig.controller->setOddSymmetryEnabled(false);
    reselect();
    stroke();
    EXPECT_FALSE(rig.lane(2).oddSymmetryEnabled) << "the user's choice survives the next stroke";

    // New content is judged at the first stroke after it is shown.
    std::vector<double> odd(tablePoints);
    for (int k = 0; k < tablePoints; ++k)
        odd[(size_t) k] = std::tanh(3.0 * (2.0 * k / (tablePoints - 1) - 1.0));
    rig.controller->executeUndoable("Test Curve", [&] { rig.mixer.setLaneCurve(2, odd); });
    reselect();
    EXPECT_FALSE(rig.lane(2).oddSymmetryEnabled);
    stroke();
    EXPECT_TRUE(rig.lane(2).oddSymmetryEnabled);
    rig.settle();
}
