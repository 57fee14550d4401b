// Seeded random sequences of the edits a user makes on the curve (lane operations,
// paint strokes, anchor drags, nudge runs, morph recordings, mixer-mode changes),
// through the tools on a real processor: undoing every step brings back the state
// before the first, redoing every step the state after the last, field by field.
#include "curve_editor/MorphEditTool.h"
#include "curve_editor/PaintTool.h"
#include "curve_editor/PlotMapping.h"
#include "curve_editor/SplineTool.h"
#include "curve_editor/ToolCoordinator.h"
#include "editing/CurveEditorController.h"
#include "platform/System.h"
#include "processor/PluginAudioProcessor.h"
#include "processor/ProcessorTestSupport.h"
#include "widgets/WaveformVisualizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>

namespace
{
using Mode = dsp_core::LaneMixer::MixerMode;
using transfer_function_editor::EditingTool;
// Length of the buffer capture mixes into. mix() is given only a pointer, so this must cover
// everything the mixer writes.
constexpr int points = 16384;

// One lane's fields that undo and redo must restore. Each anchor is five doubles, with the
// gesture's sample count cast to double, so every field is compared with one tolerance.
struct LaneState
{
    juce::String name;
    int contentType = 0;
    int laneId = 0;
    std::vector<float> curve;
    double amplitude = 0, blendDepth = 0, depth1 = 0, depth2 = 0;
    std::vector<std::array<double, 5>> anchors; // x, y, home x, home y, gesture samples
};

// A whole-instance snapshot: the lanes in order, the selected lane index (the test starts from
// -1), the mixer mode as an int, Morph's normalised value and the mixed table.
struct State
{
    std::vector<LaneState> lanes;
    int selected = -1;
    int mode = 0;
    float morph = 0;
    std::vector<float> mix;
};

// Largest absolute difference between elements, so {0, 1} against {0, 1.5} gives 0.5. A length
// mismatch returns 1e9 so every tolerance check fails instead of comparing a prefix.
float maxDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return 1.0e9f;
    float d = 0.0f;
    for (size_t i = 0; i < a.size(); ++i)
        d = std::max(d, std::abs(a[i] - b[i]));
    return d;
}

// Mode, Morph and selection must match exactly, tables within 1e-6 and lane numbers within 1e-9.
// The lane and anchor counts are ASSERTs, so a mismatch leaves this helper before it indexes past
// the shorter vector.
void expectSameState(const State& expected, const State& actual, const char* when)
{
    SCOPED_TRACE(when);
    EXPECT_EQ(actual.mode, expected.mode);
    EXPECT_EQ(actual.morph, expected.morph);
    EXPECT_EQ(actual.selected, expected.selected);
    EXPECT_LT(maxDifference(actual.mix, expected.mix), 1.0e-6f) << "the mixed table";
    ASSERT_EQ(actual.lanes.size(), expected.lanes.size());
    for (size_t i = 0; i < expected.lanes.size(); ++i)
    {
        SCOPED_TRACE("lane " + std::to_string(i));
        const auto& e = expected.lanes[i];
        const auto& a = actual.lanes[i];
        EXPECT_EQ(a.name, e.name);
        EXPECT_EQ(a.laneId, e.laneId);
        EXPECT_EQ(a.contentType, e.contentType);
        EXPECT_LT(maxDifference(a.curve, e.curve), 1.0e-6f) << "the lane's curve";
        EXPECT_NEAR(a.amplitude, e.amplitude, 1e-9);
        EXPECT_NEAR(a.blendDepth, e.blendDepth, 1e-9);
        EXPECT_NEAR(a.depth1, e.depth1, 1e-9);
        EXPECT_NEAR(a.depth2, e.depth2, 1e-9);
        ASSERT_EQ(a.anchors.size(), e.anchors.size());
        for (size_t k = 0; k < e.anchors.size(); ++k)
            for (size_t f = 0; f < 5; ++f)
                EXPECT_NEAR(a.anchors[k][f], e.anchors[k][f], 1e-9) << "anchor " << k << " field " << f;
    }
}

