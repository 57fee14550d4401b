/*
 * Drives the curve editor controller through a ControllerRig to test two things: applying a
 * unified expression to the selected lane, and moving the morph position. The expression tests
 * check the exact rejection messages. They also check that a failed apply, or one with no lane
 * selected, leaves the curve, the content type and the undo history alone, and that a successful
 * apply records one undoable step and raises one EquationTextChanged event. The morph tests check
 * clamping, NaN rejection, merging of many positions into few mixer versions, and spline gestures
 * following the morph. They also check that morph updates sent from another thread do not starve
 * other messages. Each test builds its own rig and calls settle so that work posted to the message
 * thread runs before checks or teardown.
 */
#include "ControllerTestRig.h"

#include "editing/EquationLaneRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>

using namespace editing_test;

namespace
{
// Returns the largest absolute sample, starting from 0 so an empty curve gives 0. A normalised
// curve such as tanh(2x) should give exactly 1.
double peakOf(const std::vector<double>& curve)
{
    double peak = 0.0;
    for (double v : curve)
        peak = std::max(peak, std::abs(v));
    return peak;
}

// Runs the JUCE message loop in 5 ms slices until done reports true or the timeout passes. done is
// tested before each slice, so a condition that is already met returns without pumping at all.
void pumpUntil(const std::function<bool()>& done, int timeoutMs = 10000)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMs);
    while (!done() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
}
} // namespace

// Each rejected input is paired with the exact error text expected. Each case builds a fresh rig
// so that one case's state cannot leak into the next.
TEST(ControllerEquations, RejectedExpressionsReportTheirMessageAndRecordNothing)
{
    struct Case
    {
        const char* text;
        const char* error;
    };
    // Covers the dropped combined syntax, text that is only whitespace, a harmonic parse error and
    // a base parse error. It also covers expressions that parse but give NaN or infinity: sqrt(x)
    // for the negative half of [-1, 1], and sqrt(n - 100) wherever n is below 100.
    const Case cases[] {
        { "x; n", "Combined f(x); f(n) is no longer supported. Use one expression per lane." },
        { "   ", "Expression cannot be empty" },
        { "sin(", "Invalid harmonic expression: sin(" },
        { "x+", "Invalid base expression: x+" },
        { "sqrt(x)", "Base expression produces invalid values (NaN or infinity) in the input range [-1, 1]" },
        { "sqrt(n - 100)", "Harmonic expression produces invalid values (NaN or infinity)" },
    };
    for (const auto& tc : cases)
    {
        SCOPED_TRACE(tc.text);
        ControllerRig rig;
        // The curve is taken before the apply and compared afterwards, to show that a rejected
        // expression writes nothing to the lane.
        const auto before = curveOf(rig.lane(1));
        const auto result = rig.controller->applyUnifiedExpression(tc.text, true);
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.error, tc.error);
        EXPECT_FALSE(rig.controller->canUndo());
        EXPECT_EQ(curveOf(rig.lane(1)), before);
        EXPECT_EQ(static_cast<int>(rig.lane(1).contentType), 0);
    }
}

TEST(ControllerEquations, ApplyWithoutASelectedLaneFails)
{
    ControllerRig rig;
    rig.controller->selectLane(-1);
    const auto result = rig.controller->applyUnifiedExpression("x*x", true);
    EXPECT_FALSE(result.success);
    EXPECT_FALSE(result.error.isEmpty());
    EXPECT_FALSE(rig.controller->canUndo());
}

