/*
 * Checks the curve editor's brush layer against fixed tables: the size presets each brush type
 * writes into its parameters, the strategy object each type installs, undo of type and size, the
 * sample range a dab may touch, the standard brush's falloff weights, the roller's smoothing and
 * strength ramp, the seeded gradient noise and its centring, and how the noise brushes behave from
 * stroke to stroke. Most tests build BrushSettings or a strategy directly and feed it flat,
 * straight or sine curves through a SampleReader made by readFrom. The undo test goes through the
 * tool rig's controller instead.
 */
#include "ToolTestRig.h"

#include "curve_editor/BrushSettings.h"
#include "curve_editor/NoiseBrushStrategy.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace transfer_function_editor::Services;
using namespace tool_test;

namespace
{
// Wraps a curve as a SampleReader indexed by sample. The lambda holds a reference, so the vector
// must outlive every read, and indices go through operator[] unchecked.
SampleReader readFrom(const std::vector<double>& curve)
{
    return [&curve](int i) { return curve[static_cast<size_t>(i)]; };
}

// Builds a straight line over the whole table that equals offset at index tablePoints / 2. The
// tests treat 8192 as that middle and 16383 as the last index, so with slope s the ends sit at
// offset - 8192 s and offset + 8191 s.
std::vector<double> line(double slope, double offset = 0.0)
{
    std::vector<double> c(tablePoints);
    for (int i = 0; i < tablePoints; ++i)
        c[static_cast<size_t>(i)] = offset + slope * (i - tablePoints / 2);
    return c;
}
} // namespace

TEST(Brush, SizePresetsForEveryTypeAndSize)
{
    struct Row
    {
        BrushType type;
        BrushSize size;
        int radius;
        double roller, frequency, rate, amplitude, intensity;
        int octaves;
    };
    // -1 / NaN: the field keeps its default (0.5 roller, 40 frequency, 0.05 rate,
    // 0.2 amplitude, 0.5 intensity); octaves are preset to 4 where listed.
    const double keep = std::nan("");
    const Row rows[] = {
        { BrushType::Standard, BrushSize::Small, 24, keep, keep, keep, keep, keep, 4 },
        { BrushType::Standard, BrushSize::Medium, 32, keep, keep, keep, keep, keep, 4 },
        { BrushType::Standard, BrushSize::Large, 64, keep, keep, keep, keep, keep, 4 },
        { BrushType::Roller, BrushSize::Small, 100, 0.25, keep, keep, keep, keep, 4 },
        { BrushType::Roller, BrushSize::Medium, 200, 0.5, keep, keep, keep, keep, 4 },
        { BrushType::Roller, BrushSize::Large, 400, 1.0, keep, keep, keep, keep, 4 },
        { BrushType::Spray, BrushSize::Small, 100, keep, 15.0, 0.015, 0.12, 0.5, 4 },
        { BrushType::Spray, BrushSize::Medium, 200, keep, 10.0, 0.03, 0.15, 0.7, 4 },
        { BrushType::Spray, BrushSize::Large, 400, keep, 5.0, 0.045, 0.18, 1.0, 4 },
        { BrushType::Smudge, BrushSize::Small, 100, keep, 15.0, 0.03, 0.1, 0.5, 4 },
        { BrushType::Smudge, BrushSize::Medium, 200, keep, 10.0, 0.05, 0.13, 0.7, 4 },
        { BrushType::Smudge, BrushSize::Large, 400, keep, 5.0, 0.07, 0.15, 1.0, 4 },
        { BrushType::Texture, BrushSize::Small, 100, keep, 15.0, 0.03, 0.2, 0.5, 4 },
        { BrushType::Texture, BrushSize::Medium, 200, keep, 10.0, 0.05, 0.26, 0.7, 4 },
        { BrushType::Texture, BrushSize::Large, 400, keep, 5.0, 0.07, 0.3, 1.0, 4 },
    };
    // A default-constructed BrushParams supplies the expected value of every cell marked keep, so
    // a preset must leave those fields exactly as constructed.
    const BrushParams defaults;
    // NaN never compares equal, not even to itself, so the sentinel is found with isnan rather
    // than ==.
    auto orDefault = [](double v, double d) { return std::isnan(v) ? d : v; };
    for (const auto& row : rows)
    {
        BrushSettings b;
        b.params.octaves = 9; // presets that set octaves put 4 back
        b.type = row.type;
        b.setSize(row.size);
        // The streamed message names the failing row, since every row runs the same expectations.
        const auto label = ::testing::Message() << "type " << int(row.type) << " size " << int(row.size);
        EXPECT_EQ(b.size, row.size) << label;
        EXPECT_EQ(b.params.radiusSamples, row.radius) << label;
        EXPECT_DOUBLE_EQ(b.params.rollerStrength, orDefault(row.roller, defaults.rollerStrength)) << label;
        EXPECT_DOUBLE_EQ(b.params.noiseWavelength, orDefault(row.frequency, defaults.noiseWavelength)) << label;
        EXPECT_DOUBLE_EQ(b.params.rate, orDefault(row.rate, defaults.rate)) << label;
        EXPECT_DOUBLE_EQ(b.params.amplitude, orDefault(row.amplitude, defaults.amplitude)) << label;
        EXPECT_DOUBLE_EQ(b.params.intensity, orDefault(row.intensity, defaults.intensity)) << label;
        // The expected octaves follow the type. Only Spray and Texture are expected to overwrite
        // the planted 9 with 4, so for Standard, Roller and Smudge the 9 must survive setSize.
        const bool setsOctaves = row.type == BrushType::Spray || row.type == BrushType::Texture;
        EXPECT_EQ(b.params.octaves, setsOctaves ? 4 : 9) << label;
    }

    BrushSettings b;
    const auto before = b.params.radiusSamples;
    // 7 is cast past the enumerators, and setSize must then leave the radius where default
    // construction put it.
    b.setSize(static_cast<BrushSize>(7));
    EXPECT_EQ(b.params.radiusSamples, before) << "an unknown size changes no parameter";
}

