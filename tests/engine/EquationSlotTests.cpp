/*
 * Checks how equation text is split and how EquationSlot compiles and renders it onto the
 * transfer-table grid. parseEquationText splits at the first semicolon into a base expression and
 * a harmonic amplitude expression. compile stores the text, the mode and the normalize flag.
 * render fills a vector of N points at a given morph value, either by evaluating the base
 * expression at each grid point or by summing basis shapes weighted by the amplitude computed for
 * each n. Every render here shares one 40-harmonic basis precomputed over -1 to 1.
 */
#include "engine/EquationSlot.h"
#include "engine/HarmonicBasis.h"
#include "engine/TableGrid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using dsp_core::EquationSlot;
using dsp_core::HarmonicBasis;

namespace
{
constexpr int N = dsp_core::transferTableSize;
using dsp_core::gridX;

// Built once on first use and shared by every test: 40 harmonics precomputed over the full input
// range -1 to 1, matching the cap that harmonic mode applies.
const HarmonicBasis& controllerBasis()
{
    static const HarmonicBasis basis = []
    {
        HarmonicBasis b(40);
        b.precompute(-1.0, 1.0);
        return b;
    }();
    return basis;
}

double harmonicShape(int n, double x)
{
    return HarmonicBasis::shape(n, x);
}
} // namespace

