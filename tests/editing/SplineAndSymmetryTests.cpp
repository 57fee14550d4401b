/*
 * Tests the controller's odd-symmetry and spline operations on drawn and spline lanes. Enabling
 * symmetry mirrors a drawn curve in one undoable step. With the spline tool active, only the flag
 * changes and the curve comes from point-symmetric anchors. The file also tests that fitting an
 * odd lane gives mirrored anchor pairs and that anchors render with the configured tangents. It
 * covers entering and leaving the spline tool, switching tool when a lane is selected, and the
 * difference between showing a tool from code and a user entering it.
 */
#include "ControllerTestRig.h"

#include "curve_editor/EquationTool.h"
#include "curve_editor/PaintTool.h"
#include "engine/SplineEvaluation.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace editing_test;
using transfer_function_editor::EditingTool;

namespace
{
// The tanh term is odd, but the x squared term and the 0.05 offset make the curve neither odd nor
// even. At x = 0 it is 0.05, not 0.
std::vector<double> lopsidedCurve()
{
    return tabulate([](double x) { return 0.6 * std::tanh(3.0 * x) + 0.3 * x * x + 0.05; });
}

// The symmetry flag is cleared so that enabling it later is a real change.
void makeDrawnLane(ControllerRig& rig, int index, const std::vector<double>& curve)
{
    rig.mixer.setLaneCurve(index, curve);
    rig.lane(index).contentType = dsp_core::LaneMixer::ContentType::Drawn;
    rig.lane(index).oddSymmetryEnabled = false;
}
} // namespace

TEST(ControllerSymmetry, EnablingMakesTheCurveExactlyOddAsOneStep)
{
    ControllerRig rig;
    auto& c = *rig.controller;
    const auto original = lopsidedCurve();
    makeDrawnLane(rig, 1, original);

    c.setOddSymmetryEnabled(true);
    const auto& y = rig.lane(1).curve;
    // Sample j pairs with sample 16383 - j. With an even table size, the centre falls between 8191
    // and 8192, and no sample lies exactly at x = 0.
    for (int j = 0; j < 16384; ++j)
        ASSERT_EQ(y[16383 - j], -y[j]) << j;
    EXPECT_EQ(y[0], original[0]) << "the left half is kept";
    // With that pairing, index 8192 is the negation of index 8191, so it keeps a nonzero value.
    EXPECT_NE(y[8192], 0.0) << "the point next to the centre mirrors its neighbour, it is not forced to 0";
    EXPECT_TRUE(c.isOddSymmetryEnabled());
    EXPECT_EQ(c.getUndoDescription(), "Enable Odd Symmetry");

    c.undo();
    EXPECT_FALSE(rig.lane(1).oddSymmetryEnabled);
    EXPECT_EQ(curveOf(rig.lane(1)), original);
    rig.settle();

    // Already in that state: nothing happens.
    c.redo();
    // The size of the stored history is recorded before the repeated enable, to show that the
    // second call adds nothing.
    const auto steps = rig.undoManager.getNumberOfUnitsTakenUpByStoredCommands();
    c.setOddSymmetryEnabled(true);
    EXPECT_EQ(rig.undoManager.getNumberOfUnitsTakenUpByStoredCommands(), steps);

    // Disabling never touches the curve.
    const auto odd = curveOf(rig.lane(1));
    // Disabling records its own step but leaves the mirrored samples exactly as they are.
    c.setOddSymmetryEnabled(false);
    EXPECT_EQ(curveOf(rig.lane(1)), odd);
    EXPECT_EQ(c.getUndoDescription(), "Disable Odd Symmetry");
    rig.settle();
}

TEST(ControllerSymmetry, WithTheSplineToolActiveOnlyTheFlagChanges)
{
    ControllerRig rig(true);
    auto& c = *rig.controller;
    makeDrawnLane(rig, 1, lopsidedCurve());
    // Entering the spline tool fits the lane's anchors inside its own step.
    c.enterSplineTool("Enter Spline Mode");
    ASSERT_EQ(rig.coordinator->getActiveToolType(), EditingTool::spline);
    c.setOddSymmetryEnabled(true);
    EXPECT_TRUE(rig.lane(1).oddSymmetryEnabled);

    // The controller leaves the curve to the spline tool, which makes the anchors
    // point-symmetric; the curve is exactly what those anchors render.
    const auto& anchors = rig.lane(1).splineAnchors;
    ASSERT_GE(anchors.size(), 2u);
    // Anchor i and anchor size - 1 - i must have opposite x values, which makes the anchor set
    // point-symmetric about x = 0.
    for (size_t i = 0; i < anchors.size(); ++i)
        EXPECT_NEAR(anchors[i].x, -anchors[anchors.size() - 1 - i].x, 1e-12) << i;
    std::vector<double> rendered;
    // The anchors are rendered again on the standard grid, and the result must match the lane's
    // table exactly.
    dsp_core::spline::renderToTable(anchors, dsp_core::spline::standardGrid(), rendered);
    EXPECT_EQ(curveOf(rig.lane(1)), rendered);
}

