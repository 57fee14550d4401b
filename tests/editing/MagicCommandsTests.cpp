/*
 * Tests the MagicCommands functions, which transform the selected lane's curve through the
 * controller. Each command is expected to run as one undo step named after it, leave no gesture
 * open and set the lane's content type to value 1. Undo must bring back the exact input curve. The
 * menu lists twelve items by id in a fixed order with two separators, and runMenuItem runs a
 * command by id. The unchanged-curve, no-selection, zero-crossing and render-mix cases are tested
 * separately.
 */
#include "ControllerTestRig.h"

#include "editing/MagicCommands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

using namespace editing_test;
namespace magic = transfer_function_editor::MagicCommands;

namespace
{
std::vector<double> shapedCurve()
{
    // The curve is asymmetric and off-centre: f(-1) ≈ -0.182, f(0) = 0.1 and f(1) ≈ 0.782.
    // Removing DC, normalizing and shifting therefore all change it.
    return tabulate([](double x) { return 0.5 * std::tanh(2.0 * x) + 0.1 + 0.2 * x * x; });
}

void useDrawnCurve(ControllerRig& rig, const std::vector<double>& curve)
{
    // Lane 1 is the default selection, so the commands act on this curve.
    rig.mixer.setLaneCurve(1, curve);
    rig.lane(1).contentType = dsp_core::LaneMixer::ContentType::Drawn;
}
} // namespace

TEST(MagicCommands, EachCommandIsOneNamedStepThatUndoes)
{
    struct Case
    {
        void (*command)(magic::Controller&);
        const char* step;
        std::function<void(const std::vector<double>& in, const std::vector<double>& out)> check;
    };
    // invert negates each value, invertHorizontal maps index i to 16383 - i, steady-state DC
    // removal makes the mean 0, and normalize brings the peak magnitude to 1. renderMix on the
    // defaults yields the lane 0 curve, whose last sample is 1.
    const Case cases[] {
        { magic::invert, "Invert", [](auto& in, auto& out) { EXPECT_EQ(out[123], -in[123]); } },
        { magic::invertHorizontal, "Invert Horizontal", [](auto& in, auto& out) { EXPECT_EQ(out[0], in[16383]); } },
        { magic::removeDcInstantaneous, "Remove DC (Instantaneous)", [](auto& in, auto& out)
          {
              // Instantaneous DC removal subtracts the centre sample in[8192] ≈ 0.10006 from every
              // value. out[8192] becomes 0, and out[0] ≈ -0.182 - 0.100 = -0.282.
              EXPECT_EQ(out[8192], 0.0);
              EXPECT_DOUBLE_EQ(out[0], in[0] - in[8192]);
          } },
        { magic::removeDcSteadyState, "Remove DC (Steady State)", [](auto&, auto& out)
          { EXPECT_NEAR(std::accumulate(out.begin(), out.end(), 0.0) / 16384.0, 0.0, 1e-12); } },
        { magic::normalize, "Normalize", [](auto&, auto& out)
          { EXPECT_NEAR(std::max(std::abs(*std::min_element(out.begin(), out.end())), *std::max_element(out.begin(), out.end())), 1.0, 1e-12); } },
        { magic::smooth, "Smooth", [](auto& in, auto& out) { EXPECT_NE(out[8000], in[8000]); } },
        { magic::smoother, "Smoother", [](auto& in, auto& out) { EXPECT_NE(out[8000], in[8000]); } },
        { magic::linearize, "Linearize", [](auto& in, auto& out) { EXPECT_NE(out[100], in[100]); } },
        { magic::shiftLeft, "Shift Left", [](auto& in, auto& out) { EXPECT_NE(out[8192], in[8192]); } },
        { magic::shiftRight, "Shift Right", [](auto& in, auto& out) { EXPECT_NE(out[8192], in[8192]); } },
        { magic::shiftToZeroCrossing, "Shift to Zero Crossing", [](auto&, auto& out) { EXPECT_NEAR(out[8191], 0.0, 1e-3); } },
        { magic::renderMix, "Render Mix", [](auto&, auto& out) { EXPECT_NEAR(out[16383], 1.0, 1e-9) << "only H1 is audible"; } },
    };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE(tc.step);
        ControllerRig rig;
        auto& c = *rig.controller;
        const auto input = shapedCurve();
        useDrawnCurve(rig, input);
        const auto before = c.captureSnapshot();
        tc.command(c);
        EXPECT_FALSE(c.isGestureOpen());
        EXPECT_EQ(c.getUndoDescription(), tc.step);
        // Every command leaves the lane's content type at value 1, whatever it was before.
        EXPECT_EQ(static_cast<int>(rig.lane(1).contentType), 1);
        tc.check(input, curveOf(rig.lane(1)));
        c.undo();
        EXPECT_TRUE(c.captureSnapshot() == before);
        // After undo the curve must match the input bit for bit, not just approximately.
        EXPECT_EQ(curveOf(rig.lane(1)), input);
        rig.settle();
    }
}

TEST(MagicCommands, MenuOffersEveryCommandInItsOrder)
{
    std::vector<int> ids;
    std::vector<std::string> separatedBefore;
    for (const auto& item : magic::menuItems())
    {
        ids.push_back(item.itemId);
        if (item.separatorBefore)
            separatedBefore.emplace_back(item.label);
    }
    // Ids are listed in menu order, not in numeric order. Twelve items appear, and separators
    // precede only the two labels checked below.
    EXPECT_EQ(ids, (std::vector<int> { 1, 7, 2, 3, 4, 5, 6, 8, 10, 11, 12, 9 }));
    EXPECT_EQ(separatedBefore, (std::vector<std::string> { "Shift Left 5%", "Render Mix" }));

    ControllerRig rig;
    useDrawnCurve(rig, shapedCurve());
    // Id 7 runs invertHorizontal. An unknown id such as 99 returns false.
    EXPECT_TRUE(magic::runMenuItem(*rig.controller, 7));
    EXPECT_EQ(rig.controller->getUndoDescription(), "Invert Horizontal");
    EXPECT_FALSE(magic::runMenuItem(*rig.controller, 99));
}

