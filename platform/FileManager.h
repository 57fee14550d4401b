#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace platform
{
// Shows a file or folder in the system's file manager: the folder opened, or
// the file's folder with the file selected where the file manager can.
// Returns whether the file manager could be asked. Tests replace it with
// ScopedFileManagerOverride.
bool revealInFileManager(const juce::File& item);

// While it lives, revealInFileManager hands every item to the given function
// instead of starting a file manager. Message thread only.
class ScopedFileManagerOverride
{
public:
    explicit ScopedFileManagerOverride(std::function<bool(const juce::File&)> handler);
    ~ScopedFileManagerOverride();

private:
    std::function<bool(const juce::File&)> previous;

    JUCE_DECLARE_NON_COPYABLE(ScopedFileManagerOverride)
};
} // namespace platform
