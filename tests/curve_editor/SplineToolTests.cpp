/*
 * Exercises the spline tool through a rig that turns lane 3 into a spline lane, selects it and
 * feeds the tool synthetic mouse and key events. Each test builds a fresh SplineRig, then checks
 * the lane's anchors, the tool's selection and the names on the undo stack. The rig's clock reads
 * the rig's own `now` field, and each rig drag moves it forward, so drag throttling behaves the
 * same on every run. Every state update the tool emits is kept in `updates`. Teardown detaches the
 * coordinator from the controller before destroying it.
 */
#include "ToolTestRig.h"

#include "curve_editor/SplineTool.h"
#include "platform/System.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tool_test;
using transfer_function_editor::SplineStateUpdate;
using transfer_function_editor::SplineTool;

namespace
{
// Rig whose default anchors span x = -1 to 1 in ascending order. Tests that need another shape
// pass their own points.
struct SplineRig : ToolRig
{
    explicit SplineRig(std::vector<std::pair<double, double>> points = { { -1, -1 }, { -0.5, -0.4 }, { 0, 0.1 }, { 0.5, 0.5 }, { 1, 1 } })
        : clock([this] { return now; })
    {
        auto& l = lane(3);
        l.contentType = dsp_core::LaneMixer::ContentType::Spline;
        l.oddSymmetryEnabled = false;
        // The existing anchors are replaced, not merged, so `anchors()` holds exactly the points
        // passed in.
        l.splineAnchors.clear();
        for (auto [x, y] : points)
            l.splineAnchors.emplace_back(x, y);
        controller->selectLane(3);
        // The tool must map plot coordinates the same way `viewPoint` does, or presses would miss
        // the anchors that `at` points to.
        tool().setPlotMapping(viewMapping());
        // A press hits an anchor only within this many pixels of it. Otherwise it starts a rubber
        // band.
        tool().setHitRadius(8.0f);
        tool().onStateUpdate = [this](const SplineStateUpdate& u) { updates.push_back(u); };
        // Setup edits are dropped here, so `undoNames()` lists only the steps a test makes.
        undoManager.clearUndoHistory();
    }

    // The coordinator is a base-class member and would outlive `updates`. Resetting it here
    // removes the tool, whose callback captures `this`, before the derived members are destroyed.
    ~SplineRig()
    {
        // The tool reports to this rig until the coordinator is gone.
        controller->setToolCoordinator(nullptr);
        coordinator.reset();
    }

    SplineTool& tool() { return *coordinator->getSplineTool(); }
    const std::vector<dsp_core::SplineAnchorPoint>& anchors() { return lane(3).splineAnchors; }
    // Converts anchor `anchor` from lane coordinates to view pixels. The index must be in range,
    // because nothing checks it.
    juce::Point<float> at(int anchor) { return viewPoint(anchors()[static_cast<size_t>(anchor)].x, anchors()[static_cast<size_t>(anchor)].y); }

    void press(juce::Point<float> p, juce::ModifierKeys mods = left) { tool().mouseDown(mouse(tool(), p, mods)); }
    // Each drag advances the fake clock by 10 before sending the event, so consecutive rig drags
    // fall outside the throttle interval. A direct `mouseDrag` call does not advance the clock.
    void drag(juce::Point<float> p, juce::ModifierKeys mods = left)
    {
        now += 10.0;
        tool().mouseDrag(mouse(tool(), p, mods, 1, true));
    }
    // Defaults to no modifiers because the button has been let go.
    void release(juce::Point<float> p, juce::ModifierKeys mods = {}) { tool().mouseUp(mouse(tool(), p, mods, 1, true)); }
    // Press, one drag and one release at the same target, which records a single undo step.
    void dragAnchor(int anchor, double x, double y, juce::ModifierKeys mods = left)
    {
        press(at(anchor), mods);
        drag(viewPoint(x, y), mods);
        release(viewPoint(x, y), mods);
    }
    void doubleClick(juce::Point<float> p) { tool().mouseDoubleClick(mouse(tool(), p, left, 2)); }
    // Returns whether the tool consumed the key.
    bool key(int code, juce::ModifierKeys mods = {}) { return tool().keyPressed(juce::KeyPress(code, mods, 0)); }