// A processor with the curve editor's tools over a curve view, as the window has
// them (without the window).
struct EditSession
{
    // The view is sized first because mapping() reads its plot bounds. The coordinator is
    // registered with the controller so that enterSplineTool and setEditingToolForUser reach it.
    // The morph tool is held outside the coordinator and gets the same mapping and 8-pixel hit
    // radius that useSpline gives the spline tool.
    EditSession() : clock([this] { return now; })
    {
        view.setBounds(0, 0, 600, 400);
        coordinator = std::make_unique<transfer_function_editor::ToolCoordinator>(controller(), &view);
        controller().setToolCoordinator(coordinator.get());
        morphTool = std::make_unique<transfer_function_editor::MorphEditTool>(controller());
        morphTool->setPlotMapping(mapping());
        morphTool->setHitRadius(8.0f);
    }

    // Tears down in reverse order: the coordinator is unregistered from the controller before it
    // is destroyed, so the controller holds no pointer to a freed tool. The undo history is
    // cleared while the processor still exists.
    ~EditSession()
    {
        morphTool.reset();
        controller().setToolCoordinator(nullptr);
        coordinator.reset();
        processor->getUndoManager().clearUndoHistory();
    }

    transfer_function_editor::Controllers::CurveEditorController& controller() { return *processor->getController(); }
    dsp_core::LaneMixer& mixer() { return processor->getEngine().getMixer(); }
    juce::RangedAudioParameter& morph() { return *processor->getValueTreeState().getParameter("morph"); }
    // Built afresh on each call from the view's current plot bounds and warp settings.
    transfer_function_editor::PlotMapping mapping() const { return { view.getPlotBounds(), view.getStyle().warpX, view.getStyle().warpY }; }

