/*
 * Tests the PresetSerializer edits that rewrite an existing preset file on disk (writeMetadata,
 * writeRemoteInfo and makeUploadPayload), plus PresetFileIO::replaceFile for re-saving. Each test
 * writes a small curve preset into a TempFolder, edits it, and reads the file back as a ValueTree
 * to check which properties changed and which stayed. A failed edit must leave the original bytes
 * untouched, rewrites must keep the recorded creation time, and no stray file may remain beside
 * the preset.
 */
#include "presets/PresetFileIO.h"
#include "presets/PresetSerializer.h"
#include "tests/presets/PresetTestSupport.h"

#include <gtest/gtest.h>

using namespace Service;
using namespace preset_test;

namespace
{
// Builds a curve preset: a transferFunction with one uncompressed three-sample base layer. It can
// also insert a metadata child holding name, tags and artist at metadataIndex among the root's
// children.
juce::ValueTree makeCurveTree(int version, bool withMetadata, int metadataIndex = 0)
{
    juce::ValueTree root("Preset");
    root.setProperty("formatVersion", version, nullptr);
    juce::ValueTree tf("transferFunction");
    juce::ValueTree layer("baseLayer");
    layer.setProperty("compression", "none", nullptr);
    layer.setProperty("dataF32", floatBytes({ -1.0f, 0.0f, 1.0f }), nullptr);
    tf.appendChild(layer, nullptr);
    root.appendChild(tf, nullptr);
    if (withMetadata)
    {
        juce::ValueTree md("metadata");
        md.setProperty("name", "Old", nullptr);
        md.setProperty("tags", "a, b", nullptr);
        md.setProperty("artist", "Ann", nullptr);
        root.addChild(md, metadataIndex, nullptr);
    }
    return root;
}

juce::ValueTree readTree(const juce::File& file)
{
    const auto bytes = readBytes(file);
    return juce::ValueTree::readFromData(bytes.getData(), bytes.getSize());
}
} // namespace

TEST(PresetFileEdit, WriteMetadataSetsTextsAndRaisesOldVersions)
{
    TempFolder temp;
    struct Case
    {
        const char* fileName;
        const char* rootType;
        int version;
        bool withMetadata;
        int expectedVersion;
        int expectedMetadataIndex;
    };
    // Expected results: a .tfunc below version 4 is raised to 4 and a .qvxpreset below 2 is raised
    // to 2, while newer versions stay. A file with another extension keeps version 1. Existing
    // metadata stays at index 1, and new metadata is inserted as the first child.
    const Case cases[] = {
        { "Old.tfunc", "Preset", 3, false, 4, 0 },
        { "Current.tfunc", "Preset", 5, true, 5, 1 },
        { "Old.qvxpreset", "QVXPreset", 1, true, 2, 1 },
        { "New.qvxpreset", "QVXPreset", 4, false, 4, 0 },
        { "Other.bin", "Preset", 1, false, 1, 0 },
    };
    for (const auto& c : cases)
    {
        auto original = makeCurveTree(c.version, c.withMetadata, 1);
        original.setProperty("formatVersion", c.version, nullptr);
        const auto file = temp[c.fileName];
        // Copies the same content under each case's root type, so both kinds of preset are
        // covered.
        auto typed = juce::ValueTree(c.rootType);
        typed.copyPropertiesAndChildrenFrom(original, nullptr);
        writeBytes(file, toBytes(typed));

        BrowserMetadata md;
        md.name = "New name";
        md.tags = "x, y";
        md.artist = "Bo";
        md.numLanes = 9; // ignored
        ASSERT_TRUE(PresetSerializer::writeMetadata(file, md)) << c.fileName;

        const auto tree = readTree(file);
        EXPECT_EQ(int(tree["formatVersion"]), c.expectedVersion) << c.fileName;
        const auto metadata = tree.getChild(c.expectedMetadataIndex);
        ASSERT_TRUE(metadata.hasType("metadata")) << c.fileName;
        EXPECT_EQ(metadata["name"].toString(), "New name");
        // The unset description is still written, as an empty property.
        EXPECT_EQ(metadata["description"].toString(), "");
        EXPECT_TRUE(metadata.hasProperty("description"));
        EXPECT_EQ(metadata["tags"].toString(), "x, y");
        EXPECT_EQ(metadata["artist"].toString(), "Bo");
        // The curve data must survive the rewrite unchanged.
        EXPECT_TRUE(tree.getChildWithName("transferFunction").isEquivalentTo(typed.getChildWithName("transferFunction")));
    }
    // No temporary file from the rewrites is left in the folder.
    EXPECT_TRUE(otherFiles(temp.folder, { "Old.tfunc", "Current.tfunc", "Old.qvxpreset", "New.qvxpreset", "Other.bin" }).isEmpty());
}