    double now = 1000.0;
    platform::ScopedClock clock;
    std::vector<SplineStateUpdate> updates;
};
} // namespace

// A click selects without recording a step. Ctrl toggles one anchor. Shift extends a range from
// the primary anchor, which stays the primary.
TEST(SplineTool, ClickSelectsWithoutAStep)
{
    SplineRig rig;
    auto& tool = rig.tool();
    ASSERT_EQ(tool.getAnchors().size(), 5u);
    rig.press(rig.at(2));
    EXPECT_EQ(tool.getStatusText(), "X: 0.00  Y: 0.10");
    rig.release(rig.at(2));
    EXPECT_EQ(tool.getSelection(), std::set<int> { 2 });
    EXPECT_TRUE(rig.undoNames().isEmpty()) << "a click is reverted";
    EXPECT_EQ(tool.getStatusText(), "");

    rig.press(rig.at(4), leftWith(juce::ModifierKeys::ctrlModifier));
    EXPECT_EQ(tool.getSelection(), (std::set<int> { 2, 4 }));
    EXPECT_EQ(tool.getPrimaryIndex(), 4);
    rig.press(rig.at(4), leftWith(juce::ModifierKeys::ctrlModifier));
    EXPECT_EQ(tool.getSelection(), std::set<int> { 2 });
    EXPECT_EQ(tool.getPrimaryIndex(), 2);
    // The primary is 2, so Shift-clicking 0 selects the range 0..2 and leaves 2 as primary.
    rig.press(rig.at(0), leftWith(juce::ModifierKeys::shiftModifier));
    EXPECT_EQ(tool.getSelection(), (std::set<int> { 0, 1, 2 }));
    EXPECT_EQ(tool.getPrimaryIndex(), 2);

    // The curve view shows the selection (the coordinator forwards the tool's updates).
    EXPECT_EQ(rig.view->getAnchorCollection() != nullptr, true);

    // Escape is consumed only when it has a selection to clear.
    EXPECT_TRUE(rig.key(juce::KeyPress::escapeKey));
    EXPECT_TRUE(tool.getSelection().empty());
    EXPECT_FALSE(rig.key(juce::KeyPress::escapeKey)) << "Escape with nothing selected goes on";
    rig.settle();
}

// The band spans x from -0.75 to 0.25 and y from -0.9 to 0.9. That covers anchors 1 (-0.5, -0.4)
// and 2 (0, 0.1) but not anchor 0 at x = -1 or anchor 3 at x = 0.5.
TEST(SplineTool, RubberBandSelectsWhatItCovers)
{
    SplineRig rig;
    auto& tool = rig.tool();
    rig.press(rig.viewPoint(-0.75, 0.9));
    rig.drag(rig.viewPoint(0.25, -0.9));
    EXPECT_EQ(tool.getSelection(), (std::set<int> { 1, 2 }));
    EXPECT_TRUE(tool.isRubberBandActive());
    // The last update carries flags equal to 16 while the band is live.
    EXPECT_EQ(rig.updates.back().flags, 16);
    rig.release(rig.viewPoint(0.25, -0.9));
    EXPECT_FALSE(tool.isRubberBandActive());
    // Releasing the band sends an update with an empty rectangle, so the view stops drawing it.
    EXPECT_TRUE(rig.updates.back().selectionRect.isEmpty());

    // Ctrl keeps the earlier selection.
    rig.press(rig.viewPoint(0.4, 0.9), leftWith(juce::ModifierKeys::ctrlModifier));
    rig.drag(rig.viewPoint(0.6, 0.1), leftWith(juce::ModifierKeys::ctrlModifier));
    // The new band covers only anchor 3 (0.5, 0.5), which Ctrl adds to the earlier {1, 2}.
    EXPECT_EQ(tool.getSelection(), (std::set<int> { 1, 2, 3 }));
    rig.release(rig.viewPoint(0.6, 0.1));
    // Selection alone never records an undo step.
    EXPECT_TRUE(rig.undoNames().isEmpty());
}

