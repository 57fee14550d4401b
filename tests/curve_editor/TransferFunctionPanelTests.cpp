/*
 * Exercises TransferFunctionPanel through PanelRig: the tool buttons and which option buttons each
 * tool shows, the morph-edit overlay's recording life cycle, brush choices against undo, keeping
 * right-button sequences away from tools, status text priority, the background image cache, and
 * grid strength and snap. Each test builds its own rig under a DefaultThemeGuard and pumps
 * messages after clicks so queued updates land before the checks. Undo steps are read newest first
 * through steps().
 */
#include "curve_editor/MorphEditTool.h"
#include "tests/curve_editor/TransferFunctionPanelRig.h"
#include "widgets/BiasIndicatorDot.h"
#include "widgets/VerticalSlider.h"

#include <gtest/gtest.h>

using namespace curve_editor_test;
using transfer_function_editor::EditingTool;

namespace
{
// The five tool buttons, matching the five title items.
const char* const toolIds[] = { "drawEditor", "splineEditor", "equationEditor", "presetEditor", "harmonicEditor" };
// The six option buttons, matching the six toolbar buttons; all are hidden while no lane is
// selected.
const char* const optionIds[] = { "brush_selector", "brush_size", "magic_commands", "snap", "oddSymmetry", "morphEditor" };
} // namespace

TEST(TransferFunctionPanel, ButtonsAndTheNoLaneState)
{
    widget_test::DefaultThemeGuard theme;
    PanelRig r;
    ASSERT_EQ(r.rig.controller->getSelectedLane(), -1);
    // Refreshes the buttons for the no-lane state: nothing toggled, every option hidden.
    r.panel->updateEditingToolButtons();
    for (auto id : toolIds)
    {
        ASSERT_NE(r.panel->getButton(id), nullptr) << id;
        EXPECT_FALSE(r.button(id).getToggleState()) << id;
        EXPECT_TRUE(r.button(id).hasIcon()) << id;
    }
    for (auto id : optionIds)
        EXPECT_FALSE(r.button(id).isVisible()) << id;
    EXPECT_FALSE(r.button("morphEditor").isEnabled());
    EXPECT_EQ(r.button("drawEditor").getTooltip(), "Draw Mode - Draw transfer function with precise line segments");
    EXPECT_EQ(r.button("snap").getTooltip(), "Snap to grid (Cmd+G)");
    EXPECT_EQ(r.panel->getEditorPanel().getTitleItems().size(), 5u);
    EXPECT_EQ(r.panel->getEditorPanel().getToolbarButtons().size(), 6u);

    // A tool button without a lane selects lane 0, whose content picks the tool.
    r.rig.mixer.getLane(0).contentType = dsp_core::LaneMixer::ContentType::Harmonic;
    // Lane 0 is made Harmonic first, so this click selects lane 0 and the harmonic tool follows
    // its content, not the clicked equation button; no step is recorded.
    r.button("equationEditor").triggerClick();
    widget_test::pumpMessages();
    EXPECT_EQ(r.rig.controller->getSelectedLane(), 0);
    EXPECT_EQ(r.panel->getToolCoordinator().getActiveToolType(), EditingTool::harmonic);
    EXPECT_TRUE(r.button("harmonicEditor").getToggleState());
    EXPECT_FALSE(r.button("equationEditor").getToggleState());
    EXPECT_TRUE(r.steps().isEmpty());

    // With a lane, a tool button switches as one step.
    r.button("equationEditor").triggerClick();
    widget_test::pumpMessages();
    EXPECT_EQ(r.panel->getToolCoordinator().getActiveToolType(), EditingTool::equation);
    EXPECT_TRUE(r.button("equationEditor").getToggleState());
    EXPECT_EQ(r.steps()[0], "Switch to Equation Mode");
    // The active tool is also the editor panel's toolbar content.
    EXPECT_EQ(r.panel->getEditorPanel().getToolbarContent(), r.panel->getToolCoordinator().getTool(EditingTool::equation));

    r.button("splineEditor").triggerClick();
    widget_test::pumpMessages();
    EXPECT_EQ(r.panel->getToolCoordinator().getActiveToolType(), EditingTool::spline);
    EXPECT_EQ(r.steps()[0], "Enter Spline Mode");
    auto* spline = r.panel->getToolCoordinator().getTool(EditingTool::spline);
    EXPECT_EQ(spline->getParentComponent(), r.panel.get());
    // The spline tool is a child of the panel, laid exactly over the curve view.
    EXPECT_EQ(spline->getBounds(), r.view().getBounds());
}