TEST(ControllerSpline, FittingAnOddLaneGivesMirroredAnchorPairs)
{
    ControllerRig rig;
    auto& c = *rig.controller;
    // Both terms are odd, so the source curve is odd and the flag set below matches it.
    makeDrawnLane(rig, 1, tabulate([](double x) { return std::tanh(3.0 * x) + 0.2 * std::sin(5.0 * x); }));
    rig.lane(1).oddSymmetryEnabled = true;
    c.fitSplineToSelectedLane(dsp_core::SplineFitConfig {});

    const auto& anchors = rig.lane(1).splineAnchors;
    ASSERT_GE(anchors.size(), 3u);
    for (size_t i = 0; i < anchors.size(); ++i)
    {
        const auto& a = anchors[i];
        const auto& m = anchors[anchors.size() - 1 - i];
        EXPECT_NEAR(a.x, -m.x, 1e-12) << i;
        EXPECT_NEAR(a.y, -m.y, 1e-12) << i;
        // Apart from the mirroring, the x values must rise strictly from one anchor to the next.
        if (i + 1 < anchors.size())
        {
            EXPECT_LT(a.x, anchors[i + 1].x);
        }
    }
    const double maxError = [&]
    {
        double e = 0.0;
        for (int i = 0; i < 16384; i += 97)
        {
            // Index 0 maps to x = -1 and index 16383 maps to x = 1. Stepping by 97 checks 169
            // samples against the formula.
            const double x = (2.0 * i) / 16383.0 - 1.0;
            e = std::max(e, std::abs(rig.lane(1).curve[i] - (std::tanh(3.0 * x) + 0.2 * std::sin(5.0 * x))));
        }
        return e;
    }();
    EXPECT_LT(maxError, 0.05) << "the rendered anchors follow the fitted curve";
}

TEST(ControllerSpline, AnchorsAreRenderedWithTheConfiguredTangents)
{
    ControllerRig rig;
    auto& c = *rig.controller;
    std::vector<dsp_core::SplineAnchorPoint> anchors { { -1.0, -1.0 }, { -0.2, 0.4 }, { 0.3, 0.1 }, { 1.0, 1.0 } };
    std::vector<dsp_core::SplineAnchorPoint> seen;
    auto token = c.subscribeSplineChanged([&](const auto& e) { seen = e.anchors; });

    // Mode 7 is not one of the configured tangent modes. Its curve is kept so that it can be
    // compared with the curve rendered in mode 0.
    dsp_core::SplineFitConfig unknownMode;
    unknownMode.tangentMode = 7;
    // The anchors go to the selected lane, lane 1 in a default rig. The subscription captures the
    // anchors sent with the change event.
    c.setSelectedLaneAnchors(anchors, unknownMode);
    const auto withUnknown = curveOf(rig.lane(1));

    dsp_core::SplineFitConfig monotone;
    monotone.tangentMode = 0;
    c.setSelectedLaneAnchors(anchors, monotone);
    EXPECT_EQ(curveOf(rig.lane(1)), withUnknown) << "an unknown tangent mode is monotone";
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(rig.lane(1).splineAnchors.size(), 4u);
    // The end samples must land on the end anchors at (-1, -1) and (1, 1).
    EXPECT_NEAR(rig.lane(1).curve[0], -1.0, 1e-12);
    EXPECT_NEAR(rig.lane(1).curve[16383], 1.0, 1e-12);
    EXPECT_EQ(static_cast<int>(rig.lane(1).contentType), 0) << "the content type is not changed";
}

TEST(ControllerSpline, EnteringAndLeavingTheSplineTool)
{
    ControllerRig rig(true);
    auto& c = *rig.controller;
    makeDrawnLane(rig, 1, lopsidedCurve());
    std::vector<bool> overlay;
    auto token = c.subscribeSplineChanged([&](const auto& e) { overlay.push_back(e.splineToolActive); });

    c.enterSplineTool("Enter Spline Mode");
    EXPECT_EQ(rig.coordinator->getActiveToolType(), EditingTool::spline);
    EXPECT_EQ(static_cast<int>(rig.lane(1).contentType), 2);
    EXPECT_EQ(c.getUndoDescription(), "Enter Spline Mode");
    // The history size is recorded after the first entry, so both the repeated entry and the
    // repeated switch can be shown to add no step.
    const auto steps = rig.undoManager.getNumberOfUnitsTakenUpByStoredCommands();
    overlay.clear();
    c.enterSplineTool("Enter Spline Mode");
    EXPECT_TRUE(overlay.empty()) << "already in the spline tool: nothing at all";
    EXPECT_EQ(rig.undoManager.getNumberOfUnitsTakenUpByStoredCommands(), steps);

    c.setEditingToolForUser(0, "Switch to Paint Mode");
    EXPECT_EQ(rig.coordinator->getActiveToolType(), EditingTool::paint);
    EXPECT_EQ(c.getUndoDescription(), "Switch to Paint Mode");
    ASSERT_FALSE(overlay.empty());
    EXPECT_FALSE(overlay.front()) << "leaving the spline tool clears the overlay";

    c.setEditingToolForUser(0, "Switch to Paint Mode");
    // Only the first switch to paint added a step. The second request for the same tool adds none.
    EXPECT_EQ(rig.undoManager.getNumberOfUnitsTakenUpByStoredCommands(), steps + 1) << "same tool: no step";

    c.undo();
    EXPECT_EQ(rig.coordinator->getActiveToolType(), EditingTool::spline);
    rig.settle();

    // With no lane selected, finishing spline editing still sends exactly one event, and that
    // event turns the overlay off.
    c.selectLane(-1);
    overlay.clear();
    c.finishSplineEditing();
    EXPECT_EQ(overlay, std::vector<bool> { false });
    rig.settle();
}