// Endpoints keep their x and move only in y. An interior anchor is clamped 0.001 short of its
// neighbour. A single anchor's drag is named "Drag Anchor", several anchors "Drag Anchors".
TEST(SplineTool, DragLimitsAndNames)
{
    SplineRig rig;
    rig.dragAnchor(0, -0.3, -0.2);
    EXPECT_DOUBLE_EQ(rig.anchors()[0].x, -1.0) << "the first anchor keeps x = -1";
    EXPECT_NEAR(rig.anchors()[0].y, -0.2, 1e-3);
    rig.dragAnchor(4, 0.7, 0.8);
    EXPECT_DOUBLE_EQ(rig.anchors()[4].x, 1.0);

    // Past the neighbour it stops 0.001 short; coming back resumes from the pointer.
    rig.press(rig.at(1));
    // Anchor 1 starts at x = -0.5, and the pointer asks for 0.3, past anchor 2 at x = 0. The clamp
    // leaves it at -0.001.
    rig.drag(rig.viewPoint(0.3, -0.4));
    EXPECT_NEAR(rig.anchors()[1].x, 0.0 - 0.001, 1e-12);
    rig.drag(rig.viewPoint(-0.25, -0.4));
    // Tolerance 2e-3 covers the rounding from the pixel round-trip.
    EXPECT_NEAR(rig.anchors()[1].x, -0.25, 2e-3);
    rig.release(rig.viewPoint(-0.25, -0.4));

    EXPECT_EQ(rig.undoNames(), (juce::StringArray { "Drag Anchor", "Drag Anchor", "Drag Anchor" }));

    // After the last drag the selection is {1}, and Ctrl-clicking 3 adds to it.
    rig.press(rig.at(3), leftWith(juce::ModifierKeys::ctrlModifier));
    ASSERT_EQ(rig.tool().getSelection(), (std::set<int> { 1, 3 }));
    // A plain press on an already selected anchor keeps the selection, so the drag moves both
    // anchors.
    rig.press(rig.at(3));
    rig.drag(rig.viewPoint(0.55, 0.6));
    rig.release(rig.viewPoint(0.55, 0.6));
    EXPECT_EQ(rig.undoNames()[rig.undoNames().size() - 1], "Drag Anchors");
    rig.settle();
}

TEST(SplineTool, AltAndGridSnapping)
{
    struct Row
    {
        const char* name;
        bool grid;
        bool alt;
        // All rows start from anchor 2 at (0, 0.1) and the same pointer target. Only the grid
        // setting and Alt differ.
        double x, y; // expected position of anchor 2 after dragging towards (0.2, 0.37)
    };
    // Anchor 2 starts at (0, 0.1); the pointer asks for a move of (+0.2, +0.27).
    const Row rows[] = {
        { "plain follows the pointer", false, false, 0.2, 0.37 },
        { "grid snaps to 0.25", true, false, 0.25, 0.25 },
        { "Alt without grid: a tenth, snapped", false, true, 0.0, 0.25 },
        { "Alt with grid: a tenth, not snapped", true, true, 0.02, 0.127 },
    };
    for (const auto& row : rows)
    {
        // A fresh rig per row, so one row's move or grid setting cannot leak into the next.
        SplineRig rig;
        rig.controller->getGridSnapSettings().enabled = row.grid;
        const auto mods = row.alt ? leftWith(juce::ModifierKeys::altModifier) : left;
        rig.press(rig.at(2), mods);
        rig.drag(rig.viewPoint(0.2, 0.37), mods);
        // Tolerance 3e-3 absorbs pixel rounding in `viewPoint`.
        EXPECT_NEAR(rig.anchors()[2].x, row.x, 3e-3) << row.name;
        EXPECT_NEAR(rig.anchors()[2].y, row.y, 3e-3) << row.name;
        rig.release(rig.viewPoint(0.2, 0.37), mods);
    }
}

// A drag inside the throttle interval is held back, and the release applies the latest pointer
// position.
TEST(SplineTool, ReleaseAppliesTheLatestPointer)
{
    SplineRig rig;
    rig.press(rig.at(2));
    rig.drag(rig.viewPoint(0.1, 0.2));
    // Within the throttle interval: the step is held back, not lost.
    rig.tool().mouseDrag(mouse(rig.tool(), rig.viewPoint(0.3, 0.45), left, 1, true));
    EXPECT_NEAR(rig.anchors()[2].x, 0.1, 3e-3);
    rig.release(rig.viewPoint(0.3, 0.45));
    EXPECT_NEAR(rig.anchors()[2].x, 0.3, 3e-3);
    EXPECT_NEAR(rig.anchors()[2].y, 0.45, 3e-3);
}