TEST(TransferFunctionPanel, OptionButtonsFollowTheTool)
{
    widget_test::DefaultThemeGuard theme;
    struct Case
    {
        int contentType;
        EditingTool tool;
        bool brush, snap, odd, morph;
    };
    // Content type to tool and visible options: only a drawn lane shows the three brush buttons;
    // only a spline lane shows snap and morph, and morph is enabled only there.
    const Case cases[] = { { 1, EditingTool::paint, true, false, true, false },
                           { 0, EditingTool::harmonic, false, false, false, false },
                           { 2, EditingTool::spline, false, true, true, true },
                           { 3, EditingTool::equation, false, false, false, false },
                           { 4, EditingTool::preset, false, false, false, false } };
    for (const auto& c : cases)
    {
        // A fresh rig for each case, so no tool or visibility state carries over.
        PanelRig r;
        r.selectLaneOfType(1, c.contentType);
        widget_test::pumpMessages();
        ASSERT_EQ(r.panel->getToolCoordinator().getActiveToolType(), c.tool) << c.contentType;
        EXPECT_EQ(r.button("brush_selector").isVisible(), c.brush) << c.contentType;
        EXPECT_EQ(r.button("brush_size").isVisible(), c.brush) << c.contentType;
        EXPECT_EQ(r.button("magic_commands").isVisible(), c.brush) << c.contentType;
        EXPECT_EQ(r.button("snap").isVisible(), c.snap) << c.contentType;
        EXPECT_EQ(r.button("oddSymmetry").isVisible(), c.odd) << c.contentType;
        EXPECT_EQ(r.button("morphEditor").isVisible(), c.morph) << c.contentType;
        EXPECT_EQ(r.button("morphEditor").isEnabled(), c.morph) << c.contentType;
    }
}

TEST(TransferFunctionPanel, MorphEditOverlayIsActivatedWhileShown)
{
    widget_test::DefaultThemeGuard theme;
    PanelRig r;
    r.selectLaneOfType(2, 2);
    widget_test::pumpMessages();
    // The overlay exists once a spline lane is selected but stays hidden until morph edit is
    // turned on.
    auto* morph = dynamic_cast<transfer_function_editor::MorphEditTool*>(r.panel->getMorphEditTool());
    ASSERT_NE(morph, nullptr);
    EXPECT_FALSE(morph->isVisible());
    r.button("morphEditor").triggerClick();
    widget_test::pumpMessages();
    EXPECT_TRUE(r.panel->isMorphEditEnabled());
    EXPECT_TRUE(morph->isVisible());
    EXPECT_EQ(morph->getBounds(), r.view().getBounds());
    // The overlay's mapping is usable once shown, so anchors can be placed on screen.
    EXPECT_TRUE(morph->getPlotMapping().isUsable());

    // Shown, the overlay records: a press on an anchor, a drag, a release.
    const auto& anchors = r.rig.mixer.getLane(2).splineAnchors;
    ASSERT_GE(anchors.size(), 3u);
    const auto anchorAt = [&](size_t i) { return morph->getPlotMapping().toScreen(anchors[i].x, anchors[i].y); };
    // Presses on anchor 1, drags four steps of (+5, -4) px to (+20, -16), and releases there only
    // when asked, which ends the recording.
    const auto record = [&](bool release)
    {
        using namespace widget_test;
        const auto from = anchorAt(1);
        morph->mouseDown(mouseEvent(*morph, from, from, leftButton));
        for (int k = 1; k <= 4; ++k)
        {
            const auto p = from + juce::Point<float>(5.0f * k, -4.0f * k);
            morph->mouseDrag(mouseEvent(*morph, p, from, leftButton, true));
        }
        if (release)
            morph->mouseUp(mouseEvent(*morph, from + juce::Point<float>(20.0f, -16.0f), from, {}, true));
    };
    // Captured before any drag moves the anchor, to check it is put back later.
    const auto home = juce::Point<double>(anchors[1].x, anchors[1].y);
    record(false);
    ASSERT_TRUE(morph->isRecording());

    // Hiding the overlay mid-recording ends the recording and puts the anchor back.
    r.button("morphEditor").triggerClick();
    widget_test::pumpMessages();
    EXPECT_FALSE(morph->isVisible());
    EXPECT_FALSE(morph->isRecording()) << "the hidden overlay was deactivated";
    EXPECT_NEAR(anchors[1].x, home.x, 1e-9);
    EXPECT_NEAR(anchors[1].y, home.y, 1e-9);
    EXPECT_TRUE(r.steps().isEmpty());

    r.button("morphEditor").triggerClick();
    widget_test::pumpMessages();
    ASSERT_TRUE(morph->isVisible());
    record(true);
    EXPECT_FALSE(morph->isRecording());
    EXPECT_EQ(r.steps(), juce::StringArray { "Record Morph Gesture" });
    EXPECT_GE(anchors[1].gesture.size(), 2u);

    // A lane change clears morph edit and hides (deactivates) the overlay, ending a
    // recording under way as its own step first.
    record(false);
    ASSERT_TRUE(morph->isRecording());
    r.rig.controller->selectLane(3);
    widget_test::pumpMessages();
    EXPECT_FALSE(r.panel->isMorphEditEnabled());
    EXPECT_FALSE(morph->isVisible());
    EXPECT_FALSE(morph->isRecording());
    EXPECT_EQ(r.steps(), juce::StringArray({ "Record Morph Gesture", "Record Morph Gesture" }));
}

