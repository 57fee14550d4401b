/*
 * Tests PluginStateBlob. write appends four ValueTree binary streams to a MemoryBlock: parameters,
 * settings, lane mixer, then mappings. read parses them back from a pointer and a length, leaving
 * invalid any stream whose bytes are not all present. The tests cover a round trip after existing
 * bytes, truncation at every offset, single-byte corruption followed by a second save, huge counts
 * and deep nesting in a few bytes, and the filtering done by sanitiseParameters. encodedSize
 * predicts where each stream ends, which holds only because write adds no header or length fields
 * around the streams.
 */
#include "processor/PluginStateBlob.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
// Four small trees with distinct root types and a non-ASCII path, so that each stream's identity
// and content can be checked after reading.
PluginStateBlob::Streams sampleStreams()
{
    PluginStateBlob::Streams s;
    s.parameters = juce::ValueTree::fromXml(R"(<PARAMETERS><PARAM id="inputGain" value="3.5"/><PARAM id="morph" value="0.25"/></PARAMETERS>)");
    s.settings = juce::ValueTree::fromXml(R"(<PluginSettings oversampling="2" irPath="/x/ü.wav"/>)");
    s.laneMixer = juce::ValueTree::fromXml(R"(<LaneMixer formatVersion="3" editingMode="2"><Lane laneId="4"/></LaneMixer>)");
    s.mappings = juce::ValueTree::fromXml(R"(<AutomationMappings><Slot index="0" laneId="4"/></AutomationMappings>)");
    return s;
}

// Byte length of one tree in JUCE's binary ValueTree format, as writeToStream produces it.
size_t encodedSize(const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream(out);
    return out.getDataSize();
}

// Whatever was written, the blob must read back as four trees with the expected root types.
void expectFourValidStreams(const juce::MemoryBlock& block)
{
    const auto back = PluginStateBlob::read(block.getData(), (int) block.getSize());
    EXPECT_TRUE(back.parameters.hasType("PARAMETERS"));
    EXPECT_TRUE(back.settings.hasType("PluginSettings"));
    EXPECT_TRUE(back.laneMixer.hasType("LaneMixer"));
    EXPECT_TRUE(back.mappings.hasType("AutomationMappings"));
}
} // namespace

TEST(PluginStateBlob, FourStreamsRoundTripAndAppend)
{
    const auto s = sampleStreams();
    juce::MemoryBlock block("host", 4);
    PluginStateBlob::write(block, s);
    // The block size is exactly the 4 prefix bytes plus the four encodings. So write appends, adds
    // nothing between streams and leaves the existing bytes in place.
    EXPECT_EQ(block.getSize(), 4 + encodedSize(s.parameters) + encodedSize(s.settings) + encodedSize(s.laneMixer) + encodedSize(s.mappings));
    EXPECT_EQ(std::memcmp(block.getData(), "host", 4), 0) << "the streams are appended";

    const auto back = PluginStateBlob::read(static_cast<const char*>(block.getData()) + 4, (int) block.getSize() - 4);
    EXPECT_TRUE(back.parameters.isEquivalentTo(s.parameters));
    EXPECT_TRUE(back.settings.isEquivalentTo(s.settings));
    EXPECT_TRUE(back.laneMixer.isEquivalentTo(s.laneMixer));
    EXPECT_TRUE(back.mappings.isEquivalentTo(s.mappings));

    juce::MemoryBlock empty;
    // Writing four invalid trees still yields four typed roots. write therefore substitutes an
    // empty tree of the right type, and the parameters root has no children.
    PluginStateBlob::write(empty, {});
    expectFourValidStreams(empty);
    EXPECT_EQ(PluginStateBlob::read(empty.getData(), (int) empty.getSize()).parameters.getNumChildren(), 0);
}

TEST(PluginStateBlob, TruncationAtEveryOffsetKeepsOnlyWholeStreams)
{
    const auto s = sampleStreams();
    juce::MemoryBlock block;
    PluginStateBlob::write(block, s);
    // Cumulative end offsets of each stream within the blob.
    const size_t ends[] = { encodedSize(s.parameters),
                            encodedSize(s.parameters) + encodedSize(s.settings),
                            encodedSize(s.parameters) + encodedSize(s.settings) + encodedSize(s.laneMixer),
                            block.getSize() };

    // Every prefix length from 0 to the full size is tried. A stream counts only once its last
    // byte lies inside the prefix. For example, n = ends[0] - 1 gives no valid stream, n = ends[0]
    // gives only the parameters, and the mappings appear only at the full size.
    for (size_t n = 0; n <= block.getSize(); ++n)
    {
        const auto back = PluginStateBlob::read(block.getData(), (int) n);
        EXPECT_EQ(back.parameters.isValid(), n >= ends[0]) << n;
        EXPECT_EQ(back.settings.isValid(), n >= ends[1]) << n;
        EXPECT_EQ(back.laneMixer.isValid(), n >= ends[2]) << n;
        EXPECT_EQ(back.mappings.isValid(), n >= ends[3]) << n;
    }
    // A null pointer or a negative size yields no streams rather than a read.
    EXPECT_FALSE(PluginStateBlob::read(nullptr, 100).parameters.isValid());
    EXPECT_FALSE(PluginStateBlob::read(block.getData(), -5).parameters.isValid());
}

