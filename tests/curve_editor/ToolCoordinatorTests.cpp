/*
 * Tests ToolCoordinator: which tool is active and visible, tool-change reports, how it hooks the
 * spline tool into the curve view and restores the view's own callbacks, visualizer drags with no
 * lane selected, and paint strokes routed through `handleVisualizerMouseEvent`. CoordinatorRig
 * logs every `onToolChanged` value as an int. It also makes lane 3 a four-anchor spline whose
 * anchor 2 carries a gesture.
 */
#include "ToolTestRig.h"

#include "curve_editor/EquationTool.h"
#include "curve_editor/PaintTool.h"
#include "curve_editor/SplineTool.h"

#include <gtest/gtest.h>

using namespace tool_test;
using transfer_function_editor::SplineStateUpdate;

namespace
{
struct CoordinatorRig : ToolRig
{
    CoordinatorRig()
    {
        // Values are logged as ints so the tests can compare them with plain vectors, including
        // values outside the enum.
        coordinator->onToolChanged = [this](EditingTool t) { changes.push_back(static_cast<int>(t)); };
        auto& l = lane(3);
        l.contentType = dsp_core::LaneMixer::ContentType::Spline;
        l.oddSymmetryEnabled = false;
        l.splineAnchors = { { -1, -1 }, { -0.3, -0.2 }, { 0.4, 0.5 }, { 1, 1 } };
        l.splineAnchors[2].gesture = { { 0, 0 }, { 0.1, 0.1 } };
    }
    std::vector<int> changes;
};
} // namespace

// Selecting the tool that is already active reports nothing. An unknown value leaves no active
// tool and hides them all, but is still reported.
TEST(ToolCoordinator, SwitchingAndRefreshing)
{
    CoordinatorRig rig;
    auto& c = *rig.coordinator;
    EXPECT_EQ(c.getActiveToolType(), EditingTool::paint);
    EXPECT_EQ(c.getActiveTool(), c.getPaintTool());
    EXPECT_TRUE(c.getPaintTool()->isVisible());

    c.setActiveTool(EditingTool::paint);
    EXPECT_TRUE(rig.changes.empty()) << "the active tool again changes nothing";

    c.setActiveTool(EditingTool::equation);
    EXPECT_FALSE(c.getPaintTool()->isVisible());
    EXPECT_TRUE(c.getEquationTool()->isVisible());
    c.setActiveTool(static_cast<EditingTool>(9));
    EXPECT_EQ(c.getActiveTool(), nullptr);
    EXPECT_EQ(c.getTool(static_cast<EditingTool>(-1)), nullptr);
    EXPECT_FALSE(c.getEquationTool()->isVisible());
    c.refreshActiveTool(); // nothing to refresh
    // 3 is the value the equation tool reports.
    EXPECT_EQ(rig.changes, (std::vector<int> { 3, 9 })) << "an unknown value is still reported";

    // Leaving the spline tool by the user finishes spline editing; by program it does not.
    std::vector<bool> splineEvents;
    auto token = rig.controller->subscribeSplineChanged([&](const tfe::events::SplineChanged& e) { splineEvents.push_back(e.splineToolActive); });
    rig.controller->selectLane(3);
    ASSERT_EQ(c.getActiveToolType(), EditingTool::spline);
    splineEvents.clear();
    c.setActiveTool(EditingTool::paint);
    EXPECT_TRUE(splineEvents.empty());
    c.setActiveTool(EditingTool::spline);
    splineEvents.clear();
    c.setActiveToolFromUser(EditingTool::equation);
    EXPECT_EQ(splineEvents, std::vector<bool> { false });
    EXPECT_FALSE(c.isReentryGuardSet());
    rig.settle();
}