TEST(PresetFileEdit, RemoteInfoKeepsWhatIsNotGiven)
{
    TempFolder temp;
    const auto file = temp["Warm.tfunc"];
    writeBytes(file, toBytes(makeCurveTree(5, true)));

    // Empty arguments keep the existing values, so only the slug and description change here. The
    // version is neither raised nor lowered.
    ASSERT_TRUE(PresetSerializer::writeRemoteInfo(file, "warm-123", "", "Described", {}, ""));
    auto bytes = readBytes(file);
    auto md = PresetSerializer::readMetadata(bytes.getData(), int(bytes.getSize()));
    EXPECT_EQ(md.remoteSlug, "warm-123");
    EXPECT_EQ(md.name, "Old");
    EXPECT_EQ(md.description, "Described");
    EXPECT_EQ(md.tags, "a, b");
    EXPECT_EQ(md.artist, "Ann");
    EXPECT_EQ(int(readTree(file)["formatVersion"]), 5);

    // Tags given as a list are stored joined with ", ". The empty slug keeps "warm-123".
    ASSERT_TRUE(PresetSerializer::writeRemoteInfo(file, "", "Renamed", "", { "dark", "fuzz" }, "Cy"));
    bytes = readBytes(file);
    md = PresetSerializer::readMetadata(bytes.getData(), int(bytes.getSize()));
    EXPECT_EQ(md.remoteSlug, "warm-123");
    EXPECT_EQ(md.name, "Renamed");
    EXPECT_EQ(md.tags, "dark, fuzz");
    EXPECT_EQ(md.artist, "Cy");

    // readBrowserMetadata reads from the file path. A curve preset has no lane mixer, so both
    // counts are -1. createdAt is positive for an existing file and 0 for a missing one.
    const auto browser = PresetSerializer::readBrowserMetadata(file);
    EXPECT_EQ(browser.name, "Renamed");
    EXPECT_EQ(browser.remoteSlug, "warm-123");
    EXPECT_EQ(browser.numLanes, -1);
    EXPECT_EQ(browser.mixerMode, -1);
    EXPECT_GT(browser.createdAt, 0);
    EXPECT_EQ(PresetSerializer::readBrowserMetadata(temp["missing.tfunc"]).createdAt, 0);
}

TEST(PresetFileEdit, UploadPayloadCarriesNoMetadata)
{
    TempFolder temp;
    const auto file = temp["Warm.qvxpreset"];
    auto tree = makeCurveTree(5, true);
    writeBytes(file, toBytes(tree));

    // The payload starts with stale bytes to show it is replaced. On success it holds the file's
    // tree without metadata; for a missing file it is emptied and false is returned.
    juce::MemoryBlock payload("stale", 5);
    ASSERT_TRUE(PresetSerializer::makeUploadPayload(file, payload));
    const auto uploaded = juce::ValueTree::readFromData(payload.getData(), payload.getSize());
    tree.removeChild(tree.getChildWithName("metadata"), nullptr);
    EXPECT_TRUE(uploaded.isEquivalentTo(tree));

    EXPECT_FALSE(PresetSerializer::makeUploadPayload(temp["missing.tfunc"], payload));
    EXPECT_EQ(payload.getSize(), 0u);
}

TEST(PresetFileEdit, FailedRewriteLeavesTheFileByteIdentical)
{
    TempFolder temp;
    const auto good = temp["Good.tfunc"];
    // A 200000-byte layer makes any rewrite far larger than the 4096-byte write limit set below.
    auto big = makeCurveTree(5, true);
    big.getChildWithName("transferFunction")
        .getChildWithName("baseLayer")
        .setProperty("dataF32", juce::MemoryBlock(200000, true), nullptr);
    writeBytes(good, toBytes(big));
    const auto corrupt = temp["Corrupt.tfunc"];
    auto corruptBytes = toBytes(makeCurveTree(5, true));
    // Half of the serialized bytes do not form a readable tree, so every edit must refuse the file
    // and leave it as written.
    corruptBytes.setSize(corruptBytes.getSize() / 2);
    writeBytes(corrupt, corruptBytes);
    const auto goodBefore = readBytes(good);

    BrowserMetadata md;
    md.name = "Changed";
    EXPECT_FALSE(PresetSerializer::writeMetadata(corrupt, md));
    EXPECT_FALSE(PresetSerializer::writeRemoteInfo(corrupt, "slug", "n", "d", { "t" }, "a"));
    EXPECT_EQ(readBytes(corrupt), corruptBytes);
    EXPECT_FALSE(PresetSerializer::writeMetadata(temp["missing.tfunc"], md));
    // A directory is refused just like a missing file.
    EXPECT_FALSE(PresetSerializer::writeMetadata(temp.folder, md));

    {
        // Inside this scope, writes beyond 4096 bytes fail, so the rewrite fails after the file
        // has parsed. The file must stay as it was, with no partial temporary file left behind.
        ScopedFileSizeLimit limit(4096);
        EXPECT_FALSE(PresetSerializer::writeMetadata(good, md));
    }
    EXPECT_EQ(readBytes(good), goodBefore);
    EXPECT_TRUE(otherFiles(temp.folder, { "Good.tfunc", "Corrupt.tfunc" }).isEmpty());
    // Once the limit is gone, the same edit succeeds.
    EXPECT_TRUE(PresetSerializer::writeMetadata(good, md)) << "fails only for the write limit";
}

