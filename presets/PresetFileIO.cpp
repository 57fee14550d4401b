/*
 * Reads files whole into memory and replaces files by writing a temporary sibling that is then
 * renamed over the target. readWholeFile checks the file's kind and size before opening it and
 * checks the size again through the opened stream; replaceFile refuses empty data and removes its
 * temporary file on any failure.
 */
#include "presets/PresetFileIO.h"

#include <filesystem>

namespace Service::PresetFileIO
{
juce::String describeSize(juce::int64 bytes)
{
    // Examples: 1023 gives "1023 bytes"; 1536 gives "1.5 KB"; 3 * 1024 * 1024 gives "3.0 MB" style
    // text with one decimal.
    if (bytes < 1024)
        return juce::String(bytes) + " bytes";
    if (bytes < 1024 * 1024)
        return juce::String(double(bytes) / 1024.0, 1) + " KB";
    return juce::String(double(bytes) / (1024.0 * 1024.0), 1) + " MB";
}

bool readWholeFile(const juce::File& file, juce::MemoryBlock& bytes, juce::String* whyNot, juce::int64 limit)
{
    // Cleared first, so every failing return leaves `bytes` empty.
    bytes.reset();
    const auto fail = [whyNot](const juce::String& reason) {
        if (whyNot != nullptr)
            *whyNot = reason;
        return false;
    };
    if (file.getFullPathName().isEmpty() || !file.existsAsFile())
        return fail("File not found");

    // Asked before opening: opening a pipe waits for a writer.
    std::error_code error;
    const std::filesystem::path path(file.getFullPathName().toStdString());
    // An error from the query also counts as not a regular file.
    if (!std::filesystem::is_regular_file(path, error))
        return fail("Not a regular file");
    const auto tooLarge = [&](juce::int64 size)
    { return fail("File too large (" + describeSize(size) + ", the limit is " + describeSize(limit) + ")"); };
    // When the size query itself fails, the check falls through to the stream's length below.
    if (const auto statSize = juce::int64(std::filesystem::file_size(path, error)); !error && statSize > limit)
        return tooLarge(statSize);

    juce::FileInputStream in(file);
    if (!in.openedOk())
        return fail("Could not open file: " + in.getStatus().getErrorMessage());
    const auto size = in.getTotalLength();
    if (size < 0)
        return fail("Could not read file");
    // Checked again after opening, since the file may have grown since the size query.
    if (size > limit)
        return tooLarge(size);

    bytes.setSize(size_t(size));
    // A zero-length file skips the read and succeeds with an empty block; the int cast holds
    // because `size` is at most `limit`.
    if (size > 0 && in.read(bytes.getData(), int(size)) != int(size))
    {
        bytes.reset();
        return fail("Could not read file");
    }
    return true;
}

namespace
{
// A short name of its own, so a target whose name is as long as the file
// system allows still has a temporary sibling.
juce::File makeTemporarySibling(const juce::File& target)
{
    auto& random = juce::Random::getSystemRandom();
    // Loops until a random 16-digit hex name is found that does not exist yet.
    for (;;)
    {
        const auto suffix = juce::String::toHexString(random.nextInt64()).paddedLeft('0', 16);
        auto candidate = target.getSiblingFile(".qvx-" + suffix + ".tmp");
        if (!candidate.exists())
            return candidate;
    }
}
} // namespace

bool replaceFile(const juce::File& target, const void* data, size_t size)
{
    if (data == nullptr || size == 0 || target.getFullPathName().isEmpty() || target.isDirectory())
        return false;

    const auto parent = target.getParentDirectory();
    if (!parent.isDirectory() && !parent.createDirectory().wasOk())
        return false;

    const auto temporary = makeTemporarySibling(target);
    bool written = false;
    {
        // The stream lives in its own scope, so it is closed before the rename below.
        juce::FileOutputStream out(temporary, 16384);
        if (out.openedOk())
        {
            written = out.write(data, size);
            out.flush();
            written = written && out.getStatus().wasOk();
        }
    }

    // rename() replaces the target in one step; the old file stays on failure.
    if (written && temporary.replaceFileIn(target))
        return true;

    // Reached on a failed write or rename; the target is untouched.
    temporary.deleteFile();
    return false;
}
} // namespace Service::PresetFileIO
