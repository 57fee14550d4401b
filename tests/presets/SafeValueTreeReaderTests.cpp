/*
 * Checks SafeValueTreeReader against the stream format JUCE writes for ValueTrees. measure returns
 * the byte length of one well-formed tree, or 0 when it refuses the input; readFromData and
 * readFromStream build the tree itself. Trees JUCE writes with every kind of var must read back
 * equivalent and measure exactly their length. Hand-made hostile streams must measure as 0 with no
 * heap allocation, and the three limits passed to measure must cut off exactly at their bounds.
 */
#include "presets/SafeValueTreeReader.h"
#include "tests/presets/PresetTestSupport.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

using namespace Service;
using preset_test::toBytes;

namespace
{
// Covers ints, int64, double, both bools, multi-byte UTF-8 text, an empty string, void, a
// 3000-byte binary block and nested var arrays. It also includes nested and empty child trees, so
// every value kind JUCE writes is round-tripped.
juce::ValueTree everyValueKind()
{
    juce::ValueTree root("Root");
    root.setProperty("int", -123456, nullptr);
    root.setProperty("int64", juce::int64(1) << 40, nullptr);
    root.setProperty("double", 0.125, nullptr);
    root.setProperty("true", true, nullptr);
    root.setProperty("false", false, nullptr);
    root.setProperty("text", juce::String(juce::CharPointer_UTF8("gr\xc3\xbc\xc3\x9f \xe2\x82\xac")), nullptr);
    root.setProperty("empty", juce::String(), nullptr);
    root.setProperty("void", juce::var(), nullptr);
    root.setProperty("binary", juce::MemoryBlock(3000, true), nullptr);
    juce::Array<juce::var> inner { 1, "two", juce::Array<juce::var> { 3.0, juce::var() } };
    root.setProperty("array", inner, nullptr);

    juce::ValueTree child("Child");
    child.appendChild(juce::ValueTree("Grandchild").setProperty("x", 1, nullptr), nullptr);
    root.appendChild(child, nullptr);
    root.appendChild(juce::ValueTree("Empty"), nullptr);
    return root;
}

// Hand-made streams: a type, then raw bytes for the rest (a count of 1 is 0x01 0x01).
juce::MemoryBlock stream(std::initializer_list<int> bytes, const char* type = "T")
{
    juce::MemoryOutputStream out;
    out.write(type, strlen(type) + 1);
    for (auto b : bytes)
        out.writeByte(char(b));
    return out.getMemoryBlock();
}

// Wraps `depth` single-child nodes around an empty leaf, so nested(10) is 11 trees deep.
juce::MemoryBlock nested(int depth)
{
    juce::MemoryOutputStream out;
    for (int i = 0; i < depth; ++i)
        out.write("N\0\0\x01\x01", 5); // type, no properties, one child
    out.write("N\0\0\0", 4);
    return out.getMemoryBlock();
}
} // namespace

TEST(SafeValueTreeReader, AcceptsWhatJuceWritesAndMeasuresItExactly)
{
    const auto tree = everyValueKind();
    const auto bytes = toBytes(tree);
    EXPECT_EQ(SafeValueTreeReader::measure(bytes.getData(), bytes.getSize()), bytes.getSize());
    EXPECT_TRUE(SafeValueTreeReader::readFromData(bytes.getData(), bytes.getSize()).isEquivalentTo(tree));

    // Several trees one after another, as in a plug-in state blob.
    juce::MemoryOutputStream blob;
    tree.writeToStream(blob);
    juce::ValueTree("Second").setProperty("n", 2, nullptr).writeToStream(blob);
    blob.write("\x01\x02", 2); // not a tree
    juce::MemoryInputStream in(blob.getData(), blob.getDataSize(), false);
    // Each read leaves the stream just past its tree, so the second tree follows. On bytes that
    // are not a tree the read fails and the position is left unchanged.
    EXPECT_TRUE(SafeValueTreeReader::readFromStream(in).isEquivalentTo(tree));
    EXPECT_EQ(int(SafeValueTreeReader::readFromStream(in)["n"]), 2);
    const auto position = in.getPosition();
    EXPECT_FALSE(SafeValueTreeReader::readFromStream(in).isValid());
    EXPECT_EQ(in.getPosition(), position);
}

