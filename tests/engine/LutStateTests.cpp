/*
 * Exercises a three-table lookup state. A writer fills the table that beginWrite hands out and
 * publishes it, and the audio side takes it over with acquirePendingTable, which starts a
 * crossfade stepped by advanceCrossfade. Lookups, slopes and crossfaded reads take the table as an
 * argument, so most tests build a standalone copy with makeTable and query it through any
 * LutState. The cases cover edge extension, soft clipping, non-finite input, crossfade length per
 * sample rate, index rotation on hand-over, and baking a mix that arrives mid-crossfade. They also
 * check that the audio path allocates nothing and that a concurrent writer never produces a torn
 * table.
 */
#include "engine/SeamlessTransferFunction.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

using dsp_core::LaneMixer;
using dsp_core::gridX;
using dsp_core::transferTableSize;
using LutState = dsp_core::SeamlessTransferFunction::LutState;
using LutTable = dsp_core::SeamlessTransferFunction::LutTable;

namespace
{
// publish takes the edge mode as a plain int, so the enum values are converted once here.
constexpr int clampMode = static_cast<int>(LaneMixer::EdgeMode::Clamp);
constexpr int linearMode = static_cast<int>(LaneMixer::EdgeMode::Linear);
constexpr int mirrorMode = static_cast<int>(LaneMixer::EdgeMode::Mirror);

// Publishes a table through the writer protocol.
void publishTable(LutState& state, const std::function<double(double)>& f, int edgeMode = clampMode,
                  bool softClip = false)
{
    // Passing true hands out a table even while an earlier one is still pending, so calling this
    // twice replaces the pending table; ASSERT_NE returns from this void helper if no table comes
    // back.
    auto* table = state.beginWrite(true);
    ASSERT_NE(table, nullptr);
    // Each slot i is filled with f sampled at gridX(i).
    for (int i = 0; i < transferTableSize; ++i)
        table->values[static_cast<std::size_t>(i)] = f(gridX(i));
    state.publish(edgeMode, softClip);
}

// Builds the table in a throwaway state and returns it by value, so the copy stays valid after the
// state is destroyed; right after publish the written table is the one at the back index.
LutTable makeTable(const std::function<double(double)>& f, int edgeMode, bool softClip = false)
{
    LutState state;
    publishTable(state, f, edgeMode, softClip);
    return state.getTable(state.getBackIndex());
}

double identityCurve(double x)
{
    return x;
}
} // namespace

// The spline returns its second point at t = 0 and its third at t = 1; with the evenly spaced
// points 0, 1, 2, 3 the half-way value is the midpoint 1.5.
TEST(LutState, CatmullRomPassesThroughItsMiddlePoints)
{
    EXPECT_DOUBLE_EQ(dsp_core::catmullRom(0.0, 1.0, 3.0, 4.0, 0.0), 1.0);
    EXPECT_DOUBLE_EQ(dsp_core::catmullRom(0.0, 1.0, 3.0, 4.0, 1.0), 3.0);
    EXPECT_DOUBLE_EQ(dsp_core::catmullRom(0.0, 1.0, 2.0, 3.0, 0.5), 1.5);
}

