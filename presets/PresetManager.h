#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <functional>
#include <mutex>

namespace Service
{
// One kind of preset file over a factory folder, a user folder and extra scan
// folders: lists, saves, loads and steps through presets. The owner's hooks
// turn state into bytes and back and keep the current preset's path.
class PresetManager
{
public:
    struct ListEntry
    {
        juce::File file;
        bool isFactory = false;
    };

    struct LoadMetadata
    {
        juce::String artist;
        juce::String description;
    };

    using SaveHook = std::function<void(juce::MemoryBlock& bytes, const juce::File& target)>;
    // False when the bytes could not be applied (nothing changed).
    using LoadHook = std::function<bool(const void* data, int size, const juce::File& file)>;
    using PathGetter = std::function<juce::String()>;
    using PathSetter = std::function<void(const juce::String& path)>;
    using MetadataHook = std::function<LoadMetadata(const void* data, int size)>;

    PresetManager(SaveHook saveHook,
                  LoadHook loadHook,
                  PathGetter currentPathGetter,
                  PathSetter currentPathSetter,
                  const juce::String& extension,
                  const juce::File& factoryFolder,
                  const juce::File& userFolder);

    // Saves the current state; a target inside the factory folder is written
    // to the same place under the user folder. False when there is no save
    // hook, the hook gives no bytes or the write fails (the old file stays).
    bool savePreset(const juce::File& target);

    // Where a save aimed at `target` writes: the same place under the user
    // folder for a target inside the factory folder (its folders created),
    // else the target. An empty file when there is no such place.
    juce::File writableTarget(const juce::File& target) const;
    // After a file was written by other means than savePreset: lists it and
    // tells the listeners, as a save does.
    void fileWritten(const juce::File& file);

    bool loadPreset(const juce::File& file);

    // Load the next or previous preset with wrap-around; the index, or -1 for an empty list.
    // A step that fails leaves getLastFailedFile() naming the file, and the following
    // step in either direction goes on from it, so an unreadable preset is passed over.
    int loadNextPreset();
    int loadPreviousPreset();

    // The file the last load or step could not read or apply; empty after a success.
    juce::File getLastFailedFile() const { return lastFailedFile; }

    // Where the presets are looked for, copied so that another thread can
    // list them while this manager's folders change.
    struct Folders
    {
        juce::File factoryFolder, userFolder;
        juce::String extension;
        juce::Array<juce::File> extraScanFolders;

        bool operator==(const Folders& other) const;
        bool operator!=(const Folders& other) const { return !(*this == other); }
    };
    Folders getFolders() const;

    // The preset files below the folders, sorted, factory files the overrides
    // store hides left out. Reads only its arguments, so any thread may call
    // it; when `cancelled` turns true it stops early with what it has.
    static juce::Array<ListEntry> scanFolders(const Folders& folders,
                                              const juce::ValueTree& factoryOverrides,
                                              const std::atomic<bool>* cancelled = nullptr);

    void rescan();
    // Installs a list made by scanFolders on another thread.
    void setPresetList(juce::Array<ListEntry> list);
    // Brings one file's entry up to date after it was written, moved or
    // deleted: listed when it exists below the folders (a hidden factory file
    // not), left out otherwise. Walks nothing.
    void refreshEntry(const juce::File& file);
    juce::File getCurrentPresetFile() const;
    // A copy of the list. A list never filled is scanned first on the message
    // thread, unless a listener takes the scan over (the list is then empty
    // until its scan installs one); other threads only read. A list filled
    // once is never scanned here again, even when it is empty. The list is
    // guarded, so that a list installed from a scan never tears a reader.
    juce::Array<ListEntry> getPresetList();
    bool hasList() const;

    // Told on the message thread when a save wrote a file, and asked when a
    // list is wanted that was never filled.
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void presetFileWritten(const juce::File& file) = 0;
        // True when the listener scans the folders itself (off this thread).
        virtual bool takeOverFirstScan() { return false; }
    };
    void addListener(Listener* listener) { listeners.addIfNotAlreadyThere(listener); }
    void removeListener(Listener* listener) { listeners.removeAllInstancesOf(listener); }

    static void sortList(ListEntry* first, ListEntry* last);

    juce::File factoryFolder;
    juce::File userFolder;
    juce::String extension;
    juce::Array<juce::File> extraScanFolders;
    MetadataHook loadMetadataHook;
    juce::String currentArtist;
    juce::String currentDescription;
    SaveHook saveHook;
    LoadHook loadHook;
    PathGetter currentPathGetter;
    PathSetter currentPathSetter;

private:
    static juce::Array<juce::File> findPresetFiles(const juce::File& folder,
                                                   const juce::String& extension,
                                                   const std::atomic<bool>* cancelled);
    int loadRelative(int direction);
    bool failed(const juce::File& file);

    juce::File lastFailedFile;
    juce::Array<Listener*> listeners;
    mutable std::mutex listLock;
    juce::Array<ListEntry> presets;  // guarded by listLock
    bool listed = false;             // guarded by listLock: a list was installed
};
} // namespace Service
