/*
 * Tests PluginPresetFile, which writes a whole-plug-in preset as a binary ValueTree and reads it
 * back. A preset holds lane mixer state, APVTS parameters, plug-in settings, and an optional
 * thumbnail and impulse response. Helpers build small fixed trees, so written output can be
 * compared byte for byte and child by child, and readTree feeds hand-built trees to read to reach
 * each error path. The tests cover the leading bytes and child order, a full round trip with
 * metadata and thumbnail, the default creation time, every read error text, metadata defaults, and
 * the overload that takes a mixer object and live parameters.
 */
#include "presets/PluginPresetFile.h"
#include "tests/presets/PresetTestSupport.h"
#include "support/StubProcessor.h"

#include <gtest/gtest.h>

#include <new>

#include <regex>

using namespace Service;
using preset_test::toBytes;

namespace
{
// Builds a LaneMixer tree with the given lane count and mode, where lane i gets amplitude 0.5 + i
// (0.5, 1.5 and 2.5 for three lanes). Round trips can then be checked with isEquivalentTo.
juce::ValueTree makeMixerState(int lanes, int mode)
{
    juce::ValueTree mixer("LaneMixer");
    mixer.setProperty("numLanes", lanes, nullptr);
    mixer.setProperty("mixerMode", mode, nullptr);
    for (int i = 0; i < lanes; ++i)
    {
        juce::ValueTree lane("Lane");
        lane.setProperty("amplitude", 0.5 + i, nullptr);
        mixer.appendChild(lane, nullptr);
    }
    return mixer;
}

juce::ValueTree makeParameters()
{
    juce::ValueTree params("PARAMETERS");
    juce::ValueTree p("PARAM");
    p.setProperty("id", "inputGain", nullptr);
    p.setProperty("value", 3.5f, nullptr);
    params.appendChild(p, nullptr);
    return params;
}

// Renderer matching the ThumbnailRenderer signature. It fills 5 positions of 128 samples each,
// where sample i of position p is positions[p] + i/1000; for example, position 2, sample 10 is
// positions[2] + 0.01. It returns true to report success.
bool rampThumbnail(float* out, const float* positions)
{
    for (int p = 0; p < 5; ++p)
        for (int i = 0; i < 128; ++i)
            out[p * 128 + i] = positions[p] + float(i) / 1000.0f;
    return true;
}

// A user impulse response: file name, hash and 8 bytes of data, with no factory key.
PluginPresetFile::EmbeddedImpulseResponse userImpulse()
{
    PluginPresetFile::EmbeddedImpulseResponse ir;
    ir.fileName = "Room.wav";
    ir.contentHash = "1f2e3d";
    ir.data = juce::MemoryBlock("RIFFdata", 8);
    return ir;
}

// Writes the fixed test preset: three lanes in mode 1, one parameter, fixed settings and texts.
// Only the thumbnail, impulse and creation time vary per call.
PresetSerializer::EncodeResult writeWith(const PluginPresetFile::ThumbnailRenderer& thumbnail,
                                         const PluginPresetFile::EmbeddedImpulseResponse& ir,
                                         const juce::String& createdAt = "2024-05-01T13:45:07.250+02:00")
{
    // These values are read back in WrittenFileReadsBack as oversampling 3, dcBlocking false,
    // overflowMode 2, and gainLink and autoNormalize true.
    PluginPresetFile::Settings settings { 3, false, 2, true, true };
    return PluginPresetFile::write(makeMixerState(3, 1), thumbnail, makeParameters(), settings, "Ann", "Warm drive",
                                   "dark, fuzz", createdAt, ir);
}

juce::ValueTree parse(const juce::MemoryBlock& bytes)
{
    return juce::ValueTree::readFromData(bytes.getData(), bytes.getSize());
}

PluginPresetFile::ReadResult readTree(const juce::ValueTree& tree)
{
    const auto bytes = toBytes(tree);
    return PluginPresetFile::read(bytes.getData(), int(bytes.getSize()));
}

// The smallest tree that read accepts: root type, version and the three required children. A
// negative version leaves formatVersion unset.
juce::ValueTree minimalPreset(int version = 4)
{
    juce::ValueTree root("QVXPreset");
    if (version >= 0)
        root.setProperty("formatVersion", version, nullptr);
    root.appendChild(makeParameters(), nullptr);
    root.appendChild(juce::ValueTree("pluginSettings"), nullptr);
    root.appendChild(makeMixerState(1, 0), nullptr);
    return root;
}
} // namespace