TEST(MagicCommands, InvertTwiceIsTwoStepsBackToTheStart)
{
    ControllerRig rig;
    auto& c = *rig.controller;
    useDrawnCurve(rig, shapedCurve());
    magic::invert(c);
    // Negation is exact in floating point, so two inverts restore the curve exactly. They are
    // still two steps, and after one undo the first Invert is on top.
    magic::invert(c);
    EXPECT_EQ(curveOf(rig.lane(1)), shapedCurve());
    c.undo();
    EXPECT_EQ(c.getUndoDescription(), "Invert");
    rig.settle();
}

TEST(MagicCommands, UnchangedCurveStillRecordsTheSwitchToDrawn)
{
    ControllerRig rig;
    auto& c = *rig.controller;
    // Lane 0's curve already peaks at 1, so normalize leaves its values as they are. The switch of
    // content type is still recorded as a Normalize step.
    c.selectLane(0); // H1, peak 1 already
    const auto h1 = curveOf(rig.lane(0));
    magic::normalize(c);
    EXPECT_EQ(curveOf(rig.lane(0)), h1);
    EXPECT_EQ(static_cast<int>(rig.lane(0).contentType), 1);
    EXPECT_EQ(c.getUndoDescription(), "Normalize");

    // Without a selected lane nothing is touched and nothing recorded.
    ControllerRig none;
    // With the selection at -1, invert touches nothing, records nothing and leaves no gesture
    // open.
    none.controller->selectLane(-1);
    magic::invert(*none.controller);
    EXPECT_FALSE(none.controller->canUndo());
    EXPECT_FALSE(none.controller->isGestureOpen());
}

TEST(MagicCommands, ShiftToZeroCrossing)
{
    ControllerRig rig;
    auto& c = *rig.controller;
    // tanh(2x - 0.4) crosses zero at x = 0.2. After the shift, the crossing lies between indices
    // 8191 and 8192, the two samples on either side of x = 0.
    useDrawnCurve(rig, tabulate([](double x) { return std::tanh(2.0 * x - 0.4); }));
    magic::shiftToZeroCrossing(c);
    const auto& y = rig.lane(1).curve;
    EXPECT_LT(y[8191], 0.0 + 1e-3);
    EXPECT_GT(y[8192], 0.0 - 1e-3);
    EXPECT_LT(std::abs(y[8191]) + std::abs(y[8192]), 2e-3) << "the crossing moved from x = 0.2 to the centre";

    // 0.5 + 0.3x runs from 0.2 to 0.8 and never crosses zero. The curve stays as it is, but the
    // content type still changes from Preset to 1.
    const auto positive = tabulate([](double x) { return 0.5 + 0.3 * x; });
    useDrawnCurve(rig, positive);
    rig.lane(1).contentType = dsp_core::LaneMixer::ContentType::Preset;
    magic::shiftToZeroCrossing(c);
    EXPECT_EQ(curveOf(rig.lane(1)), positive);
    EXPECT_EQ(static_cast<int>(rig.lane(1).contentType), 1);
}

TEST(MagicCommands, RenderMixBakesTheMixIntoTheSelectedLane)
{
    ControllerRig rig;
    auto& c = *rig.controller;
    // Lanes: 0 = H1 at amplitude 1, 1 = H3 at 0.5; no depths.
    for (int i = 0; i < 10; ++i)
        rig.mixer.setLaneBlendDepth(i, 0.0);
    rig.mixer.setLaneAmplitude(1, 0.5);
    rig.lane(1).contentType = dsp_core::LaneMixer::ContentType::Equation;
    rig.lane(1).equationText = "sin(3*asin(x))";
    std::vector<double> expected(16384);
    // The expected result is computed by the mixer's own blend before the command runs, with lane
    // 0 at amplitude 1 and lane 1 at 0.5.
    rig.mixer.mixBlend(expected.data());
    const auto h3 = curveOf(rig.lane(1));

    // renderMix writes the mix into lane 1, sets its amplitude to 1 and lane 0's to 0, and clears
    // the lane's equation text.
    magic::renderMix(c);
    EXPECT_EQ(curveOf(rig.lane(1)), expected);
    EXPECT_EQ(rig.lane(1).amplitude, 1.0);
    EXPECT_EQ(rig.lane(0).amplitude, 0.0);
    EXPECT_TRUE(rig.lane(1).equationText.isEmpty());
    EXPECT_EQ(static_cast<int>(rig.lane(1).contentType), 1);
    EXPECT_EQ(c.getUndoDescription(), "Render Mix");

    // A drawn lane is no longer re-rendered by the morph.
    c.setMorphPosition(0.7);
    // This delivers any posted re-render before the curve is checked, so a re-render would show up
    // here.
    rig.settle();
    EXPECT_EQ(curveOf(rig.lane(1)), expected);

    // One undo brings back both amplitudes and the H3 curve, so every lane change belongs to the
    // Render Mix step.
    c.undo();
    EXPECT_EQ(rig.lane(1).amplitude, 0.5);
    EXPECT_EQ(rig.lane(0).amplitude, 1.0);
    EXPECT_EQ(curveOf(rig.lane(1)), h3);
    rig.settle();
}