// Arrow keys move the selection by 0.01, Shift by 0.001. A run of nudges stays open until its
// timer fires or another edit arrives, then it counts as one "Nudge Anchors" step.
TEST(SplineTool, NudgeRunsAreOneStep)
{
    SplineRig rig;
    rig.press(rig.at(2));
    rig.release(rig.at(2));
    EXPECT_TRUE(rig.key(juce::KeyPress::rightKey));
    EXPECT_TRUE(rig.key(juce::KeyPress::upKey));
    EXPECT_TRUE(rig.key(juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier));
    EXPECT_NEAR(rig.anchors()[2].x, 0.01, 1e-12);
    // The y value is 0.1 + 0.01 (Up) + 0.001 (Shift+Up) = 0.111.
    EXPECT_NEAR(rig.anchors()[2].y, 0.111, 1e-12);
    EXPECT_TRUE(rig.tool().isNudgeRunOpen());
    // Stands in for the timer expiring, which closes the open run.
    rig.tool().timerCallback(); // 500 ms later
    EXPECT_EQ(rig.undoNames(), juce::StringArray { "Nudge Anchors" });

    // Another edit while a run is open commits the run first, as its own step.
    EXPECT_TRUE(rig.key(juce::KeyPress::leftKey));
    rig.dragAnchor(3, 0.6, 0.6);
    // The open run from the Left key is committed before the drag's own step, giving two nudge
    // steps and then the drag.
    EXPECT_EQ(rig.undoNames(), (juce::StringArray { "Nudge Anchors", "Nudge Anchors", "Drag Anchor" }));

    // Undo in the middle of a run: the run is one step and is undone whole.
    rig.press(rig.at(2));
    rig.release(rig.at(2));
    const double x = rig.anchors()[2].x;
    rig.key(juce::KeyPress::rightKey);
    rig.key(juce::KeyPress::rightKey);
    // Two Right nudges (+0.02) are still open. Undo closes the run and the gesture, then takes
    // back both nudges together.
    rig.controller->undo();
    EXPECT_NEAR(rig.lane(3).splineAnchors[2].x, x, 1e-12);
    EXPECT_FALSE(rig.tool().isNudgeRunOpen());
    EXPECT_FALSE(rig.controller->isGestureOpen());
    EXPECT_EQ(rig.undoNames().size(), 3);
    // After the undo reloads the anchors the tool has no primary anchor, so Shift+Right is not
    // consumed.
    EXPECT_FALSE(rig.key(juce::KeyPress::rightKey, juce::ModifierKeys::shiftModifier)) << "no primary after a reload";
    rig.controller->redo();
    EXPECT_NEAR(rig.lane(3).splineAnchors[2].x, x + 0.02, 1e-12) << "redo brings the whole run back";
    // Redo puts the run's step back on the undo stack, raising the count from 3 to 4.
    EXPECT_EQ(rig.undoNames().size(), 4);
    rig.settle();

    // A run as the only change is undoable from its first nudge: undo commits it and
    // takes back exactly the run, redo brings it back.
    rig.undoManager.clearUndoHistory();
    rig.press(rig.at(1));
    rig.release(rig.at(1));
    const double x1 = rig.anchors()[1].x;
    // The history was just cleared, so nothing can be undone before the first nudge. After it,
    // undo is possible at once, without waiting for the timer.
    EXPECT_FALSE(rig.controller->canUndo());
    EXPECT_TRUE(rig.key(juce::KeyPress::rightKey));
    EXPECT_TRUE(rig.controller->canUndo());
    EXPECT_EQ(rig.controller->getUndoDescription(), "Nudge Anchors");
    rig.controller->undo();
    EXPECT_NEAR(rig.anchors()[1].x, x1, 1e-12);
    EXPECT_FALSE(rig.tool().isNudgeRunOpen());
    ASSERT_TRUE(rig.controller->canRedo());
    rig.controller->redo();
    EXPECT_NEAR(rig.anchors()[1].x, x1 + 0.01, 1e-12);
    EXPECT_EQ(rig.undoNames(), juce::StringArray { "Nudge Anchors" });
    rig.settle();
}

