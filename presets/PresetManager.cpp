/*
 * Keeps one sorted list of preset files for a factory folder, a user folder and extra scan
 * folders, and loads, saves and steps through them via the owner's hooks. scanFolders builds a
 * list from a Folders copy on any thread; setPresetList installs it under listLock, and
 * refreshEntry patches single entries by binary search, relying on the list being sorted by path
 * ignoring case. Saves go through writableTarget and PresetFileIO::replaceFile and end in
 * announceFileChange, which updates every manager in the process. Each manager registers itself in
 * that process-wide set on construction and leaves it on destruction.
 */
#include "presets/PresetManager.h"

#include "presets/FactoryOverrideStore.h"
#include "presets/PresetFileIO.h"
#include "presets/PresetSerializer.h"

#include <algorithm>
#include <string>
#include <unordered_set>

namespace Service
{
PresetManager::PresetManager(SaveHook save,
                             LoadHook load,
                             PathGetter getter,
                             PathSetter setter,
                             const juce::String& ext,
                             const juce::File& factory,
                             const juce::File& user)
    : factoryFolder(factory),
      userFolder(user),
      extension(ext),
      saveHook(std::move(save)),
      loadHook(std::move(load)),
      currentPathGetter(std::move(getter)),
      currentPathSetter(std::move(setter))
{
    // Only a non-empty path is created; an empty user folder stays empty, and writableTarget then
    // refuses factory targets.
    if (userFolder.getFullPathName().isNotEmpty() && !userFolder.isDirectory())
        userFolder.createDirectory();
    // Registers this manager so announceFileChange and announceFoldersChanged reach it;
    // leaveProcess in the destructor removes it again.
    enterProcess();
}

PresetManager::~PresetManager()
{
    leaveProcess();
}

juce::Array<juce::File> PresetManager::findPresetFiles(const juce::File& folder,
                                                       const juce::String& extension,
                                                       const std::atomic<bool>* cancelled)
{
    juce::Array<juce::File> found;
    if (folder.getFullPathName().isEmpty() || !folder.isDirectory())
        return found;

    // Any name ending in the extension, in any case, hidden files included.
    for (const auto& item : juce::RangedDirectoryIterator(folder, true, "*", juce::File::findFiles,
                                                           juce::File::FollowSymlinks::noCycles))
    {
        // Checked per directory item, so a cancelled scan returns the files found so far.
        if (cancelled != nullptr && cancelled->load(std::memory_order_relaxed))
            break;
        const auto file = item.getFile();
        const auto name = file.getFileName();
        if (!name.endsWithIgnoreCase(extension))
            continue;
        // Leftovers of an interrupted replacing write (".Name_temp1a2b.ext").
        if (name.startsWithChar('.') && name.contains("_temp"))
            continue;
        found.add(file);
    }
    return found;
}

bool PresetManager::Folders::operator==(const Folders& other) const
{
    // The extra scan folders compare in order, so the same folders listed in another order are
    // unequal.
    return factoryFolder == other.factoryFolder && userFolder == other.userFolder && extension == other.extension
        && extraScanFolders == other.extraScanFolders;
}

PresetManager::Folders PresetManager::getFolders() const
{
    return { factoryFolder, userFolder, extension, extraScanFolders };
}

juce::Array<PresetManager::ListEntry> PresetManager::scanFolders(const Folders& folders,
                                                                 const juce::ValueTree& overrides,
                                                                 const std::atomic<bool>* cancelled)
{
    juce::Array<ListEntry> list;
    const auto& factory = folders.factoryFolder;
    if (factory.getFullPathName().isNotEmpty() && factory.isDirectory())
    {
        const auto folderName = factory.getFileName();
        for (const auto& file : findPresetFiles(factory, folders.extension, cancelled))
        {
            const auto key = FactoryOverrideStore::makeKey(file, factory, folderName);
            // A factory file without a key is always listed; only a keyed file can be hidden.
            if (key.isNotEmpty() && FactoryOverrideStore::isHidden(overrides, key))
                continue;
            list.add({ file, true });
        }
    }

    for (const auto& file : findPresetFiles(folders.userFolder, folders.extension, cancelled))
        list.add({ file, false });

    if (!folders.extraScanFolders.isEmpty())
    {
        // A scan folder may overlap the others (or be listed twice): each path
        // is listed once, compared ignoring case.
        std::unordered_set<std::string> listed;
        // Every path already listed goes into the set first, so a file found again through an
        // extra folder is skipped.
        listed.reserve(size_t(list.size()) * 2);
        for (const auto& entry : list)
            listed.insert(entry.file.getFullPathName().toLowerCase().toStdString());

        for (const auto& folder : folders.extraScanFolders)
            for (const auto& file : findPresetFiles(folder, folders.extension, cancelled))
                if (listed.insert(file.getFullPathName().toLowerCase().toStdString()).second)
                    list.add({ file, false });
    }

    // Sorted by full path ignoring case, the order refreshEntry's binary searches depend on.
    sortList(list.begin(), list.end());
    return list;
}

void PresetManager::rescan()
{
    // Scans synchronously on the calling thread, with the overrides store read fresh.
    setPresetList(scanFolders(getFolders(), FactoryOverrideStore::load()));
}

void PresetManager::setPresetList(juce::Array<ListEntry> list)
{
    const std::scoped_lock lock(listLock);
    presets.swapWith(list);
    // Marked listed even for an empty list, so getPresetList never scans again on its own.
    listed = true;
}

void PresetManager::refreshEntry(const juce::File& file)
{
    const auto path = file.getFullPathName();
    const auto name = file.getFileName();
    // The same name filters as findPresetFiles, so a patched list matches what a scan would
    // produce.
    if (path.isEmpty() || !name.endsWithIgnoreCase(extension) || (name.startsWithChar('.') && name.contains("_temp")))
        return;

    bool belongs = false;
    bool isFactory = false;
    if (file.existsAsFile())
    {
        // The factory folder is tested first: a file under both it and the user folder is listed
        // as factory.
        if (factoryFolder.getFullPathName().isNotEmpty() && file.isAChildOf(factoryFolder))
        {
            isFactory = true;
            const auto key = FactoryOverrideStore::makeKey(file, factoryFolder, factoryFolder.getFileName());
            // The one-argument isHidden consults the stored overrides itself, unlike the scan,
            // which is handed them.
            belongs = key.isEmpty() || !FactoryOverrideStore::isHidden(key);
        }
        else if (userFolder.getFullPathName().isNotEmpty() && file.isAChildOf(userFolder))
        {
            belongs = true;
        }
        else
        {
            // Files under extra scan folders are listed as user entries.
            for (const auto& folder : extraScanFolders)
                belongs = belongs || (folder.getFullPathName().isNotEmpty() && file.isAChildOf(folder));
        }
    }

    // The list is kept sorted by path ignoring case (as scanned, and as each
    // entry is put in): the file's entries lie together, found by halving
    // instead of comparing every path of a list that may hold a hundred thousand.
    const std::scoped_lock lock(listLock);
    if (!listed)
        return;
    const auto before = [](const ListEntry& a, const ListEntry& b)
    { return a.file.getFullPathName().compareIgnoreCase(b.file.getFullPathName()) < 0; };
    const ListEntry entry { file, isFactory };
    // The range holds every entry whose path equals this one ignoring case; only exact matches are
    // removed below.
    const auto [first, last] = std::equal_range(presets.begin(), presets.end(), entry, before);
    const int from = int(first - presets.begin());
    // Walks backwards so each removal leaves the indices still to be visited unchanged.
    for (int i = int(last - presets.begin()); --i >= from;)
        if (presets.getReference(i).file.getFullPathName() == path)
            presets.remove(i);
    // A deleted file, or one outside every folder, is only removed.
    if (!belongs)
        return;
    // Inserted after any entries equal ignoring case, keeping the list sorted.
    const auto* at = std::upper_bound(presets.begin(), presets.end(), entry, before);
    presets.insert(int(at - presets.begin()), entry);
}

bool PresetManager::hasList() const
{
    const std::scoped_lock lock(listLock);
    return listed;
}

void PresetManager::sortList(ListEntry* first, ListEntry* last)
{
    std::sort(first, last,
              [](const ListEntry& a, const ListEntry& b)
              { return a.file.getFullPathName().compareIgnoreCase(b.file.getFullPathName()) < 0; });
}

juce::Array<PresetManager::ListEntry> PresetManager::getPresetList()
{
    {
        const std::scoped_lock lock(listLock);
        // A filled list, even an empty one, is returned as it is without scanning.
        if (listed || !presets.isEmpty())
            return presets;
    }
    // The folders are the message thread's to read; a host thread takes the list as it is.
    const auto* messages = juce::MessageManager::getInstanceWithoutCreating();
    if (messages != nullptr && !messages->isThisTheMessageThread())
        return {};
    // The first listener that takes the scan over ends the call; the list stays unfilled, so later
    // calls ask again until a list is installed.
    for (auto* listener : listeners)
        if (listener->takeOverFirstScan())
            return {};
    auto list = scanFolders(getFolders(), FactoryOverrideStore::load());
    setPresetList(list);
    return list;
}

juce::File PresetManager::getCurrentPresetFile() const
{
    if (!currentPathGetter)
        return {};
    const auto path = currentPathGetter();
    // A relative path, or a path to a file that no longer exists, yields an empty file, which the
    // menu shows as "Init".
    if (!juce::File::isAbsolutePath(path))
        return {};
    const juce::File file(path);
    return file.existsAsFile() ? file : juce::File();
}

juce::File PresetManager::writableTarget(const juce::File& target) const
{
    if (target.getFullPathName().isEmpty())
        return {};
    // Targets outside the factory folder, or with no factory folder set, are written in place.
    if (factoryFolder.getFullPathName().isEmpty() || !target.isAChildOf(factoryFolder))
        return target;
    if (userFolder.getFullPathName().isEmpty())
        return {};
    // Example: factory/Bass/Sub.ext becomes user/Bass/Sub.ext, with user/Bass created if needed.
    const auto destination = userFolder.getChildFile(target.getRelativePathFrom(factoryFolder));
    if (!destination.getParentDirectory().createDirectory().wasOk())
        return {};
    return destination;
}

void PresetManager::fileWritten(const juce::File& file)
{
    // Only this file changed: the folders are not walked again.
    announceFileChange(file, this, nullptr);
}

void PresetManager::dropList()
{
    const std::scoped_lock lock(listLock);
    presets.clear();
    listed = false;
}

bool PresetManager::savePreset(const juce::File& target)
{
    if (!saveHook)
        return false;
    const auto destination = writableTarget(target);
    if (destination.getFullPathName().isEmpty())
        return false;

    juce::MemoryBlock bytes;
    // A hook that leaves `bytes` empty makes replaceFile refuse, so the save returns false.
    saveHook(bytes, destination);
    if (!PresetFileIO::replaceFile(destination, bytes.getData(), bytes.getSize()))
        return false;

    // The current path changes only after the file was fully written and renamed into place.
    if (currentPathSetter)
        currentPathSetter(destination.getFullPathName());
    fileWritten(destination);
    return true;
}

bool PresetManager::failed(const juce::File& file)
{
    // Records the file so the next step starts from it; always returns false so callers can return
    // its result.
    lastFailedFile = file;
    return false;
}

bool PresetManager::loadPreset(const juce::File& file)
{
    const auto current = getCurrentPresetFile();
    // Asking for the current preset (compared ignoring case) succeeds without reading or applying
    // it again.
    if (current != juce::File() && file.getFullPathName().equalsIgnoreCase(current.getFullPathName()))
    {
        lastFailedFile = juce::File();
        return true;
    }

    juce::MemoryBlock bytes;
    // Capped at maxPresetFileBytes (64 MB), so the int size below cannot overflow.
    if (!PresetFileIO::readWholeFile(file, bytes, nullptr, PresetFileIO::maxPresetFileBytes))
        return failed(file);

    const auto* data = bytes.getData();
    const auto size = int(bytes.getSize());
    // Metadata is read before the bytes are applied; a set loadMetadataHook replaces the
    // serializer's reader.
    const auto metadata = loadMetadataHook ? loadMetadataHook(data, size) : [&]
    {
        const auto m = PresetSerializer::readMetadata(data, size);
        return LoadMetadata { m.artist, m.description };
    }();

    // The texts describe the preset that is loaded: a failed load keeps the previous ones.
    if (loadHook && !loadHook(data, size, file))
        return failed(file);
    currentArtist = metadata.artist;
    currentDescription = metadata.description;
    if (!loadHook)
        return failed(file);
    lastFailedFile = juce::File();
    return true;
}

int PresetManager::loadRelative(int direction)
{
    // Off the message thread with no list yet, this is empty and the step does nothing.
    const auto list = getPresetList();
    if (list.isEmpty())
        return -1;

    // After a failed step the next one goes on from the file that failed, not from
    // the current preset, which would lead straight back to it.
    const auto from = lastFailedFile != juce::File() ? lastFailedFile : getCurrentPresetFile();
    int index = -1;
    if (from != juce::File())
    {
        const auto path = from.getFullPathName();
        // Linear search ignoring case; when the starting file is not listed, index stays -1.
        for (int i = 0; i < list.size(); ++i)
        {
            if (list.getReference(i).file.getFullPathName().equalsIgnoreCase(path))
            {
                index = i;
                break;
            }
        }
    }

    const int last = list.size() - 1;
    int target;
    // With five entries (last 4): forward from 4 or from an unlisted file goes to 0; backward from
    // 0 or -1 goes to 4; backward from 2 goes to 1.
    if (direction > 0)
        target = (index < 0 || index == last) ? 0 : index + 1;
    else
        target = (index <= 0) ? last : index - 1;

    // The index is returned even when this load fails; lastFailedFile then marks it for the next
    // step.
    loadPreset(list.getReference(target).file);
    return target;
}

int PresetManager::loadNextPreset()
{
    return loadRelative(+1);
}

int PresetManager::loadPreviousPreset()
{
    return loadRelative(-1);
}
} // namespace Service
