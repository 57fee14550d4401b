/*
 * Builds and parses .qvxpreset files. Each file is a ValueTree root carrying a format version, a
 * metadata child, a copy of the parameter tree, plugin settings, a copy of the lane-mixer tree, an
 * optional thumbnail of rendered samples and an optional impulse-response node, serialised with
 * writeToStream. read() requires the parameters, settings and mixer children and otherwise fails
 * with a message. readMetadata() and peekFormatVersion() look only at what browsing needs and
 * return defaults for anything absent. Children are found by type name.
 */
#include "presets/PluginPresetFile.h"

#include <array>

namespace Service::PluginPresetFile
{
const juce::Identifier rootType("QVXPreset");

namespace
{
const juce::Identifier formatVersionId("formatVersion");
const juce::Identifier metadataType("metadata");
const juce::Identifier nameId("name");
const juce::Identifier descriptionId("description");
const juce::Identifier tagsId("tags");
const juce::Identifier artistId("artist");
const juce::Identifier createdAtId("createdAt");
const juce::Identifier parametersType("PARAMETERS");
const juce::Identifier pluginSettingsType("pluginSettings");
const juce::Identifier oversamplingId("oversampling");
const juce::Identifier dcBlockingId("dcBlocking");
const juce::Identifier overflowModeId("overflowMode");
const juce::Identifier gainLinkId("gainLink");
const juce::Identifier autoNormalizeId("autoNormalize");
const juce::Identifier laneMixerType("LaneMixer");
const juce::Identifier numLanesId("numLanes");
const juce::Identifier mixerModeId("mixerMode");
const juce::Identifier thumbnailType("Thumbnail");
const juce::Identifier numSamplesId("numSamples");
const juce::Identifier numMorphPositionsId("numMorphPositions");
const juce::Identifier samplesId("samples");
const juce::Identifier impulseResponseType("ImpulseResponse");
const juce::Identifier fileNameId("fileName");
const juce::Identifier factoryKeyId("factoryKey");
const juce::Identifier contentHashId("contentHash");
const juce::Identifier dataId("data");

// A failed ReadResult: ok stays false, error carries the message and every other field keeps its
// default.
ReadResult failure(const juce::String& error)
{
    ReadResult result;
    result.error = error;
    return result;
}
} // namespace

juce::String formatLocalTime(const juce::Time& time)
{
    // Passing true makes the ISO 8601 text include milliseconds.
    return time.toISO8601(true);
}

juce::ValueTree makeThumbnail(const ThumbnailRenderer& render)
{
    if (!render)
        return {};

    // 128 points times 5 positions gives 640 floats, filled position by position in the order of
    // the positions array.
    constexpr int count = thumbnailPoints * thumbnailPositions;
    std::array<float, count> samples {};
    // Five evenly spaced morph positions from 0 to 1.
    const std::array<float, thumbnailPositions> positions { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f };
    // The thumbnail is an extra: a renderer that fails or throws (out of memory,
    // an equation that cannot be evaluated) costs the preset its thumbnail only.
    try
    {
        // A false return and an exception both drop only the thumbnail; write() still succeeds
        // without it.
        if (!render(samples.data(), positions.data()))
            return {};
    }
    catch (...)
    {
        return {};
    }

    // The 640 floats are stored as one binary property, with the point and position counts beside
    // it to describe the layout.
    const auto block = PresetSerializer::floatsToBytes(samples.data(), samples.size());

    juce::ValueTree node(thumbnailType);
    node.setProperty(numSamplesId, thumbnailPoints, nullptr);
    node.setProperty(numMorphPositionsId, thumbnailPositions, nullptr);
    node.setProperty(samplesId, block, nullptr);
    return node;
}

PresetSerializer::EncodeResult write(const juce::ValueTree& laneMixerState,
                                     const ThumbnailRenderer& renderThumbnail,
                                     const juce::ValueTree& parameterState,
                                     const Settings& settings,
                                     const juce::String& artist,
                                     const juce::String& description,
                                     const juce::String& tags,
                                     const juce::String& createdAt,
                                     const EmbeddedImpulseResponse& impulseResponse)
{
    juce::ValueTree root(rootType);
    root.setProperty(formatVersionId, formatVersion, nullptr);

    juce::ValueTree metadata(metadataType);
    // The metadata name is always written empty.
    metadata.setProperty(nameId, juce::String(), nullptr);
    metadata.setProperty(descriptionId, description, nullptr);
    metadata.setProperty(tagsId, tags, nullptr);
    metadata.setProperty(artistId, artist, nullptr);
    metadata.setProperty(createdAtId,
                         createdAt.isNotEmpty() ? createdAt : formatLocalTime(juce::Time::getCurrentTime()),
                         nullptr);
    root.appendChild(metadata, nullptr);

    // Deep copies, so the caller's trees are not moved under the file's root.
    root.appendChild(parameterState.createCopy(), nullptr);

    juce::ValueTree pluginSettings(pluginSettingsType);
    pluginSettings.setProperty(oversamplingId, settings.oversampling, nullptr);
    pluginSettings.setProperty(dcBlockingId, settings.dcBlocking, nullptr);
    pluginSettings.setProperty(overflowModeId, settings.overflowMode, nullptr);
    pluginSettings.setProperty(gainLinkId, settings.gainLink, nullptr);
    pluginSettings.setProperty(autoNormalizeId, settings.autoNormalize, nullptr);
    root.appendChild(pluginSettings, nullptr);

    root.appendChild(laneMixerState.createCopy(), nullptr);

    if (auto thumbnail = makeThumbnail(renderThumbnail); thumbnail.isValid())
        root.appendChild(thumbnail, nullptr);

    // The impulse-response node is written only when there is a factory key or data. A factory key
    // wins, and then no hash or bytes are embedded.
    if (impulseResponse.factoryKey.isNotEmpty() || impulseResponse.data.getSize() > 0)
    {
        juce::ValueTree node(impulseResponseType);
        node.setProperty(fileNameId, impulseResponse.fileName, nullptr);
        if (impulseResponse.factoryKey.isNotEmpty())
        {
            node.setProperty(factoryKeyId, impulseResponse.factoryKey, nullptr);
        }
        else
        {
            node.setProperty(contentHashId, impulseResponse.contentHash, nullptr);
            node.setProperty(dataId, impulseResponse.data, nullptr);
        }
        root.appendChild(node, nullptr);
    }

    PresetSerializer::EncodeResult result;
    {
        // The inner scope destroys the stream before ok is set, so result.data is trimmed to
        // exactly the bytes written.
        juce::MemoryOutputStream out(result.data, false);
        root.writeToStream(out);
    }
    result.ok = true;
    return result;
}

ReadResult read(const void* data, int size)
{
    if (data == nullptr || size <= 0)
        return failure("Empty data");

    const auto root = PresetSerializer::parseTree(data, size);
    if (!root.isValid() || !root.hasType(rootType))
        return failure("Not a valid .qvxpreset file");

    // A missing version reads as 0 and is rejected; versions above formatVersion are not rejected
    // here.
    const int version = root.getProperty(formatVersionId, 0);
    if (version < 1)
        return failure("Unknown format version: " + juce::String(version));

    ReadResult result;
    result.formatVersion = version;
    // The required children are checked in this order, and the first missing one names the error.
    result.parameters = root.getChildWithName(parametersType);
    if (!result.parameters.isValid())
        return failure("Missing APVTS parameters");
    result.pluginSettings = root.getChildWithName(pluginSettingsType);
    if (!result.pluginSettings.isValid())
        return failure("Missing plugin settings");
    result.laneMixer = root.getChildWithName(laneMixerType);
    if (!result.laneMixer.isValid())
        return failure("Missing LaneMixer state");

    // The impulse response is optional; missing properties read as empty strings, and data is
    // copied only when the property holds binary.
    if (const auto node = root.getChildWithName(impulseResponseType); node.isValid())
    {
        result.hasImpulseResponse = true;
        auto& ir = result.impulseResponse;
        ir.factoryKey = node[factoryKeyId].toString();
        ir.fileName = node[fileNameId].toString();
        ir.contentHash = node[contentHashId].toString();
        if (const auto* bytes = node[dataId].getBinaryData())
            ir.data = *bytes;
    }

    result.ok = true;
    return result;
}

Metadata readMetadata(const void* data, int size)
{
    Metadata result;
    const auto root = PresetSerializer::parseTree(data, size);
    // ok means only that the root type matched; a missing metadata child leaves every text empty.
    if (!root.hasType(rootType))
        return result;
    result.ok = true;

    if (const auto metadata = root.getChildWithName(metadataType); metadata.isValid())
    {
        result.name = metadata[nameId].toString();
        result.description = metadata[descriptionId].toString();
        result.tags = metadata[tagsId].toString();
        result.artist = metadata[artistId].toString();
        result.createdAt = metadata[createdAtId].toString();
    }
    if (const auto mixer = root.getChildWithName(laneMixerType); mixer.isValid())
    {
        // A mixer child without these properties gives 1 lane and mode 0; with no mixer child both
        // stay at -1.
        result.numLanes = mixer.getProperty(numLanesId, 1);
        result.mixerMode = mixer.getProperty(mixerModeId, 0);
    }
    return result;
}

int peekFormatVersion(const void* data, int size)
{
    const auto root = PresetSerializer::parseTree(data, size);
    if (!root.hasType(rootType))
        return 0;
    // Bytes that are not a preset tree give 0, as does a preset without a version.
    return root.getProperty(formatVersionId, 0);
}
} // namespace Service::PluginPresetFile
