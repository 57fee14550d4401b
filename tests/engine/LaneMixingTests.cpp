/*
 * Checks LaneMixer::mix in its three mixer modes, the standalone sampleCurveLinear helper, and
 * HarmonicBasis's shared tables. mixOf prefills the output, and each result is compared index by
 * index against a closed-form curve built with gridX. Blend and Scan results are normalised to
 * peak 1. Series passes x through each lane's curve at a drive set by that lane's weight.
 */
#include "engine/LaneMixer.h"
#include "tests/engine/ContentTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using dsp_core::LaneMixer;
using dsp_core::gridX;
using dsp_core::transferTableSize;
using content_test::keepLanes;

namespace
{
using Table = std::vector<double>;

Table mixOf(const LaneMixer& mixer)
{
    // -123 lies far outside every expected value, so any index that mix() leaves unwritten fails
    // the comparison.
    Table out(static_cast<std::size_t>(transferTableSize), -123.0);
    mixer.mix(out.data());
    return out;
}

double maxMixDeviation(const Table& table, const std::function<double(int)>& expected)
{
    double worst = 0.0;
    for (int i = 0; i < transferTableSize; ++i)
        worst = std::max(worst, std::abs(table[static_cast<std::size_t>(i)] - expected(i)));
    return worst;
}

double peakOf(const Table& table)
{
    double peak = 0.0;
    for (double v : table)
        peak = std::max(peak, std::abs(v));
    return peak;
}

} // namespace

TEST(LaneMixing, BlendOfTheDefaultLanes)
{
    LaneMixer mixer;
    // At blend amount 0 only lane 0 sounds, and its H1 curve is the identity.
    EXPECT_LT(maxMixDeviation(mixOf(mixer), [](int i) { return gridX(i); }), 1e-12);

    mixer.setBlendAmount(1.0);
    const auto mixed = mixOf(mixer);
    // The expected full blend is x from lane 0 plus each odd harmonic from 3 to 19 at its default
    // blend depth (1, 0.5, 0.25, ...), divided by its own peak.
    const auto raw = [](int i) {
        const double x = gridX(i);
        double sum = x;
        double w = 1.0;
        for (int n = 3; n <= 19; n += 2, w *= 0.5)
            sum += w * std::sin(n * std::asin(std::clamp(x, -1.0, 1.0)));
        return sum;
    };
    double peak = 0.0;
    for (int i = 0; i < transferTableSize; ++i)
        peak = std::max(peak, std::abs(raw(i)));
    EXPECT_LT(maxMixDeviation(mixed, [&](int i) { return raw(i) / peak; }), 1e-9);
    EXPECT_NEAR(peakOf(mixed), 1.0, 1e-12);
}

TEST(LaneMixing, BlendSkipsSilentNegativeAndNonFiniteWeights)
{
    LaneMixer mixer;
    mixer.setLaneAmplitude(0, 0.0);
    // With lane 0 silenced every lane has weight 0, and the mix writes exact zeros rather than
    // normalising by a zero peak.
    EXPECT_EQ(mixOf(mixer), Table(static_cast<std::size_t>(transferTableSize), 0.0));

    // A negative amplitude counts as silent.
    mixer.setLaneAmplitude(1, -0.5);
    EXPECT_EQ(mixOf(mixer), Table(static_cast<std::size_t>(transferTableSize), 0.0));

    // Weights written directly (as a state restore does) are sanitised by the mix.
    mixer.getLane(2).amplitude = std::nan("");
    mixer.getLane(3).amplitude = INFINITY;
    mixer.setLaneAmplitude(4, 0.25);
    const auto mixed = mixOf(mixer);
    // Only lane 4 has a usable weight, and its H9 curve already peaks at 1, so normalising 0.25
    // times that curve gives the curve back.
    EXPECT_LT(maxMixDeviation(mixed, [&](int i) { return mixer.getLane(4).curve[static_cast<std::size_t>(i)]; }), 1e-12);
}

TEST(LaneMixing, NonFiniteCurveValuesNeverReachTheTable)
{
    for (auto mode : { LaneMixer::MixerMode::Blend, LaneMixer::MixerMode::Scan, LaneMixer::MixerMode::Series })
    {
        SCOPED_TRACE(static_cast<int>(mode));
        LaneMixer mixer;
        mixer.setMixerMode(mode);
        // Poison three entries, including the last one (16383), then store the curve. The mix must
        // stay finite in every mode, while the rest of the curve still comes through above 0.5.
        auto curve = mixer.getLane(0).curve;
        curve[100] = std::nan("");
        curve[9000] = INFINITY;
        curve[16383] = -INFINITY;
        mixer.setLaneCurve(0, curve);
        const auto mixed = mixOf(mixer);
        for (double v : mixed)
            ASSERT_TRUE(std::isfinite(v));
        EXPECT_GT(peakOf(mixed), 0.5);
    }
}

