/*
 * Feeds damaged and hostile bytes to the curve decoder and the plugin-preset reader. Each must
 * refuse them with one of a fixed set of error messages, or else return a sound result.
 * `validCurve` and `validPluginPreset` build intact files, and the tests cut them short, flip
 * their bits, or swap in crafted payloads. `expectHandled` runs every reader on the same bytes,
 * and the metadata and version peeks there are only required to return.
 */
#include "presets/PluginPresetFile.h"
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
// The exact messages `decodeTransferFunction` may give; the two versioned messages are matched by
// prefix in `isListedCurveError`.
const juce::StringArray curveErrors {
    "Invalid data: null or empty",
    "Failed to parse ValueTree from data",
    "ValueTree is not a Preset type",
    "Missing transferFunction element",
    "Missing or invalid baseLayer element",
    "Failed to extract binary data from baseLayer",
    "Empty base layer payload",
    "Base layer payload too large",
    "Base layer contains non-finite samples",
};

bool isListedCurveError(const juce::String& error)
{
    return curveErrors.contains(error) || error.startsWith("Unsupported format version: ")
        || error.startsWith("Unsupported compression type: ");
}

const juce::StringArray pluginErrors {
    "Empty data", "Not a valid .qvxpreset file", "Missing APVTS parameters", "Missing plugin settings",
    "Missing LaneMixer state",
};

bool isListedPluginError(const juce::String& error)
{
    return pluginErrors.contains(error) || error.startsWith("Unknown format version: ");
}

// 16384 samples of tanh(3x), with x running from −1 at i = 0 to +1 at i = 16383.
juce::MemoryBlock validCurve()
{
    std::vector<double> table(16384);
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = std::tanh(3.0 * (2.0 * double(i) / 16383.0 - 1.0));
    return PresetSerializer::encodeTransferFunction(table, "Ann").data;
}

// Two lanes, each with a 512-byte zeroed curve and anchors of mixed types, one parameter, and a
// 1500-byte embedded impulse response. The callback fills 640 values with 0.5 and reports success.
juce::MemoryBlock validPluginPreset()
{
    juce::ValueTree mixer("LaneMixer");
    mixer.setProperty("numLanes", 2, nullptr);
    for (int i = 0; i < 2; ++i)
    {
        juce::ValueTree lane("Lane");
        lane.setProperty("curve", juce::MemoryBlock(512, true), nullptr);
        lane.setProperty("anchors", juce::Array<juce::var> { 0.5, -0.5, "x" }, nullptr);
        mixer.appendChild(lane, nullptr);
    }
    juce::ValueTree params("PARAMETERS");
    params.appendChild(juce::ValueTree("PARAM").setProperty("id", "morph", nullptr).setProperty("value", 0.5, nullptr),
                       nullptr);
    PluginPresetFile::EmbeddedImpulseResponse ir;
    ir.fileName = "Room.wav";
    ir.contentHash = "abc123";
    ir.data.setSize(1500, true);
    return PluginPresetFile::write(
               mixer, [](float* out, const float*) { std::fill(out, out + 640, 0.5f); return true; }, params, {},
               "Ann", "d", "t", "2024-01-01T00:00:00.000Z", ir)
        .data;
}

PresetSerializer::DecodeResult decodeCurve(const juce::MemoryBlock& bytes)
{
    // 16384 is the table size the decoder is asked to produce.
    return PresetSerializer::decodeTransferFunction(bytes.getData(), int(bytes.getSize()), 16384);
}

PluginPresetFile::ReadResult readPlugin(const juce::MemoryBlock& bytes)
{
    return PluginPresetFile::read(bytes.getData(), int(bytes.getSize()));
}

// Every reader on the same bytes: a listed error or a sound result, never a crash.
void expectHandled(const juce::MemoryBlock& bytes, const juce::String& context)
{
    const auto curve = decodeCurve(bytes);
    if (curve.ok)
    {
        // A success must give a full-size table with finite values only. A failure must give a
        // listed error and an empty table.
        ASSERT_EQ(curve.table.size(), 16384u) << context;
        for (const auto v : curve.table)
            ASSERT_TRUE(std::isfinite(v)) << context;
    }
    else
    {
        EXPECT_TRUE(isListedCurveError(curve.error)) << context << ": " << curve.error;
        EXPECT_TRUE(curve.table.empty()) << context;
    }

    // Only the error of a failed plugin read is checked; a success is not inspected further.
    const auto plugin = readPlugin(bytes);
    if (!plugin.ok)
        EXPECT_TRUE(isListedPluginError(plugin.error)) << context << ": " << plugin.error;

    const auto* data = bytes.getData();
    const auto size = int(bytes.getSize());
    // Return values are thrown away; these calls need only return on any input.
    PresetSerializer::readMetadata(data, size);
    PresetSerializer::peekFormatVersion(data, size);
    PluginPresetFile::readMetadata(data, size);
    PluginPresetFile::peekFormatVersion(data, size);
}