TEST(Brush, TypeChangeMakesItsOwnStrategy)
{
    BrushSettings b;
    // A fresh BrushSettings already holds a Standard strategy before any setType.
    EXPECT_NE(dynamic_cast<StandardBrushStrategy*>(b.strategy.get()), nullptr);
    // Each row pairs a type with a captureless lambda, which converts to a plain function pointer
    // and tests with dynamic_cast for the concrete strategy class. Standard comes last, so the
    // loop also checks that switching back from Texture rebuilds it.
    const std::pair<BrushType, bool (*)(IBrushStrategy*)> rows[] = {
        { BrushType::Roller, [](IBrushStrategy* s) { return dynamic_cast<RollerBrushStrategy*>(s) != nullptr; } },
        { BrushType::Spray, [](IBrushStrategy* s) { return dynamic_cast<SprayBrushStrategy*>(s) != nullptr; } },
        { BrushType::Smudge, [](IBrushStrategy* s) { return dynamic_cast<SmudgeBrushStrategy*>(s) != nullptr; } },
        { BrushType::Texture, [](IBrushStrategy* s) { return dynamic_cast<TextureBrushStrategy*>(s) != nullptr; } },
        { BrushType::Standard, [](IBrushStrategy* s) { return dynamic_cast<StandardBrushStrategy*>(s) != nullptr; } },
    };
    for (const auto& [type, isRight] : rows)
    {
        b.setType(type);
        EXPECT_TRUE(isRight(b.strategy.get())) << int(type);
    }
    auto* kept = b.strategy.get();
    // Writing the field directly skips setType, so createStrategy alone decides. For the
    // unrecognised value 9 it must keep the very same object, compared by address.
    b.type = static_cast<BrushType>(9);
    b.createStrategy();
    EXPECT_EQ(b.strategy.get(), kept) << "an unknown type keeps the strategy";
}

