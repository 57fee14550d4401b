// Real windows under Xvfb: the spline tool driving the curve view, and the strip
// tools. PNGs go to build/artefacts/screenshots/.
#include "ToolTestRig.h"

#include "curve_editor/EquationTool.h"
#include "curve_editor/HarmonicTool.h"
#include "curve_editor/PresetTool.h"
#include "curve_editor/SplineTool.h"
#include "support/WindowScreenshot.h"
#include "widgets/StyleMakers.h"
#include "widgets/ThemeSettings.h"
#include "widgets/Typography.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tool_test;

namespace
{
struct Backdrop : juce::Component
{
    void paint(juce::Graphics& g) override { g.fillAll(ui_core::getThemePalette()[5]); }
};

// Takes 512 evenly spaced samples with k = i (n - 1) / 511 in integer arithmetic, so i = 0 gives
// the first sample and i = 511 the last. Each k is mapped to x in -1..1.
std::vector<juce::Point<double>> curvePoints(const std::vector<double>& curve)
{
    std::vector<juce::Point<double>> points;
    for (int i = 0; i < 512; ++i)
    {
        const int k = i * (static_cast<int>(curve.size()) - 1) / 511;
        points.push_back({ 2.0 * k / (curve.size() - 1.0) - 1.0, curve[static_cast<size_t>(k)] });
    }
    return points;
}
} // namespace

TEST(CurveEditorToolScreenshots, SplineAnchorsOnTheCurveView)
{
    ToolRig rig;
    auto& view = *rig.view;
    view.setStyle(ui_core::makeWaveformVisualizerStyle());
    // Lane 3 becomes a six-anchor spline without odd symmetry, is selected and is fitted through
    // the controller.
    auto& lane = rig.lane(3);
    lane.contentType = dsp_core::LaneMixer::ContentType::Spline;
    lane.oddSymmetryEnabled = false;
    lane.splineAnchors = { { -1, -0.9 }, { -0.55, -0.7 }, { -0.15, -0.1 }, { 0.3, 0.45 }, { 0.7, 0.8 }, { 1, 0.9 } };
    rig.controller->selectLane(3);
    rig.controller->setSelectedLaneAnchors(lane.splineAnchors, transfer_function_editor::splineToolFitConfig());
    auto& spline = *rig.coordinator->getSplineTool();

    Backdrop content;
    content.setSize(720, 480);
    content.addAndMakeVisible(view);
    view.setBounds(content.getLocalBounds().reduced(12));
    content.addAndMakeVisible(spline);
    // The tool sits exactly over the view and uses the view's mapping, so rig.viewPoint positions
    // hit the same anchors in both.
    spline.setBounds(view.getBounds());
    spline.setPlotMapping(rig.viewMapping());
    auto refreshView = [&]
    {
        view.setCurvePoints(curvePoints(lane.curve));
        view.setLaneOverlayCurve(curvePoints(lane.curve));
        view.setSplineAnchors(rig.coordinator->getSplineAnchorMarkers());
    };
    refreshView();

    // The markers the editor shell hands the view on each frame, then one anchor
    // selected (by the marquee being drawn) and one hovered.
    refreshView();
    // Hovering at (-0.55, -0.7) makes anchor 1 the hovered one.
    spline.mouseMove(mouse(spline, rig.viewPoint(-0.55, -0.7)));
    spline.mouseDown(mouse(spline, rig.viewPoint(-0.35, 0.75), left));
    // The marquee spans x -0.35..0.05 and y -0.35..0.75, which holds only anchor 2 at (-0.15,
    // -0.1); its neighbours at x -0.55 and 0.3 fall outside. The button is still down, so the
    // rectangle stays visible for the shot.
    spline.mouseDrag(mouse(spline, rig.viewPoint(0.05, -0.35), left, 1, true));
    ASSERT_EQ(spline.getSelection(), std::set<int> { 2 }) << "the marquee holds the anchor at (-0.15, -0.1)";
    ASSERT_EQ(spline.getHoveredIndex(), 1);
    ASSERT_TRUE(view.isSelectionRectVisible());

    const auto file = test_support::saveWindowScreenshot(content, "Spline anchors", "spline-anchors.png");
    EXPECT_TRUE(file.existsAsFile());
    // A file over 2000 bytes rules out an empty or failed save.
    EXPECT_GT(file.getSize(), 2000);

    // The hovered anchor stands out: a ring in the body's colour round its halo,
    // which a plain anchor (at (0.7, 0.8)) does not have. Measured on the view's
    // own painting (the saved picture carries the window's title bar) as the
    // whiteness (lowest channel) on a circle round each anchor: the curve's
    // coloured glow under both hardly counts.
    const auto image = view.createComponentSnapshot(view.getLocalBounds(), true, 1.0f);
    ASSERT_TRUE(image.isValid());
    // The circle lies half a pixel beyond the halo radius, where the hovered anchor's ring is
    // drawn.
    const float ring = view.getStyle().anchorStyle.haloRadius + 0.5f;
    // Averages the lowest channel over 48 points on that circle, giving 0 for black or a pure
    // colour and 1 for white.
    const auto ringWhiteness = [&](double x, double y)
    {
        const auto centre = rig.viewPoint(x, y);
        float sum = 0.0f;
        for (int k = 0; k < 48; ++k)
        {
            const float a = juce::MathConstants<float>::twoPi * (float) k / 48.0f;
            const auto c = image.getPixelAt(juce::roundToInt(centre.x + ring * std::cos(a)), juce::roundToInt(centre.y + ring * std::sin(a)));
            sum += (float) juce::jmin(c.getRed(), c.getGreen(), c.getBlue()) / 255.0f;
        }
        return sum / 48.0f;
    };
    EXPECT_GT(ringWhiteness(-0.55, -0.7), ringWhiteness(0.7, 0.8) + 0.1f) << "the hovered anchor is ringed";
    // Releases the button and detaches the rig-owned view and tool before the local backdrop goes
    // away.
    spline.mouseUp(mouse(spline, rig.viewPoint(0.05, -0.35)));
    content.removeAllChildren();
}