// A right press and release opens the menu callback once per spot. A right double-click neither
// removes the anchor at that spot nor adds one on empty space.
TEST(SplineTool, RightDoubleClickNeitherAddsNorRemoves)
{
    SplineRig rig;
    int menus = 0;
    rig.tool().onRightClick = [&](const juce::MouseEvent&) { ++menus; };
    for (const auto p : { rig.at(2), rig.viewPoint(0.25, -0.6) })
    {
        rig.press(p, right);
        rig.release(p, right);
        rig.tool().mouseDoubleClick(mouse(rig.tool(), p, right, 2));
    }
    // One menu per point: anchor 2 and one empty spot.
    EXPECT_EQ(menus, 2);
    EXPECT_EQ(rig.anchors().size(), 5u);
    EXPECT_TRUE(rig.undoNames().isEmpty());
    rig.doubleClick(rig.viewPoint(0.25, -0.6));
    EXPECT_EQ(rig.anchors().size(), 6u) << "a left double-click still adds";
    rig.settle();
}

// Checks the anchor count limits of 2 and 64, the 50-step undo history, a Delete that would empty
// the curve, and that a refused add reports through `onMessage`.
TEST(SplineTool, AnchorCountLimits)
{
    SplineRig rig({ { -1, 0 }, { 1, 0 } });
    auto& tool = rig.tool();
    EXPECT_FALSE(tool.removeAnchor(0)) << "2 anchors is the minimum";
    for (int i = 0; i < 62; ++i)
        rig.doubleClick(rig.viewPoint(-0.98 + i * 0.031, 0.2));
    EXPECT_EQ(rig.anchors().size(), 64u) << "the 64th anchor is accepted";
    rig.doubleClick(rig.viewPoint(0.97, -0.3));
    EXPECT_EQ(rig.anchors().size(), 64u);
    // 62 adds were recorded, but only the latest 50 remain.
    EXPECT_EQ(rig.undoNames().size(), 50) << "the undo history holds 50 steps";

    // Double-clicking an existing anchor removes it.
    rig.doubleClick(rig.at(5));
    EXPECT_EQ(rig.anchors().size(), 63u);
    EXPECT_EQ(rig.undoNames()[rig.undoNames().size() - 1], "Remove Anchor");

    // Select everything: deleting would leave none.
    rig.press(rig.viewPoint(-1.0, 1.0) - juce::Point<float>(5, 5));
    rig.drag(rig.viewPoint(1.0, -1.0) + juce::Point<float>(5, 5));
    rig.release(rig.viewPoint(1.0, -1.0));
    EXPECT_EQ(tool.getSelection().size(), 63u);
    // Delete is consumed even though it removes nothing.
    EXPECT_TRUE(rig.key(juce::KeyPress::deleteKey));
    EXPECT_EQ(rig.anchors().size(), 63u);

    juce::StringArray messages;
    tool.onMessage = [&](const juce::String& m) { messages.add(m); };
    // Takes 63 back to 64 with no message. The next add is refused and produces the single
    // message.
    rig.doubleClick(rig.viewPoint(0.95, 0.6));
    rig.doubleClick(rig.viewPoint(-0.2, -0.7));
    EXPECT_EQ(rig.anchors().size(), 64u);
    EXPECT_EQ(messages, juce::StringArray { "Maximum 64 control points" });
}