// While the spline tool is active, the coordinator replaces the view's anchor callbacks and sends
// the tool's state to the view. Leaving the tool restores the saved callbacks and clears
// `onStateUpdate`.
TEST(ToolCoordinator, SplineWiringComesAndGoes)
{
    CoordinatorRig rig;
    auto& c = *rig.coordinator;
    auto& view = *rig.view;
    std::vector<int> original;
    view.onAnchorDragged = [&](int id, juce::Point<double>) { original.push_back(id); };
    view.onAnchorDragStarted = [&](int id, juce::Point<double>) { original.push_back(100 + id); };
    view.onAnchorDragEnded = [&](int id, juce::Point<double>) { original.push_back(200 + id); };

    rig.controller->selectLane(3);
    ASSERT_EQ(c.getActiveToolType(), EditingTool::spline);
    EXPECT_EQ(view.getAnchorMode(), 1);
    // Every refresh re-arms the wiring: what was saved first is kept.
    c.refreshActiveTool();
    c.refreshActiveTool();
    view.onAnchorDragged(1, {});
    view.onAnchorDragStarted(1, {});
    view.onAnchorDragEnded(1, {});
    EXPECT_TRUE(original.empty()) << "the view's own anchor callbacks do nothing while the spline tool is active";

    const auto markers = c.getSplineAnchorMarkers();
    ASSERT_EQ(markers.size(), 4u);
    // Only the first and last anchors are flagged as endpoints.
    EXPECT_TRUE(markers[0].endpoint);
    EXPECT_FALSE(markers[1].endpoint);
    EXPECT_TRUE(markers[3].endpoint);
    EXPECT_TRUE(markers[2].hasGesture);
    EXPECT_DOUBLE_EQ(markers[2].position.x, 0.7);
    c.setMorphHighlight(3, 2, -1);
    EXPECT_TRUE(c.getSplineAnchorMarkers()[2].morphHighlighted);
    // -1 as the first argument removes the highlight set above.
    c.setMorphHighlight(-1, 2, -1);
    EXPECT_FALSE(c.getSplineAnchorMarkers()[2].morphHighlighted);
    view.setSplineAnchors(c.getSplineAnchorMarkers());

    // The tool's reports reach the curve view.
    auto& spline = *c.getSplineTool();
    spline.setPlotMapping(rig.viewMapping());
    spline.mouseMove(mouse(spline, rig.viewPoint(-0.3, -0.2)));
    const int hoveredId = spline.getAnchorId(1);
    ASSERT_NE(view.getAnchorCollection()->findAnchor(hoveredId), nullptr);
    EXPECT_TRUE(view.getAnchorCollection()->findAnchor(hoveredId)->isHovered());
    // Pressing on empty space and dragging starts a rubber band, which must show as the view's
    // selection rectangle.
    spline.mouseDown(mouse(spline, rig.viewPoint(0.9, 0.9), left));
    spline.mouseDrag(mouse(spline, rig.viewPoint(0.6, 0.6), left, 1, true));
    EXPECT_TRUE(view.isSelectionRectVisible());
    // An update whose marquee has zero width hides the rectangle rather than drawing a line.
    spline.onStateUpdate(SplineStateUpdate { 16, {}, -1, -1, -1, juce::Rectangle<float>(10, 10, 0, 30) });
    EXPECT_FALSE(view.isSelectionRectVisible()) << "a zero-width marquee is cleared";
    spline.mouseUp(mouse(spline, rig.viewPoint(0.6, 0.6)));

    c.setActiveTool(EditingTool::paint);
    EXPECT_EQ(view.getAnchorMode(), 0);
    EXPECT_TRUE(c.getSplineAnchorMarkers().empty()) << "no markers outside the spline tool";
    EXPECT_FALSE(view.isSelectionRectVisible());
    view.onAnchorDragged(1, {});
    view.onAnchorDragStarted(1, {});
    view.onAnchorDragEnded(1, {});
    // The restored originals add 0, 100 and 200 to the id, so 1, 101 and 201 prove all three came
    // back.
    EXPECT_EQ(original, (std::vector<int> { 1, 101, 201 })) << "the previous callbacks are back";
    EXPECT_FALSE(static_cast<bool>(spline.onStateUpdate));
    rig.settle();
}