TEST(PluginPresetFile, FileStartsWithTheDocumentedBytesAndChildren)
{
    PluginPresetFile::EmbeddedImpulseResponse factoryIr;
    factoryIr.factoryKey = "Cabs/Small.wav";
    factoryIr.fileName = "Small.wav";
    factoryIr.contentHash = "ignored";

    struct Case
    {
        const char* name;
        PluginPresetFile::ThumbnailRenderer thumbnail;
        PluginPresetFile::EmbeddedImpulseResponse ir;
        juce::StringArray children;
        juce::StringArray irProperties;
    };
    // A renderer that returns false or throws only drops the Thumbnail child; the write still
    // succeeds. A factory impulse stores just its file name and key, dropping the hash, while a
    // user impulse stores name, hash and data.
    const Case cases[] = {
        { "bare", nullptr, {}, { "metadata", "PARAMETERS", "pluginSettings", "LaneMixer" }, {} },
        { "failing thumbnail", [](float*, const float*) { return false; }, {},
          { "metadata", "PARAMETERS", "pluginSettings", "LaneMixer" }, {} },
        { "throwing thumbnail", [](float*, const float*) -> bool { throw std::bad_alloc(); }, {},
          { "metadata", "PARAMETERS", "pluginSettings", "LaneMixer" }, {} },
        { "thumbnail", rampThumbnail, {}, { "metadata", "PARAMETERS", "pluginSettings", "LaneMixer", "Thumbnail" }, {} },
        { "factory impulse", rampThumbnail, factoryIr,
          { "metadata", "PARAMETERS", "pluginSettings", "LaneMixer", "Thumbnail", "ImpulseResponse" },
          { "fileName", "factoryKey" } },
        { "user impulse", nullptr, userImpulse(),
          { "metadata", "PARAMETERS", "pluginSettings", "LaneMixer", "ImpulseResponse" },
          { "fileName", "contentHash", "data" } },
    };
    for (const auto& c : cases)
    {
        const auto result = writeWith(c.thumbnail, c.ir);
        ASSERT_TRUE(result.ok) << c.name;

        juce::MemoryOutputStream expected;
        // Expected prefix: the root type, the formatVersion property with a fixed value, then a
        // byte that depends on the child count, then the metadata child. The leading bytes
        // therefore change between cases only through the number of children written.
        expected.write("QVXPreset", 10);
        expected.write("\x01\x01", 2);
        expected.write("formatVersion", 14);
        expected.write("\x01\x05\x01\x04\x00\x00\x00", 7);
        expected.writeByte(1);
        expected.writeByte(char(c.children.size()));
        expected.write("metadata", 9);
        expected.write("\x01\x05", 2);
        // Only this prefix is compared byte for byte; the rest differs per case and is checked
        // through the parsed children below.
        ASSERT_GE(result.data.getSize(), expected.getDataSize());
        EXPECT_EQ(juce::MemoryBlock(result.data.getData(), expected.getDataSize()), expected.getMemoryBlock()) << c.name;

        const auto tree = parse(result.data);
        juce::StringArray children;
        for (const auto& child : tree)
            children.add(child.getType().toString());
        EXPECT_EQ(children, c.children) << c.name;

        juce::StringArray irProperties;
        const auto ir = tree.getChildWithName("ImpulseResponse");
        for (int i = 0; i < ir.getNumProperties(); ++i)
            irProperties.add(ir.getPropertyName(i).toString());
        EXPECT_EQ(irProperties, c.irProperties) << c.name;
    }
}

