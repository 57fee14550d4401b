#pragma once

#include <juce_core/juce_core.h>

// Whole-file reads and replacing writes for preset and store files.
namespace Service::PresetFileIO
{
// An absolute path as a file; any other path names none (juce::File would resolve it
// against the working folder).
inline juce::File fileAtAbsolutePath(const juce::String& path)
{
    return juce::File::isAbsolutePath(path) ? juce::File(path) : juce::File();
}

// Larger files are refused rather than read into memory.
inline constexpr juce::int64 maxFileBytes = juce::int64(256) << 20;
// The cap for preset files: far above any preset the plug-in writes (a full
// patch with every lane at the stored curve limit stays well below it), so
// a stray file of that name is refused before it is read.
inline constexpr juce::int64 maxPresetFileBytes = juce::int64(64) << 20;

// Reads the whole file; false when it is missing, a folder or anything else
// than a regular file (a pipe or device would never end), larger than
// `limit` or cannot be read completely, with the reason in `whyNot` when
// given. An oversized file costs only its size query: it is never opened.
bool readWholeFile(const juce::File& file, juce::MemoryBlock& bytes, juce::String* whyNot = nullptr,
                   juce::int64 limit = maxFileBytes);

// "12.5 MB" style text of a byte count.
juce::String describeSize(juce::int64 bytes);

// Writes the bytes to a uniquely named hidden sibling (".qvx-<random>.tmp", which
// no preset scan matches, short enough for any legal target name) and renames it onto the target. Refuses empty data. On
// any failure the target is left as it was and the temporary file removed.
bool replaceFile(const juce::File& target, const void* data, size_t size);
} // namespace Service::PresetFileIO
