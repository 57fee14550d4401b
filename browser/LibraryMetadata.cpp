/*
 * Picks a metadata reader by file extension, compared without regard to case. Whole-plug-in
 * presets are read into memory under the preset size cap and parsed here. Curve presets go to the
 * serializer's own reader. Any other file gets an empty record.
 */
#include "browser/LibraryMetadata.h"

#include "presets/PluginPresetFile.h"
#include "presets/PresetFileIO.h"
#include "presets/PresetSerializer.h"

namespace Service
{
namespace
{
bool hasExtension(const juce::File& file, const char* extension)
{
    // The extension JUCE returns includes its dot, so a name ending in ".QVXPRESET" matches, while
    // a file with no extension compares an empty text and matches nothing.
    return file.getFileExtension().equalsIgnoreCase(juce::String(".") + extension);
}

BrowserMetadata readPluginPresetMetadata(const juce::File& file)
{
    BrowserMetadata metadata;
    juce::MemoryBlock bytes;
    // A failed read leaves its reason in readError and every other field at its default.
    if (! PresetFileIO::readWholeFile(file, bytes, &metadata.readError, PresetFileIO::maxPresetFileBytes))
        return metadata;
    const auto read = PluginPresetFile::readMetadata(bytes.getData(), (int) bytes.getSize());
    if (! read.ok)
    {
        // A parse failure gives one fixed text, not the parser's detail.
        metadata.readError = PresetSerializer::unreadablePresetText;
        return metadata;
    }
    metadata.name = read.name;
    metadata.description = read.description;
    metadata.tags = read.tags;
    metadata.artist = read.artist;
    metadata.numLanes = read.numLanes;
    metadata.mixerMode = read.mixerMode;
    // The stored creation text is ISO 8601 and becomes milliseconds since the epoch; an empty text
    // leaves createdAt at the record's default.
    if (read.createdAt.isNotEmpty())
        metadata.createdAt = juce::Time::fromISO8601(read.createdAt).toMilliseconds();
    return metadata;
}
} // namespace

BrowserMetadata readLibraryMetadata(const juce::File& file)
{
    if (hasExtension(file, "qvxpreset"))
        return readPluginPresetMetadata(file);
    if (hasExtension(file, "tfunc"))
        return PresetSerializer::readBrowserMetadata(file);
    return {};
}
} // namespace Service
