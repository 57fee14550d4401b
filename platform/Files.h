#pragma once

#include <juce_core/juce_core.h>

namespace platform
{
// When the file was created: the file system's birth time where it keeps one
// (it stays through chmod and rename, unlike the inode change time), else the
// last modification time. A null time for a missing file.
juce::Time getFileCreationTime(const juce::File& file);

// The per-user trash ($XDG_DATA_HOME/Trash, else ~/.local/share/Trash).
// Tests point it at a temporary folder with ScopedTrashFolder.
juce::File getTrashFolder();

// Moves a file or folder into the per-user trash so that file managers can
// restore it: the item goes to "files/<name>" and "info/<name>.trashinfo"
// records its original path and the deletion date. Names already taken in
// the trash get " (2)", " (3)" ... before the extension. Creates the trash
// folders when needed. False (and the item untouched) when it cannot.
bool moveToTrash(const juce::File& item);

class ScopedTrashFolder
{
public:
    explicit ScopedTrashFolder(const juce::File& trashFolder);
    ~ScopedTrashFolder();

private:
    juce::File previous;
    bool hadOverride = false;
    JUCE_DECLARE_NON_COPYABLE(ScopedTrashFolder)
};
} // namespace platform