TEST(TransferFunctionPanel, NewPanelResetsTheBrushAndUndoRereadsIt)
{
    widget_test::DefaultThemeGuard theme;
    editing_test::ControllerRig rig;
    // The brush is set to Spray and Large before the panel exists; building the panel resets it to
    // type 0 and size 1.
    rig.controller->getBrushSettings().setType(transfer_function_editor::Services::BrushType::Spray);
    rig.controller->getBrushSettings().setSize(transfer_function_editor::Services::BrushSize::Large);
    transfer_function_editor::TransferFunctionPanel panel(*rig.controller);
    panel.setBounds(0, 0, 900, 600);
    EXPECT_EQ(static_cast<int>(rig.controller->getBrushSettings().type), 0);
    EXPECT_EQ(static_cast<int>(rig.controller->getBrushSettings().size), 1);

    rig.mixer.getLane(0).contentType = dsp_core::LaneMixer::ContentType::Drawn;
    rig.controller->selectLane(0);
    // Recorded while the brush is still Standard, so undoing it restores that brush.
    rig.controller->executeUndoable("Test Step", [&] { rig.mixer.setLaneAmplitude(3, 0.77); }); // with the Standard brush
    // Menu ids: brush id 3 is Spray, stored as index 2; size id 3 is Large.
    panel.handleBrushMenuResult(3);
    panel.handleBrushSizeMenuResult(3);
    EXPECT_EQ(panel.getBrushType(), 2);
    EXPECT_EQ(panel.getButton("brush_selector")->getTooltip(), "Brush: Spray (Perlin waves)");
    EXPECT_EQ(panel.getButton("brush_size")->getTooltip(), "Size: Large");
    EXPECT_EQ(rig.undoManager.getUndoDescriptions()[0], "Test Step") << "brush choices record no step";

    // Undo restores Standard and Medium, and after the pump the panel's state and tooltips follow.
    rig.controller->undo();
    widget_test::pumpMessages();
    EXPECT_EQ(static_cast<int>(rig.controller->getBrushSettings().type), 0);
    EXPECT_EQ(panel.getBrushType(), 0) << "the panel follows the restored brush";
    EXPECT_EQ(panel.getBrushSize(), 1);
    EXPECT_EQ(panel.getButton("brush_selector")->getTooltip(), "Brush: Standard");
    EXPECT_EQ(panel.getButton("brush_size")->getTooltip(), "Size: Medium");
}

