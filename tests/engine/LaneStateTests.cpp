/*
 * Covers lane_state's storage of curves and spline anchors. Curves are written as zlib-compressed
 * float samples and read back from a juce::var holding a MemoryBlock. Decoding uses at most
 * tableSize stored samples, stretches them linearly to transferTableSize points and turns
 * non-finite samples into 0. On unreadable input it returns false without touching the output
 * vector. Anchors go to and from a ValueTree: tangents, gestures and home points are written only
 * when they carry information, and reading falls back to defaults for missing or inconsistent
 * parts.
 */
#include "engine/LaneState.h"
#include "engine/TableGrid.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace dsp_core;

namespace
{
constexpr int encodedPoints = transferTableSize;

// Builds a zlib stream of raw bytes independently of encodeCurveF32, so the decoder is checked
// against input it did not produce.
juce::MemoryBlock zlibOf(const void* data, size_t bytes)
{
    uLongf size = compressBound((uLong) bytes);
    std::vector<unsigned char> out(size);
    compress2(out.data(), &size, static_cast<const Bytef*>(data), (uLong) bytes, Z_DEFAULT_COMPRESSION);
    return juce::MemoryBlock(out.data(), size);
}

template <typename T>
juce::MemoryBlock zlibOfSamples(const std::vector<T>& samples)
{
    return zlibOf(samples.data(), samples.size() * sizeof(T));
}

// A smooth test curve bounded by ±0.9.
std::vector<float> ramp(int count)
{
    std::vector<float> s((size_t) count);
    for (int i = 0; i < count; ++i)
        s[(size_t) i] = std::sin(0.001f * (float) i) * 0.9f;
    return s;
}

std::vector<double> linearStretch(const std::vector<float>& s)
{
    std::vector<double> out(encodedPoints);
    const double step = double(s.size() - 1) / (encodedPoints - 1);
    for (int i = 0; i < encodedPoints; ++i)
    {
        const double p = i * step;
        const auto k = (size_t) p;
        const double f = p - (double) k;
        out[(size_t) i] = (1.0 - f) * s[k] + f * s[std::min(k + 1, s.size() - 1)];
    }
    return out;
}
} // namespace

TEST(StoredCurve, RoundTripKeepsFloatPrecision)
{
    std::vector<double> curve(encodedPoints);
    for (int i = 0; i < encodedPoints; ++i)
        curve[(size_t) i] = std::tanh(3.0 * gridX(i)) * 0.7;
    const auto block = lane_state::encodeCurveF32(curve);
    ASSERT_GT(block.getSize(), 2u);
    // 0x78 is the usual first byte of a zlib header.
    EXPECT_EQ(static_cast<const unsigned char*>(block.getData())[0], 0x78) << "a zlib stream";

    std::vector<double> decoded;
    ASSERT_TRUE(lane_state::decodeCurveF32(block, encodedPoints, decoded));
    ASSERT_EQ(decoded.size(), (size_t) encodedPoints);
    // Decoding gives back exactly the float rounding of each stored double.
    for (int i = 0; i < encodedPoints; ++i)
        ASSERT_EQ(decoded[(size_t) i], (double) (float) curve[(size_t) i]) << i;
}

