#include "presets/PresetFileIO.h"

namespace Service::PresetFileIO
{
bool readWholeFile(const juce::File& file, juce::MemoryBlock& bytes)
{
    bytes.reset();
    if (file.getFullPathName().isEmpty() || !file.existsAsFile())
        return false;

    juce::FileInputStream in(file);
    if (!in.openedOk())
        return false;
    const auto size = in.getTotalLength();
    if (size < 0 || size > maxFileBytes)
        return false;

    bytes.setSize(size_t(size));
    if (size > 0 && in.read(bytes.getData(), int(size)) != int(size))
    {
        bytes.reset();
        return false;
    }
    return true;
}

namespace
{
juce::File makeTemporarySibling(const juce::File& target)
{
    auto& random = juce::Random::getSystemRandom();
    for (;;)
    {
        const auto suffix = juce::String::toHexString(random.nextInt64()).paddedLeft('0', 16);
        auto candidate = target.getSiblingFile(target.getFileName() + "." + suffix + ".tmp");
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

    temporary.deleteFile();
    return false;
}
} // namespace Service::PresetFileIO