TEST(EquationText, SplitsAtSemicolonAndDetectsTheInputVariable)
{
    struct Case
    {
        const char* text;
        const char* base;
        const char* harmonic;
    };
    // Only the first semicolon splits: text after a second one is dropped, parts are trimmed, and
    // an empty or blank part counts as absent. Without a semicolon the text is a base expression
    // when an x or X appears anywhere in it, so exp(-n) is base while 1/n is harmonic.
    const Case cases[] = {
        { "tanh(2x)", "tanh(2x)", nullptr },
        { "  1/n  ", nullptr, "1/n" },
        { "exp(-n)", "exp(-n)", nullptr }, // the x inside exp counts
        { "X*2", "X*2", nullptr },
        { "x; 1/n", "x", "1/n" },
        { ";1/n", nullptr, "1/n" },
        { "x;", "x", nullptr },
        { "sin(n);cos(n);ignored", "sin(n)", "cos(n)" },
        { ";", nullptr, nullptr },
        { "   ", nullptr, nullptr },
        { "", nullptr, nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        const auto parsed = dsp_core::parseEquationText(c.text);
        // A null entry in the table means the expression is absent and its string is expected to
        // be empty.
        EXPECT_EQ(parsed.hasBaseExpression, c.base != nullptr);
        EXPECT_EQ(parsed.hasHarmonicExpression, c.harmonic != nullptr);
        EXPECT_EQ(parsed.baseExpression, juce::String(c.base != nullptr ? c.base : ""));
        EXPECT_EQ(parsed.harmonicExpression, juce::String(c.harmonic != nullptr ? c.harmonic : ""));
    }
}

TEST(EquationSlot, CompileAndRenderConformance)
{
    struct Case
    {
        const char* text;
        bool normalize;
        double morph;
        bool compiles;
        bool harmonicMode;
        bool renders;
        std::function<double(int)> expected; // checked at every point when set
    };
    // Normalised cases are divided by their peak magnitude: tanh(2x) becomes tanh(2x)/tanh(2), and
    // x*0 + m at m 0.25 becomes 1, while an all-zero x*0 stays 0. log(x) and x + inf compile but
    // fail at the first grid point, x = -1, so every checked point is 0. 1/x rendering
    // successfully shows that no grid point is exactly zero.
    const Case cases[] = {
        { "tanh(2x)", false, 0.0, true, false, true, [](int i) { return std::tanh(2.0 * gridX(i)); } },
        { "TANH(2X)", false, 0.0, true, false, true, [](int i) { return std::tanh(2.0 * gridX(i)); } },
        { "tanh(2x)", true, 0.0, true, false, true, [](int i) { return std::tanh(2.0 * gridX(i)) / std::tanh(2.0); } },
        { "x*pi", false, 0.0, true, false, true, [](int i) { return gridX(i) * M_PI; } },
        { "exp(-n)", false, 0.0, true, false, true, [](int) { return 1.0; } },
        { "x; 1/n", false, 0.0, true, false, true, [](int i) { return gridX(i); } },
        { "m", false, 0.25, true, true, true, nullptr },
        { "x*0 + m", false, 0.25, true, false, true, [](int) { return 0.25; } },
        { "x*0 + m", true, 0.25, true, false, true, [](int) { return 1.0; } },
        { "x*0", true, 0.0, true, false, true, [](int) { return 0.0; } },
        { "1/x", false, 0.0, true, false, true, [](int i) { return 1.0 / gridX(i); } },
        { "log(x)", false, 0.0, true, false, false, [](int) { return 0.0; } },
        { "x + inf", false, 0.0, true, false, false, [](int) { return 0.0; } },
        { "x;", false, 0.0, true, false, true, [](int i) { return gridX(i); } },
        { "   ", true, 0.0, false, false, false, nullptr },
        { ";", true, 0.0, false, false, false, nullptr },
        { "tanh(2x", true, 0.0, false, false, false, nullptr },
        { "foo(x)", true, 0.0, false, false, false, nullptr },
        // Nothing that could run without end or allocate without bound.
        { "while (true) { x }", true, 0.0, false, false, false, nullptr },
        { "for (var i := 0; i < 10; i += 1) { x }", true, 0.0, false, false, false, nullptr },
        { "repeat x until (false)", true, 0.0, false, false, false, nullptr },
        { "var v[10] := {0}", true, 0.0, false, false, false, nullptr },
        { "if (x > 0, x, -x)", false, 0.0, true, false, true, [](int i) { return std::abs(gridX(i)); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EquationSlot slot;
        ASSERT_EQ(slot.compile(c.text, c.normalize), c.compiles);
        EXPECT_EQ(slot.isCompiled(), c.compiles);
        EXPECT_EQ(slot.text, c.compiles ? juce::String(c.text) : juce::String());
        EXPECT_EQ(slot.harmonicMode, c.harmonicMode);
        EXPECT_EQ(slot.normalize, c.normalize);

        // Pre-filled with three 7s so the test can show that a slot with nothing compiled returns
        // false without resizing or writing out.
        std::vector<double> out(3, 7.0);
        const bool rendered = slot.render(c.morph, controllerBasis(), out);
        ASSERT_EQ(rendered, c.renders);
        if (!c.compiles)
        {
            EXPECT_EQ(out, std::vector<double>(3, 7.0)) << "an empty slot leaves out untouched";
            continue;
        }
        // A compiled slot resizes out to N even when its render fails.
        ASSERT_EQ(out.size(), (size_t) N);
        if (c.expected)
            for (int i = 0; i < N; i += 97)
                ASSERT_NEAR(out[(size_t) i], c.expected(i), 1e-9) << "point " << i;
    }
}

TEST(EquationSlot, NormalisedTanhIsOddWithUnitPeak)
{
    EquationSlot slot;
    ASSERT_TRUE(slot.compile("tanh(2x)", true));
    std::vector<double> out;
    ASSERT_TRUE(slot.render(0.0, controllerBasis(), out));
    double peak = 0.0;
    for (double v : out)
        peak = std::max(peak, std::abs(v));
    // Normalisation makes the largest magnitude exactly 1, and because tanh is odd the two ends
    // are exact negatives of each other.
    EXPECT_DOUBLE_EQ(peak, 1.0);
    EXPECT_DOUBLE_EQ(out.front(), -out.back());
}

TEST(EquationSlot, HarmonicModeSumsTheFirstFortyHarmonics)
{
    EquationSlot slot;
    ASSERT_TRUE(slot.compile("1/n", false));
    ASSERT_TRUE(slot.harmonicMode);
    std::vector<double> out;
    ASSERT_TRUE(slot.render(0.0, controllerBasis(), out));
    for (int i : { 0, 1234, 8191, 8192, 12000, N - 1 })
    {
        double expected = 0.0;
        // At morph 0 each harmonic k gets amplitude 1/k, so each point is the sum of shape(k, x)/k
        // for k from 1 to 40.
        for (int k = 1; k <= 40; ++k)
            expected += harmonicShape(k, gridX(i)) / k;
        EXPECT_NEAR(out[(size_t) i], expected, 1e-9) << i;
    }

    // A wider basis still gets no harmonics above 40.
    HarmonicBasis wide(60);
    wide.precompute(-1.0, 1.0);
    std::vector<double> wideOut;
    ASSERT_TRUE(slot.compile("1", false));
    ASSERT_TRUE(slot.render(0.0, wide, wideOut));
    double expected = 0.0;
    for (int k = 1; k <= 40; ++k)
        expected += harmonicShape(k, gridX(100));
    EXPECT_NEAR(wideOut[100], expected, 1e-9);
}

TEST(EquationSlot, MorphVariableReachesHarmonicAmplitudes)
{
    EquationSlot slot;
    // The leading semicolon makes this a harmonic expression. At m = 0 only n = 3 has amplitude 1;
    // at m = 1 only n = 1 does, and the first harmonic's shape is x itself.
    ASSERT_TRUE(slot.compile(";m*(n==1) + (1-m)*(n==3)", false));
    std::vector<double> atZero, atOne;
    ASSERT_TRUE(slot.render(0.0, controllerBasis(), atZero));
    ASSERT_TRUE(slot.render(1.0, controllerBasis(), atOne));
    for (int i : { 0, 4000, 9000, N - 1 })
    {
        EXPECT_NEAR(atZero[(size_t) i], harmonicShape(3, gridX(i)), 1e-9);
        EXPECT_NEAR(atOne[(size_t) i], gridX(i), 1e-9);
    }
}

TEST(EquationSlot, NonFiniteValuesFailTheRender)
{
    std::vector<double> out;
    EquationSlot slot;

    // A non-finite harmonic amplitude leaves the curve all zeros.
    ASSERT_TRUE(slot.compile("1/(n-3)", false));
    // The amplitude 1/(n-3) is infinite at n = 3, so the harmonic render fails as a whole.
    EXPECT_FALSE(slot.render(0.0, controllerBasis(), out));
    EXPECT_EQ(out, std::vector<double>(N, 0.0));

    // Finite amplitudes whose sum overflows are a failed render, not NaN.
    ASSERT_TRUE(slot.compile("1e308", true));
    // Forty shapes, each scaled by 1e308, sum past the double range.
    EXPECT_FALSE(slot.render(0.0, controllerBasis(), out));
    for (double v : out)
        ASSERT_TRUE(std::isfinite(v));

    // Base mode stops at the first bad point: earlier values stay, later are 0.
    ASSERT_TRUE(slot.compile("1/(x <= 0)", false));
    // 1/(x <= 0) is 1 while x is negative and becomes a division by zero from point 8192 on, so
    // the grid's midpoint falls between 8191 and 8192.
    EXPECT_FALSE(slot.render(0.0, controllerBasis(), out));
    EXPECT_EQ(out[0], 1.0);
    EXPECT_EQ(out[8191], 1.0);
    EXPECT_EQ(out[8192], 0.0);
}

TEST(EquationSlot, FailedRecompileEmptiesTheSlot)
{
    EquationSlot slot;
    ASSERT_TRUE(slot.compile("x", true));
    // A trailing operator fails to parse, and the x compiled earlier does not survive the failed
    // compile.
    EXPECT_FALSE(slot.compile("x +", false));
    EXPECT_FALSE(slot.isCompiled());
    EXPECT_TRUE(slot.text.isEmpty());
    std::vector<double> out;
    EXPECT_FALSE(slot.render(0.5, controllerBasis(), out));
    EXPECT_TRUE(out.empty());
}