TEST(StoredCurve, DecodingAcrossStoredAndTableSizes)
{
    const auto small = ramp(4096);
    const auto full = ramp(encodedPoints);
    const std::vector<float> prefix(full.begin(), full.begin() + 8192);
    const std::vector<float> one { 0.375f };
    struct Case
    {
        const char* name;
        juce::MemoryBlock block;
        int tableSize;
        std::vector<double> expected;
    };
    // The count used is the smaller of the stored count and tableSize. 16384 stored with 8192
    // asked stretches the first 8192 samples, 4096 stored with 16384 asked stretches all 4096, and
    // a huge tableSize behaves like the stored count. The result is always transferTableSize long,
    // and a single sample fills it with a constant.
    const Case cases[] = {
        { "4096 stored, 4096 asked", zlibOfSamples(small), 4096, linearStretch(small) },
        { "4096 stored, 16384 asked", zlibOfSamples(small), encodedPoints, linearStretch(small) },
        { "16384 stored, 8192 asked", zlibOfSamples(full), 8192, linearStretch(prefix) },
        { "one sample", zlibOfSamples(one), encodedPoints, std::vector<double>(encodedPoints, 0.375) },
        { "huge size from a file", zlibOfSamples(small), std::numeric_limits<int>::max(), linearStretch(small) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<double> curve;
        ASSERT_TRUE(lane_state::decodeCurveF32(c.block, c.tableSize, curve));
        ASSERT_EQ(curve.size(), (size_t) encodedPoints);
        for (int i = 0; i < encodedPoints; ++i)
            ASSERT_NEAR(curve[(size_t) i], c.expected[(size_t) i], 1e-12) << i;
    }
    std::vector<double> curve;
    ASSERT_TRUE(lane_state::decodeCurveF32(zlibOfSamples(small), 4096, curve));
    // The ends are hit exactly at the front and within rounding at the back.
    EXPECT_EQ(curve.front(), (double) small.front());
    EXPECT_NEAR(curve.back(), (double) small.back(), 1e-12);
}

TEST(StoredCurve, UndecodableValuesLeaveTheCurveAlone)
{
    const auto good = zlibOfSamples(ramp(encodedPoints));
    auto damaged = good;
    // Flip bytes 10 to 39, so the stream no longer decodes.
    for (size_t i = 10; i < 40; ++i)
        static_cast<unsigned char*>(damaged.getData())[i] ^= 0x5a;
    const auto raw = ramp(encodedPoints);
    const unsigned char threeBytes[] = { 1, 2, 3 };

    struct Case
    {
        const char* name;
        juce::var value;
        int tableSize;
    };
    // Every case must return false and leave the five-entry curve as it was. The cases are a
    // non-block value, an empty block, raw floats that are not zlib, a damaged stream, fewer than
    // four bytes (no whole float), and a zero or negative tableSize.
    const Case cases[] = {
        { "string", juce::var("not a block"), encodedPoints },
        { "empty block", juce::var(juce::MemoryBlock()), encodedPoints },
        { "not zlib", juce::var(juce::MemoryBlock(raw.data(), 400)), encodedPoints },
        { "damaged", juce::var(damaged), encodedPoints },
        { "short of one sample", juce::var(zlibOf(threeBytes, 3)), encodedPoints },
        { "zero table size", juce::var(good), 0 },
        { "negative table size", juce::var(good), -5 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<double> curve(5, 0.25);
        EXPECT_FALSE(lane_state::decodeCurveF32(c.value, c.tableSize, curve));
        EXPECT_EQ(curve, std::vector<double>(5, 0.25));
    }

    std::vector<double> curve(5, 0.25);
    // Seven bytes are less than one double, so F64 decoding fails the same way.
    EXPECT_FALSE(lane_state::decodeCurveF64(zlibOf(raw.data(), 7), encodedPoints, curve));
    EXPECT_EQ(curve.size(), 5u);
}

TEST(StoredCurve, TruncatedStreamYieldsWhatInflated)
{
    const auto full = ramp(encodedPoints);
    const auto block = zlibOfSamples(full);
    const juce::MemoryBlock cut(block.getData(), block.getSize() / 2);
    std::vector<double> curve;
    // Half a stream still succeeds, using what inflated before the cut, stretched to the full
    // table.
    ASSERT_TRUE(lane_state::decodeCurveF32(cut, encodedPoints, curve));
    ASSERT_EQ(curve.size(), (size_t) encodedPoints);
    EXPECT_EQ(curve.front(), (double) full.front());
}

TEST(StoredCurve, NonFiniteSamplesReadAsZero)
{
    auto samples = std::vector<double>(encodedPoints, 0.5);
    samples[3] = std::numeric_limits<double>::quiet_NaN();
    samples[9] = -std::numeric_limits<double>::infinity();
    std::vector<double> curve;
    // NaN and infinities read as 0 in both formats, while their neighbours keep their values.
    ASSERT_TRUE(lane_state::decodeCurveF64(zlibOfSamples(samples), encodedPoints, curve));
    EXPECT_EQ(curve[3], 0.0);
    EXPECT_EQ(curve[9], 0.0);
    EXPECT_EQ(curve[4], 0.5);

    std::vector<float> floats(encodedPoints, 0.5f);
    floats[100] = std::numeric_limits<float>::infinity();
    ASSERT_TRUE(lane_state::decodeCurveF32(zlibOfSamples(floats), encodedPoints, curve));
    EXPECT_EQ(curve[100], 0.0);
}

TEST(StoredCurve, ResampleEdgeCounts)
{
    std::vector<double> curve(3, 9.0);
    // A null source with count 0 resizes the curve to the table and fills it with zeros. The two
    // points -1 and 1 then stretch into gridX itself, which runs linearly between them.
    lane_state::resampleToTable(static_cast<const double*>(nullptr), 0, curve);
    EXPECT_EQ(curve, std::vector<double>(encodedPoints, 0.0));
    const double two[] = { -1.0, 1.0 };
    lane_state::resampleToTable(two, 2, curve);
    for (int i = 0; i < encodedPoints; i += 331)
        EXPECT_NEAR(curve[(size_t) i], gridX(i), 1e-12);
}

TEST(StoredAnchors, RoundTripWithGestureAndCustomTangent)
{
    // Anchor 1 has every optional part. Anchor 2 has a computed tangent, a one-sample gesture and
    // a home, and none of these is written.
    std::vector<SplineAnchorPoint> anchors(3);
    anchors[0] = { -1.0, -0.5 };
    anchors[1] = { 0.1, 0.2 };
    anchors[1].hasCustomTangent = true;
    anchors[1].tangent = -2.5;
    anchors[1].homeX = 0.05;
    anchors[1].homeY = 0.15;
    for (int i = 0; i < 64; ++i)
        anchors[1].gesture.push_back({ 0.01 * i, -0.02 * i });
    anchors[2] = { 1.0, 0.75 };
    anchors[2].tangent = 4.0; // computed, not custom: not stored
    anchors[2].gesture = { { 0.3, 0.3 } }; // one sample counts as none
    anchors[2].homeX = 0.4;

    const auto tree = lane_state::anchorsToValueTree(anchors);
    EXPECT_TRUE(tree.hasType("SplineAnchors"));
    ASSERT_EQ(tree.getNumChildren(), 3);
    // The tree holds no homeX for anchor 2, and it reads back as 0 along with homeY.
    EXPECT_FALSE(tree.getChild(2).hasProperty("tangent"));
    EXPECT_FALSE(tree.getChild(2).hasProperty("homeX"));

    const auto back = lane_state::anchorsFromValueTree(tree);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0].x, -1.0);
    EXPECT_EQ(back[0].y, -0.5);
    EXPECT_FALSE(back[0].hasCustomTangent);
    EXPECT_EQ(back[1].x, 0.1);
    EXPECT_TRUE(back[1].hasCustomTangent);
    EXPECT_EQ(back[1].tangent, -2.5);
    EXPECT_EQ(back[1].homeX, 0.05);
    EXPECT_EQ(back[1].homeY, 0.15);
    ASSERT_EQ(back[1].gesture.size(), 64u);
    for (size_t i = 0; i < 64; ++i)
    {
        EXPECT_EQ(back[1].gesture[i].x, anchors[1].gesture[i].x);
        EXPECT_EQ(back[1].gesture[i].y, anchors[1].gesture[i].y);
    }
    EXPECT_FALSE(back[2].hasCustomTangent);
    EXPECT_EQ(back[2].tangent, 0.0);
    EXPECT_TRUE(back[2].gesture.empty());
    EXPECT_EQ(back[2].homeX, 0.0);
    EXPECT_EQ(back[2].homeY, 0.0);
}