    static void pump(int ms = 1) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }

    // Each event advances the ScopedClock's time by 20, so tools reading that clock see evenly
    // spaced events. The event's own timestamps come from the wall clock.
    juce::MouseEvent mouse(juce::Component& c, juce::Point<float> p, juce::ModifierKeys mods, bool dragged = false)
    {
        now += 20.0;
        const auto t = juce::Time::getCurrentTime();
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), p, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                &c, &c, t, p, t, 1, dragged);
    }

    // Lane fields are copied under ScopedLaneLock so they form one consistent snapshot. The lock's
    // block closes before Morph is routed and the table mixed.
    State capture()
    {
        State s;
        {
            const dsp_core::LaneMixer::ScopedLaneLock lanes(mixer());
            for (int i = 0; i < mixer().getNumLanes(); ++i)
            {
                const auto& lane = mixer().getLane(i);
                LaneState l;
                l.name = lane.customName;
                l.laneId = lane.laneId;
                l.contentType = (int) lane.contentType;
                l.curve.assign(lane.curve.begin(), lane.curve.end());
                l.amplitude = lane.amplitude.load();
                l.blendDepth = lane.blendDepth.load();
                l.depth1 = lane.modulationDepth[0].load();
                l.depth2 = lane.modulationDepth[1].load();
                for (const auto& a : lane.splineAnchors)
                    l.anchors.push_back({ a.x, a.y, a.homeX, a.homeY, (double) a.gesture.size() });
                s.lanes.push_back(std::move(l));
            }
        }
        s.selected = controller().getSelectedLane();
        s.mode = (int) mixer().getMixerMode();
        s.morph = morph().getValue();
        // Every audio block routes Morph into the mixer; without audio running here,
        // that is done by hand before the table is mixed.
        processor->applyMorphToLaneMixer();
        // mix() writes doubles. They are stored as floats and compared within 1e-6.
        std::vector<double> mixed((size_t) points);
        mixer().mix(mixed.data());
        s.mix.assign(mixed.begin(), mixed.end());
        return s;
    }

    // Brings the selected lane into a tool, through the user's own steps.
    void useSpline()
    {
        // The spline tool is entered only when it isn't already active, so back-to-back spline
        // edits add no extra entry step. The mapping and hit radius are set on every call, before
        // any anchor is hit.
        if (coordinator->getActiveToolType() != EditingTool::spline)
            controller().enterSplineTool("Enter Spline Mode");
        coordinator->getSplineTool()->setPlotMapping(mapping());
        coordinator->getSplineTool()->setHitRadius(8.0f);
    }

    void usePaint()
    {
        // Switches to paint only when another tool is active, through the same user-facing call
        // the window uses.
        if (coordinator->getActiveToolType() != EditingTool::paint)
            controller().setEditingToolForUser((int) EditingTool::paint, "Switch to Paint Mode");
    }

    juce::Point<float> anchorPoint(int index)
    {
        // Indexes the selected lane's anchors, so the caller must pass an index inside that lane's
        // anchor list.
        const auto& a = mixer().getLane(controller().getSelectedLane()).splineAnchors[(size_t) index];
        return mapping().toScreen(a.x, a.y);
    }

    int randomInnerAnchor(juce::Random& r)
    {
        // Picks among anchors other than the first and last: n = 5 gives 1, 2 or 3. With two or
        // fewer anchors it returns 0.
        const int n = (int) mixer().getLane(controller().getSelectedLane()).splineAnchors.size();
        return n > 2 ? 1 + r.nextInt(n - 2) : 0;
    }

    juce::Point<float> randomPoint(juce::Random& r)
    {
        // Both coordinates are drawn from [-0.8, 0.8) and mapped to screen, keeping drag targets
        // within that range of the curve's axes.
        return mapping().toScreen(r.nextDouble() * 1.6 - 0.8, r.nextDouble() * 1.6 - 0.8);
    }

    // One random edit; the lane it needs is selected first (no step of its own).
    void randomEdit(juce::Random& r, const std::function<void()>& beforeFirstStep)
    {
        // Ops 3 to 6 (paint, anchor drag, nudge run, morph recording) act on the selected lane, so
        // it is chosen before beforeFirstStep. The start snapshot then already holds that
        // selection, which adds no undo step for undo to walk back.
        const int op = r.nextInt(9);
        const int lanes = mixer().getNumLanes();
        if (op >= 3 && op <= 6)
            controller().selectLane(r.nextInt(lanes));
        beforeFirstStep();
        const auto left = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier);
        switch (op)
        {
            case 0:
                controller().addLane(r.nextBool() ? -1 : r.nextInt(lanes));
                break;
            case 1:
                controller().removeLane(r.nextInt(lanes));
                break;
            case 2:
                controller().setLaneCustomName(r.nextInt(lanes), "Lane " + juce::String(r.nextInt(1000)));
                break;
            case 3:
            {
                usePaint();
                auto& paint = *coordinator->getPaintTool();
                double x = 0.1 + 0.5 * r.nextDouble();
                paint.beginStroke(x, r.nextDouble(), false);
                for (int k = 0; k < 8; ++k)
                    paint.continueStroke(x += 0.03, r.nextDouble());
                paint.endStroke();
                break;
            }
            case 4:
            {
                useSpline();
                auto& spline = *coordinator->getSplineTool();
                const auto from = anchorPoint(randomInnerAnchor(r));
                const auto to = randomPoint(r);
                // A press on the anchor, drags through the midpoint to the target, then a release
                // with no buttons held.
                spline.mouseDown(mouse(spline, from, left));
                spline.mouseDrag(mouse(spline, (from + to) * 0.5f, left, true));
                spline.mouseDrag(mouse(spline, to, left, true));
                spline.mouseUp(mouse(spline, to, {}, true));
                break;
            }
            case 5:
            {
                useSpline();
                auto& spline = *coordinator->getSplineTool();
                const auto at = anchorPoint(randomInnerAnchor(r));
                // Clicking the anchor selects it for the nudge keys that follow.
                spline.mouseDown(mouse(spline, at, left));
                spline.mouseUp(mouse(spline, at, {}));
                const int keys[] = { juce::KeyPress::leftKey, juce::KeyPress::rightKey, juce::KeyPress::upKey, juce::KeyPress::downKey };
                // Between one and four presses, each in a random arrow direction.
                for (int k = 1 + r.nextInt(4); k > 0; --k)
                    spline.keyPressed(juce::KeyPress(keys[r.nextInt(4)]));
                break; // the run stays open: whatever comes next commits it first
            }
            case 6:
            {
                // Entering the spline tool first gives the selected lane anchors to grab. The
                // morph tool then drags one in four steps of (6, -5), ending at (24, -20).
                useSpline();
                auto& tool = *morphTool;
                const auto from = anchorPoint(randomInnerAnchor(r));
                tool.mouseDown(mouse(tool, from, left));
                for (int k = 1; k <= 4; ++k)
                    tool.mouseDrag(mouse(tool, from + juce::Point<float>(6.0f * k, -5.0f * k), left, true));
                tool.mouseUp(mouse(tool, from + juce::Point<float>(24.0f, -20.0f), {}, true));
                break;
            }
            case 7:
                // Moves the mode forward by 1 or 2 modulo 3, so the mode always changes with three
                // modes. For example, mode 2 with nextInt 1 gives (2+1+1)%3 = 1.
                processor->setMixerModeWithUndo((Mode) ((int(mixer().getMixerMode()) + 1 + r.nextInt(2)) % 3));
                break;
            default:
                // Two undoable actions in one edit: forcing Scan, then adding a lane at a random
                // position.
                processor->setMixerModeWithUndo(Mode::Scan);
                controller().addLane(r.nextInt(lanes));
                break;
        }
        // Lets posted updates run before the next edit or capture reads the state.
        pump();
    }

    // Puts the anchors of recorded gestures where the current Morph places them, as
    // the morph follower does whenever Morph moves.
    void placeMorphedAnchors()
    {
        // Re-applies the current Morph position so recorded gestures place their anchors.
        controller().applyMorphPosition(controller().getMorphPosition());
        pump(5);
    }

    processor_test::TempRoots roots;
    std::unique_ptr<PluginAudioProcessor> processor = std::make_unique<PluginAudioProcessor>();
    ui_core::WaveformVisualizer view;
    std::unique_ptr<transfer_function_editor::ToolCoordinator> coordinator;
    std::unique_ptr<transfer_function_editor::MorphEditTool> morphTool;
    // Start time of the session's clock, advanced by mouse().
    double now = 1000.0;
    platform::ScopedClock clock;
};
} // namespace