TEST(PluginPresetFile, WrittenFileReadsBack)
{
    // Round trip: read must return every part passed to write, and the user impulse keeps its data
    // and has no factory key.
    const auto written = writeWith(rampThumbnail, userImpulse());
    const auto result = PluginPresetFile::read(written.data.getData(), int(written.data.getSize()));
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.formatVersion, 4);
    EXPECT_TRUE(result.parameters.isEquivalentTo(makeParameters()));
    EXPECT_TRUE(result.laneMixer.isEquivalentTo(makeMixerState(3, 1)));
    EXPECT_EQ(int(result.pluginSettings["oversampling"]), 3);
    EXPECT_FALSE(bool(result.pluginSettings["dcBlocking"]));
    EXPECT_EQ(int(result.pluginSettings["overflowMode"]), 2);
    EXPECT_TRUE(bool(result.pluginSettings["gainLink"]));
    EXPECT_TRUE(bool(result.pluginSettings["autoNormalize"]));
    EXPECT_TRUE(result.hasImpulseResponse);
    EXPECT_EQ(result.impulseResponse.fileName, "Room.wav");
    EXPECT_EQ(result.impulseResponse.contentHash, "1f2e3d");
    EXPECT_EQ(result.impulseResponse.data, userImpulse().data);
    EXPECT_TRUE(result.impulseResponse.factoryKey.isEmpty());

    const auto md = PluginPresetFile::readMetadata(written.data.getData(), int(written.data.getSize()));
    // No name is passed to write, so the name reads back empty. The other texts come back as
    // passed, and numLanes and mixerMode come from the three-lane mixer state in mode 1.
    EXPECT_EQ(md.name, "");
    EXPECT_EQ(md.description, "Warm drive");
    EXPECT_EQ(md.tags, "dark, fuzz");
    EXPECT_EQ(md.artist, "Ann");
    EXPECT_EQ(md.createdAt, "2024-05-01T13:45:07.250+02:00");
    EXPECT_EQ(md.numLanes, 3);
    EXPECT_EQ(md.mixerMode, 1);
    EXPECT_EQ(PluginPresetFile::peekFormatVersion(written.data.getData(), int(written.data.getSize())), 4);

    // Thumbnail: 640 little-endian floats, position by position.
    const auto thumbnail = parse(written.data).getChildWithName("Thumbnail");
    EXPECT_EQ(int(thumbnail["numSamples"]), 128);
    EXPECT_EQ(int(thumbnail["numMorphPositions"]), 5);
    const auto* samples = thumbnail["samples"].getBinaryData();
    ASSERT_NE(samples, nullptr);
    // 5 positions × 128 samples × 4 bytes per float = 2560 bytes.
    ASSERT_EQ(samples->getSize(), 2560u);
    std::vector<float> expected(640);
    const float positions[] = { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f };
    rampThumbnail(expected.data(), positions);
    EXPECT_EQ(*samples, preset_test::floatBytes(expected));
}