TEST(Brush, UndoBringsBackTypeSizeAndStrategy)
{
    ToolRig rig(false);
    auto& c = *rig.controller;
    auto& brush = c.getBrushSettings();
    // Both calls run inside one undoable action named "Brush", so a single undo must revert type,
    // size and strategy together.
    c.executeUndoable("Brush", [&]
    {
        brush.setType(BrushType::Roller);
        brush.setSize(BrushSize::Large);
    });
    ASSERT_EQ(rig.undoNames(), juce::StringArray { "Brush" });
    c.undo();
    EXPECT_EQ(brush.type, BrushType::Standard);
    EXPECT_EQ(brush.size, BrushSize::Medium);
    EXPECT_NE(dynamic_cast<StandardBrushStrategy*>(brush.strategy.get()), nullptr);
    // 80 is the radius BrushSettings starts with, not the 32 of the Standard/Medium preset in the
    // table above. Undo therefore restores the saved parameters rather than re-running setSize.
    EXPECT_EQ(brush.params.radiusSamples, 80);
    c.redo();
    EXPECT_EQ(brush.type, BrushType::Roller);
    EXPECT_EQ(brush.size, BrushSize::Large);
    EXPECT_NE(dynamic_cast<RollerBrushStrategy*>(brush.strategy.get()), nullptr);
    // Redo yields the Roller/Large preset radius of 400, matching the table.
    EXPECT_EQ(brush.params.radiusSamples, 400);
    rig.settle();
}

TEST(Brush, DabRanges)
{
    struct Row
    {
        int centre, radius;
        std::optional<int> locked;
        int lo, hi;
    };
    // Each row gives centre, radius, optional locked index and the expected closed range. Trace:
    // centre 8150 with radius 80 reaches 8070..8230, and the lock at 8192 lies inside on the upper
    // side, so hi stops one short at 8191. Centre 8230 reaches 8150..8310 with the lock below, so
    // lo becomes 8193. Otherwise the range is centre ± radius clamped to 0 and 16383, and radius 0
    // is the centre alone.
    const Row rows[] = {
        { 0, 80, {}, 0, 80 },
        { 16383, 80, {}, 16303, 16383 },
        { 8150, 80, 8192, 8070, 8191 },
        { 8230, 80, 8192, 8193, 8310 },
        { 8192, 80, 8192, 8112, 8272 }, // a lock at the centre does not limit
        { 5000, 80, 8192, 4920, 5080 }, // a lock out of reach does not either
        { 100, 0, {}, 100, 100 },
    };
    for (const auto& row : rows)
    {
        const auto r = dabRange(row.centre, row.radius, tablePoints, row.locked);
        EXPECT_EQ(r.lo, row.lo) << row.centre;
        EXPECT_EQ(r.hi, row.hi) << row.centre;
    }
}

TEST(Brush, StandardComputeChanges)
{
    // On a flat zero curve the value of each change is the target 0.8 times the falloff weight at
    // that index, which lets the rows state weights directly.
    const std::vector<double> flat(tablePoints, 0.0);
    StandardBrushStrategy brush;
    BrushParams p;

    struct Row
    {
        const char* name;
        std::uint8_t falloff;
        int radius;
        int probeDistance;     // distance from the centre
        double expectedWeight; // < 0: not listed
    };
    // A negative expected weight means the probed index must be missing from the changes.
    // falloffShape 0 to 3 are the Gaussian, Hamming, Hann and triangular rows, and 7 matches none,
    // so it yields no change even at the centre.
    const Row rows[] = {
        { "radius 0 moves the centre fully", 0, 0, 0, 1.0 },
        { "radius 0 leaves the neighbour", 0, 0, 1, -1.0 },
        { "Gaussian edge", 0, 80, 80, std::exp(-3.125) },
        { "Gaussian centre", 0, 80, 0, 1.0 },
        { "Hamming edge", 1, 80, 80, 0.08 },
        { "Hann edge is not listed", 2, 80, 80, -1.0 },
        { "Hann half way", 2, 80, 40, 0.5 },
        { "triangular half way", 3, 80, 40, 0.5 },
        { "triangular edge is not listed", 3, 80, 80, -1.0 },
        { "unknown shape changes nothing", 7, 80, 0, -1.0 },
    };
    // The centre at 4000 is far enough from both ends that radius 80 is never clamped.
    const int centre = 4000;
    for (const auto& row : rows)
    {
        p.falloffShape = row.falloff;
        p.radiusSamples = row.radius;
        const auto changes = brush.computeChanges(centre, 0.8, readFrom(flat), p, tablePoints, {});
        const auto it = std::find_if(changes.begin(), changes.end(),
                                     [&](const BrushChange& ch) { return ch.index == centre + row.probeDistance; });
        if (row.expectedWeight < 0.0)
            EXPECT_EQ(it, changes.end()) << row.name;
        else
        {
            ASSERT_NE(it, changes.end()) << row.name;
            EXPECT_NEAR(it->value, 0.8 * row.expectedWeight, 1e-12) << row.name;
        }
        // Every result, whatever the shape, must come out in ascending index order.
        EXPECT_TRUE(std::is_sorted(changes.begin(), changes.end(),
                                   [](const BrushChange& a, const BrushChange& b) { return a.index < b.index; }))
            << row.name;
    }
}