TEST(ControllerEquations, AppliedExpressionMakesAnUndoableEquationLane)
{
    ControllerRig rig;
    auto& c = *rig.controller;
    // Starting from Drawn lets the undo below show the earlier content type coming back, which
    // reads as the number 1.
    rig.lane(1).contentType = dsp_core::LaneMixer::ContentType::Drawn;
    std::vector<std::string> texts;
    // The token keeps the subscription alive for the whole test. Every payload is collected so
    // that the test can require exactly one event with the applied text.
    auto token = c.subscribe<tfe::events::EquationTextChanged>([&](const auto& e) { texts.push_back(e.equationText.toStdString()); });

    const auto result = c.applyUnifiedExpression("tanh(2x)", true);
    ASSERT_TRUE(result.success) << result.error;
    EXPECT_TRUE(result.error.isEmpty());
    EXPECT_EQ(static_cast<int>(rig.lane(1).contentType), 3);
    EXPECT_EQ(rig.lane(1).equationText, "tanh(2x)");
    EXPECT_NEAR(peakOf(curveOf(rig.lane(1))), 1.0, 1e-12);
    EXPECT_EQ(texts, std::vector<std::string> { "tanh(2x)" });
    EXPECT_EQ(c.getUndoDescription(), "Apply Unified Expression");
    c.undo();
    EXPECT_EQ(static_cast<int>(rig.lane(1).contentType), 1);
    EXPECT_TRUE(rig.lane(1).equationText.isEmpty());
    rig.settle();
}

TEST(ControllerMorph, PositionsAreClampedAndCoalesced)
{
    ControllerRig rig;
    auto& c = *rig.controller;
    // The x term is multiplied by 0 and normalize is off, so the curve is flat at the morph value
    // m. Any sample then reads back the position that was actually applied.
    ASSERT_TRUE(c.applyUnifiedExpression("0*x + m", false).success);

    // Pairs of sent and expected positions: 1.7 is clamped to 1.0, -0.2 is clamped to 0.0, and 0.3
    // passes through unchanged.
    for (const auto& [sent, applied] : std::vector<std::pair<double, double>> { { 1.7, 1.0 }, { -0.2, 0.0 }, { 0.3, 0.3 } })
    {
        c.setMorphPosition(sent);
        rig.settle();
        EXPECT_EQ(c.getMorphPosition(), applied);
        EXPECT_NEAR(rig.lane(1).curve[5000], applied, 1e-12) << "the installed slot keeps normalize off";
    }

    c.setMorphPosition(std::numeric_limits<double>::quiet_NaN());
    rig.settle();
    EXPECT_EQ(c.getMorphPosition(), 0.3) << "a NaN position is ignored";

    // A thousand positions rising to 0.6 (the last is 999 / 999 * 0.6) are sent with no settle
    // between them. The mixer version may rise by at most 2, so the controller must merge them and
    // render only the latest.
    const auto versionBefore = rig.mixer.getVersion();
    for (int i = 0; i < 1000; ++i)
        c.setMorphPosition(i / 999.0 * 0.6);
    rig.settle();
    EXPECT_NEAR(c.getMorphPosition(), 0.6, 1e-12);
    EXPECT_NEAR(rig.lane(1).curve[0], 0.6, 1e-12);
    EXPECT_NEAR(rig.lane(1).curve[16383], 0.6, 1e-12);
    EXPECT_LE(rig.mixer.getVersion() - versionBefore, 2u) << "a thousand positions render once";
}

TEST(ControllerMorph, UndoneTextIsRecompiledWithNormalizeOn)
{
    ControllerRig rig;
    auto& c = *rig.controller;
    ASSERT_TRUE(c.applyUnifiedExpression("0.5*x", true).success); // peak 1 after normalising
    ASSERT_TRUE(c.applyUnifiedExpression("0.5*x*m", false).success);
    c.undo();
    rig.settle();
    EXPECT_EQ(rig.lane(1).equationText, "0.5*x");
    // The curve is zeroed by hand so that the morph render has to compile the undone text again.
    // If normalize were off for it, the last sample would read 0.5 instead of 1.
    rig.mixer.setLaneCurve(1, std::vector<double>(16384, 0.0));
    c.setMorphPosition(0.5);
    rig.settle();
    EXPECT_NEAR(rig.lane(1).curve[16383], 1.0, 1e-12);
}