// With no lane selected, a drag on the visualizer reports steps through the coordinator callbacks
// for each of these tools. It edits no curve and records no undo step.
TEST(ToolCoordinator, BackgroundDragWithoutALane)
{
    for (const auto tool : { EditingTool::paint, EditingTool::spline, EditingTool::harmonic })
    {
        CoordinatorRig rig;
        auto& c = *rig.coordinator;
        c.setActiveTool(tool);
        rig.controller->selectLane(-1);
        std::vector<float> steps;
        int started = 0, ended = 0;
        c.onDragStarted = [&] { ++started; };
        c.onDragged = [&](float v) { steps.push_back(v); };
        c.onDragEnded = [&] { ++ended; };
        const auto before = rig.mixer.getVersion();
        c.handleVisualizerMouseEvent(mouse(*rig.view, { 100, 200 }, left), "mouseDown");
        c.handleVisualizerMouseEvent(mouse(*rig.view, { 140, 200 }, left), "mouseDrag");
        c.handleVisualizerMouseEvent(mouse(*rig.view, { 140, 160 }, left), "mouseDrag");
        c.handleVisualizerMouseEvent(mouse(*rig.view, { 140, 160 }, left), "mouseUp");
        c.handleVisualizerMouseEvent(mouse(*rig.view, { 150, 160 }, left), "mouseDrag");
        EXPECT_EQ(started, 1) << int(tool);
        EXPECT_EQ(ended, 1);
        ASSERT_EQ(steps.size(), 2u) << "drags after the release are ignored";
        // The first step moves 40 px right from (100, 200), reported as 40/400 = 0.1. Moving 40 px
        // up then adds another 40, giving 0.2.
        EXPECT_FLOAT_EQ(steps[0], 40.0f / 400.0f);
        EXPECT_FLOAT_EQ(steps[1], 80.0f / 400.0f) << "moving up adds too";
        EXPECT_EQ(rig.mixer.getVersion(), before) << "nothing painted";
        EXPECT_TRUE(rig.undoNames().isEmpty());
    }
}

// A paint stroke on a harmonic lane turns it into drawn content as one "Paint Stroke" step.
TEST(ToolCoordinator, PaintStrokeThroughTheCurveView)
{
    CoordinatorRig rig;
    auto& c = *rig.coordinator;
    rig.drawnLane(2, [](double) { return 0.0; });
    rig.lane(2).oddSymmetryEnabled = false;
    rig.lane(2).contentType = dsp_core::LaneMixer::ContentType::Harmonic;
    c.setActiveTool(EditingTool::paint);
    rig.undoManager.clearUndoHistory();

    c.handleVisualizerMouseEvent(mouse(*rig.view, rig.viewPoint(-0.5, 0.5), left), "mouseDown");
    c.handleVisualizerMouseEvent(mouse(*rig.view, rig.viewPoint(0.5, -0.5), left), "mouseDrag");
    c.handleVisualizerMouseEvent(mouse(*rig.view, rig.viewPoint(0.5, -0.5), left), "mouseUp");
    EXPECT_EQ(rig.lane(2).contentType, dsp_core::LaneMixer::ContentType::Drawn);
    EXPECT_EQ(rig.undoNames(), juce::StringArray { "Paint Stroke" });
    // The stroke runs from (-0.5, 0.5) to (0.5, -0.5), so y = -x. Sample 8192, about x = 0, reads
    // about 0. Sample 4096, about x = -0.5, reads about 0.5.
    EXPECT_NEAR(rig.lane(2).curve[8192], 0.0, 2e-3);
    EXPECT_NEAR(rig.lane(2).curve[4096], 0.5, 2e-3);

    // The readout follows the pointer; x = 1 reads the last sample.
    rig.lane(2).curve[16383] = 0.25;
    c.handleVisualizerMouseEvent(mouse(*rig.view, rig.viewPoint(1.0, 0.0)), "mouseMove");
    EXPECT_TRUE(rig.view->isHoverVisible());
    EXPECT_DOUBLE_EQ(rig.view->getHoverPoint().y, 0.625);
    c.handleVisualizerMouseEvent(mouse(*rig.view, rig.viewPoint(1.0, 0.0)), "mouseExit");
    EXPECT_FALSE(rig.view->isHoverVisible());

    // Switching tools mid-stroke ends the stroke as its own step.
    c.handleVisualizerMouseEvent(mouse(*rig.view, rig.viewPoint(-0.5, 0.9), left), "mouseDown");
    c.setActiveTool(EditingTool::equation);
    EXPECT_FALSE(rig.controller->isGestureOpen());
    EXPECT_EQ(rig.undoNames().size(), 2);
    rig.settle();
}
