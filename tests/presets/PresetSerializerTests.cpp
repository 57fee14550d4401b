/*
 * Checks PresetSerializer's transfer-function format end to end: a 16384-point table is encoded to
 * a ValueTree blob and decoded back, with the leading bytes, zlib header and metadata pinned down.
 * Helpers build trees by hand, a Preset root with an optional formatVersion and a transferFunction
 * holding a baseLayer, so each decode failure and each other layout can be fed straight to the
 * decoder. Error texts are compared exactly, so any change of wording fails here. The resampler,
 * display-name formatting, extension typing and version peek are checked with case tables.
 */
#include "presets/PresetSerializer.h"
#include "tests/presets/PresetTestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <limits>

using namespace Service;
using preset_test::toBytes;

namespace
{
// Evaluates shape at 16384 evenly spaced points from -1 to 1: index 0 gives -1, 16383 gives 1, and
// 8191 gives -1/16383, about -0.00006.
std::vector<double> makeTable(double (*shape)(double))
{
    std::vector<double> table(16384);
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = shape(2.0 * double(i) / 16383.0 - 1.0);
    return table;
}

// A negative version leaves formatVersion off, which the "no version" case relies on. An invalid
// baseLayer leaves the transferFunction element empty.
juce::ValueTree makePreset(int version, const juce::ValueTree& baseLayer)
{
    juce::ValueTree root("Preset");
    if (version >= 0)
        root.setProperty("formatVersion", version, nullptr);
    juce::ValueTree tf("transferFunction");
    if (baseLayer.isValid())
        tf.appendChild(baseLayer, nullptr);
    root.appendChild(tf, nullptr);
    return root;
}

// The bytes go under `key`, "dataF32" by default, or "data" for the float64 layout the tests call
// legacy.
juce::ValueTree rawLayer(const juce::MemoryBlock& bytes, const char* key = "dataF32")
{
    juce::ValueTree layer("baseLayer");
    layer.setProperty("compression", "none", nullptr);
    layer.setProperty(key, bytes, nullptr);
    return layer;
}

// Serialises with JUCE's writer and decodes for a 16384-point table, so every case takes the same
// byte path as a file would.
PresetSerializer::DecodeResult decode(const juce::ValueTree& tree)
{
    const auto bytes = toBytes(tree);
    return PresetSerializer::decodeTransferFunction(bytes.getData(), int(bytes.getSize()), 16384);
}

// Deflates at level 6 with the given windowBits; 15 + 16 yields a gzip wrapper and -15 raw
// deflate. The block is trimmed to total_out so only the stream remains.
juce::MemoryBlock compressWith(int windowBits, const juce::MemoryBlock& raw)
{
    z_stream z {};
    deflateInit2(&z, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    juce::MemoryBlock out(deflateBound(&z, uLong(raw.getSize())) + 32);
    z.next_in = (Bytef*) raw.getData();
    z.avail_in = uInt(raw.getSize());
    z.next_out = (Bytef*) out.getData();
    z.avail_out = uInt(out.getSize());
    deflate(&z, Z_FINISH);
    out.setSize(z.total_out);
    deflateEnd(&z);
    return out;
}
} // namespace

TEST(PresetSerializer, EncodedFileStartsWithTheDocumentedBytes)
{
    const auto result = PresetSerializer::encodeTransferFunction(makeTable([](double x) { return x; }), "Ann");
    ASSERT_TRUE(result.ok);
    EXPECT_TRUE(result.error.isEmpty());

    // Lengths include each string's terminating zero byte. Only this prefix is compared, not the
    // compressed samples after it.
    juce::MemoryOutputStream expected;
    expected.write("Preset", 7);
    expected.write("\x01\x01", 2);
    expected.write("formatVersion", 14);
    expected.write("\x01\x05\x01\x05\x00\x00\x00", 7);
    expected.write("\x01\x02", 2);
    expected.write("metadata", 9);
    expected.write("\x01\x04", 2);
    expected.write("name", 5);
    expected.write("\x01\x02\x05\x00", 4);

    // The size check comes first so building the prefix block cannot read past the encoded data.
    ASSERT_GE(result.data.getSize(), expected.getDataSize());
    EXPECT_EQ(juce::MemoryBlock(result.data.getData(), expected.getDataSize()), expected.getMemoryBlock());

    // The samples are one zlib stream at level 9.
    const auto tree = juce::ValueTree::readFromData(result.data.getData(), result.data.getSize());
    const auto* samples = tree.getChildWithName("transferFunction").getChildWithName("baseLayer")["dataF32"].getBinaryData();
    ASSERT_NE(samples, nullptr);
    ASSERT_GE(samples->getSize(), 2u);
    EXPECT_EQ((uint8_t) (*samples)[0], 0x78);
    EXPECT_EQ((uint8_t) (*samples)[1], 0xDA);
    EXPECT_EQ(tree.getChildWithName("transferFunction")["tableSize"], juce::var(16384));
    EXPECT_EQ(tree.getChildWithName("metadata")["artist"], juce::var("Ann"));
}

TEST(PresetSerializer, RoundTripGivesTheTableRoundedToFloat32)
{
    struct Case
    {
        const char* name;
        double (*shape)(double);
    };
    // The cases are a ramp, a saturating curve, values with detail below float32 precision, and
    // values up to ±3, which shows nothing is clamped to the unit range.
    const Case cases[] = {
        { "identity", [](double x) { return x; } },
        { "tanh drive", [](double x) { return std::tanh(5.0 * x); } },
        { "fine bits", [](double x) { return std::sin(123.456 * x) * 0.999999999 + 1e-9 * x; } },
        { "beyond the unit range", [](double x) { return 3.0 * x * x * x - 1e-30; } },
    };
    for (const auto& c : cases)
    {
        const auto table = makeTable(c.shape);
        const auto encoded = PresetSerializer::encodeTransferFunction(table, {});
        ASSERT_TRUE(encoded.ok) << c.name;
        const auto decoded = PresetSerializer::decodeTransferFunction(encoded.data.getData(), int(encoded.data.getSize()), 16384);
        ASSERT_TRUE(decoded.ok) << c.name << ": " << decoded.error;
        ASSERT_EQ(decoded.table.size(), table.size());
        for (size_t i = 0; i < table.size(); ++i)
            ASSERT_EQ(decoded.table[i], double(float(table[i]))) << c.name << " at " << i;
    }
}

TEST(PresetSerializer, EveryErrorTextIsReportedExactly)
{
    std::vector<float> ramp(64);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = float(i) / 63.0f;
    const auto rampBytes = preset_test::floatBytes(ramp);

    // Starts from a valid version-5 layer of 64 raw ramp samples and overrides one property, so
    // each case breaks exactly one thing.
    auto withProperty = [&](const char* key, const juce::var& value)
    {
        auto layer = rawLayer(rampBytes);
        layer.setProperty(key, value, nullptr);
        return makePreset(5, layer);
    };
    auto withoutSamples = []
    {
        juce::ValueTree layer("baseLayer");
        layer.setProperty("compression", "none", nullptr);
        return makePreset(5, layer);
    };
    std::vector<float> withNan = ramp;
    withNan[10] = std::numeric_limits<float>::quiet_NaN();
    std::vector<double> withInf(16, 0.5);
    withInf[3] = std::numeric_limits<double>::infinity();
    auto nanLayer = rawLayer(preset_test::floatBytes(withNan));
    auto infLayer = rawLayer(juce::MemoryBlock(withInf.data(), withInf.size() * 8), "data");
    // Both layers claim "zlib" but carry gzip or raw-deflate framing. The cases below expect these
    // to yield no samples and report an empty payload, not a compression error.
    auto gzipLayer = rawLayer({});
    gzipLayer.setProperty("compression", "zlib", nullptr);
    gzipLayer.setProperty("dataF32", compressWith(15 + 16, rampBytes), nullptr);
    auto rawDeflateLayer = gzipLayer.createCopy();
    rawDeflateLayer.setProperty("dataF32", compressWith(-15, rampBytes), nullptr);
    // These zero bytes are four over maxPayloadBytes, exactly one float32 sample too many.
    auto oversizedLayer = rawLayer(juce::MemoryBlock(PresetSerializer::maxPayloadBytes + 4, true));

    struct Case
    {
        const char* name;
        juce::ValueTree tree;
        juce::String error;
    };
    // A missing formatVersion is reported as version 0, and compression names are matched
    // case-sensitively, so "ZLIB" is refused. Three bytes are less than one float32 sample.
    const Case cases[] = {
        { "not a preset", juce::ValueTree("Other"), "ValueTree is not a Preset type" },
        { "version 2", makePreset(2, rawLayer(rampBytes)), "Unsupported format version: 2 (expected 3, 4, or 5)" },
        { "version 6", makePreset(6, rawLayer(rampBytes)), "Unsupported format version: 6 (expected 3, 4, or 5)" },
        { "no version", makePreset(-1, rawLayer(rampBytes)), "Unsupported format version: 0 (expected 3, 4, or 5)" },
        { "no transfer function", [] { juce::ValueTree t("Preset"); t.setProperty("formatVersion", 5, nullptr); return t; }(),
          "Missing transferFunction element" },
        { "no base layer", makePreset(5, {}), "Missing or invalid baseLayer element" },
        { "base layer without samples", withoutSamples(), "Missing or invalid baseLayer element" },
        { "samples as text", withProperty("dataF32", "abc"), "Failed to extract binary data from baseLayer" },
        { "capitalised compression", withProperty("compression", "ZLIB"), "Unsupported compression type: ZLIB" },
        { "unknown compression", withProperty("compression", "lz4"), "Unsupported compression type: lz4" },
        { "less than one sample", makePreset(5, rawLayer(juce::MemoryBlock(3, true))), "Empty base layer payload" },
        { "gzip wrapper", makePreset(5, gzipLayer), "Empty base layer payload" },
        { "raw deflate", makePreset(5, rawDeflateLayer), "Empty base layer payload" },
        { "NaN sample", makePreset(5, nanLayer), "Base layer contains non-finite samples" },
        { "infinite legacy sample", makePreset(5, infLayer), "Base layer contains non-finite samples" },
        { "oversized payload", makePreset(5, oversizedLayer), "Base layer payload too large" },
    };
    for (const auto& c : cases)
    {
        const auto result = decode(c.tree);
        EXPECT_FALSE(result.ok) << c.name;
        // A failure must also leave the table empty, not just clear ok.
        EXPECT_TRUE(result.table.empty()) << c.name;
        EXPECT_EQ(result.error, c.error) << c.name;
    }

    EXPECT_EQ(PresetSerializer::readTransferFunction({}, 16384).error, "Invalid ValueTree");

    const char garbage[] = "\x00\x01\x02";
    // A null pointer, a zero length and a negative length share one message; only real bytes reach
    // the ValueTree parser.
    EXPECT_EQ(PresetSerializer::decodeTransferFunction(nullptr, 10, 16384).error, "Invalid data: null or empty");
    EXPECT_EQ(PresetSerializer::decodeTransferFunction(garbage, 0, 16384).error, "Invalid data: null or empty");
    EXPECT_EQ(PresetSerializer::decodeTransferFunction(garbage, -5, 16384).error, "Invalid data: null or empty");
    EXPECT_EQ(PresetSerializer::decodeTransferFunction(garbage, 3, 16384).error, "Failed to parse ValueTree from data");

    // Encoding demands exactly 16384 values: 16383 fails with no data produced at all.
    const auto shortTable = PresetSerializer::encodeTransferFunction(std::vector<double>(16383, 0.0), "x");
    EXPECT_FALSE(shortTable.ok);
    EXPECT_EQ(shortTable.data.getSize(), 0u);
    EXPECT_EQ(shortTable.error, "Base layer size mismatch: expected 16384, got 16383");

    auto nanTable = std::vector<double>(16384, 0.0);
    nanTable[100] = std::nan("");
    EXPECT_EQ(PresetSerializer::encodeTransferFunction(nanTable, {}).error, "Table contains non-finite values");
    // 1e300 is finite as a double but would be infinite as float32, so it is refused like NaN.
    nanTable[100] = 1e300; // overflows float32
    EXPECT_EQ(PresetSerializer::encodeTransferFunction(nanTable, {}).error, "Table contains non-finite values");
}

TEST(PresetSerializer, OtherLayoutsAreReadAndResampled)
{
    // 4096 raw float32 points of a ramp: linear interpolation keeps it a ramp.
    std::vector<float> ramp(4096);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = float(2.0 * double(i) / 4095.0 - 1.0);
    // Version 4 with 4096 points is resampled linearly to 16384. The endpoints must match exactly
    // and stepping by 511 checks 33 points, 0 to 16352, against the ideal ramp.
    const auto resampled = decode(makePreset(4, rawLayer(preset_test::floatBytes(ramp))));
    ASSERT_TRUE(resampled.ok) << resampled.error;
    ASSERT_EQ(resampled.table.size(), 16384u);
    EXPECT_EQ(resampled.table.front(), double(ramp.front()));
    EXPECT_EQ(resampled.table.back(), double(ramp.back()));
    for (size_t i = 0; i < 16384; i += 511)
        EXPECT_NEAR(resampled.table[i], 2.0 * double(i) / 16383.0 - 1.0, 1e-6) << i;

    // Both keys: float32 wins. Only legacy float64: values copied exactly.
    std::vector<double> legacy(16384);
    for (size_t i = 0; i < legacy.size(); ++i)
        legacy[i] = std::sin(double(i) * 0.001) / 3.0;
    const juce::MemoryBlock legacyBytes(legacy.data(), legacy.size() * 8);
    auto both = rawLayer(preset_test::floatBytes(std::vector<float>(16384, 0.25f)));
    both.setProperty("data", legacyBytes, nullptr);
    // With both keys present, every value comes from dataF32 (0.25); the float64 "data" is
    // ignored.
    const auto fromBoth = decode(makePreset(3, both));
    ASSERT_TRUE(fromBoth.ok);
    EXPECT_EQ(fromBoth.table[5000], 0.25);
    const auto fromLegacy = decode(makePreset(5, rawLayer(legacyBytes, "data")));
    ASSERT_TRUE(fromLegacy.ok);
    // Full-size float64 data is copied without rounding to float32, unlike dataF32.
    EXPECT_EQ(fromLegacy.table, legacy);

    // A missing "compression" means none; 7 bytes hold one sample that fills the table.
    auto sevenBytes = preset_test::floatBytes({ 0.75f, 0.0f });
    // floatBytes gives 8 bytes; cutting to 7 leaves the second sample incomplete, and it is
    // dropped rather than failing the decode.
    sevenBytes.setSize(7);
    auto layer = rawLayer(sevenBytes);
    layer.removeProperty("compression", nullptr);
    const auto single = decode(makePreset(5, layer));
    ASSERT_TRUE(single.ok);
    EXPECT_EQ(single.table, std::vector<double>(16384, 0.75));

    // A truncated zlib stream gives the samples inflated before the break.
    const auto full = PresetSerializer::encodeTransferFunction(makeTable([](double x) { return x; }), {});
    auto tree = juce::ValueTree::readFromData(full.data.getData(), full.data.getSize());
    auto baseLayer = tree.getChildWithName("transferFunction").getChildWithName("baseLayer");
    auto stream = *baseLayer["dataF32"].getBinaryData();
    // Halving the compressed stream still decodes. The ramp's start survives at -1, but the last
    // value stays below 0.9, so only part of the ramp came through.
    stream.setSize(stream.getSize() / 2);
    baseLayer.setProperty("dataF32", stream, nullptr);
    const auto truncated = decode(tree);
    ASSERT_TRUE(truncated.ok) << truncated.error;
    EXPECT_EQ(truncated.table.front(), -1.0);
    EXPECT_GT(truncated.table.back(), -1.0);
    EXPECT_LT(truncated.table.back(), 0.9);
}

TEST(PresetSerializer, LinearResampling)
{
    struct Case
    {
        std::vector<double> input;
        int size;
        std::vector<double> expected;
    };
    // Empty input gives zeros of the requested size, while zero or negative sizes give nothing.
    // One input value fills every slot, and size 1 takes the first value. Ends map to ends: {0,1}
    // over 5 points steps by 0.25, and {0,10,20,30,40} over 3 points picks 0, 20 and 40.
    const Case cases[] = {
        { {}, 3, { 0, 0, 0 } },
        { { 1, 2 }, 0, {} },
        { { 1, 2 }, -4, {} },
        { { 0.5 }, 4, { 0.5, 0.5, 0.5, 0.5 } },
        { { 7, 9 }, 1, { 7 } },
        { { 0, 1 }, 5, { 0, 0.25, 0.5, 0.75, 1 } },
        { { 0, 10, 20, 30, 40 }, 3, { 0, 20, 40 } },
        { { 1, -1, 1 }, 5, { 1, 0, -1, 0, 1 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(PresetSerializer::resampleLinear(c.input, c.size), c.expected) << c.size;
}

TEST(PresetSerializer, SmallHelpers)
{
    struct Name
    {
        const char *name, *artist, *extra, *expected;
    };
    // " by " and the artist, then " : " and the extra text, are each added only when that part is
    // non-empty.
    const Name names[] = {
        { "Warm", "", "", "Warm" },
        { "Warm", "Ann", "", "Warm by Ann" },
        { "Warm", "", "soft clip", "Warm : soft clip" },
        { "Warm", "Ann", "soft clip", "Warm by Ann : soft clip" },
    };
    for (const auto& n : names)
        EXPECT_EQ(PresetSerializer::formatDisplayName(n.name, n.artist, n.extra), n.expected);

    struct Type
    {
        const char* path;
        PresetType expected;
    };
    // Matching ignores case but needs the dot: "Warmtfunc" and ".mytfunc" fall back to any, as
    // does any other extension.
    const Type types[] = {
        { "/p/Warm.qvxpreset", PresetType::plugin },   { "/p/Warm.QvxPreset", PresetType::plugin },
        { "/p/Warm.tfunc", PresetType::transferFunction }, { "/p/Warm.TFUNC", PresetType::transferFunction },
        { "/p/Warmtfunc", PresetType::any },            { "/p/Warm.mytfunc", PresetType::any },
        { "/p/Warm.wav", PresetType::any },
    };
    for (const auto& t : types)
        EXPECT_EQ(PresetSerializer::presetTypeFromExtension(juce::File(t.path)), t.expected) << t.path;

    auto version = [](const juce::ValueTree& t)
    {
        const auto b = toBytes(t);
        return PresetSerializer::peekFormatVersion(b.getData(), int(b.getSize()));
    };
    // A version given as text is read as a number. A root of another type, a missing version, null
    // data or zero length all give 0.
    juce::ValueTree v4("Preset");
    v4.setProperty("formatVersion", 4, nullptr);
    juce::ValueTree text("Preset");
    text.setProperty("formatVersion", "3", nullptr);
    juce::ValueTree plugin("QVXPreset");
    plugin.setProperty("formatVersion", 4, nullptr);
    EXPECT_EQ(version(v4), 4);
    EXPECT_EQ(version(text), 3);
    EXPECT_EQ(version(juce::ValueTree("Preset")), 0);
    EXPECT_EQ(version(plugin), 0);
    EXPECT_EQ(PresetSerializer::peekFormatVersion(nullptr, 10), 0);
    EXPECT_EQ(PresetSerializer::peekFormatVersion("x", 0), 0);

    // With no data, readMetadata returns empty fields rather than failing.
    const auto empty = PresetSerializer::readMetadata(nullptr, 0);
    EXPECT_TRUE(empty.name.isEmpty() && empty.artist.isEmpty() && empty.remoteSlug.isEmpty());
}