TEST(TransferFunctionPanel, RightButtonSequenceNeverReachesATool)
{
    widget_test::DefaultThemeGuard theme;
    PanelRig r;
    r.selectLaneOfType(0, 1);
    widget_test::pumpMessages();
    ASSERT_EQ(r.panel->getToolCoordinator().getActiveToolType(), EditingTool::paint);
    auto& view = r.view();
    ASSERT_TRUE(view.onMouseEvent);
    const auto before = editing_test::curveOf(r.rig.mixer.getLane(0));
    const auto plot = view.getPlotBounds();
    // Two points inside the plot: a near the top at 30% of its width, b near the bottom at 60%.
    const juce::Point<float> a(plot.getX() + plot.getWidth() * 0.3f, plot.getY() + 10.0f);
    const juce::Point<float> b(plot.getX() + plot.getWidth() * 0.6f, plot.getBottom() - 10.0f);
    using namespace widget_test;

    // A move first shows the hover readout; its point is the reference for what the tool saw.
    view.onMouseEvent(mouseEvent(view, a, a), "mouseMove");
    ASSERT_TRUE(view.isHoverVisible());
    const auto hoverAtPress = view.getHoverPoint();
    // The right press opens the curve-view menu instead of reaching the paint tool.
    view.onMouseEvent(mouseEvent(view, a, a, rightButton), "mouseDown");
    EXPECT_EQ(r.menusShown, 1);
    EXPECT_TRUE(r.menuTexts().contains("Show Sum Curve"));
    view.onMouseEvent(mouseEvent(view, b, a, rightButton, true), "mouseDrag");
    EXPECT_EQ(view.getHoverPoint(), hoverAtPress) << "the paint tool's readout never saw the drag";
    // A release with no buttons closes the sequence; nothing is painted and no background drag is
    // left running.
    view.onMouseEvent(mouseEvent(view, b, a, {}, true), "mouseUp");
    widget_test::pumpMessages();
    EXPECT_EQ(view.getHoverPoint(), hoverAtPress);
    EXPECT_EQ(editing_test::curveOf(r.rig.mixer.getLane(0)), before);
    EXPECT_TRUE(r.steps().isEmpty());
    EXPECT_FALSE(r.panel->getToolCoordinator().isBackgroundDragging());

    // The same stroke with the left button paints one step.
    view.onMouseEvent(mouseEvent(view, a, a, leftButton), "mouseDown");
    view.onMouseEvent(mouseEvent(view, (a + b) * 0.5f, a, leftButton, true), "mouseDrag");
    view.onMouseEvent(mouseEvent(view, b, a, leftButton, true), "mouseDrag");
    view.onMouseEvent(mouseEvent(view, b, a, {}, true), "mouseUp");
    widget_test::pumpMessages();
    EXPECT_NE(editing_test::curveOf(r.rig.mixer.getLane(0)), before);
    EXPECT_EQ(r.steps().size(), 1);
}

TEST(TransferFunctionPanel, StatusTextOrder)
{
    widget_test::DefaultThemeGuard theme;
    PanelRig r;
    r.selectLaneOfType(0, 1);
    widget_test::pumpMessages();
    auto* dot = r.view().getBiasDot();
    ASSERT_NE(dot, nullptr);
    dot->setInteractive(true);
    // An interactive dot under the mouse puts the bias readout in the status text.
    dot->mouseEnter(widget_test::mouseAt(*dot, 1.0f, 1.0f));

    struct Case
    {
        double bias;
        const char* text;
    };
    // The percentage has no fraction: ±0.125 shows as 12 for both signs, and zero gets a plus
    // sign.
    const Case cases[] = { { 0.5, "DC Bias: +50 %" }, { -0.125, "DC Bias: -12 %" }, { 0.0, "DC Bias: +0 %" },
                           { 0.125, "DC Bias: +12 %" } };
    for (const auto& c : cases)
    {
        r.view().setBias(c.bias);
        EXPECT_EQ(r.panel->getStatusText(), c.text) << c.bias;
    }

    // The lane mixer's text comes first.
    auto& thumb = *r.panel->getLaneMixerPanel().getThumb(1);
    // While a lane thumb is dragged, the lane mixer's text takes priority over the bias readout.
    thumb.onDragStart();
    EXPECT_TRUE(r.panel->getStatusText().startsWith("Lane 1 Morph Depth: ")) << r.panel->getStatusText();
    thumb.onDragEnd();

    // Without the dot, the cursor readout: empty while the mouse is elsewhere.
    dot->mouseExit(widget_test::mouseAt(*dot, 1.0f, 1.0f));
    EXPECT_FALSE(r.panel->getStatusText().startsWith("DC Bias"));
}

