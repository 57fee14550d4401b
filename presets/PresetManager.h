#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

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
    ~PresetManager();

    PresetManager(const PresetManager&) = delete;
    PresetManager& operator=(const PresetManager&) = delete;

    // Saves the current state; a target inside the factory folder is written
    // to the same place under the user folder. False when there is no save
    // hook, the hook gives no bytes or the write fails (the old file stays).
    bool savePreset(const juce::File& target);

    // Where a save aimed at `target` writes: the same place under the user
    // folder for a target inside the factory folder (its folders created),
    // else the target. An empty file when there is no such place.
    juce::File writableTarget(const juce::File& target) const;
    // After a file was written by other means than savePreset: lists it and
    // tells the listeners, as a save does (every instance's, see announceFileChange).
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
    // not), left out otherwise. Walks nothing; a list never filled stays
    // empty (its first scan finds the file).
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
        // Written through this manager.
        virtual void presetFileWritten(const juce::File& file) = 0;
        // Written, moved or deleted elsewhere in this process: through another
        // manager (another instance's) or by another library. The list of
        // every manager is up to date with it already.
        virtual void presetFileChanged(const juce::File&) {}
        // The folders changed as a whole elsewhere (a scan found them changed,
        // factory presets were hidden or restored): true when the listener
        // brings the lists of the managers it listens to up to date itself.
        virtual bool presetFoldersChanged() { return false; }
        // True when the listener scans the folders itself (off this thread).
        virtual bool takeOverFirstScan() { return false; }
    };
    void addListener(Listener* listener) { listeners.addIfNotAlreadyThere(listener); }
    void removeListener(Listener* listener) { listeners.removeAllInstancesOf(listener); }

    static void sortList(ListEntry* first, ListEntry* last);

    // The one change signal of the preset folders, shared by every instance
    // of the plug-in in this process: every manager and, through their
    // listeners, every library and every list of every window follows it.
    // Message thread only.
    //
    // One file was written, moved or deleted, through `writer` (or none):
    // every manager's list is brought up to date with it, then each listener
    // is told once (the writer's through presetFileWritten, the others through
    // presetFileChanged), except `alreadyTold`.
    static void announceFileChange(const juce::File& file, PresetManager* writer, const Listener* alreadyTold);
    // The folders changed as a whole: every listener but `origin` is asked to
    // follow; the list of a manager whose listeners none follows (an instance
    // without a window) is dropped, and listed afresh when next wanted.
    static void announceFoldersChanged(const Listener* origin);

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
    // Forgets the list: it is listed afresh when next wanted.
    void dropList();
    static bool isListening(const Listener* listener, const std::vector<PresetManager*>& managers);
    void enterProcess();
    void leaveProcess();

    juce::File lastFailedFile;
    juce::Array<Listener*> listeners;
    mutable std::mutex listLock;
    juce::Array<ListEntry> presets;  // guarded by listLock
    bool listed = false;             // guarded by listLock: a list was installed
};
} // namespace Service