TEST(LaneUndoProperty, RandomEditSequencesUndoToTheStartAndRedoToTheEnd)
{
    // Every mixer mode with two seeds, each run in a fresh session.
    for (const Mode mode : { Mode::Blend, Mode::Scan, Mode::Series })
        for (const int seed : { 3, 2024 })
        {
            SCOPED_TRACE("mode " + std::to_string((int) mode) + ", seed " + std::to_string(seed));
            EditSession s;
            s.processor->setMixerMode(mode);
            // Morph is set, the selection cleared and posted updates run before the history is
            // cleared, so the undo walk stops at this state.
            s.morph().setValueNotifyingHost(0.39f);
            s.controller().selectLane(-1);
            s.pump(5);
            s.processor->getUndoManager().clearUndoHistory();

            juce::Random r(seed);
            State start;
            bool started = false;
            const int edits = 10;
            // The start is captured only once, inside the first edit, after its lane selection and
            // before its first undoable step.
            for (int i = 0; i < edits; ++i)
                s.randomEdit(r, [&]
                {
                    if (!started)
                        start = s.capture();
                    started = true;
                });
            // Commits a nudge run that may still be open so it becomes an undo step. Anchors are
            // then placed for the current Morph, as is done again before the redo comparison.
            s.controller().commitPendingEdit();
            s.placeMorphedAnchors();
            const auto end = s.capture();

            int steps = 0;
            // The cap of 60 stops the walk if canUndo stays true. Requiring at least half as many
            // steps as edits checks that the edits left undo steps behind.
            while (s.controller().canUndo() && steps < 60)
            {
                s.controller().undo();
                ++steps;
            }
            s.pump(5);
            ASSERT_GE(steps, edits / 2);
            expectSameState(start, s.capture(), "after undoing every step");

            // Redoes exactly as many steps as were undone. canRedo being false afterwards shows
            // nothing further was left.
            for (int i = 0; i < steps; ++i)
                s.controller().redo();
            EXPECT_FALSE(s.controller().canRedo());
            s.placeMorphedAnchors();
            expectSameState(end, s.capture(), "after redoing every step");
        }
}