TEST(StoredAnchors, TolerantReading)
{
    // An invalid tree reads as no anchors.
    EXPECT_TRUE(lane_state::anchorsFromValueTree({}).empty());

    juce::ValueTree anchors("SplineAnchors");
    // Home without a gesture child is ignored.
    juce::ValueTree homeOnly("Whatever");
    // Children are read whatever their type.
    homeOnly.setProperty("x", 0.3, nullptr).setProperty("homeX", 0.9, nullptr).setProperty("homeY", 0.8, nullptr);
    anchors.appendChild(homeOnly, nullptr);
    // A gesture whose count exceeds its block is no gesture; home still read.
    juce::ValueTree bad("Anchor");
    bad.setProperty("x", 0.5, nullptr);
    // gestureToValueTree stores "samples" and "count". A count of 3 against two stored samples
    // makes the gesture unusable.
    auto gesture = lane_state::gestureToValueTree({ { 0, 0 }, { 0.1, 0.1 } });
    gesture.setProperty("count", 3, nullptr);
    bad.appendChild(gesture, nullptr);
    anchors.appendChild(bad, nullptr);
    // Negative count and a non-block samples property.
    for (const juce::var& samples : { juce::var(gesture.getProperty("samples")), juce::var("text") })
    {
        juce::ValueTree a("Anchor");
        juce::ValueTree g("Gesture");
        g.setProperty("samples", samples, nullptr).setProperty("count", -1, nullptr);
        a.appendChild(g, nullptr);
        anchors.appendChild(a, nullptr);
    }

    // Four children give four anchors, and each bad gesture reads as empty. Anchor 1 has no homeX
    // or homeY, so its home is taken from its x (0.5).
    const auto read = lane_state::anchorsFromValueTree(anchors);
    ASSERT_EQ(read.size(), 4u);
    EXPECT_EQ(read[0].x, 0.3);
    EXPECT_EQ(read[0].homeX, 0.0);
    EXPECT_EQ(read[0].homeY, 0.0);
    EXPECT_TRUE(read[1].gesture.empty());
    EXPECT_EQ(read[1].homeX, 0.5) << "home defaults to the anchor's position";
    EXPECT_TRUE(read[2].gesture.empty());
    EXPECT_TRUE(read[3].gesture.empty());
}