// Deflates `totalBytes` of zeros in 1 MiB chunks, at level 9 with a 15-bit window (zlib wrapper).
// The amount is rounded up to whole chunks.
juce::MemoryBlock deflateZeros(size_t totalBytes)
{
    z_stream z {};
    deflateInit2(&z, 9, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
    std::vector<Bytef> zeros(1 << 20, 0), out(1 << 16);
    juce::MemoryOutputStream result;
    for (size_t done = 0; done < totalBytes; done += zeros.size())
    {
        z.next_in = zeros.data();
        z.avail_in = uInt(zeros.size());
        // The final chunk is passed with `Z_FINISH`. The inner loop keeps draining while the 64
        // KiB output buffer comes back full.
        const bool last = done + zeros.size() >= totalBytes;
        do
        {
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            result.write(out.data(), out.size() - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return result.getMemoryBlock();
}

// A format-version-5 preset with a single `baseLayer`, where `key` holds the samples and
// `compression` names the codec.
juce::MemoryBlock curveWithLayer(const char* key, const juce::MemoryBlock& samples, const char* compression)
{
    juce::ValueTree layer("baseLayer");
    layer.setProperty("compression", compression, nullptr);
    layer.setProperty(key, samples, nullptr);
    juce::ValueTree root("Preset");
    root.setProperty("formatVersion", 5, nullptr);
    juce::ValueTree transferFunction("transferFunction");
    transferFunction.appendChild(layer, nullptr);
    root.appendChild(transferFunction, nullptr);
    return toBytes(root);
}

// A var holding `depth` arrays nested one in another, encoded correctly
// (built back to front).
juce::MemoryBlock nestedArrays(int depth)
{
    // Worked at depth 1: after the marker the vector is {0, 1, 1, 7}. Its length, 4, fits one
    // byte, so 4 and then 1 are appended. Reversed, that gives 1, 4, 7, 1, 1, 0.
    std::vector<uint8_t> reversed { 0 }; // the innermost value: void
    for (int i = 0; i < depth; ++i)
    {
        reversed.insert(reversed.end(), { 1, 1, 7 }); // count 1, array marker
        const auto length = uint32_t(reversed.size());
        int numBytes = 0;
        for (auto v = length; v != 0; v >>= 8)
            ++numBytes;
        for (int b = numBytes; --b >= 0;)
            reversed.push_back(uint8_t(length >> (8 * b)));
        reversed.push_back(uint8_t(numBytes));
    }
    return juce::MemoryBlock(std::vector<uint8_t>(reversed.rbegin(), reversed.rend()).data(), reversed.size());
}

// A root of the given type whose remaining bytes are hand-made.
juce::MemoryBlock rootThen(const char* type, const juce::MemoryBlock& rest)
{
    juce::MemoryOutputStream out;
    out.write(type, strlen(type) + 1);
    out << rest;
    return out.getMemoryBlock();
}
} // namespace

TEST(CorruptPresetFiles, EveryTruncationIsRefused)
{
    const std::pair<const char*, juce::MemoryBlock> files[] = { { "curve", validCurve() },
                                                                { "plugin", validPluginPreset() } };
    for (const auto& [name, bytes] : files)
    {
        // Every cut is tried through the first 400 bytes, then every 53rd byte to keep the run
        // short.
        for (size_t length = 0; length < bytes.getSize(); length += (length < 400 ? 1 : 53))
        {
            const juce::MemoryBlock prefix(bytes.getData(), length);
            const auto context = juce::String(name) + " cut at " + juce::String(length);
            EXPECT_FALSE(decodeCurve(prefix).ok) << context;
            EXPECT_FALSE(readPlugin(prefix).ok) << context;
            expectHandled(prefix, context);
        }
    }
    juce::MemoryBlock curve = validCurve();
    curve.setSize(curve.getSize() - 1);
    // A cut of a single byte must give the parse failure itself, not some later check.
    EXPECT_EQ(decodeCurve(curve).error, "Failed to parse ValueTree from data");
    juce::MemoryBlock plugin = validPluginPreset();
    plugin.setSize(plugin.getSize() - 1);
    EXPECT_EQ(readPlugin(plugin).error, "Not a valid .qvxpreset file");
}

TEST(CorruptPresetFiles, BitFlipsGiveAListedErrorOrASoundResult)
{
    const std::pair<const char*, juce::MemoryBlock> files[] = { { "curve", validCurve() },
                                                                { "plugin", validPluginPreset() } };
    // The fixed seed makes every trial the same on each run.
    juce::Random random(20240501);
    for (const auto& [name, original] : files)
    {
        for (int trial = 0; trial < 1500; ++trial)
        {
            auto bytes = original;
            auto* data = static_cast<uint8_t*>(bytes.getData());
            const int flips = 1 + random.nextInt(4);
            // Bias towards the structural head of the file, where counts and lengths live.
            for (int i = 0; i < flips; ++i)
            {
                // Half the flips fall within the first 200 bytes, or within the whole file if that
                // is shorter.
                const auto span = random.nextBool() ? std::min<size_t>(bytes.getSize(), 200) : bytes.getSize();
                data[size_t(random.nextInt(int(span)))] ^= uint8_t(1 << random.nextInt(8));
            }
            expectHandled(bytes, juce::String(name) + " trial " + juce::String(trial));
        }
    }
}

TEST(CorruptPresetFiles, HostileContentIsRefusedWithAListedError)
{
    // A zlib stream inflating to 64 MiB.
    const auto bomb = deflateZeros(size_t(64) << 20);
    EXPECT_EQ(decodeCurve(curveWithLayer("dataF32", bomb, "zlib")).error, "Base layer payload too large");

    // Non-finite samples, compressed and raw.
    std::vector<float> floats(16384, 0.25f);
    // A single infinity at index 77 among 0.25s, stored as compressed 32-bit floats.
    floats[77] = std::numeric_limits<float>::infinity();
    juce::MemoryBlock raw(floats.data(), floats.size() * 4);
    uLongf compressedSize = compressBound(uLong(raw.getSize()));
    juce::MemoryBlock compressed(compressedSize);
    compress2((Bytef*) compressed.getData(), &compressedSize, (const Bytef*) raw.getData(), uLong(raw.getSize()), 9);
    compressed.setSize(compressedSize);
    EXPECT_EQ(decodeCurve(curveWithLayer("dataF32", compressed, "zlib")).error, "Base layer contains non-finite samples");
    std::vector<double> doubles(100, std::numeric_limits<double>::quiet_NaN());
    // 100 NaN doubles (800 bytes), stored raw under the `data` key.
    EXPECT_EQ(decodeCurve(curveWithLayer("data", juce::MemoryBlock(doubles.data(), 800), "none")).error,
              "Base layer contains non-finite samples");

    // Huge counts and deep nesting below a root of the right type.
    juce::MemoryOutputStream deep;
    deep.write("\x00\x01\x01", 3);
    // 100000 repeated five-byte groups, then a four-byte closing group.
    for (int i = 0; i < 100000; ++i)
        deep.write("N\0\0\x01\x01", 5);
    deep.write("N\0\0\0", 4);
    juce::MemoryOutputStream deepArray;
    deepArray.write("\x01\x01p\0", 4);
    // 100000 nested arrays, far past any depth a parser could follow by recursion.
    deepArray << nestedArrays(100000);
    deepArray.writeByte(0);
    const juce::MemoryBlock hostile[] = {
        juce::MemoryBlock("\x04\xff\xff\xff\x7f", 5),                   // property count
        juce::MemoryBlock("\x00\x04\xff\xff\xff\x7f\x00", 7),           // child count
        juce::MemoryBlock("\x01\x01p\0\x04\xff\xff\xff\x7f\x08\x00", 11), // binary length
        juce::MemoryBlock("\x01\x01p\0\x01\x06\x07\x04\xff\xff\xff\x7f\x00", 13), // array count
        deep.getMemoryBlock(),
        deepArray.getMemoryBlock(),
    };
    juce::MemoryOutputStream shallowArray;
    shallowArray.write("\x01\x01p\0", 4);
    shallowArray << nestedArrays(20);
    shallowArray.writeByte(0);
    // Twenty levels of nesting still parse. Decoding then fails only because the root has no
    // `formatVersion`, which reads as 0.
    EXPECT_EQ(decodeCurve(rootThen("Preset", shallowArray.getMemoryBlock())).error,
              "Unsupported format version: 0 (expected 3, 4, or 5)")
        << "nested arrays within the depth limit parse";

    for (size_t i = 0; i < std::size(hostile); ++i)
    {
        // Under both root types, every hostile tail must end in each reader's parse-failure
        // message. The metadata read must report -1 lanes.
        EXPECT_EQ(decodeCurve(rootThen("Preset", hostile[i])).error, "Failed to parse ValueTree from data") << i;
        EXPECT_EQ(readPlugin(rootThen("QVXPreset", hostile[i])).error, "Not a valid .qvxpreset file") << i;
        EXPECT_EQ(PluginPresetFile::readMetadata(hostile[i].getData(), int(hostile[i].getSize())).numLanes, -1);
    }

    // Each format given to the other's reader.
    EXPECT_EQ(decodeCurve(validPluginPreset()).error, "ValueTree is not a Preset type");
    // Each valid file fed to the other format's reader must get that reader's type-mismatch or
    // invalid-file error.
    EXPECT_EQ(readPlugin(validCurve()).error, "Not a valid .qvxpreset file");
}