TEST(ControllerSpline, SelectingALaneSwitchesToItsTool)
{
    ControllerRig rig(true);
    auto& c = *rig.controller;
    std::vector<int> changes;
    // Every tool switch is recorded, so the test can show that the later refresh reports nothing.
    rig.coordinator->onToolChanged = [&](EditingTool t) { changes.push_back(static_cast<int>(t)); };
    auto& equation = *rig.coordinator->getEquationTool();
    rig.lane(4).contentType = dsp_core::LaneMixer::ContentType::Equation;
    // Selecting a lane with equation content must switch to the equation tool, make it visible,
    // activate its field and hide the paint tool.
    c.selectLane(4);
    EXPECT_EQ(rig.coordinator->getActiveToolType(), EditingTool::equation);
    EXPECT_EQ(rig.coordinator->getActiveTool(), &equation);
    EXPECT_TRUE(equation.isVisible());
    EXPECT_TRUE(equation.getExpressionField().isEnabled()) << "activated";
    EXPECT_FALSE(rig.coordinator->getPaintTool()->isVisible());

    // Deselecting refreshes the active tool: it is activated again (an emptied
    // field gets its default back) but not switched.
    equation.getExpressionField().setText({}, false);
    c.selectLane(-1);
    EXPECT_EQ(rig.coordinator->getActiveToolType(), EditingTool::equation);
    EXPECT_EQ(equation.getExpressionField().getText(), "tanh(2x)");
    EXPECT_EQ(changes, (std::vector<int> { 3 })) << "one switch; refreshes report nothing";
}

TEST(ControllerSpline, ActivatingTheSplineToolEditsNoLaneAndEnteringItFitsInsideItsStep)
{
    ControllerRig rig(true);
    auto& c = *rig.controller;
    // An odd drawn lane, its flag off: what a load can leave.
    const auto odd = tabulate([](double x) { return std::tanh(2.0 * x); });
    makeDrawnLane(rig, 1, odd);
    // The history is cleared so that the canUndo check below sees only what the programmatic tool
    // switches record.
    rig.undoManager.clearUndoHistory();

    // A switch by program (a restore, a new window) only shows the tool.
    rig.coordinator->setActiveTool(EditingTool::spline);
    EXPECT_EQ(curveOf(rig.lane(1)), odd);
    EXPECT_TRUE(rig.lane(1).splineAnchors.empty());
    EXPECT_FALSE(rig.lane(1).oddSymmetryEnabled);
    EXPECT_EQ(rig.lane(1).contentType, dsp_core::LaneMixer::ContentType::Drawn);
    rig.coordinator->setActiveTool(EditingTool::paint);
    EXPECT_FALSE(rig.lane(1).oddSymmetryEnabled) << "nor does showing the paint tool detect symmetry";
    EXPECT_FALSE(c.canUndo());

    // Entering it converts, detects and fits as one step, and undo takes all of it back.
    c.enterSplineTool("Enter Spline Mode");
    EXPECT_EQ(c.getUndoDescription(), "Enter Spline Mode");
    EXPECT_EQ(rig.lane(1).contentType, dsp_core::LaneMixer::ContentType::Spline);
    EXPECT_GE(rig.lane(1).splineAnchors.size(), 2u);
    EXPECT_TRUE(rig.lane(1).oddSymmetryEnabled);
    c.undo();
    rig.settle();
    // After the undo, the content type, anchors, flag and curve must all be back to their values
    // before the entry, showing that the conversion, detection and fit were a single step.
    EXPECT_EQ(rig.lane(1).contentType, dsp_core::LaneMixer::ContentType::Drawn);
    EXPECT_TRUE(rig.lane(1).splineAnchors.empty());
    EXPECT_FALSE(rig.lane(1).oddSymmetryEnabled);
    EXPECT_EQ(curveOf(rig.lane(1)), odd);
}