TEST(SafeValueTreeReader, RefusesHostileStreamsWithoutAllocating)
{
    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
    };
    const Case cases[] = {
        { "empty type", stream({ 0, 0 }, "") },
        { "huge property count", stream({ 4, 0xff, 0xff, 0xff, 0x7f }) },
        { "negative property count", stream({ 0x81, 5, 0 }) },
        { "property count of five bytes", stream({ 5, 1, 0, 0, 0, 0, 0 }) },
        { "huge child count", stream({ 0, 4, 0xff, 0xff, 0xff, 0x7f }) },
        { "negative child count", stream({ 0, 0x81, 1 }) },
        { "child count beyond the bytes", stream({ 0, 1, 3, 'C', 0, 0, 0 }) },
        { "huge string length", stream({ 1, 1, 'p', 0, 4, 0xff, 0xff, 0xff, 0x7f, 5, 'a', 0, 0 }) },
        { "huge binary length", stream({ 1, 1, 'p', 0, 4, 0x00, 0x00, 0x00, 0x7f, 8, 1, 2, 3, 0 }) },
        { "huge array count", stream({ 1, 1, 'p', 0, 1, 6, 7, 4, 0xff, 0xff, 0xff, 0x7f, 0 }) },
        { "int of the wrong length", stream({ 1, 1, 'p', 0, 1, 3, 1, 1, 2, 0 }) },
        { "truncated int", stream({ 1, 1, 'p', 0, 1, 5, 1, 1, 2 }) },
        { "empty property name", stream({ 1, 1, 0, 0, 0 }) },
        { "invalid UTF-8 name", stream({ 1, 1, 0xff, 'x', 0, 0, 0 }) },
        { "invalid UTF-8 text", stream({ 1, 1, 'p', 0, 1, 3, 5, 0xc3, 0, 0 }) },
        { "empty child type", stream({ 0, 1, 1, 0, 0, 0, 0 }) },
        { "missing child count", stream({ 0 }) },
        { "type without terminator", juce::MemoryBlock("Preset", 6) },
        { "deeply nested trees", nested(10000) },
    };
    for (const auto& c : cases)
    {
        // Only measure runs inside the counter; readFromData afterwards only has to fail.
        test_support::ScopedAllocationCounter counter;
        EXPECT_EQ(SafeValueTreeReader::measure(c.bytes.getData(), c.bytes.getSize()), 0u) << c.name;
        EXPECT_EQ(counter.count(), 0u) << c.name;
        EXPECT_FALSE(SafeValueTreeReader::readFromData(c.bytes.getData(), c.bytes.getSize()).isValid()) << c.name;
    }
}

TEST(SafeValueTreeReader, HandMadeStreamsAreReadLikeJuce)
{
    const auto good = stream({ 1, 1, 'p', 0, 1, 3, 5, 'a', 0, 1, 1, 'C', 0, 0, 0 });
    EXPECT_EQ(SafeValueTreeReader::measure(good.getData(), good.getSize()), good.getSize());
    const auto tree = SafeValueTreeReader::readFromData(good.getData(), good.getSize());
    EXPECT_EQ(tree["p"].toString(), "a");
    EXPECT_TRUE(tree.getChildWithName("C").isValid());
}

TEST(SafeValueTreeReader, LimitsAreHonoured)
{
    const auto deep = nested(10);
    // nested(10) is 11 trees deep, so a first limit of 11 passes and 10 refuses. A second limit of
    // 10 refuses it even with depth 64, and a byte limit one short of the stream refuses it too.
    EXPECT_GT(SafeValueTreeReader::measure(deep.getData(), deep.getSize(), { 11, 100, 1000 }), 0u);
    EXPECT_EQ(SafeValueTreeReader::measure(deep.getData(), deep.getSize(), { 10, 100, 1000 }), 0u);
    EXPECT_EQ(SafeValueTreeReader::measure(deep.getData(), deep.getSize(), { 64, 10, 1000 }), 0u);
    EXPECT_EQ(SafeValueTreeReader::measure(deep.getData(), deep.getSize(), { 64, 100, deep.getSize() - 1 }), 0u);

    // Var arrays count towards the depth too.
    juce::var value = 1;
    // Eighty nested arrays in one property exceed the default depth, yet pass with a depth limit
    // of 100.
    for (int i = 0; i < 80; ++i)
        value = juce::Array<juce::var> { value };
    const auto arrays = toBytes(juce::ValueTree("T").setProperty("a", value, nullptr));
    EXPECT_EQ(SafeValueTreeReader::measure(arrays.getData(), arrays.getSize()), 0u);
    EXPECT_GT(SafeValueTreeReader::measure(arrays.getData(), arrays.getSize(), { 100, 1000, 100000 }), 0u);
}
