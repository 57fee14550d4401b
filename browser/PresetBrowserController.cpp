/*
 * Drives one preset browser's list over the local library or the online catalogue. It holds the
 * query, the listed rows and the selected index, and reports changes through optional callbacks.
 * `LibraryWatch` listens to the library: it takes a scan's prepared rows or searches again, and on
 * a single file change brings the list along in place. `listedGeneration` records the library
 * generation the list reflects, and `refreshIfStale` compares against it. Load, save, delete and
 * reveal work on a copy of the selected row, then tell the library through `updateFile` and
 * refresh when stale.
 */
#include "browser/PresetBrowserController.h"

#include "browser/CustomScanPaths.h"
#include "browser/LocalBrowserSource.h"
#include "browser/ReleaseOffThread.h"
#include "browser/TextCase.h"
#include "platform/Files.h"
#include "presets/FactoryOverrideStore.h"
#include "presets/PresetManager.h"
#include "presets/PresetSerializer.h"

#include <algorithm>
#include <utility>

namespace Service
{
namespace
{
// File paths compare by the platform's case rule.
bool samePathText(const juce::String& a, const juce::String& b)
{
    return juce::File::areFileNamesCaseSensitive() ? a == b : TextCase::equalsIgnoreCase(a, b);
}
} // namespace

// Without a library no `Matches` cache is made; every method that dereferences `matches` checks
// `library` first.
PresetBrowserController::PresetBrowserController(LocalBrowserSource* lib,
                                                 PresetManager* fullPatch,
                                                 PresetManager* transferFunction,
                                                 int browserKind)
    : library(lib), fullPatchManager(fullPatch), transferFunctionManager(transferFunction), kind(browserKind)
{
    if (library != nullptr)
    {
        library->addListener(&libraryWatch);
        matches = std::make_unique<LocalBrowserSource::Matches>(*library);
    }
}

// A long list is released through `releaseOffThread` instead of here.
PresetBrowserController::~PresetBrowserController()
{
    if (library != nullptr)
        library->removeListener(&libraryWatch);
    if (results.size() >= LocalBrowserSource::bulkRows)
        releaseOffThread(std::move(results));
}

void PresetBrowserController::LibraryWatch::libraryScanStarted()
{
    if (controller.onScanningChanged)
        controller.onScanningChanged(true);
}

// Only an open local list asks the scan worker to prepare rows. The pointer is to the member
// query, which the library copies when the scan starts.
const BrowserQuery* PresetBrowserController::LibraryWatch::queryToPrepare()
{
    return controller.isOpen && !controller.onlineMode ? &controller.query : nullptr;
}

// Prepared rows are used only when the worker searched this exact query; otherwise the list is
// searched again over the new rows. `selectWhenListed` applies only after a change and only when
// nothing is selected, and it is cleared in every case.
void PresetBrowserController::LibraryWatch::libraryScanFinished(bool rowsChanged)
{
    if (rowsChanged && controller.followsLibrary())
    {
        BrowserRows rows;
        if (controller.library->takePreparedResults(this, controller.query, rows))
        {
            // The worker searched the rows now installed: the next single
            // change brings them along instead of searching every row again.
            controller.listedGeneration = controller.library->getGeneration();
            controller.showResults(std::move(rows));
        }
        else
        {
            controller.refresh();
        }
        if (controller.selectedIndex < 0 && controller.selectWhenListed.isNotEmpty())
            controller.setSelectedIndex(controller.indexOfFile(controller.selectWhenListed));
    }
    controller.selectWhenListed.clear();
    if (controller.onScanningChanged)
        controller.onScanningChanged(false);
}

bool PresetBrowserController::followsLibrary() const
{
    // Online rows are the catalogue's. A closed list that still holds rows
    // (the curve tool steps through them) follows as an open one does; an
    // empty closed one lists afresh when it opens.
    return !onlineMode && (isOpen || !results.empty());
}

void PresetBrowserController::LibraryWatch::libraryFileChanged(const juce::File&)
{
    // Whoever changed the file (this browser, the other one, a manager's save
    // or another window), the list shows it at once.
    if (!controller.followsLibrary())
        return;
    // Only the changed file's row moves: the list is brought along instead
    // of searched again over every row.
    auto& c = controller;
    // The selection is remembered by path before the rows move.
    const auto selected = c.rememberSelection();
    // When `followFileChange` patched `results` in place, `showResults` keeps them, and the empty
    // rows passed in are ignored.
    const bool followed = c.library->followFileChange(c.query, *c.matches, c.results, c.listedGeneration);
    c.listedGeneration = c.library->getGeneration();
    c.showResults(followed ? BrowserRows() : c.library->search(c.query, *c.matches), selected, followed);
}

void PresetBrowserController::refreshIfStale()
{
    // Also searches again with no library or in online mode, whatever the generation.
    if (library == nullptr || listedGeneration != library->getGeneration() || onlineMode)
        refresh();
}

void PresetBrowserController::fireSelectionChanged()
{
    if (onSelectionChanged)
        onSelectionChanged();
}

void PresetBrowserController::fireResultsChanged()
{
    if (onResultsChanged)
        onResultsChanged();
}

// Starts a reindex, resets the query to its defaults and lists before `isOpen` is set, so `onOpen`
// sees the rows.
void PresetBrowserController::open()
{
    if (library != nullptr)
        library->reindex();

    query.text.clear();
    query.tags.clear();
    query.typeFilter = kind == 1 ? 2 : 0;  // the lane browser lists curve presets only
    query.folder.clear();
    query.folderType = 2;
    query.sortMode = sortAtoZ;

    refresh();

    isOpen = true;
    if (onOpen)
        onOpen();
}

// The rows are kept, so a closed list that holds rows still follows the library.
void PresetBrowserController::close()
{
    isOpen = false;
    if (onClose)
        onClose();
}

void PresetBrowserController::refresh()
{
    // The list is stamped with the generation it is about to search.
    if (library != nullptr)
        listedGeneration = library->getGeneration();
    showResults(library != nullptr ? library->search(query, *matches) : BrowserRows());
}

std::vector<TagCount> PresetBrowserController::countTags() const
{
    return library != nullptr ? library->countTags(query, *matches) : std::vector<TagCount> {};
}

FolderTree PresetBrowserController::buildFolderTree(const BrowserQuery& treeQuery) const
{
    return library != nullptr ? library->buildFolderTree(treeQuery, *matches) : FolderTree {};
}

juce::String PresetBrowserController::rememberSelection() const
{
    const auto* selected = getSelectedItem();
    // Empty for no selection or an online row, so that selection is not looked up again.
    return selected != nullptr && !selected->isOnline ? selected->file.getFullPathName() : juce::String();
}

void PresetBrowserController::showResults(BrowserRows rows)
{
    const auto remembered = rememberSelection();
    showResults(std::move(rows), remembered, false);
}

// With `keepListed`, `results` already holds the patched rows and `rows` is dropped. The selection
// is then found again by path. `onResultsChanged` always fires; `onSelectionChanged` fires only
// when the index moved.
void PresetBrowserController::showResults(BrowserRows rows, const juce::String& selectedPath, bool keepListed)
{
    // A long list let go may hold the last share of a replaced library's rows.
    if (!keepListed)
        if (auto old = std::exchange(results, std::move(rows)); old.size() >= LocalBrowserSource::bulkRows)
            releaseOffThread(std::move(old));
    const int before = selectedIndex;
    selectedIndex = selectedPath.isNotEmpty() ? indexOfListedFile(selectedPath) : -1;
    fireResultsChanged();
    if (selectedIndex != before)
        fireSelectionChanged();
}

int PresetBrowserController::indexOfListedFile(const juce::String& fullPath) const
{
    // Without a library the rows are compared by path text.
    if (library == nullptr)
        return indexOfFile(fullPath);
    // The listed rows are the library's own: the file's row now (a scan's,
    // a replayed one or a single change's) is found by its address, with no
    // path compared row by row. A file the library does not list is listed nowhere.
    const auto* row = library->rowOf(juce::File(fullPath));
    // Each listed row is compared by address against the library's row.
    for (size_t i = 0; row != nullptr && i < results.size(); ++i)
        if (&results[i] == row)
            return int(i);
    return -1;
}

int PresetBrowserController::indexOfFile(const juce::String& fullPath) const
{
    for (size_t i = 0; i < results.size(); ++i)
        if (samePathText(results[i].file.getFullPathName(), fullPath))
            return int(i);
    return -1;
}

void PresetBrowserController::refreshForQueryChange()
{
    if (onlineMode)
        refreshOnlineResults();
    else
        refresh();
}

// Lists again even when the mode did not change.
void PresetBrowserController::setSortMode(int sortMode)
{
    query.sortMode = sortMode;
    refreshForQueryChange();
}

// Unchanged text lists nothing again; a change is synced before the rows are refreshed.
void PresetBrowserController::setSearchText(const juce::String& text)
{
    if (text == query.text)
        return;
    query.text = text;
    requestQuerySync();
    refreshForQueryChange();
}

bool PresetBrowserController::isTagSelected(const juce::String& tag) const
{
    for (const auto& selected : query.tags)
        if (TextCase::equalsIgnoreCase(selected, tag))
            return true;
    return false;
}

void PresetBrowserController::toggleTag(const juce::String& tag)
{
    // An empty tag would match no row at all.
    if (tag.isEmpty())
        return;
    if (isTagSelected(tag))
    {
        // Every case-insensitive copy is removed, walking backwards so the removals do not skip
        // entries; a new tag keeps the caller's spelling.
        for (int i = query.tags.size(); --i >= 0;)
            if (TextCase::equalsIgnoreCase(query.tags[i], tag))
                query.tags.remove(i);
    }
    else
    {
        query.tags.add(tag);
    }
    requestQuerySync();
    refreshForQueryChange();
}

void PresetBrowserController::setFolderFilter(int folderType, const juce::String& folder)
{
    // Folder filters apply to local rows only, and unlike text and tags they request no sync.
    if (onlineMode)
        return;
    if (folder == query.folder && folderType == query.folderType)
        return;
    query.folder = folder;
    query.folderType = folderType;
    refresh();
}

// Resets to the defaults `open()` sets, except the type filter, and lists again only if something
// changed.
void PresetBrowserController::clearFilters()
{
    bool changed = false;
    if (query.text.isNotEmpty())
    {
        query.text.clear();
        changed = true;
    }
    if (!query.tags.isEmpty())
    {
        query.tags.clear();
        changed = true;
    }
    if (query.folder.isNotEmpty())
    {
        query.folder.clear();
        changed = true;
    }
    if (query.folderType != 2)
    {
        query.folderType = 2;
        changed = true;
    }
    if (query.sortMode != sortAtoZ)
    {
        query.sortMode = sortAtoZ;
        changed = true;
    }
    if (changed)
        refreshForQueryChange();
}

void PresetBrowserController::setSelectedIndex(int index)
{
    // Any index out of range means no selection; the callback fires only on a real change.
    if (index < 0 || index >= int(results.size()))
        index = -1;
    if (index == selectedIndex)
        return;
    selectedIndex = index;
    fireSelectionChanged();
}

const BrowserItem* PresetBrowserController::getSelectedItem() const
{
    if (selectedIndex < 0 || selectedIndex >= int(results.size()))
        return nullptr;
    return &results[size_t(selectedIndex)];
}

bool PresetBrowserController::loadSelected()
{
    const auto* selected = getSelectedItem();
    if (selected == nullptr || selected->isOnline)
        return false;
    // The callbacks may replace the results; work on a copy of the row.
    const auto item = *selected;
    // A missing file is reported and dropped from every list.
    if (!item.file.existsAsFile())
        return reportGone(item, "load");
    if (item.unreadable.isNotEmpty())
    {
        reportFailure("Could not load \"" + item.name + "\": " + item.unreadable);
        return false;
    }

    // The lane browser hands the file to its own callback and skips `onItemLoaded`.
    if (kind == 1)
    {
        if (!onLoadLaneFile)
            return false;
        onLoadLaneFile(item.file);
        return true;
    }

    // Without the callback nothing loads and false is returned.
    if (!onLoadFile)
        return false;
    onLoadFile(item.file);
    if (onItemLoaded)
        onItemLoaded(item);
    return true;
}

bool PresetBrowserController::saveSelectedMetadata(const MetadataEdit& edit)
{
    const auto* selected = getSelectedItem();
    if (selected == nullptr || selected->isOnline)
        return false;
    const auto item = *selected;

    // Factory rows take the name, description and tags through the overrides store; the artist is
    // written only into ordinary files.
    if (item.isFactory)
    {
        // The factory file stays as shipped; the texts live in the overrides store.
        if (item.factoryKey.isEmpty())
        {
            reportFailure("Could not save \"" + item.name + "\": it has no factory key");
            return false;
        }
        auto entry = FactoryOverrideStore::get(item.factoryKey);
        entry.name = edit.name;
        entry.description = edit.description;
        entry.tags = edit.tags;
        if (!FactoryOverrideStore::set(item.factoryKey, entry))
        {
            reportFailure("Could not save \"" + item.name + "\": the factory overrides could not be written");
            return false;
        }
    }
    else
    {
        BrowserMetadata metadata;
        metadata.name = edit.name;
        metadata.description = edit.description;
        metadata.tags = edit.tags;
        metadata.artist = edit.artist;
        if (!PresetSerializer::writeMetadata(item.file, metadata))
        {
            reportFailure("Could not save \"" + item.name + "\": "
                          + (item.unreadable.isNotEmpty() ? item.unreadable : juce::String("the file could not be rewritten")));
            return false;
        }
    }

    // The library rereads the file, so every list shows the new text.
    if (library != nullptr)
        library->updateFile(item.file);
    refreshIfStale();
    return true;
}

// Always returns false, so callers can return its result directly.
bool PresetBrowserController::reportGone(const BrowserItem& item, const juce::String& action)
{
    // Deleted or moved outside this browser: every list drops the row.
    if (library != nullptr && item.file.getFullPathName().isNotEmpty())
        library->updateFile(item.file);
    refreshIfStale();
    reportFailure("Could not " + action + " \"" + item.name + "\": the file is no longer there");
    return false;
}

void PresetBrowserController::reportLoadFailure(const juce::File& file, const juce::String& reason)
{
    const auto row = indexOfFile(file.getFullPathName());
    // Uses the listed row's name when there is one, else the file name without extension.
    const auto name = row >= 0 ? results[size_t(row)].name : file.getFileNameWithoutExtension();
    reportFailure("Could not load \"" + name + "\": " + reason);
}

void PresetBrowserController::reportFailure(const juce::String& message)
{
    if (onActionFailed)
        onActionFailed(message);
}

bool PresetBrowserController::deleteSelected()
{
    const auto* selected = getSelectedItem();
    if (selected == nullptr || selected->isOnline)
        return false;
    const auto item = *selected;

    if (item.isFactory)
    {
        // Hidden, not removed: "Restore factory presets" brings it back.
        if (item.factoryKey.isEmpty())
            return false;
        auto entry = FactoryOverrideStore::get(item.factoryKey);
        entry.hidden = true;
        if (!FactoryOverrideStore::set(item.factoryKey, entry))
            return false;

        // The selection is cleared before the library is told, so a list following the change
        // remembers no selection.
        selectedIndex = -1;
        if (library != nullptr)
        {
            // The managers' lists follow with the reindex; the row is gone
            // from every list at once with the update (after a reindex that
            // rebuilt here, it only tells the lists).
            library->reindex();
            library->updateFile(item.file);
        }
        refreshIfStale();
        fireSelectionChanged();
        return true;
    }

    if (item.file.getFullPathName().isEmpty())
        return false;
    if (!item.file.existsAsFile())
        return reportGone(item, "delete");
    // The file goes to the trash, or is deleted outright when that fails.
    if (!platform::moveToTrash(item.file) && !item.file.deleteFile())
    {
        reportFailure("Could not delete \"" + item.name + "\": the file could not be moved to the trash or deleted");
        return false;
    }

    selectedIndex = -1;
    if (library != nullptr)
        library->updateFile(item.file);
    refreshIfStale();
    fireSelectionChanged();
    return true;
}

bool PresetBrowserController::revealFile(const juce::File& file)
{
    if (file.getFullPathName().isEmpty() || !file.existsAsFile())
        return false;

    // The library rereads the file first, so a file new to it can be listed.
    if (library != nullptr)
        library->updateFile(file);

    // A local file is shown in the local list: online and local rows never mix.
    if (onlineMode)
        setOnlineMode(false);

    refreshIfStale();
    const auto path = file.getFullPathName();
    // If the current filters hide the file, they are cleared and the search is tried once more;
    // false when it is still not listed.
    int index = indexOfFile(path);
    if (index < 0)
    {
        clearFilters();
        index = indexOfFile(path);
        if (index < 0)
            return false;
    }
    setSelectedIndex(index);
    return true;
}

void PresetBrowserController::removeScanFolder(bool transferFunctions, const juce::String& folderName)
{
    auto* manager = transferFunctions ? transferFunctionManager : fullPatchManager;
    if (manager == nullptr)
        return;

    // Every extra folder with this file name is removed, not just one path; the walk goes
    // backwards so removals do not skip.
    for (int i = manager->extraScanFolders.size(); --i >= 0;)
    {
        const auto folder = manager->extraScanFolders[i];
        if (folder.getFileName() == folderName)
        {
            CustomScanPaths::remove(transferFunctions, folder.getFullPathName());
            manager->extraScanFolders.remove(i);
        }
    }

    selectedIndex = -1;
    // The library scans without the removed folders, and the list is searched again at once.
    if (library != nullptr)
        library->reindex();
    refresh();
    fireSelectionChanged();
}
} // namespace Service