TEST(CurveEditorToolScreenshots, StripTools)
{
    ToolRig rig;
    rig.lane(6).presetSourcePath = "/home/me/Curves/Warm Tube.tfunc";
    rig.controller->selectLane(6);
    const auto snapshot = rig.controller->captureSnapshot();
    auto& equation = *rig.coordinator->getEquationTool();
    auto& harmonic = *rig.coordinator->getHarmonicTool();
    auto& preset = *rig.coordinator->getPresetTool();

    struct Strips : juce::Component
    {
        void paint(juce::Graphics& g) override
        {
            const auto& p = ui_core::getThemePalette();
            g.fillAll(p[5]);
            g.setColour(p[11]);
            g.setFont(ui_core::makeTextStyle(ui_core::typeBody).font);
            const char* names[] = { "Equation", "Harmonic", "Preset" };
            for (int i = 0; i < 3; ++i)
                g.drawText(names[i], 16, 20 + i * 56, 90, 32, juce::Justification::centredLeft);
        }
    } content;
    content.setSize(560, 190);
    int row = 0;
    // Each strip tool is activated with the lane 6 snapshot and stacked at a 56-pixel pitch from y
    // 20, beside the names painted on the same rows.
    for (auto* tool : std::initializer_list<transfer_function_editor::EditingToolBase*> { &equation, &harmonic, &preset })
    {
        tool->activate(snapshot);
        content.addAndMakeVisible(*tool);
        tool->setBounds(110, 20 + row++ * 56, 430, 32);
    }
    // The author, harmonic 3 and strength -50 give the strips non-default contents to show.
    preset.setPresetAuthor("Halvik");
    harmonic.setHarmonic(3);
    harmonic.setStrength(-50.0);

    const auto file = test_support::saveWindowScreenshot(content, "Strip tools", "strip-tools.png");
    EXPECT_TRUE(file.existsAsFile());
    content.removeAllChildren();
}
