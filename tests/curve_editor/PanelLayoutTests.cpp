/*
 * Checks how the transfer-function panel stacks its parts from top to bottom: the lane mixer, the
 * tool area holding the editor panel, the resize handle and the curve view. Each test builds a
 * PanelRig, then changes the lane selection, the browser mode or the handle position, and calls
 * settleLayout so any animation finishes. It then reads bounds and heights back through the
 * panel's getters. The expected values are fixed pixel counts, so every test first installs the
 * default theme they were measured under.
 */
#include "tests/curve_editor/TransferFunctionPanelRig.h"

#include <gtest/gtest.h>

using namespace curve_editor_test;

namespace
{
// A snapshot of the regions a case compares; editorShown is kept apart because a hidden editor's
// bounds are never compared.
struct Bounds
{
    juce::Rectangle<int> mixer, editor, handle, view;
    bool editorShown;
};

// Reads the bounds as they are now, without settling, so callers must call settleLayout before
// this.
Bounds boundsOf(PanelRig& r)
{
    return { r.panel->getLaneMixerPanel().getBounds(), r.panel->getEditorPanel().getBounds(),
             r.panel->getResizeHandle().getBounds(), r.view().getBounds(), r.panel->getEditorPanel().isVisible() };
}

// Sends a press at y = 3 inside the handle, then a drag dy pixels lower, where a negative dy moves
// up; no release follows, so each call begins with a fresh press.
void dragHandle(PanelRig& r, int dy)
{
    auto& handle = r.panel->getResizeHandle();
    using namespace widget_test;
    handle.mouseDown(mouseEvent(handle, { 10.0f, 3.0f }, { 10.0f, 3.0f }, leftButton));
    handle.mouseDrag(mouseEvent(handle, { 10.0f, 3.0f + (float) dy }, { 10.0f, 3.0f }, leftButton, true));
}
} // namespace

TEST(PanelLayout, BoundsForAFewSizes)
{
    widget_test::DefaultThemeGuard theme;
    struct Case
    {
        int width, height;
        bool laneSelected;
        Bounds expected;
    };
    // Traced for 900x600 with a lane selected: the mixer spans 3..69, the editor 73..129 and the
    // handle 132..138, so the tool area runs from 69 to 132, the 63 px the animation test expects.
    // At 900x150 the view keeps only 5 px.
    const Case cases[] = {
        { 900, 600, false, { { 3, 3, 894, 120 }, {}, { 3, 123, 894, 6 }, { 0, 161, 900, 439 }, false } },
        { 900, 600, true, { { 3, 3, 894, 66 }, { 3, 73, 894, 56 }, { 3, 132, 894, 6 }, { 0, 170, 900, 430 }, true } },
        { 900, 150, false, { { 3, 3, 894, 104 }, {}, { 3, 107, 894, 6 }, { 0, 145, 900, 5 }, false } },
        { 500, 400, true, { { 3, 3, 494, 66 }, { 3, 73, 494, 56 }, { 3, 132, 494, 6 }, { 0, 170, 500, 230 }, true } },
    };
    for (const auto& c : cases)
    {
        PanelRig r(c.width, c.height);
        // Selecting a lane of type 1 opens the editor and starts an animation, so the bounds are
        // only read after settleLayout.
        if (c.laneSelected)
            r.selectLaneOfType(0, 1);
        r.settleLayout();
        const auto b = boundsOf(r);
        const auto tag = juce::String(c.width) + "x" + juce::String(c.height) + (c.laneSelected ? " lane" : "");
        EXPECT_EQ(b.mixer, c.expected.mixer) << tag;
        EXPECT_EQ(b.editorShown, c.expected.editorShown) << tag;
        if (c.expected.editorShown)
            EXPECT_EQ(b.editor, c.expected.editor) << tag;
        EXPECT_EQ(b.handle, c.expected.handle) << tag;
        EXPECT_EQ(b.view, c.expected.view) << tag;
        // The handle stays visible whether or not the editor is shown.
        EXPECT_TRUE(r.panel->getResizeHandle().isVisible());
    }
}

TEST(PanelLayout, AnimationTakesTwelveStepsAndEndsOnItsTargets)
{
    widget_test::DefaultThemeGuard theme;
    PanelRig r;
    int steps = 0;
    std::vector<int> heights;
    // onLayoutChanged fires once per animation step, so counting its calls counts the steps, and
    // each call records the mixer height at that step.
    r.panel->onLayoutChanged = [&]
    {
        ++steps;
        heights.push_back(r.panel->getLaneMixerHeight());
    };
    r.selectLaneOfType(0, 1);
    EXPECT_TRUE(r.panel->isLayoutAnimating());
    r.settleLayout();
    EXPECT_EQ(steps, 12);
    EXPECT_EQ(r.panel->getLaneMixerHeight(), 66);
    EXPECT_EQ(r.panel->getToolAreaHeight(), 63);
    // The mixer height shrinks from 120 towards 66 and must never grow back on the way.
    for (size_t i = 1; i < heights.size(); ++i)
        EXPECT_LE(heights[i], heights[i - 1]) << "eases monotonically";

    // Another lane keeps the layout; clearing the selection restores the saved height.
    r.rig.controller->selectLane(2);
    // Choosing a second lane while one is already selected starts no new animation.
    EXPECT_FALSE(r.panel->isLayoutAnimating());
    // Clearing the selection with -1 brings back the 120 px mixer from before and hides the editor
    // again.
    r.rig.controller->selectLane(-1);
    r.settleLayout();
    EXPECT_EQ(r.panel->getLaneMixerHeight(), 120);
    EXPECT_EQ(r.panel->getToolAreaHeight(), 0);
    EXPECT_FALSE(r.panel->getEditorPanel().isVisible());
}