TEST(LaneMixing, ScanInterpolatesBetweenNeighbouringLanes)
{
    LaneMixer mixer;
    keepLanes(mixer, 3);
    mixer.setMixerMode(LaneMixer::MixerMode::Scan);
    // The three lanes hold the constants 0.1, 0.2 and 0.3.
    for (int l = 0; l < 3; ++l)
        mixer.setLaneCurve(l, Table(static_cast<std::size_t>(transferTableSize), 0.1 * (l + 1)));
    mixer.getLane(2).curve[0] = -0.6; // makes the peak of lane 2 0.6

    struct Case
    {
        double scan;
        std::function<double(int)> expected;
    };
    // Scan 0.75 sits 1.5 lanes in, halfway between lanes 1 and 2. Entry 0 is 0.5·0.2 + 0.5·(-0.6)
    // = -0.2 and every other entry is 0.25, which normalise by 0.25 to -0.8 and 1. At 1.0, lane 2
    // alone gives -0.6 and 0.3 over a peak of 0.6. At 0.0, lane 0's 0.1 normalises to 1.
    const Case cases[] = {
        { 0.75, [](int i) { return i == 0 ? -0.2 / 0.25 : 1.0; } },
        { 1.0, [](int i) { return i == 0 ? -1.0 : 0.5; } },
        { 0.0, [](int) { return 1.0; } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.scan);
        mixer.setScanPosition(c.scan);
        EXPECT_LT(maxMixDeviation(mixOf(mixer), c.expected), 1e-12);
    }
}

TEST(LaneMixing, ScanWithOneShortLaneFillsTheRestWithZeros)
{
    LaneMixer mixer;
    keepLanes(mixer, 1);
    mixer.setMixerMode(LaneMixer::MixerMode::Scan);
    // The 100-entry curve fills the first 100 entries (0.5, normalised to 1), and the rest of the
    // table is zero.
    mixer.getLane(0).curve.assign(100, 0.5); // written directly, shorter than the table
    const auto mixed = mixOf(mixer);
    EXPECT_DOUBLE_EQ(mixed[99], 1.0);
    EXPECT_DOUBLE_EQ(mixed[100], 0.0);
    EXPECT_DOUBLE_EQ(mixed[16383], 0.0);
}

TEST(LaneMixing, SeriesDrivesEachLaneByItsWeight)
{
    LaneMixer mixer;
    keepLanes(mixer, 1);
    mixer.setMixerMode(LaneMixer::MixerMode::Series);
    mixer.setLaneHarmonic(0, 3, 1.0);

    // The three checks give drives of 1, 4 and 0.25 for weights 0.5, 1 and 0. At a drive of 4,
    // inputs beyond ±1 are clamped before the curve is read.
    mixer.setLaneAmplitude(0, 0.5);
    const auto h3 = [](double x) { return std::sin(3.0 * std::asin(std::clamp(x, -1.0, 1.0))); };
    EXPECT_LT(maxMixDeviation(mixOf(mixer), [&](int i) { return h3(gridX(i)); }), 1e-6);

    mixer.setLaneAmplitude(0, 1.0);
    EXPECT_LT(maxMixDeviation(mixOf(mixer), [&](int i) { return h3(std::clamp(4.0 * gridX(i), -1.0, 1.0)); }), 1e-6);

    // Weight 0 still takes part, driven at a quarter.
    mixer.setLaneAmplitude(0, 0.0);
    const auto quarter = mixOf(mixer);
    double rawPeak = 0.0;
    for (int i = 0; i < transferTableSize; ++i)
        rawPeak = std::max(rawPeak, std::abs(h3(0.25 * gridX(i))));
    EXPECT_LT(maxMixDeviation(quarter, [&](int i) { return h3(0.25 * gridX(i)) / rawPeak; }), 1e-6);
}

TEST(LaneMixing, SeriesSkipsEmptyLanesAndStaysFiniteWithNaNWeights)
{
    LaneMixer mixer;
    keepLanes(mixer, 2);
    mixer.setMixerMode(LaneMixer::MixerMode::Series);
    mixer.setLaneAmplitude(0, 0.5);
    // Lane 1 is emptied, so only lane 0's identity curve at drive 1 remains, and the output is x.
    mixer.getLane(1).curve.clear();
    EXPECT_LT(maxMixDeviation(mixOf(mixer), [](int i) { return gridX(i); }), 1e-9);

    mixer.getLane(0).amplitude = std::nan("");
    for (double v : mixOf(mixer))
        ASSERT_TRUE(std::isfinite(v));
}