TEST(LutState, IdentityLookupInEveryEdgeMode)
{
    LutState state;
    struct Case
    {
        int mode;
        double at1_5;
    };
    // At 1.5 the modes differ: clamp holds the end value 1.0, mirror reflects 1.5 about 1 to 0.5,
    // and linear continues the identity to 1.5; at −1.5 each result is the negative of these.
    const Case cases[] = { { clampMode, 1.0 }, { mirrorMode, 0.5 }, { linearMode, 1.5 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        const auto table = makeTable(identityCurve, c.mode);
        // Within one edgeStep of either end, clamp and mirror are allowed 1e-4 error; linear mode
        // uses zero here, so it must stay within 1e-12 all the way to ±1.
        const double edgeStep = c.mode == linearMode ? 0.0 : 2.0 / 16383.0;
        for (double x = -1.0; x <= 1.0; x += 0.001)
        {
            const bool nearEnd = std::abs(x) > 1.0 - edgeStep;
            EXPECT_NEAR(state.lookup(table, x), x, nearEnd ? 1e-4 : 1e-12) << x;
        }
        EXPECT_NEAR(state.lookup(table, 1.5), c.at1_5, 1e-9);
        EXPECT_NEAR(state.lookup(table, -1.5), -c.at1_5, 1e-9);
    }
}

TEST(LutState, LinearSlopesAreStampedClampedAndTheResultLimited)
{
    LutState state;
    // The curve is flat except for a jump to 20 at the right end: the stamped right slope comes
    // out as 16, the flat left side gives 0, and reads far to the right, even at 1e300, stop at
    // linearLimit.
    const auto steep = makeTable([](double x) { return x > 0.9999 ? 20.0 : 0.0; }, linearMode);
    EXPECT_DOUBLE_EQ(steep.slopeRight, 16.0);
    EXPECT_DOUBLE_EQ(steep.slopeLeft, 0.0);
    EXPECT_DOUBLE_EQ(state.lookup(steep, 1.5), LutState::linearLimit);
    EXPECT_DOUBLE_EQ(state.lookup(steep, 1e300), LutState::linearLimit);

    // Clamp mode stamps no slopes: both stay 0 even for the identity, whose true slope is 1.
    const auto clamped = makeTable(identityCurve, clampMode);
    EXPECT_DOUBLE_EQ(clamped.slopeLeft, 0.0);
    EXPECT_DOUBLE_EQ(clamped.slopeRight, 0.0);
}

TEST(LutState, NonFiniteAndHugeInputsAreSafeInEveryMode)
{
    LutState state;
    for (int mode : { clampMode, linearMode, mirrorMode })
    {
        for (bool softClip : { false, true })
        {
            // Encodes mode and soft-clip flag as one number, mode times 2 plus 1 when soft clip is
            // on, so a failure names the combination.
            SCOPED_TRACE(mode * 2 + softClip);
            const auto table = makeTable([](double x) { return std::tanh(3.0 * x); }, mode, softClip);
            // NaN input yields exactly 0 from every kind of read instead of propagating.
            EXPECT_EQ(state.lookup(table, std::nan("")), 0.0);
            EXPECT_EQ(state.slope(table, std::nan("")), 0.0);
            EXPECT_EQ(state.lookupCrossfaded(table, table, std::nan(""), 0.5, 0.5), 0.0);
            // Infinite and huge finite inputs must give finite results bounded by linearLimit in
            // each mode, with and without soft clip.
            for (double x : { double(INFINITY), -double(INFINITY), 1e300, -1e300, 3e9, -3e9 })
            {
                const double y = state.lookup(table, x);
                EXPECT_TRUE(std::isfinite(y)) << x;
                EXPECT_LE(std::abs(y), LutState::linearLimit) << x;
                EXPECT_TRUE(std::isfinite(state.slope(table, x))) << x;
                EXPECT_TRUE(std::isfinite(state.lookupCrossfaded(table, table, x, 0.3, 0.7))) << x;
            }
        }
    }
    const auto clamped = makeTable(identityCurve, clampMode);
    // Clamp mode maps ±infinity to the identity table's end values ±1.
    EXPECT_DOUBLE_EQ(state.lookup(clamped, INFINITY), 1.0);
    EXPECT_DOUBLE_EQ(state.lookup(clamped, -INFINITY), -1.0);
}

TEST(LutState, SoftKnee)
{
    LutState state;
    struct Case
    {
        double x;
        double expected;
    };
    // Inputs up to ±0.95 pass unchanged and ±2 land on ±1; the point π/80 past the knee is
    // expected at 0.95 + 0.05·sin(π/4), about 0.9854, between the knee and the ceiling.
    const Case cases[] = {
        { 0.5, 0.5 }, { 0.95, 0.95 }, { -0.95, -0.95 }, { 2.0, 1.0 }, { -2.0, -1.0 },
        { 0.95 + M_PI / 80.0, 0.95 + 0.05 * std::sin(M_PI / 4.0) },
        { -(0.95 + M_PI / 80.0), -(0.95 + 0.05 * std::sin(M_PI / 4.0)) },
    };
    for (const auto& c : cases)
        EXPECT_NEAR(state.softClip(c.x), c.expected, 1e-15) << c.x;

    // These expectations fit the knee shaping the input before the table is read: 2.0 becomes 1.0
    // and reads 0.5 with zero slope, while 0.5 lies below the knee and keeps the table's slope of
    // 0.5.
    const auto kneed = makeTable([](double x) { return 0.5 * x; }, linearMode, true);
    EXPECT_NEAR(state.lookup(kneed, 2.0), 0.5, 1e-12);
    EXPECT_DOUBLE_EQ(state.slope(kneed, 2.0), 0.0);
    EXPECT_NEAR(state.slope(kneed, 0.5), 0.5, 1e-9);
}

TEST(LutState, SlopeOfACurve)
{
    LutState state;
    // The slope of x³ is compared with its derivative 3x² at points inside the range, including 0,
    // where it vanishes.
    const auto cube = makeTable([](double x) { return x * x * x; }, clampMode);
    for (double x : { -0.7, -0.1, 0.0, 0.4, 0.9 })
        EXPECT_NEAR(state.slope(cube, x), 3.0 * x * x, 1e-6) << x;
}

TEST(LutState, CrossfadeWeightAndLength)
{
    LutState state;
    // Before any sample rate is set, the length is 441; afterwards it is about 5 ms of samples:
    // 44100 × 0.005 = 220.5 gives 220, 48000 gives 240 and 768000 gives 3840, while a NaN rate
    // leaves the previous length in place.
    EXPECT_EQ(state.getCrossfadeLength(), 441);
    state.setSampleRate(44100.0);
    EXPECT_EQ(state.getCrossfadeLength(), 220);
    state.setSampleRate(48000.0);
    EXPECT_EQ(state.getCrossfadeLength(), 240);
    state.setSampleRate(768000.0);
    EXPECT_EQ(state.getCrossfadeLength(), 3840);
    state.setSampleRate(std::nan(""));
    EXPECT_EQ(state.getCrossfadeLength(), 3840);

    state.setSampleRate(44100.0);
    publishTable(state, [](double x) { return -x; });
    state.acquirePendingTable();
    ASSERT_TRUE(state.isCrossfading());
    // The weight is the fraction of the 220 steps taken: 110 steps give 0.5, after 219 the
    // crossfade still runs, and the 220th ends it at weight 1.
    EXPECT_DOUBLE_EQ(state.crossfadeWeight(), 0.0);
    for (int i = 0; i < 110; ++i)
        state.advanceCrossfade();
    EXPECT_DOUBLE_EQ(state.crossfadeWeight(), 0.5);
    for (int i = 0; i < 109; ++i)
        state.advanceCrossfade();
    EXPECT_TRUE(state.isCrossfading());
    state.advanceCrossfade();
    EXPECT_FALSE(state.isCrossfading());
    EXPECT_DOUBLE_EQ(state.crossfadeWeight(), 1.0);
}

TEST(LutState, LowerRateEndsARunningCrossfade)
{
    LutState state;
    state.setSampleRate(48000.0);
    publishTable(state, [](double x) { return -x; });
    state.acquirePendingTable();
    for (int i = 0; i < 100; ++i)
        state.advanceCrossfade();
    // After 100 of 240 steps, the new rate gives a 40-sample length that those steps already
    // exceed, and the crossfade is over at once.
    state.setSampleRate(8000.0);
    EXPECT_EQ(state.getCrossfadeLength(), 40);
    EXPECT_FALSE(state.isCrossfading());
}

TEST(LutState, ZeroLengthCrossfadeSwitchesAtOnce)
{
    LutState state;
    // 100 × 0.005 = 0.5 truncates to a zero-length crossfade, so the weight is already 1 right
    // after the hand-over and a single advance ends it.
    state.setSampleRate(100.0);
    ASSERT_EQ(state.getCrossfadeLength(), 0);
    publishTable(state, [](double x) { return -x; });
    state.acquirePendingTable();
    EXPECT_DOUBLE_EQ(state.crossfadeWeight(), 1.0);
    state.advanceCrossfade();
    EXPECT_FALSE(state.isCrossfading());
    EXPECT_NEAR(state.lookup(state.getFrontTable(), 0.5), -0.5, 1e-12);
}

TEST(LutState, HandOverRotatesTheTables)
{
    LutState state;
    // With nothing pending or crossfading, beginWrite(false) hands out a table, and acquiring with
    // nothing pending starts no crossfade.
    EXPECT_FALSE(state.beginWrite(false) == nullptr);
    state.acquirePendingTable(); // nothing pending: no change
    EXPECT_FALSE(state.isCrossfading());

    publishTable(state, [](double x) { return 0.5 * x; });
    EXPECT_TRUE(state.isPending());
    // While a table is pending, beginWrite(false) refuses; only beginWrite(true), as publishTable
    // uses it, may replace that table.
    EXPECT_EQ(state.beginWrite(false), nullptr);
    state.acquirePendingTable();
    EXPECT_FALSE(state.isPending());
    // After the hand-over, the written table is in front at index 2, table 0 is the middle and
    // table 1 the back; the crossfade runs from the middle table toward the front one.
    EXPECT_EQ(state.getFrontIndex(), 2);
    EXPECT_EQ(state.getMiddleIndex(), 0);
    EXPECT_EQ(state.getBackIndex(), 1);
    EXPECT_EQ(state.getFromTable(), &state.getTable(0));
    EXPECT_EQ(state.getToTable(), &state.getTable(2));
    EXPECT_EQ(state.beginWrite(false), nullptr); // crossfading
}

TEST(LutState, TableArrivingMidCrossfadeIsBakedWithoutAJump)
{
    LutState state;
    state.setSampleRate(44100.0);
    publishTable(state, [](double x) { return 0.5 * x; });
    state.acquirePendingTable();
    while (state.crossfadeWeight() < 0.3)
        state.advanceCrossfade();
    const double w = state.crossfadeWeight();

    const auto audible = [&](double x) {
        return state.lookupCrossfaded(*state.getFromTable(), *state.getToTable(), x, 1.0 - w, w);
    };
    const double before = audible(0.4);
    const int oldFront = state.getFrontIndex();
    const int oldMiddle = state.getMiddleIndex();
    // What is heard at slot 12000 at this moment: w parts of the front table and 1 − w parts of
    // the middle one.
    const double expectedMiddle = w * state.getTable(oldFront).values[12000] + (1.0 - w) * state.getTable(oldMiddle).values[12000];

    // A table arriving mid-crossfade makes the hand-over bake that mix into the middle table, move
    // the old front to the back and reset the weight to 0, so the new crossfade starts from what
    // was audible; the baked table also takes the incoming edge mode.
    publishTable(state, [](double x) { return -x; }, linearMode);
    state.acquirePendingTable();
    EXPECT_EQ(state.getMiddleIndex(), oldMiddle);
    EXPECT_EQ(state.getBackIndex(), oldFront);
    EXPECT_DOUBLE_EQ(state.getTable(oldMiddle).values[12000], expectedMiddle);
    EXPECT_EQ(state.getTable(oldMiddle).edgeMode, linearMode);
    EXPECT_DOUBLE_EQ(state.crossfadeWeight(), 0.0);
    const double after = state.lookupCrossfaded(*state.getFromTable(), *state.getToTable(), 0.4, 1.0, 0.0);
    EXPECT_NEAR(after, before, 1e-12);
}

TEST(LutState, AWriterCanReplaceAPendingTable)
{
    LutState state;
    // The second publish overwrites the still-pending first one, so after a full crossfade the
    // front reads −0.5 at 0.5, not 0.125.
    publishTable(state, [](double x) { return 0.25 * x; });
    publishTable(state, [](double x) { return -x; });
    state.acquirePendingTable();
    for (int i = 0; i < state.getCrossfadeLength(); ++i)
        state.advanceCrossfade();
    EXPECT_NEAR(state.lookup(state.getFrontTable(), 0.5), -0.5, 1e-12);
}

TEST(LutState, AudioThreadPathAllocatesNothing)
{
    LutState state;
    const auto table = makeTable(identityCurve, linearMode);
    publishTable(state, [](double x) { return -x; });
    double sink = 0.0;
    // Counting starts after the tables are built and published, so only the hand-over, the reads
    // and the crossfade steps are measured.
    test_support::ScopedAllocationCounter counter;
    state.acquirePendingTable();
    for (int i = 0; i < 1000; ++i)
    {
        const double w = state.crossfadeWeight();
        sink += state.lookupCrossfaded(*state.getFromTable(), *state.getToTable(), i * 0.002 - 1.0, 1.0 - w, w);
        // x = i × 0.01 reaches 9.99, far past the range, so linear extension is on the measured
        // path as well.
        sink += state.lookup(table, i * 0.01) + state.slope(table, i * 0.001);
        state.advanceCrossfade();
    }
    EXPECT_EQ(counter.count(), 0u);
    EXPECT_TRUE(std::isfinite(sink));
}

TEST(LutState, HandOverNeverTearsATableUnderConcurrentWriters)
{
    // The writer keeps replacing pending tables with uniform ones while the audio side
    // takes them over: every table that becomes audible must be uniform.
    LutState state;
    // At 1000 Hz the crossfade is 5 samples long, so each taken table finishes quickly and the
    // loop can take many.
    state.setSampleRate(1000.0);
    std::atomic<bool> running { true };
    std::atomic<int> written { 0 };
    std::thread writer([&] {
        for (int k = 1; running.load(); ++k)
        {
            auto* table = state.beginWrite(true);
            // Each table holds a single value k, so a table mixing two writes would show unequal
            // entries.
            table->values.fill(static_cast<double>(k));
            state.publish(clampMode, false);
            written = k;
        }
    });

    int taken = 0;
    bool uniform = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Stops after 300 hand-overs or 10 seconds, whichever comes first.
    while (taken < 300 && std::chrono::steady_clock::now() < deadline)
    {
        state.acquirePendingTable();
        // No crossfade after acquiring means no new table was taken this round.
        if (!state.isCrossfading())
            continue;
        ++taken;
        const auto& front = state.getFrontTable();
        uniform = uniform && std::all_of(front.values.begin(), front.values.end(),
                                         [&](double v) { return v == front.values[0]; });
        // Running the crossfade to its end means isCrossfading after the next acquire can only
        // come from a freshly taken table.
        while (state.isCrossfading())
            state.advanceCrossfade();
    }
    running = false;
    writer.join();
    EXPECT_TRUE(uniform);
    EXPECT_GT(taken, 0);
    EXPECT_GT(written.load(), 0);
}