TEST(PanelLayout, HandleLimitsInBothModes)
{
    widget_test::DefaultThemeGuard theme;
    PanelRig r;
    int changes = 0;
    r.panel->onLayoutChanged = [&] { ++changes; };
    // changes counts onLayoutChanged calls, so a drag that leaves the height where it is can be
    // seen to fire nothing.
    dragHandle(r, -1000);
    EXPECT_EQ(r.panel->getLaneMixerHeight(), 66) << "never below the compact height";
    dragHandle(r, 1000);
    EXPECT_EQ(r.panel->getLaneMixerHeight(), 442) << "the layout's largest lane mixer";
    const int before = changes;
    dragHandle(r, 1000);
    EXPECT_EQ(changes, before) << "an unchanged height does nothing";
    // A small drag down from the maximum stays clamped at 442.
    dragHandle(r, 30);
    EXPECT_EQ(r.panel->getLaneMixerHeight(), 442);

    // A press during an animation jumps to its targets first.
    r.selectLaneOfType(0, 1);
    // A drag of 0 is only a press, and that press alone ends the animation at a tool area of 63.
    ASSERT_TRUE(r.panel->isLayoutAnimating());
    dragHandle(r, 0);
    EXPECT_FALSE(r.panel->isLayoutAnimating());
    EXPECT_EQ(r.panel->getToolAreaHeight(), 63);

    // Beside the lane preset browser the handle sizes the tool area.
    r.panel->enterLaneBrowserLayout();
    // In lane-browser mode the mixer stays at 66, and the handle moves the tool area between 223
    // and 347.
    r.settleLayout();
    EXPECT_TRUE(r.panel->isLaneBrowserMode());
    EXPECT_EQ(r.panel->getLaneMixerHeight(), 66);
    EXPECT_EQ(r.panel->getToolAreaHeight(), 347);
    dragHandle(r, -1000);
    EXPECT_EQ(r.panel->getToolAreaHeight(), 223) << "never below p + s + 216";
    dragHandle(r, 1000);
    EXPECT_EQ(r.panel->getToolAreaHeight(), 347);

    // With this argument, leaving lane-browser mode restores the 63 px tool area at once, with no
    // animation left running.
    r.panel->exitLaneBrowserLayout(true);
    EXPECT_FALSE(r.panel->isLaneBrowserMode());
    EXPECT_FALSE(r.panel->isLayoutAnimating());
    EXPECT_EQ(r.panel->getToolAreaHeight(), 63);
}

TEST(PanelLayout, BrowserLayouts)
{
    widget_test::DefaultThemeGuard theme;
    PanelRig r;
    r.selectLaneOfType(0, 1);
    r.settleLayout();

    r.panel->enterBrowserLayout();
    r.settleLayout();
    // While the main browser layout is open, the mixer's minimum height is 320 and the tool area
    // is hidden. Leaving it sets the minimum back to 0 and restores the heights from before.
    EXPECT_EQ(r.panel->getMinimumLaneMixerHeight(), 320);
    EXPECT_EQ(r.panel->getLaneMixerHeight(), 320);
    EXPECT_EQ(r.panel->getToolAreaHeight(), 0);
    EXPECT_FALSE(r.panel->getEditorPanel().isVisible());
    dragHandle(r, -500);
    EXPECT_EQ(r.panel->getLaneMixerHeight(), 320) << "at least 320 while the browser is open";

    r.panel->exitBrowserLayout();
    r.settleLayout();
    EXPECT_EQ(r.panel->getMinimumLaneMixerHeight(), 0);
    EXPECT_EQ(r.panel->getLaneMixerHeight(), 66) << "back to the remembered heights";
    EXPECT_EQ(r.panel->getToolAreaHeight(), 63);

    // Switching to Scan while the browser is open returns to Scan's own heights.
    r.panel->enterBrowserLayout();
    r.settleLayout();
    // Mode display 1 is switched on while the browser is open, and leaving the browser still
    // restores 66 and 63.
    r.panel->getLaneMixerPanel().setMixerModeDisplay(1);
    r.settleLayout();
    r.panel->exitBrowserLayout();
    r.settleLayout();
    EXPECT_EQ(r.panel->getLaneMixerHeight(), 66);
    EXPECT_EQ(r.panel->getToolAreaHeight(), 63);

    // The lane browser goes into the tool area's body.
    juce::Component browser;
    // setEditorOverlay moves the component into the editor panel as its body; nullptr removes it
    // from that parent again.
    r.panel->setEditorOverlay(&browser);
    EXPECT_EQ(browser.getParentComponent(), &r.panel->getEditorPanel());
    EXPECT_EQ(r.panel->getEditorPanel().getBody(), &browser);
    r.panel->setEditorOverlay(nullptr);
    EXPECT_EQ(browser.getParentComponent(), nullptr);
}

TEST(PanelLayout, ToolAreaTooSmallIsHidden)
{
    widget_test::DefaultThemeGuard theme;
    // 240 high: no room for a tool area, the handle sits under the lane mixer.
    // 255 high: 5 px of tool area leave no content; the handle sits below them.
    struct Case
    {
        int height;
        int handleBelowMixer;
    };
    for (const auto& c : { Case { 240, 0 }, Case { 255, 5 } })
    {
        PanelRig r(900, c.height);
        r.selectLaneOfType(0, 1);
        r.settleLayout();
        const auto b = boundsOf(r);
        EXPECT_FALSE(b.editorShown) << c.height;
        // The gap between the mixer's bottom and the handle's top is the tool area's height, so it
        // is 0 at 240 px and 5 at 255 px.
        EXPECT_EQ(b.handle.getY(), b.mixer.getBottom() + c.handleBelowMixer) << c.height;
    }
}
