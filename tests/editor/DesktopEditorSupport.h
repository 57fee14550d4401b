#pragma once

// The window of a real processor on the desktop, driven through its peer as a
// user drives it.
#include "support/DisplayKeyboard.h"
#include "EditorTestSupport.h"

#include "curve_editor/LaneMixerPanel.h"
#include "curve_editor/PlotMapping.h"
#include "curve_editor/SplineTool.h"
#include "curve_editor/TransferFunctionPanel.h"
#include "platform/System.h"
#include "widgets/WaveformVisualizer.h"
#include "support/PeerMouse.h"

#include <cstdlib>

namespace editor_test
{
// The window of a real processor on the desktop, with a hand-moved clock so that
// the spline tool's drag throttle lets every drag step through.
struct DesktopEditor
{
    DesktopEditor() : clock([this] { return now; })
    {
        editor = &rig.open();
        editor->setTopLeftPosition(60, 60);
        editor->addToDesktop(0);
        editor->setVisible(true);
        pumpUntil([this] { return editor->isShowing() && editor->getPeer() != nullptr; });
        pump(100);
    }

    ~DesktopEditor()
    {
        if (editor != nullptr)
            editor->removeFromDesktop();
        pump();
    }

    juce::ComponentPeer& peer() { return *editor->getPeer(); }
    transfer_function_editor::TransferFunctionPanel& panel() { return *editor->getCurveArea(); }
    transfer_function_editor::ToolCoordinator& tools() { return panel().getToolCoordinator(); }
    dsp_core::LaneMixer& mixer() { return rig.processor->getEngine().getMixer(); }
    transfer_function_editor::Controllers::CurveEditorController& controller() { return *rig.processor->getController(); }

    // A point of a component in the window's (= the peer's) coordinates.
    juce::Point<float> inWindow(juce::Component& c, juce::Point<float> local)
    {
        return editor->getLocalPoint(&c, local);
    }

    // Where a curve point lies on the curve view, in the window.
    juce::Point<float> curvePoint(double x, double y)
    {
        auto& view = *panel().getCurveView();
        const transfer_function_editor::PlotMapping mapping { view.getPlotBounds(), view.getStyle().warpX, view.getStyle().warpY };
        return inWindow(view, mapping.toScreen(x, y));
    }

    void mouse(juce::Point<float> at, juce::ModifierKeys mods)
    {
        now += 20.0;
        time += 20;
        test_support::sendMouseEvent(peer(), at, mods, time);
    }

    void click(juce::Point<float> at)
    {
        mouse(at, {});
        mouse(at, left);
        mouse(at, {});
        pump();
    }

    void click(juce::Component& c) { click(inWindow(c, c.getLocalBounds().getCentre().toFloat())); }

    // Clicks an arrow of the preset bar and waits until its step has been taken, as
    // the user waits to see the next preset's name.
    bool clickPresetArrow(juce::Button& arrow)
    {
        click(arrow);
        return waitForPresetBarSteps(*editor);
    }

    // Press at one point, move through the steps, release at the last.
    void drag(juce::Point<float> from, juce::Point<float> to, int steps = 6)
    {
        mouse(from, {});
        mouse(from, left);
        for (int i = 1; i <= steps; ++i)
            mouse(from + (to - from) * ((float) i / (float) steps), left);
        mouse(to, {});
        pump();
    }

    bool key(const juce::KeyPress& k) { return peer().handleKeyPress(k); }

    // Gives a component the keyboard focus as a click would; the window may need a
    // moment to be given the focus by the X server.
    bool focus(juce::Component& c)
    {
        test_support::takeDisplayKeyboard();
        for (int attempt = 0; attempt < 40 && ! c.hasKeyboardFocus(false); ++attempt)
        {
            editor->toFront(true);
            peer().grabFocus();
            c.grabKeyboardFocus();
            pump(50);
        }
        return c.hasKeyboardFocus(false);
    }

    // Makes lane 2 a spline lane with five anchors, nothing selected.
    void makeSplineLane()
    {
        auto& lane = mixer().getLane(2);
        lane.contentType = dsp_core::LaneMixer::ContentType::Spline;
        lane.oddSymmetryEnabled = false;
        lane.splineAnchors.clear();
        for (auto [x, y] : { std::pair { -1.0, -1.0 }, { -0.5, -0.4 }, { 0.0, 0.1 }, { 0.5, 0.5 }, { 1.0, 1.0 } })
            lane.splineAnchors.emplace_back(x, y);
        controller().selectLane(-1);
        rig.history().clearUndoHistory();
        pump();
    }

    // Selects lane 2 by a click on its label, as a user does.
    void selectByLabel()
    {
        auto* label = panel().getLaneMixerPanel().getLabel(2);
        ASSERT_NE(label, nullptr);
        ASSERT_TRUE(label->isShowing());
        click(*label);
        ASSERT_EQ(controller().getSelectedLane(), 2);
        ASSERT_EQ(tools().getActiveToolType(), transfer_function_editor::EditingTool::spline);
        pumpUntil([this] { return ! panel().isLayoutAnimating(); });
        pump(50);
    }

    const dsp_core::SplineAnchorPoint& anchor(int i) { return mixer().getLane(2).splineAnchors[(size_t) i]; }

    EditorRig rig;
    PluginProcessorEditor* editor = nullptr;
    double now = 5000.0;
    platform::ScopedClock clock;
    juce::int64 time = juce::Time::currentTimeMillis();
    const juce::ModifierKeys left { juce::ModifierKeys::leftButtonModifier };
};


// Without the keyboard focus the keys cannot reach the tool: a failure on CI, where
// the display must give it, a skip elsewhere.
#define REQUIRE_FOCUS(focused)                                                        \
    if (! (focused))                                                                  \
    {                                                                                 \
        if (std::getenv("CI") != nullptr)                                             \
            FAIL() << "the window got no keyboard focus from the X server";           \
        GTEST_SKIP() << "the window got no keyboard focus";                           \
    }
} // namespace editor_test