TEST(LaneMixing, SampleCurveLinear)
{
    std::vector<double> curve(static_cast<std::size_t>(transferTableSize));
    for (int i = 0; i < transferTableSize; ++i)
        curve[static_cast<std::size_t>(i)] = gridX(i) * gridX(i);

    struct Case
    {
        double x;
        double expected;
    };
    // On an even number of grid points, x = 0 falls midway between entries 8191 and 8192. Inputs
    // beyond ±1 take the end values (both 1 here), and NaN gives 0.
    const double between = 0.5 * (curve[8191] + curve[8192]);
    const Case cases[] = { { -1.0, 1.0 }, { 1.0, 1.0 }, { 0.0, between }, { 7.0, 1.0 }, { -7.0, 1.0 }, { std::nan(""), 0.0 } };
    for (const auto& c : cases)
        EXPECT_NEAR(dsp_core::sampleCurveLinear(curve, c.x), c.expected, 1e-12) << c.x;
}

TEST(HarmonicBasis, MixersShareOneGridBasisMadeAgainOnlyAfterTheLastHolderLetItGo)
{
    std::weak_ptr<const dsp_core::HarmonicBasis> seen;
    {
        dsp_core::LaneMixer first, second;
        // Mixers built with the same harmonic count share one basis through onGrid, while another
        // count (40) gets its own. Once every mixer and holder is gone, the weak reference
        // expires, and the next onGrid call builds a fresh, ready basis.
        EXPECT_EQ(&first.getHarmonicBasis(), &second.getHarmonicBasis());
        const auto held = dsp_core::HarmonicBasis::onGrid(dsp_core::LaneMixer::numHarmonics);
        EXPECT_EQ(held.get(), &first.getHarmonicBasis());
        EXPECT_NE(dsp_core::HarmonicBasis::onGrid(40).get(), held.get());
        seen = held;
    }
    EXPECT_TRUE(seen.expired()) << "the tables outlived every mixer";
    const auto again = dsp_core::HarmonicBasis::onGrid(dsp_core::LaneMixer::numHarmonics);
    ASSERT_TRUE(again->isReady());
    EXPECT_EQ(again->getMaxHarmonic(), dsp_core::LaneMixer::numHarmonics);
    EXPECT_NEAR(again->getTable(7)[1000], dsp_core::HarmonicBasis::shape(7, gridX(1000)), 1e-9);
}

TEST(HarmonicBasis, EvaluatesFromItsTables)
{
    dsp_core::HarmonicBasis basis(200);
    EXPECT_FALSE(basis.isReady());
    // Coefficients are indexed by harmonic number, so covering harmonics 0 to 200 takes 201
    // entries. Here c selects H3 alone.
    std::vector<double> c(201, 0.0);
    c[3] = 1.0;
    // Before precompute the shapes are computed directly.
    EXPECT_NEAR(basis.evaluate(0.3, c), std::sin(3.0 * std::asin(0.3)), 1e-12);

    basis.precompute(-1.0, 1.0);
    ASSERT_TRUE(basis.isReady());
    EXPECT_EQ(basis.getTableSize(), transferTableSize);
    // A 200-entry vector, one fewer than harmonics 0 to 200, evaluates to 0 here.
    EXPECT_DOUBLE_EQ(basis.evaluate(0.3, std::vector<double>(200, 1.0)), 0.0);

    // After precompute, evaluation uses the nearest grid entry. (0.3 + 1)·16383/2 = 10648.95
    // rounds to 10649, so the result is H3 at gridX(10649) rather than at 0.3 exactly.
    const int j = static_cast<int>(std::lround((0.3 + 1.0) * 16383 * 0.5));
    EXPECT_NEAR(basis.evaluate(0.3, c), std::sin(3.0 * std::asin(gridX(j))), 1e-12);

    // Every table agrees with the direct formula.
    double worst = 0.0;
    for (int n = 0; n <= 200; ++n)
        for (int i = 0; i < transferTableSize; i += 97)
            worst = std::max(worst, std::abs(basis.getTable(n)[i] - dsp_core::HarmonicBasis::shape(n, gridX(i))));
    EXPECT_LT(worst, 1e-9);
    // A NaN input evaluates to 0.
    EXPECT_DOUBLE_EQ(basis.evaluate(std::nan(""), c), 0.0);
}