TEST(ControllerMorph, NoEquationLanesMeansNothingIsPublished)
{
    ControllerRig rig;
    // The default rig has no equation lanes, so a morph move must leave the mixer version
    // unchanged.
    const auto version = rig.mixer.getVersion();
    rig.controller->setMorphPosition(0.4);
    rig.settle();
    EXPECT_EQ(rig.mixer.getVersion(), version);
    EXPECT_EQ(rig.controller->getEquationLaneRenderer().getLastRenderedLaneCount(), 0);
}

TEST(ControllerMorph, SplineLanesFollowTheirGestures)
{
    ControllerRig rig;
    auto& c = *rig.controller;
    // Both lanes become splines with three anchors. Only lane 1's middle anchor gets a home and a
    // two-sample gesture, so only lane 1 has a motion to follow when the morph moves to 1.0.
    for (int index : { 1, 2 })
    {
        auto& lane = rig.lane(index);
        lane.contentType = dsp_core::LaneMixer::ContentType::Spline;
        dsp_core::SplineAnchorPoint mid(0.0, 0.0);
        if (index == 1)
        {
            mid.homeX = 0.0;
            mid.homeY = 0.0;
            mid.gesture = { { 0.0, 0.0 }, { 0.0, 0.5 } };
        }
        lane.splineAnchors = { dsp_core::SplineAnchorPoint(-1.0, -1.0), mid, dsp_core::SplineAnchorPoint(1.0, 1.0) };
    }
    const auto still = curveOf(rig.lane(2));
    const auto moving = curveOf(rig.lane(1));
    int splineEvents = 0;
    auto token = c.subscribeSplineChanged([&](const auto&) { ++splineEvents; });
    c.setMorphPosition(1.0);
    rig.settle();
    EXPECT_NE(curveOf(rig.lane(1)), moving);
    EXPECT_EQ(curveOf(rig.lane(2)), still) << "no gesture with two samples: curve kept";
    EXPECT_EQ(splineEvents, 1) << "lane 1 is selected and a spline lane";
}

TEST(ControllerMorph, ModulatedMorphNeverMonopolisesTheMessageThread)
{
    ControllerRig rig;
    auto& c = *rig.controller;
    // Each lane is selected before its apply, so all ten lanes end up with a morph-dependent
    // equation that every morph move must render.
    for (int i = 0; i < 10; ++i)
    {
        c.selectLane(i);
        ASSERT_TRUE(c.applyUnifiedExpression("sin(3*x + m)", true).success);
    }

    std::atomic<bool> otherMessageRan { false };
    std::atomic<bool> audioStopped { false };
    std::atomic<bool> audioTimedOut { false };
    // Sends positions with no pause between calls, stepping by 0.001 and wrapping to 0 once past
    // 0.99. The loop ends only once the message posted after the thousandth call has run.
    std::thread audio([&]
    {
        const auto start = std::chrono::steady_clock::now();
        double morph = 0.0;
        int calls = 0;
        while (!otherMessageRan.load())
        {
            morph = morph > 0.99 ? 0.0 : morph + 0.001;
            c.setMorphPosition(morph);
            // Once the morph loop is going, another message is posted behind it.
            if (++calls == 1000)
                juce::MessageManager::callAsync([&] { otherMessageRan = true; });
            // The 20-second cap keeps a starved message from hanging the test. Hitting the cap
            // sets audioTimedOut, which fails the final check.
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(20))
            {
                audioTimedOut = true;
                break;
            }
        }
        audioStopped = true;
    });

    // The message loop may keep draining while updates keep arriving; what matters
    // is that the other message is not starved behind them.
    pumpUntil([&] { return audioStopped.load(); }, 30000);
    // The thread is joined before the atomics are checked and before the rig it calls into goes
    // out of scope.
    audio.join();
    EXPECT_TRUE(otherMessageRan.load());
    EXPECT_FALSE(audioTimedOut.load());
    rig.settle();
}