TEST(PluginPresetFile, EmptyCreationTimeBecomesTheLocalTime)
{
    const auto before = juce::Time::getCurrentTime();
    // An empty creation time makes write stamp the current time as ISO 8601, with milliseconds and
    // either Z or a zone offset. Parsed back, it must be within a minute of when the test started.
    const auto written = writeWith(nullptr, {}, {});
    const auto createdAt = PluginPresetFile::readMetadata(written.data.getData(), int(written.data.getSize())).createdAt;
    EXPECT_TRUE(std::regex_match(createdAt.toStdString(),
                                 std::regex(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}(Z|[+-]\d{2}:\d{2}))")))
        << createdAt;
    const auto parsed = juce::Time::fromISO8601(createdAt);
    EXPECT_LE(std::abs(parsed.toMilliseconds() - before.toMilliseconds()), 60000);
}

TEST(PluginPresetFile, EveryReadErrorTextIsReportedExactly)
{
    auto without = [](const char* type)
    {
        auto t = minimalPreset();
        t.removeChild(t.getChildWithName(type), nullptr);
        return t;
    };
    juce::ValueTree curve("Preset");
    curve.setProperty("formatVersion", 5, nullptr);

    struct Case
    {
        const char* name;
        juce::ValueTree tree;
        juce::String error;
    };
    // Each case checks the exact error text. A different root type is rejected whatever its
    // version, and version 0, a missing version and a negative version all report 0.
    const Case cases[] = {
        { "curve preset", curve, "Not a valid .qvxpreset file" },
        { "version 0", minimalPreset(0), "Unknown format version: 0" },
        { "no version", minimalPreset(-1), "Unknown format version: 0" },
        { "negative version", minimalPreset(-3), "Unknown format version: 0" },
        { "no parameters", without("PARAMETERS"), "Missing APVTS parameters" },
        { "no settings", without("pluginSettings"), "Missing plugin settings" },
        { "no lane mixer", without("LaneMixer"), "Missing LaneMixer state" },
    };
    for (const auto& c : cases)
    {
        const auto result = readTree(c.tree);
        EXPECT_FALSE(result.ok) << c.name;
        EXPECT_EQ(result.error, c.error) << c.name;
    }
    EXPECT_EQ(readTree(minimalPreset(-3)).error, "Unknown format version: 0");

    // A null pointer or zero size is reported as empty data. Bytes that do not parse as a tree
    // give the same text as a foreign root.
    EXPECT_EQ(PluginPresetFile::read(nullptr, 10).error, "Empty data");
    EXPECT_EQ(PluginPresetFile::read("x", 0).error, "Empty data");
    EXPECT_EQ(PluginPresetFile::read("\x01\x02\x03", 3).error, "Not a valid .qvxpreset file");

    // A version newer than the one written is still accepted and reported as stored. With no
    // ImpulseResponse child, hasImpulseResponse is false.
    const auto future = readTree(minimalPreset(7));
    EXPECT_TRUE(future.ok);
    EXPECT_EQ(future.formatVersion, 7);
    EXPECT_FALSE(future.hasImpulseResponse);

    // An ImpulseResponse child whose data property is text rather than binary still counts as
    // present, with empty data.
    auto textData = minimalPreset();
    juce::ValueTree ir("ImpulseResponse");
    ir.setProperty("data", "not bytes", nullptr);
    textData.appendChild(ir, nullptr);
    const auto withText = readTree(textData);
    ASSERT_TRUE(withText.ok);
    EXPECT_TRUE(withText.hasImpulseResponse);
    EXPECT_EQ(withText.impulseResponse.data.getSize(), 0u);
}

TEST(PluginPresetFile, MetadataReaderDefaults)
{
    // readMetadata tolerates partial trees. A foreign root yields empty texts and -1 for both
    // counts, and a bare root still reads counts from its LaneMixer. A LaneMixer without
    // properties gives 1 lane and mode 0.
    auto metadataOf = [](const juce::ValueTree& t)
    {
        const auto b = toBytes(t);
        return PluginPresetFile::readMetadata(b.getData(), int(b.getSize()));
    };
    juce::ValueTree curve("Preset");
    curve.appendChild(juce::ValueTree("metadata").setProperty("name", "x", nullptr), nullptr);
    const auto fromCurve = metadataOf(curve);
    EXPECT_TRUE(fromCurve.name.isEmpty());
    EXPECT_EQ(fromCurve.numLanes, -1);
    EXPECT_EQ(fromCurve.mixerMode, -1);

    juce::ValueTree bare("QVXPreset");
    bare.appendChild(makeMixerState(7, 2), nullptr);
    const auto fromBare = metadataOf(bare);
    EXPECT_TRUE(fromBare.artist.isEmpty() && fromBare.createdAt.isEmpty());
    EXPECT_EQ(fromBare.numLanes, 7);
    EXPECT_EQ(fromBare.mixerMode, 2);

    juce::ValueTree noCounts("QVXPreset");
    noCounts.appendChild(juce::ValueTree("LaneMixer"), nullptr);
    EXPECT_EQ(metadataOf(noCounts).numLanes, 1);
    EXPECT_EQ(metadataOf(noCounts).mixerMode, 0);
    // peekFormatVersion reports 0 for this tree, which has neither the expected root type nor a
    // version property.
    EXPECT_EQ(PluginPresetFile::peekFormatVersion(toBytes(curve).getData(), int(toBytes(curve).getSize())), 0);
}

namespace
{
using FakeProcessor = test_support::StubProcessor;

// Supplies the mixer state (two lanes, mode 2) and the ramp thumbnail to the overload of write
// that takes a mixer object.
struct FakeMixer
{
    juce::ValueTree toValueTree() const { return makeMixerState(2, 2); }
    bool renderThumbnail(float* out, const float* positions) const { return rampThumbnail(out, positions); }
};
} // namespace

TEST(PluginPresetFile, WritesFromALaneMixerAndLiveParameters)
{
    FakeProcessor processor;
    // One float parameter over -36..36. Setting the normalised value to 0.75 gives -36 + 0.75 × 72
    // = 18, which must be the value stored in the preset.
    juce::AudioProcessorValueTreeState parameters(
        processor, nullptr, "PARAMETERS",
        { std::make_unique<juce::AudioParameterFloat>(juce::ParameterID { "inputGain", 1 }, "Input", -36.0f, 36.0f, 0.0f) });
    parameters.getParameter("inputGain")->setValueNotifyingHost(0.75f);

    FakeMixer mixer;
    const auto written = PluginPresetFile::write(mixer, parameters, {}, "Ann", {}, {}, "t", {});
    const auto result = PluginPresetFile::read(written.data.getData(), int(written.data.getSize()));
    ASSERT_TRUE(result.ok);
    EXPECT_NEAR(float(result.parameters.getChildWithProperty("id", "inputGain")["value"]), 18.0f, 1e-4f);
    EXPECT_EQ(int(result.laneMixer["mixerMode"]), 2);
    EXPECT_TRUE(parse(written.data).getChildWithName("Thumbnail").isValid());

    const FakeMixer constMixer;
    // Writing from a copied state tree must give the same bytes as writing from the live APVTS,
    // with the same creation text "t".
    const auto fromTree = PluginPresetFile::write(constMixer, parameters.copyState(), {}, "Ann", {}, {}, "t", {});
    EXPECT_EQ(fromTree.data, written.data);
}