TEST(Brush, RollerKeepsStraightLinesAndFadesAtTheEnds)
{
    RollerBrushStrategy roller;
    BrushParams p;
    p.radiusSamples = 200;
    p.rollerStrength = 1.0;
    roller.beginStroke();

    // The same straight line is rolled at the first, middle and last sample, so dabs clamped at
    // both table ends are included. History is reset each time so earlier dabs do not carry over.
    for (const int centre : { 0, 8192, 16383 })
    {
        roller.resetHistory();
        // The slope is 0.1 / tablePoints per sample: the line runs from -0.05 at index 0 through 0
        // at the middle to just under 0.05. Every change must equal the line at its index within
        // 1e-12.
        const auto straight = line(0.05 / tablePoints * 2.0);
        for (const auto& ch : roller.computeChanges(centre, 0.0, readFrom(straight), p, tablePoints, {}))
            EXPECT_NEAR(ch.value, straight[static_cast<size_t>(ch.index)], 1e-12) << centre << " at " << ch.index;
    }

    // On a bumpy curve the roller changes the middle but never the very first or last sample.
    std::vector<double> bumpy(tablePoints);
    // A sine stepping 0.05 rad per sample, a period of about 126 samples, gives the roller bumps
    // to smooth.
    for (int i = 0; i < tablePoints; ++i)
        bumpy[static_cast<size_t>(i)] = 0.5 * std::sin(i * 0.05);
    roller.resetHistory();
    // A dab centred on sample 0 must still report index 0 first, unchanged.
    const auto atStart = roller.computeChanges(0, 0.0, readFrom(bumpy), p, tablePoints, {});
    ASSERT_FALSE(atStart.empty());
    EXPECT_EQ(atStart.front().index, 0);
    EXPECT_DOUBLE_EQ(atStart.front().value, bumpy[0]);
    // These three dabs share one history, since resetHistory ran only before the first.
    const auto atEnd = roller.computeChanges(16383, 0.0, readFrom(bumpy), p, tablePoints, {});
    EXPECT_DOUBLE_EQ(atEnd.back().value, bumpy[16383]);
    const auto middle = roller.computeChanges(8000, 0.0, readFrom(bumpy), p, tablePoints, {});
    const auto centreChange = std::find_if(middle.begin(), middle.end(), [](const BrushChange& c) { return c.index == 8000; });
    ASSERT_NE(centreChange, middle.end());
    // A change of more than 1e-3 at sample 8000 shows the roller moved the middle rather than
    // passing the curve through.
    EXPECT_GT(std::abs(centreChange->value - bumpy[8000]), 1e-3);

    // Strength climbs by 0.15 per continued dab and 0.03 per held tick, up to 1.
    roller.beginStroke();
    // 0.65 after one dab means beginStroke starts the strength at 0.5.
    EXPECT_DOUBLE_EQ(roller.advanceStroke(), 0.65);
    roller.tick(0.05);
    // tick(0.05) adds the per-tick 0.03: 0.65 + 0.03 = 0.68.
    EXPECT_DOUBLE_EQ(roller.getStrength(), 0.68);
    for (int i = 0; i < 10; ++i)
        roller.advanceStroke();
    // Ten more dabs would add 1.5, so the result shows the cap at 1.
    EXPECT_DOUBLE_EQ(roller.getStrength(), 1.0);
}