TEST(TransferFunctionPanel, BackgroundImageIsReused)
{
    widget_test::DefaultThemeGuard theme;
    PanelRig r(400, 300);
    // Paints the 400x300 panel into an image scaled by the factor, so the cache sees both size and
    // scale.
    auto paintAt = [&](float scale)
    {
        juce::Image image(juce::Image::ARGB, juce::roundToInt(400 * scale), juce::roundToInt(300 * scale), true);
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale(scale));
        r.panel->paint(g);
        return image;
    };
    paintAt(1.0f);
    EXPECT_EQ(r.panel->getBackgroundRenderCount(), 1);
    paintAt(1.0f);
    paintAt(1.001f);
    // 1.001 is within the 0.01 scale tolerance, so the cached image is reused.
    EXPECT_EQ(r.panel->getBackgroundRenderCount(), 1) << "same size, scale within 0.01";
    // A new scale, a new size and a new style each force one more render: 2, 3, then 4.
    paintAt(2.0f);
    EXPECT_EQ(r.panel->getBackgroundRenderCount(), 2);
    r.panel->setBounds(20, 20, 420, 300);
    paintAt(2.0f);
    EXPECT_EQ(r.panel->getBackgroundRenderCount(), 3);
    auto style = r.panel->getStyle();
    style.backgroundColour = juce::Colour(0xff336699);
    style.shadowAlpha = 0.0f;
    r.panel->setStyle(style);
    const auto image = paintAt(1.0f);
    EXPECT_EQ(r.panel->getBackgroundRenderCount(), 4);
    // With the shadow off, the centre is the new background colour and the top-left corner stays
    // transparent.
    EXPECT_EQ(image.getPixelAt(200, 200).getARGB(), 0xff336699u);
    EXPECT_EQ(image.getPixelAt(0, 0).getAlpha(), 0) << "rounded top corner";

    // A panel of zero size keeps its cache.
    r.panel->setBounds(20, 20, 0, 0);
    juce::Image none(juce::Image::ARGB, 4, 4, true);
    juce::Graphics g(none);
    r.panel->paint(g);
    EXPECT_EQ(r.panel->getBackgroundRenderCount(), 4);
}

TEST(TransferFunctionPanel, GridStrengthAndSnap)
{
    widget_test::DefaultThemeGuard theme;
    PanelRig r;
    std::vector<int> reported;
    r.panel->onGridStrengthChanged = [&](auto s) { reported.push_back(static_cast<int>(s)); };
    r.panel->setGridStrength(TransferFunctionPanel::GridStrength::Strong);
    // Setting the same strength twice reports only once.
    r.panel->setGridStrength(TransferFunctionPanel::GridStrength::Strong);
    EXPECT_EQ(reported, std::vector<int>({ 2 }));
    // Strong gives the view strength 6.0; the drawn grid is half the default 0.25 spacing.
    EXPECT_EQ(r.view().getGridStrength(), 6.0f);
    EXPECT_DOUBLE_EQ(r.view().getGridSize(), 0.125) << "half the grid spacing";

    // Snap is enabled for a spline lane; the click turns snap on in the controller as one step.
    r.selectLaneOfType(0, 2);
    widget_test::pumpMessages();
    EXPECT_TRUE(r.button("snap").isEnabled());
    r.button("snap").triggerClick();
    widget_test::pumpMessages();
    EXPECT_TRUE(r.rig.controller->getGridSnapSettings().enabled);
    EXPECT_EQ(r.steps()[0], "Enable Grid Snap");
}