// Every byte is flipped with three masks: the low bit, the high bit and all bits. Whatever comes
// back is filtered by root type and sanitiseParameters and then written again. That second save
// must still read back as four typed streams, so one corrupt load cannot spoil later saves.
TEST(PluginStateBlob, BitFlipsNeverBreakTheNextSave)
{
    juce::MemoryBlock block;
    PluginStateBlob::write(block, sampleStreams());
    for (size_t i = 0; i < block.getSize(); ++i)
        for (const std::uint8_t mask : { 0x01, 0x80, 0xff })
        {
            juce::MemoryBlock bad(block);
            static_cast<std::uint8_t*>(bad.getData())[i] ^= mask;
            const auto back = PluginStateBlob::read(bad.getData(), (int) bad.getSize());

            PluginStateBlob::Streams next;
            next.parameters = PluginStateBlob::sanitiseParameters(back.parameters, "PARAMETERS");
            next.settings = back.settings.hasType("PluginSettings") ? back.settings : juce::ValueTree();
            next.laneMixer = back.laneMixer.hasType("LaneMixer") ? back.laneMixer : juce::ValueTree();
            next.mappings = back.mappings.hasType("AutomationMappings") ? back.mappings : juce::ValueTree();
            juce::MemoryBlock saved;
            PluginStateBlob::write(saved, next);
            expectFourValidStreams(saved);
        }
}

TEST(PluginStateBlob, HostileCountsAndNestingAreRefused)
{
    auto compressedInt = [](juce::MemoryOutputStream& out, int v) { out.writeCompressedInt(v); };

    // A tree claiming two billion children in a few bytes.
    juce::MemoryOutputStream hugeChildren;
    // In JUCE's binary format a tree is its type name, a compressed property count, the
    // properties, a compressed child count and then the children. Here the tree has zero
    // properties and claims INT_MAX children with no child bytes following.
    hugeChildren.writeString("PARAMETERS");
    compressedInt(hugeChildren, 0);
    compressedInt(hugeChildren, std::numeric_limits<int>::max());
    EXPECT_FALSE(PluginStateBlob::read(hugeChildren.getData(), (int) hugeChildren.getDataSize()).parameters.isValid());

    // A property with a byte count far beyond the data.
    juce::MemoryOutputStream hugeProperty;
    // One property named "value" whose stored byte count is 1 << 30, followed by a single byte of
    // data.
    hugeProperty.writeString("PARAMETERS");
    compressedInt(hugeProperty, 1);
    hugeProperty.writeString("value");
    compressedInt(hugeProperty, 1 << 30);
    hugeProperty.writeByte(5);
    EXPECT_FALSE(PluginStateBlob::read(hugeProperty.getData(), (int) hugeProperty.getDataSize()).parameters.isValid());

    // Nesting deep enough to exhaust the stack if trusted.
    juce::MemoryOutputStream deep;
    // 100000 nested levels, each with no properties and one child. read must refuse the input
    // rather than descend that deep.
    for (int i = 0; i < 100000; ++i)
    {
        deep.writeString("N");
        compressedInt(deep, 0);
        compressedInt(deep, 1);
    }
    EXPECT_FALSE(PluginStateBlob::read(deep.getData(), (int) deep.getDataSize()).parameters.isValid());
}

TEST(PluginStateBlob, SanitisedParametersKeepOnlyUsableValues)
{
    juce::ValueTree stored("PARAMETERS");
    // Adds one child of the given type with an id. A void value leaves out the value property
    // entirely.
    auto add = [&](const juce::var& id, const juce::var& value, const char* type = "PARAM")
    {
        juce::ValueTree p(type);
        p.setProperty("id", id, nullptr);
        if (!value.isVoid())
            p.setProperty("value", value, nullptr);
        stored.appendChild(p, nullptr);
    };
    add("a", 0.5);
    add("b", std::numeric_limits<double>::quiet_NaN());
    add("c", std::numeric_limits<double>::infinity());
    add("d", "text");
    // The second "a" and the numeric id 7 are dropped, as is the OTHER child. b, c and d are kept
    // but lose their non-finite or non-numeric values. f's numeric text is parsed, which leaves
    // five children.
    add("a", 0.9); // a repeated id: the first wins
    add(7, 0.1);   // an id that is not text
    add("e", 0.2, "OTHER");
    add("f", "0.75");

    const auto clean = PluginStateBlob::sanitiseParameters(stored, "PARAMETERS");
    ASSERT_EQ(clean.getNumChildren(), 5);
    EXPECT_DOUBLE_EQ((double) clean.getChildWithProperty("id", "a")["value"], 0.5);
    for (const char* id : { "b", "c", "d" })
    {
        ASSERT_TRUE(clean.getChildWithProperty("id", id).isValid()) << id;
        EXPECT_FALSE(clean.getChildWithProperty("id", id).hasProperty("value")) << id;
    }
    EXPECT_DOUBLE_EQ((double) clean.getChildWithProperty("id", "f")["value"], 0.75);

    // A root of another type and an invalid tree both give an invalid result, not an empty
    // PARAMETERS tree.
    EXPECT_FALSE(PluginStateBlob::sanitiseParameters(juce::ValueTree("LaneMixer"), "PARAMETERS").isValid());
    EXPECT_FALSE(PluginStateBlob::sanitiseParameters({}, "PARAMETERS").isValid());
}