TEST(Brush, GradientNoiseAgainstHandWorkedValues)
{
    // x = 0.5, seed 0, one octave: g = 0, t = 0.5, grad(0) = fmix32(0) = 0 -> -1,
    // grad(1) = fmix32(1) / (2^32 - 1) * 2 - 1 = 1364076727 / 4294967295 * 2 - 1;
    // a = -0.5, b = grad(1) * -0.5, fade(0.5) = 0.5: result a + 0.5 (b - a).
    const double grad1 = 1364076727.0 / 4294967295.0 * 2.0 - 1.0;
    const double a = -0.5, b = grad1 * -0.5;
    EXPECT_NEAR(gradientNoise(0.5, 0, 1, 0.5), a + 0.5 * (b - a), 1e-15);

    struct Row
    {
        double x;
        int seed, octaves;
        double persistence, expected;
    };
    // These rows pin values for other seeds, octave counts and persistence to 1e-12, so any change
    // to the hashing or the octave sum shows up here.
    const Row rows[] = {
        { 0.25, 7, 1, 0.5, -0.15944112084099915 },
        { 1.3, 12345, 2, 0.5, 0.05548165117247258 },
        { -0.75, 3, 3, 0.6, -0.02156462336676439 },
        { 3.0, 99, 4, 0.5, 0.0 }, // every octave sits on a lattice point
        { 0.5, 1, 0, 0.5, 0.0 },  // no octaves: nothing, not a division by zero
    };
    for (const auto& row : rows)
        EXPECT_NEAR(gradientNoise(row.x, row.seed, row.octaves, row.persistence), row.expected, 1e-12) << row.x;
}

TEST(Brush, CentreAlignment)
{
    struct Row
    {
        const char* name;
        std::vector<double> in;
        std::vector<double> out;
    };
    // Table of 8: the centre is index 4.
    const Row rows[] = {
        { "nearest crossing moves to the centre", { 1, 2, -1, -2, -3, -4, -5, -6 }, { -4, -5, -6, 1, 0, -1, -2, -3 } },
        { "equally near: the lower k wins", { 1, 1, 1, 1, -1, -1, 1, 1 }, { 1, 1, 1, 1, 0, -1, -1, 1 } },
        { "crossing just left of the centre", { 1, 1, 1, 1, -1, -1, -1, -1 }, { -1, 1, 1, 1, 0, -1, -1, -1 } },
        { "already centred", { 1, 1, 1, 1, 0, -1, -1, -1 }, { 1, 1, 1, 1, 0, -1, -1, -1 } },
        { "no crossing: only the centre is zeroed", { 1, 2, 3, 4, 5, 6, 7, 8 }, { 1, 2, 3, 4, 0, 6, 7, 8 } },
    };
    // With a table of 8 the rule is: find each k where v[k] and v[k+1] differ in sign, and take
    // the k nearest the centre (the lower k on a tie). Then rotate the vector cyclically so v[k]
    // lands on index 4, and set that sample to 0. First row: the crossing follows k = 1, so a
    // rotation right by 3 moves the 2 to index 4 and wraps -4, -5, -6 to the front before the
    // centre is zeroed.
    for (const auto& row : rows)
    {
        auto v = row.in;
        alignNoiseToCentre(v, 8);
        EXPECT_EQ(v, row.out) << row.name;
    }
    // A vector whose length differs from the stated size is left untouched.
    std::vector<double> wrongSize { 1, -1, 1 };
    alignNoiseToCentre(wrongSize, 8);
    EXPECT_EQ(wrongSize, (std::vector<double> { 1, -1, 1 }));
}

TEST(Brush, NoiseStrokesDifferButKeepTheirPattern)
{
    const std::vector<double> flat(tablePoints, 0.0);
    auto typeOf = [](int t) { return static_cast<BrushType>(t); };
    // Types 2 to 4 are built through BrushSettings with their Large preset, so each run uses the
    // strategy and parameters that setType and setSize install.
    for (int t = 2; t <= 4; ++t)
    {
        BrushSettings b;
        b.setType(typeOf(t));
        b.setSize(BrushSize::Large);
        auto& noise = *b.strategy;

        noise.beginStroke();
        const auto first = noise.computeChanges(6000, 0.0, readFrom(flat), b.params, tablePoints, {});
        // Two dabs in one stroke at the same place must match exactly, not just within a
        // tolerance.
        const auto again = noise.computeChanges(6000, 0.0, readFrom(flat), b.params, tablePoints, {});
        ASSERT_FALSE(first.empty()) << t;
        ASSERT_EQ(first.size(), again.size());
        for (size_t i = 0; i < first.size(); ++i)
            EXPECT_EQ(first[i].value, again[i].value) << "one stroke keeps its pattern, type " << t;

        // A new beginStroke must change at least one value of the same dab.
        noise.beginStroke();
        const auto second = noise.computeChanges(6000, 0.0, readFrom(flat), b.params, tablePoints, {});
        bool differs = false;
        for (size_t i = 0; i < std::min(first.size(), second.size()); ++i)
            differs = differs || first[i].value != second[i].value;
        EXPECT_TRUE(differs) << "a new stroke draws a new seed and sign, type " << t;

        // The centre sample never moves: the noise is aligned to zero there.
        const auto atCentre = noise.computeChanges(8192, 0.0, readFrom(flat), b.params, tablePoints, {});
        const auto centre = std::find_if(atCentre.begin(), atCentre.end(), [](const BrushChange& c) { return c.index == 8192; });
        if (t != 2)
        {
            ASSERT_NE(centre, atCentre.end());
            EXPECT_EQ(centre->value, 0.0) << t;
        }
    }
}