// An add is refused when its x, after grid snapping, equals an existing anchor's x, and a refused
// add records no step. Anchors stay strictly ascending in x.
TEST(SplineTool, NoTwoAnchorsShareAnX)
{
    SplineRig rig;
    auto& tool = rig.tool();
    rig.controller->getGridSnapSettings().enabled = true;
    // Grid snap puts this on x = 0.5, where an anchor is already.
    rig.doubleClick(rig.viewPoint(0.53, -0.6));
    EXPECT_EQ(rig.anchors().size(), 5u);
    rig.controller->getGridSnapSettings().enabled = false;
    rig.doubleClick(rig.viewPoint(1.0, -0.5)); // the right edge
    EXPECT_EQ(rig.anchors().size(), 5u);
    EXPECT_TRUE(rig.undoNames().isEmpty());
    // 0.75 goes between 0.5 and 1, at index 4, and becomes the selection.
    rig.doubleClick(rig.viewPoint(0.75, -0.5));
    EXPECT_EQ(rig.anchors().size(), 6u);
    for (size_t i = 1; i < rig.anchors().size(); ++i)
        EXPECT_GT(rig.anchors()[i].x, rig.anchors()[i - 1].x);
    EXPECT_EQ(tool.getSelection(), std::set<int> { 4 });
}

// Changing the anchor count from outside the tool rebuilds the anchor identifiers and clears the
// selection and hover. The same holds after an undo.
TEST(SplineTool, UndoneAddRebuildsIdentifiers)
{
    SplineRig rig;
    auto& tool = rig.tool();
    rig.doubleClick(rig.viewPoint(0.25, -0.5));
    ASSERT_EQ(tool.getAnchors().size(), 6u);
    // After the add at 0.25 (index 3), index 5 is the endpoint at x = 1.
    rig.press(rig.at(5), leftWith(juce::ModifierKeys::ctrlModifier));
    rig.tool().mouseMove(mouse(tool, rig.at(5)));
    ASSERT_EQ(tool.getHoveredIndex(), 5);

    // A change from outside the tool with another anchor count (the morph overlay,
    // a restore): fresh identifiers, nothing selected or hovered.
    auto fewer = rig.anchors();
    fewer.erase(fewer.begin() + 2);
    rig.controller->setSelectedLaneAnchors(fewer, transfer_function_editor::splineToolFitConfig());
    EXPECT_EQ(tool.getAnchorIds().size(), 5u);
    EXPECT_TRUE(tool.getSelection().empty());
    EXPECT_EQ(tool.getHoveredIndex(), -1);
    rig.tool().mouseMove(mouse(tool, rig.at(4)));
    // A selection and hover are made again so the undo below has state to clear.
    rig.press(rig.at(4), leftWith(juce::ModifierKeys::ctrlModifier));

    rig.controller->undo();
    EXPECT_EQ(tool.getAnchors().size(), 5u);
    EXPECT_EQ(tool.getAnchorIds().size(), 5u);
    std::set<int> ids(tool.getAnchorIds().begin(), tool.getAnchorIds().end());
    EXPECT_EQ(ids.size(), 5u) << "every anchor has its own identifier";
    EXPECT_TRUE(tool.getSelection().empty());
    EXPECT_EQ(tool.getHoveredIndex(), -1);
    // No marker is left with a negative identifier after the rebuild.
    for (const auto& marker : rig.coordinator->getSplineAnchorMarkers())
        EXPECT_GE(marker.id, 0);
    rig.settle();
}

