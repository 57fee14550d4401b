#include "platform/FileManager.h"

#include <utility>

namespace platform
{
namespace
{
std::function<bool(const juce::File&)>& fileManagerOverride()
{
    static std::function<bool(const juce::File&)> handler;
    return handler;
}
} // namespace

bool revealInFileManager(const juce::File& item)
{
    if (auto& handler = fileManagerOverride())
        return handler(item);
    if (!item.exists())
        return false;
    // On Linux the framework opens the folder (the file's parent for a file)
    // through xdg-open.
    item.revealToUser();
    return true;
}

ScopedFileManagerOverride::ScopedFileManagerOverride(std::function<bool(const juce::File&)> handler)
    : previous(std::exchange(fileManagerOverride(), std::move(handler)))
{
}

ScopedFileManagerOverride::~ScopedFileManagerOverride()
{
    fileManagerOverride() = std::move(previous);
}
} // namespace platform