TEST(Brush, NoiseTablesPassThroughZeroAtTheCentre)
{
    BrushParams p;
    p.radiusSamples = 400;
    p.intensity = 1.0;
    p.noiseWavelength = 5.0;
    SprayBrushStrategy spray;
    SmudgeBrushStrategy smudge;
    TextureBrushStrategy texture;
    for (auto* s : std::initializer_list<NoiseBrushStrategy*> { &spray, &smudge, &texture })
    {
        s->beginStroke();
        // The noise is generated for the whole table, so its length must equal tablePoints and
        // index 8192 must be exactly 0.
        const auto table = s->generateNoise(0, tablePoints - 1, p, tablePoints);
        ASSERT_EQ(table.size(), size_t(tablePoints));
        EXPECT_EQ(table[8192], 0.0);
        double peak = 0.0;
        for (double v : table)
            peak = std::max(peak, std::abs(v));
        EXPECT_GT(peak, 0.0);
        // The peak must be non-zero and may not pass the amplitude, left here at its default of
        // 0.2.
        EXPECT_LE(peak, p.amplitude + 1e-12);
    }

    // The spray's frequency band follows the radius: up to 15 samples the wave
    // runs at 8..128 times the frequency scale, beyond 30 at 0.025..25.6.
    auto crossings = [](const std::vector<double>& v)
    {
        // Counts sign changes between neighbours, with zero counted as non-negative.
        int n = 0;
        for (size_t i = 1; i < v.size(); ++i)
            n += (v[i - 1] < 0.0) != (v[i] < 0.0);
        return n;
    };
    // Fixing seed and sign makes the two tables differ only by radius, so the narrow one must
    // cross zero more than four times as often.
    spray.setStrokeSeedForTesting(5, 1);
    p.radiusSamples = 10;
    const auto narrow = spray.generateNoise(0, tablePoints - 1, p, tablePoints);
    p.radiusSamples = 400;
    const auto wide = spray.generateNoise(0, tablePoints - 1, p, tablePoints);
    EXPECT_GT(crossings(narrow), 4 * crossings(wide));
    EXPECT_EQ(narrow[8192], 0.0);
}

TEST(Brush, NoiseAmplitudeGrowsPerStrokeStep)
{
    SmudgeBrushStrategy smudge;
    smudge.beginStroke();
    EXPECT_DOUBLE_EQ(smudge.getAmplitude(), 0.005) << "rate 0.005 x scale 1 before the parameters are read";
    BrushParams p;
    p.rate = 0.03;
    const std::vector<double> flat(tablePoints, 0.0);
    smudge.computeChanges(100, 0.0, readFrom(flat), p, tablePoints, {});
    // The first dab reads rate 0.03 from the parameters, so the amplitude becomes 0.03 times the
    // smudge scale of 1.
    EXPECT_DOUBLE_EQ(smudge.getAmplitude(), 0.03);
    // Each advanceStroke adds one rate step: 0.03 + 0.03 = 0.06.
    EXPECT_DOUBLE_EQ(smudge.advanceStroke(), 0.06);
    for (int i = 0; i < 5; ++i)
        smudge.advanceStroke();
    // Five more steps would reach 0.21, so 0.1 is the cap.
    EXPECT_DOUBLE_EQ(smudge.getAmplitude(), 0.1) << "capped at 0.1 x scale";

    SprayBrushStrategy spray;
    spray.beginStroke();
    spray.computeChanges(100, 0.0, readFrom(flat), p, tablePoints, {});
    // The same rate gives the spray 0.0075, a scale of 0.25.
    EXPECT_DOUBLE_EQ(spray.getAmplitude(), 0.03 * 0.25);
}