// With odd symmetry on, adds, removes and drags act on an anchor and its point-reflected partner
// as one undo step.
TEST(SplineTool, OddSymmetryEditsInPairs)
{
    SplineRig rig({ { -1, -1 }, { -0.4, -0.6 }, { 0, 0 }, { 0.4, 0.6 }, { 1, 1 } });
    auto& tool = rig.tool();
    rig.controller->setOddSymmetryEnabled(true);
    rig.undoManager.clearUndoHistory();
    // Pairs are stored in both directions: the pairs (0, 4) and (1, 3) make four entries. The
    // origin anchor has no partner.
    EXPECT_EQ(tool.getMirrorPairs().size(), 4u);

    // The add at (0.5, 0.3) also creates (-0.5, -0.3), giving 7 anchors. The mirror lands at index
    // 1 and the original at index 5.
    rig.doubleClick(rig.viewPoint(0.5, 0.3));
    ASSERT_EQ(rig.anchors().size(), 7u);
    EXPECT_EQ(rig.undoNames(), juce::StringArray { "Add Anchors" });
    const auto& a = rig.anchors();
    EXPECT_NEAR(a[1].x, -0.5, 3e-3);
    EXPECT_NEAR(a[1].y, -0.3, 3e-3);
    EXPECT_NEAR(a[5].x, -a[1].x, 1e-12);

    // Removing anchor 1 removes its partner too, taking 7 back to 5.
    rig.doubleClick(rig.at(1));
    EXPECT_EQ(rig.anchors().size(), 5u);
    EXPECT_EQ(rig.undoNames()[1], "Remove Anchors");

    // Dragging one moves its partner the mirrored way.
    rig.dragAnchor(3, 0.3, 0.7);
    EXPECT_NEAR(rig.anchors()[1].x, -rig.anchors()[3].x, 1e-12);
    EXPECT_NEAR(rig.anchors()[1].y, -rig.anchors()[3].y, 1e-12);
    EXPECT_EQ(rig.undoNames()[2], "Drag Anchors");

    // At 63 anchors an add with its mirror would make 65.
    SplineRig full({ { -1, -1 }, { -0.5, -0.4 }, { 0, 0 }, { 0.5, 0.4 }, { 1, 1 } });
    full.controller->setOddSymmetryEnabled(true);
    // Each of the 29 adds inserts a pair, so 5 + 58 = 63.
    for (int k = 0; k < 29; ++k)
        full.doubleClick(full.viewPoint(0.51 + 0.0165 * k, -0.8 + 0.06 * k));
    EXPECT_EQ(full.anchors().size(), 63u) << "the origin anchor and 31 pairs";
    const auto before = full.anchors().size();
    full.doubleClick(full.viewPoint(0.3, -0.9));
    EXPECT_EQ(full.anchors().size(), before);
    rig.settle();
}

// Turning symmetry on with only right-half anchors mirrors them into the left half. The mirrored
// anchors are -1, -0.6 and -0.2, so the result has 6 anchors, and all of it is one undo step.
TEST(SplineTool, SymmetryKeepsTheRightHalfWhenTheLeftIsEmpty)
{
    SplineRig rig({ { 0.2, 0.1 }, { 0.6, 0.5 }, { 1, 0.9 } });
    rig.controller->setOddSymmetryEnabled(true);
    const auto& a = rig.anchors();
    ASSERT_EQ(a.size(), 6u);
    EXPECT_DOUBLE_EQ(a[0].x, -1.0);
    EXPECT_DOUBLE_EQ(a[0].y, -0.9);
    EXPECT_DOUBLE_EQ(a[2].x, -0.2);
    EXPECT_DOUBLE_EQ(a[5].x, 1.0);
    EXPECT_EQ(rig.undoNames().size(), 1) << "one step for the switch and the mirroring";
}

// Tests `findMirrorPairs` and `symmetrizeAnchors` directly, without a rig.
TEST(SplineTool, MirrorHelpers)
{
    using dsp_core::SplineAnchorPoint;
    const std::vector<SplineAnchorPoint> anchors { { -0.5, -0.2 }, { 0, 0 }, { 0.5, 0.2 }, { 0.7, 0.1 } };
    // -0.5 and 0.5 pair within the 1e-4 tolerance. Neither 0 nor 0.7 has a partner, since no
    // anchor sits at -0.7.
    const auto pairs = transfer_function_editor::findMirrorPairs(anchors, 1e-4);
    EXPECT_EQ(pairs, (std::map<int, int> { { 0, 2 }, { 2, 0 } })) << "the origin has no partner";

    SplineAnchorPoint withGesture(-0.4, -0.3);
    withGesture.gesture = { { 0, 0 }, { 0.1, 0.05 } };
    withGesture.homeX = -0.4;
    withGesture.homeY = -0.3;
    // Of the two anchors that come out, the second mirrors the first. Its x, its gesture point's x
    // and its homeY all change sign.
    const auto sym = transfer_function_editor::symmetrizeAnchors({ withGesture, { 0.2, 0.9 } });
    ASSERT_EQ(sym.size(), 2u);
    EXPECT_DOUBLE_EQ(sym[1].x, 0.4);
    EXPECT_DOUBLE_EQ(sym[1].gesture[1].x, -0.1);
    EXPECT_DOUBLE_EQ(sym[1].homeY, 0.3);
}