TEST(PresetFileEdit, RewritesKeepTheCreationTime)
{
    TempFolder temp;
    const auto curve = temp["Curve.tfunc"];
    writeBytes(curve, toBytes(makeCurveTree(5, true)));
    const auto created = PresetSerializer::readBrowserMetadata(curve).createdAt;
    ASSERT_GT(created, 0);

    // Each rewrite makes a new file; the recorded time stays.
    juce::Thread::sleep(30);
    BrowserMetadata edit;
    edit.name = "New";
    ASSERT_TRUE(PresetSerializer::writeMetadata(curve, edit));
    juce::Thread::sleep(30);
    ASSERT_TRUE(PresetSerializer::writeRemoteInfo(curve, "slug", {}, {}, {}, {}));
    EXPECT_EQ(PresetSerializer::readBrowserMetadata(curve).createdAt, created);
    EXPECT_EQ(PresetSerializer::readBrowserMetadata(curve).name, "New");

    // A whole-plug-in preset that records its creation keeps its own text.
    auto patchTree = makeCurveTree(4, true);
    juce::ValueTree patch("QVXPreset");
    patch.setProperty("formatVersion", 4, nullptr);
    // The metadata is copied from a curve tree and given an explicit createdAt text. It is the
    // only child of the QVXPreset root.
    auto metadata = patchTree.getChildWithName("metadata").createCopy();
    metadata.setProperty("createdAt", "2020-05-06T07:08:09.000+02:00", nullptr);
    patch.appendChild(metadata, nullptr);
    const auto patchFile = temp["Patch.qvxpreset"];
    writeBytes(patchFile, toBytes(patch));
    ASSERT_TRUE(PresetSerializer::writeMetadata(patchFile, edit));
    EXPECT_EQ(readTree(patchFile).getChildWithName("metadata")["createdAt"].toString(), "2020-05-06T07:08:09.000+02:00");
}

// A name as long as the file system allows (here 240 bytes) still edits and
// re-saves: the temporary file beside it has a short name of its own.
TEST(PresetFileEdit, NamesOfTwoHundredFortyBytesEditAndResave)
{
    TempFolder temp;
    // 234 ASCII bytes, or 78 three-byte UTF-8 characters (234 bytes), each plus the 6 bytes of
    // ".tfunc", give 240 bytes.
    const juce::String pieces[] = { juce::String::repeatedString("n", 234),
                                    juce::String::repeatedString(juce::String::fromUTF8("\xe9\x9f\xb3"), 78) };
    for (const auto& stem : pieces)
    {
        const auto file = temp[stem + ".tfunc"];
        ASSERT_EQ(int(file.getFileName().getNumBytesAsUTF8()), 240);
        writeBytes(file, toBytes(makeCurveTree(5, true)));
        ASSERT_TRUE(file.existsAsFile());

        BrowserMetadata md;
        md.name = "Long";
        EXPECT_TRUE(PresetSerializer::writeMetadata(file, md)) << "edit";
        EXPECT_EQ(readTree(file).getChildWithName("metadata")["name"].toString(), "Long");
        const auto bytes = readBytes(file);
        // Re-saving the file's own bytes through replaceFile must also succeed and leave only this
        // file in the folder.
        EXPECT_TRUE(PresetFileIO::replaceFile(file, bytes.getData(), bytes.getSize())) << "re-save";
        EXPECT_TRUE(otherFiles(temp.folder, { file.getFileName() }).isEmpty());
        // Deleting each file keeps the next iteration's otherFiles check down to its single name.
        ASSERT_TRUE(file.deleteFile());
    }
}
