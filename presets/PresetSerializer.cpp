/*
 * Converts transfer-function tables to and from preset ValueTrees and edits preset metadata in
 * place. Encoding narrows the table to 32-bit floats, writes them little-endian, deflates them
 * with zlib and stores them as a binary property under transferFunction/baseLayer, next to a
 * metadata child. Decoding checks type, format version 3 to 5, compression and a payload cap,
 * rebuilds doubles and resamples to the requested length. rewriteTree is the shared
 * read-edit-write path for metadata updates, and the upload payload is the same tree with its
 * metadata child removed.
 */
#include "presets/PresetSerializer.h"

#include "platform/Files.h"
#include "presets/PresetFileIO.h"
#include "presets/SafeValueTreeReader.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Service::PresetSerializer
{
namespace
{
// These names are what preset files contain; files written with different names would not be found
// by the readers below.
const juce::Identifier presetType("Preset");
const juce::Identifier formatVersionId("formatVersion");
const juce::Identifier metadataType("metadata");
const juce::Identifier nameId("name");
const juce::Identifier artistId("artist");
const juce::Identifier tagsId("tags");
const juce::Identifier descriptionId("description");
const juce::Identifier remoteSlugId("remoteSlug");
const juce::Identifier createdAtId("createdAt");
const juce::Identifier transferFunctionType("transferFunction");
const juce::Identifier tableSizeId("tableSize");
const juce::Identifier baseLayerType("baseLayer");
const juce::Identifier compressionId("compression");
// Float32 and 64-bit samples are told apart only by which of these two properties the base layer
// carries.
const juce::Identifier dataF32Id("dataF32");
const juce::Identifier dataF64Id("data");

// Returns a result carrying only the error text; every other field keeps its default.
DecodeResult failure(const juce::String& error)
{
    DecodeResult result;
    result.error = error;
    return result;
}

bool deflateBlock(const juce::MemoryBlock& input, juce::MemoryBlock& output)
{
    z_stream stream {};
    // Level 9 with windowBits 15 gives the zlib-wrapped format that inflateInit2 with 15 in
    // inflateBlock reads back.
    if (deflateInit2(&stream, 9, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;

    // deflateBound is the worst-case size, so a single Z_FINISH pass has room to end the stream;
    // output is then shrunk to the bytes actually written.
    output.setSize(deflateBound(&stream, uLong(input.getSize())));
    stream.next_in = static_cast<Bytef*>(const_cast<void*>(input.getData()));
    stream.avail_in = uInt(input.getSize());
    stream.next_out = static_cast<Bytef*>(output.getData());
    stream.avail_out = uInt(output.getSize());
    const auto status = deflate(&stream, Z_FINISH);
    output.setSize(stream.total_out);
    deflateEnd(&stream);
    // deflateEnd runs on both outcomes; only Z_STREAM_END counts as success.
    return status == Z_STREAM_END;
}

// done covers both a clean end and a stream that stopped early or failed; only tooLarge is
// reported to the caller as an error.
enum class InflateStatus
{
    done,
    tooLarge
};

// Inflates a zlib stream chunk by chunk, keeping whatever came out before the
// stream ended, broke off or went wrong; stops once the output passes the cap.
InflateStatus inflateBlock(const juce::MemoryBlock& input, juce::MemoryBlock& output)
{
    output.reset();
    z_stream stream {};
    // If zlib cannot initialise, output stays empty, which the decoder then rejects as an empty
    // payload.
    if (inflateInit2(&stream, 15) != Z_OK)
        return InflateStatus::done;

    stream.next_in = static_cast<Bytef*>(const_cast<void*>(input.getData()));
    stream.avail_in = uInt(input.getSize());

    juce::MemoryOutputStream out(output, false);
    Bytef chunk[8192];
    auto status = InflateStatus::done;
    for (;;)
    {
        stream.next_out = chunk;
        stream.avail_out = sizeof(chunk);
        const auto result = inflate(&stream, Z_NO_FLUSH);
        const auto produced = sizeof(chunk) - stream.avail_out;
        if (produced > 0)
        {
            // The cap is checked before writing, so output never exceeds maxPayloadBytes; a stream
            // that would pass it is stopped and reported rather than kept in part.
            if (out.getDataSize() + produced > maxPayloadBytes)
            {
                status = InflateStatus::tooLarge;
                break;
            }
            out.write(chunk, produced);
        }
        // Any status other than Z_OK ends the loop, such as Z_STREAM_END or an error after
        // truncated input, with the bytes decoded so far kept. For 20000 output bytes the loop
        // writes 8192, 8192 and then 3616.
        if (result != Z_OK || produced == 0)
            break;
    }
    inflateEnd(&stream);
    // flush trims output to exactly the bytes written.
    out.flush();
    return status;
}

juce::MemoryBlock treeToBytes(const juce::ValueTree& tree)
{
    juce::MemoryBlock bytes;
    {
        // The stream sits in its own scope so it is flushed and destroyed, fixing the block's
        // size, before bytes is returned.
        juce::MemoryOutputStream out(bytes, false);
        tree.writeToStream(out);
    }
    return bytes;
}

juce::ValueTree readTreeFromFile(const juce::File& file)
{
    juce::MemoryBlock bytes;
    // An unreadable file yields an invalid tree, just as an unparsable one does.
    if (!PresetFileIO::readWholeFile(file, bytes))
        return {};
    return parseTree(bytes.getData(), int(bytes.getSize()));
}

// Reads, edits and writes back a preset file's tree; the edit gets the root and
// its "metadata" child (created as the first child when missing).
template <typename Edit>
bool rewriteTree(const juce::File& file, Edit&& edit)
{
    auto root = readTreeFromFile(file);
    if (!root.isValid())
        return false;

    auto metadata = root.getChildWithName(metadataType);
    // A file without metadata gets an empty node inserted as the first child, so the edit always
    // has a node to write into.
    if (!metadata.isValid())
    {
        metadata = juce::ValueTree(metadataType);
        root.addChild(metadata, 0, nullptr);
    }
    // createdAt is backfilled once from the file's creation time, only when the platform reports a
    // positive time, in ISO 8601 form with divider characters.
    if (metadata[createdAtId].toString().isEmpty())
    {
        const auto created = platform::getFileCreationTime(file);
        if (created.toMilliseconds() > 0)
            metadata.setProperty(createdAtId, created.toISO8601(true), nullptr);
    }
    edit(root, metadata);

    // The edited tree replaces the whole file; the result is whether that replace succeeded.
    const auto out = treeToBytes(root);
    return PresetFileIO::replaceFile(file, out.getData(), out.getSize());
}
} // namespace

// Writes each float's bit pattern least significant byte first, so the byte order is the same on
// every host: 1.0f, bits 0x3F800000, becomes 00 00 80 3F.
juce::MemoryBlock floatsToBytes(const float* values, size_t count)
{
    juce::MemoryBlock block(count * 4);
    auto* bytes = static_cast<std::uint8_t*>(block.getData());
    for (size_t i = 0; i < count; ++i)
    {
        std::uint32_t bits;
        std::memcpy(&bits, &values[i], 4);
        for (size_t b = 0; b < 4; ++b)
            bytes[i * 4 + b] = std::uint8_t(bits >> (8 * b));
    }
    return block;
}

juce::ValueTree parseTree(const void* data, int size)
{
    // Null data or a non-positive size returns an invalid tree without reaching the reader.
    if (data == nullptr || size <= 0)
        return {};
    return SafeValueTreeReader::readFromData(data, size_t(size));
}

EncodeResult encodeTransferFunction(const std::vector<double>& table, const juce::String& artist)
{
    EncodeResult result;
    // The table must be exactly tableSize long; a longer or shorter one is rejected, not
    // resampled.
    if (table.size() != size_t(tableSize))
    {
        result.error = "Base layer size mismatch: expected " + juce::String(tableSize) + ", got "
                     + juce::String(juce::int64(table.size()));
        return result;
    }

    std::vector<float> samples(table.size());
    for (size_t i = 0; i < table.size(); ++i)
    {
        // The finiteness check runs on the narrowed float values, the ones actually stored.
        samples[i] = static_cast<float>(table[i]);
        if (!std::isfinite(samples[i]))
        {
            result.error = "Table contains non-finite values";
            return result;
        }
    }
    const auto raw = floatsToBytes(samples.data(), samples.size());

    juce::MemoryBlock compressed;
    if (!deflateBlock(raw, compressed))
    {
        result.error = "Compression failed";
        return result;
    }

    juce::ValueTree root(presetType);
    root.setProperty(formatVersionId, formatVersion, nullptr);

    juce::ValueTree metadata(metadataType);
    // Name, tags and description start empty; writeMetadata can set them later on the saved file.
    metadata.setProperty(nameId, juce::String(), nullptr);
    metadata.setProperty(artistId, artist, nullptr);
    metadata.setProperty(tagsId, juce::String(), nullptr);
    metadata.setProperty(descriptionId, juce::String(), nullptr);
    root.appendChild(metadata, nullptr);

    juce::ValueTree transferFunction(transferFunctionType);
    transferFunction.setProperty(tableSizeId, tableSize, nullptr);
    juce::ValueTree baseLayer(baseLayerType);
    // The compression tag and the dataF32 property name are what readTransferFunction uses to
    // choose inflation and 4-byte samples.
    baseLayer.setProperty(compressionId, "zlib", nullptr);
    baseLayer.setProperty(dataF32Id, compressed, nullptr);
    transferFunction.appendChild(baseLayer, nullptr);
    root.appendChild(transferFunction, nullptr);

    result.data = treeToBytes(root);
    // ok is set only here, after every step has succeeded.
    result.ok = true;
    return result;
}

DecodeResult decodeTransferFunction(const void* data, int size, int requestedSize)
{
    if (data == nullptr || size <= 0)
        return failure("Invalid data: null or empty");

    const auto tree = parseTree(data, size);
    if (!tree.isValid())
        return failure("Failed to parse ValueTree from data");
    return readTransferFunction(tree, requestedSize);
}

DecodeResult readTransferFunction(const juce::ValueTree& tree, int requestedSize)
{
    if (!tree.isValid())
        return failure("Invalid ValueTree");
    if (!tree.hasType(presetType))
        return failure("ValueTree is not a Preset type");

    // A missing version reads as 0 and is rejected like any version outside 3 to 5.
    const int version = tree.getProperty(formatVersionId, 0);
    if (version < 3 || version > 5)
        return failure("Unsupported format version: " + juce::String(version) + " (expected 3, 4, or 5)");

    const auto transferFunction = tree.getChildWithName(transferFunctionType);
    if (!transferFunction.isValid())
        return failure("Missing transferFunction element");

    const auto baseLayer = transferFunction.getChildWithName(baseLayerType);
    if (!baseLayer.isValid() || (!baseLayer.hasProperty(dataF32Id) && !baseLayer.hasProperty(dataF64Id)))
        return failure("Missing or invalid baseLayer element");

    // When both properties exist the float32 one wins; a base layer without a compression property
    // is treated as uncompressed.
    const bool isFloat32 = baseLayer.hasProperty(dataF32Id);
    const auto compression = baseLayer.hasProperty(compressionId) ? baseLayer[compressionId].toString()
                                                                  : juce::String("none");

    const auto* stored = baseLayer[isFloat32 ? dataF32Id : dataF64Id].getBinaryData();
    // getBinaryData gives null when the property does not hold a binary block, such as a string.
    if (stored == nullptr)
        return failure("Failed to extract binary data from baseLayer");

    juce::MemoryBlock payload;
    if (compression == "zlib")
    {
        // A corrupt or truncated zlib stream is not an error here: whatever inflated before the
        // break becomes the payload.
        if (inflateBlock(*stored, payload) == InflateStatus::tooLarge)
            return failure("Base layer payload too large");
    }
    else if (compression == "none")
    {
        // Uncompressed data is held to the same cap as inflated data.
        if (stored->getSize() > maxPayloadBytes)
            return failure("Base layer payload too large");
        payload = *stored;
    }
    else
    {
        return failure("Unsupported compression type: " + compression);
    }

    // Trailing bytes that do not fill a whole sample are ignored: 4098 bytes of float32 give 1024
    // samples. An empty payload, including a stream that inflated to nothing, is rejected.
    const auto count = int(payload.getSize() / (isFloat32 ? 4u : 8u));
    if (count == 0)
        return failure("Empty base layer payload");

    auto samples = samplesToDoubles(payload, count, isFloat32);
    for (const auto s : samples)
        if (!std::isfinite(s))
            return failure("Base layer contains non-finite samples");

    DecodeResult result;
    // A table already of the requested length is moved through unchanged; any other length is
    // linearly resampled between the same end values. A non-positive requestedSize yields an empty
    // table that still reports ok.
    result.table = count == requestedSize ? std::move(samples) : resampleLinear(samples, requestedSize);
    result.ok = true;
    return result;
}

std::vector<double> samplesToDoubles(const juce::MemoryBlock& block, int count, bool isFloat32)
{
    // Samples are rebuilt least significant byte first, the order floatsToBytes writes. Slots
    // beyond the block's whole samples stay 0.0, and a negative count gives an empty vector.
    std::vector<double> out(size_t(std::max(count, 0)), 0.0);
    const size_t width = isFloat32 ? 4 : 8;
    const auto available = std::min(out.size(), block.getSize() / width);
    const auto* bytes = static_cast<const std::uint8_t*>(block.getData());
    for (size_t i = 0; i < available; ++i)
    {
        std::uint64_t bits = 0;
        for (size_t b = 0; b < width; ++b)
            bits |= std::uint64_t(bytes[i * width + b]) << (8 * b);
        if (isFloat32)
        {
            const auto bits32 = std::uint32_t(bits);
            float f;
            std::memcpy(&f, &bits32, 4);
            out[i] = double(f);
        }
        else
        {
            std::memcpy(&out[i], &bits, 8);
        }
    }
    return out;
}

std::vector<double> resampleLinear(const std::vector<double>& input, int size)
{
    std::vector<double> out(size_t(std::max(size, 0)), 0.0);
    if (input.empty() || size <= 0)
        return out;
    const auto n = input.size();
    // A single input value or a single output slot gives a constant table of the first input.
    if (n == 1 || size == 1)
    {
        std::fill(out.begin(), out.end(), input.front());
        return out;
    }

    // step maps output indexes onto input positions so both ends line up. For input {0, 10, 20}
    // and size 5, step = 2 / 4 = 0.5, positions 0, 0.5, 1, 1.5, 2, output 0, 5, 10, 15, 20.
    const double step = double(n - 1) / double(size - 1);
    for (size_t i = 0; i < out.size(); ++i)
    {
        const double position = double(i) * step;
        // At the last position the index clamps to n - 1 with fraction 0, so the neighbour lookup
        // never reads past the end.
        const auto index = std::min(size_t(position), n - 1);
        const double fraction = position - double(index);
        out[i] = (1.0 - fraction) * input[index] + fraction * input[std::min(index + 1, n - 1)];
    }
    return out;
}

PresetMetadata readMetadata(const void* data, int size)
{
    PresetMetadata result;
    const auto tree = parseTree(data, size);
    // Anything that fails to parse or is not a Preset leaves ok false.
    if (!tree.hasType(presetType))
        return result;
    // A Preset root counts as readable even without a metadata child; the fields then stay empty.
    result.ok = true;
    const auto metadata = tree.getChildWithName(metadataType);
    if (!metadata.isValid())
        return result;
    result.name = metadata[nameId].toString();
    result.artist = metadata[artistId].toString();
    result.tags = metadata[tagsId].toString();
    result.description = metadata[descriptionId].toString();
    result.remoteSlug = metadata[remoteSlugId].toString();
    result.createdAt = metadata[createdAtId].toString();
    return result;
}

int peekFormatVersion(const void* data, int size)
{
    const auto tree = parseTree(data, size);
    if (!tree.hasType(presetType))
        return 0;
    // Returns 0 for data that is not a Preset or carries no version.
    return tree.getProperty(formatVersionId, 0);
}

// "Warm", "Studio", "v2" gives "Warm by Studio : v2"; an empty artist or extra drops its part, so
// "Warm", "", "" gives "Warm".
juce::String formatDisplayName(const juce::String& name, const juce::String& artist, const juce::String& extra)
{
    auto text = name;
    if (artist.isNotEmpty())
        text << " by " << artist;
    if (extra.isNotEmpty())
        text << " : " << extra;
    return text;
}

PresetType presetTypeFromExtension(const juce::File& file)
{
    if (file.hasFileExtension("qvxpreset"))
        return PresetType::plugin;
    if (file.hasFileExtension("tfunc"))
        return PresetType::transferFunction;
    // Any other extension maps to any.
    return PresetType::any;
}

BrowserMetadata readBrowserMetadata(const juce::File& file)
{
    BrowserMetadata result;
    juce::MemoryBlock bytes;
    // The read is capped at maxPresetFileBytes; on failure the reader's error is kept and every
    // field stays empty.
    if (!PresetFileIO::readWholeFile(file, bytes, &result.readError, PresetFileIO::maxPresetFileBytes))
        return result;

    const auto metadata = readMetadata(bytes.getData(), int(bytes.getSize()));
    // A file that reads but does not parse as a Preset gets the unreadable text, and its fields
    // come out empty.
    if (!metadata.ok)
        result.readError = unreadablePresetText;
    result.name = metadata.name;
    result.description = metadata.description;
    result.tags = metadata.tags;
    result.artist = metadata.artist;
    result.remoteSlug = metadata.remoteSlug;
    if (metadata.createdAt.isNotEmpty())
        result.createdAt = std::max<juce::int64>(0, juce::Time::fromISO8601(metadata.createdAt).toMilliseconds());
    if (result.createdAt == 0)
        result.createdAt = std::max<juce::int64>(0, platform::getFileCreationTime(file).toMilliseconds());
    return result;
}

bool writeMetadata(const juce::File& file, const BrowserMetadata& metadata)
{
    const auto type = presetTypeFromExtension(file);
    return rewriteTree(file,
                       [&](juce::ValueTree& root, juce::ValueTree& node)
                       {
                           // All four fields are overwritten, empty strings included, unlike
                           // writeRemoteInfo.
                           node.setProperty(nameId, metadata.name, nullptr);
                           node.setProperty(descriptionId, metadata.description, nullptr);
                           node.setProperty(tagsId, metadata.tags, nullptr);
                           node.setProperty(artistId, metadata.artist, nullptr);

                           // The format version is raised to at least 4 for .tfunc and 2 for
                           // .qvxpreset files and never lowered: a .tfunc file at version 3
                           // becomes 4. Other extensions have a minimum of 0.
                           const int version = root.getProperty(formatVersionId, 0);
                           const int minimum = type == PresetType::transferFunction ? 4
                                             : type == PresetType::plugin           ? 2
                                                                                    : 0;
                           if (version < minimum)
                               root.setProperty(formatVersionId, minimum, nullptr);
                       });
}

bool writeRemoteInfo(const juce::File& file,
                     const juce::String& remoteSlug,
                     const juce::String& name,
                     const juce::String& description,
                     const juce::StringArray& tags,
                     const juce::String& artist)
{
    return rewriteTree(file,
                       [&](juce::ValueTree&, juce::ValueTree& node)
                       {
                           // Only non-empty values overwrite, so an empty argument keeps what the
                           // file already has.
                           if (remoteSlug.isNotEmpty())
                               node.setProperty(remoteSlugId, remoteSlug, nullptr);
                           if (name.isNotEmpty())
                               node.setProperty(nameId, name, nullptr);
                           if (description.isNotEmpty())
                               node.setProperty(descriptionId, description, nullptr);
                           // Tags are stored as one string joined with ", ": {"ambient", "pad"}
                           // becomes "ambient, pad".
                           if (!tags.isEmpty())
                               node.setProperty(tagsId, tags.joinIntoString(", "), nullptr);
                           if (artist.isNotEmpty())
                               node.setProperty(artistId, artist, nullptr);
                       });
}

bool makeUploadPayload(const juce::File& file, juce::MemoryBlock& payload)
{
    // Clearing first means a failed read leaves payload empty.
    payload.reset();
    auto root = readTreeFromFile(file);
    if (!root.isValid())
        return false;

    // Only the first metadata child is removed, taking name, artist, tags, description, remote
    // slug and creation time out of the upload; the table and format version stay.
    const auto metadata = root.getChildWithName(metadataType);
    if (metadata.isValid())
        root.removeChild(metadata, nullptr);
    payload = treeToBytes(root);
    return true;
}
} // namespace Service::PresetSerializer
