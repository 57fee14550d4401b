#pragma once

#include "browser/BrowserItem.h"
#include "browser/BrowserRows.h"
#include "browser/LocalBrowserSource.h"
#include "community/CommunityRecords.h"

#include <juce_events/juce_events.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Service
{
class PresetManager;
class HalvikCommunityClient;
class CommunityBrowserSource;
class CommunityCatalogStore;

// The model behind one preset browser: its query, result rows and selection,
// and the actions on them. Kind 0 is the top-level browser (whole presets),
// kind 1 the lane browser (curve presets into one lane). Views read the
// members directly and hear of changes through the callbacks, each called
// only when set. Message thread only.
class PresetBrowserController
{
public:
    struct MetadataEdit
    {
        juce::String name, description, tags, artist;  // tags comma-separated
    };

    PresetBrowserController(LocalBrowserSource* library,
                            PresetManager* fullPatchManager,
                            PresetManager* transferFunctionManager,
                            int kind);
    ~PresetBrowserController();

    PresetBrowserController(const PresetBrowserController&) = delete;
    PresetBrowserController& operator=(const PresetBrowserController&) = delete;

    std::function<void()> onOpen;
    std::function<void()> onClose;
    std::function<void(bool loading)> onLoadingChanged;
    // The library's background scan started (true) or ended (false); the
    // rows are listed again when it found something new.
    std::function<void(bool scanning)> onScanningChanged;
    std::function<void(const juce::String& message)> onOnlineError;
    // The catalogue's sync state (0 idle, 1 syncing, 2 failed, 3 offline), passed on by the editor.
    std::function<void(int syncState)> onSyncStateChanged;
    std::function<void(const juce::File&)> onLoadFile;
    std::function<void(const juce::File&)> onLoadLaneFile;
    std::function<void(const juce::MemoryBlock&, const BrowserItem&)> onPreviewBytes;
    std::function<void(const juce::File&, const BrowserItem&)> onDownloaded;
    std::function<void(const BrowserItem&)> onItemLoaded;
    std::function<void()> onResultsChanged;
    std::function<void()> onSelectionChanged;
    // A load or save that did not happen, with the preset's name and the reason.
    std::function<void(const juce::String& message)> onActionFailed;

    LocalBrowserSource* library = nullptr;
    PresetManager* fullPatchManager = nullptr;
    PresetManager* transferFunctionManager = nullptr;
    int kind = 0;
    BrowserQuery query;
    BrowserRows results;  // shared with the library: a keystroke copies no row
    int selectedIndex = -1;
    bool isOpen = false;
    bool onlineMode = false;
    HalvikCommunityClient* client = nullptr;
    CommunityBrowserSource* communitySource = nullptr;
    CommunityCatalogStore* catalogStore = nullptr;
    bool loading = false;
    std::uint64_t previewRequestCounter = 0;

    // Brings the library up to date, resets the query and shows the browser.
    // With the library scanning in the background, the rows it has are shown
    // at once and replaced when the scan ends.
    void open();
    bool isScanning() const noexcept { return library != nullptr && library->isScanning(); }
    // A file to select once a running scan lists it, unless something is
    // selected by then (the current preset of a browser opened before its
    // library was indexed).
    juce::String selectWhenListed;
    void close();

    // The tag facets and the folder tree of this browser's query, counted
    // through its own match state.
    std::vector<TagCount> countTags() const;
    FolderTree buildFolderTree(const BrowserQuery& treeQuery) const;

    void setSearchText(const juce::String& text);
    void toggleTag(const juce::String& tag);
    bool isTagSelected(const juce::String& tag) const;
    void setFolderFilter(int folderType, const juce::String& folder);
    void clearFilters();

    void setSelectedIndex(int index);
    const BrowserItem* getSelectedItem() const;

    // Hands the selected local row to the host; false when nothing loads. A
    // row whose file could not be read, or is gone, is not handed over:
    // onActionFailed names it and the reason (a gone file's row is dropped).
    bool loadSelected();
    // The host's word that loading this file failed after all.
    void reportLoadFailure(const juce::File& file, const juce::String& reason);

    // Factory rows keep their file and store the texts as overrides; other
    // rows get their file's metadata rewritten. False, with onActionFailed,
    // when nothing was stored.
    bool saveSelectedMetadata(const MetadataEdit& edit);

    // Hides a factory row; moves any other row's file to the trash (deletes
    // it when that fails). False, with onActionFailed, when nothing was
    // deleted (a file already gone has its row dropped).
    bool deleteSelected();

    // Lists the file (clearing the filters when they hide it) and selects it.
    bool revealFile(const juce::File& file);

    // Runs the local search again, keeping the selected file selected.
    void refresh();
    int indexOfFile(const juce::String& fullPath) const;

    // Removes every extra scan folder of that name from the manager and the
    // stored list, then rebuilds.
    void removeScanFolder(bool transferFunctions, const juce::String& folderName);

    // Sets the query's sort order and lists the rows again (online or local).
    void setSortMode(int sortMode);

    //==========================================================================
    // Online mode: the rows are the catalogue mirror's, never mixed with local
    // ones. Entering asks the store for a sync (the rows come when the store
    // reports an update and refreshOnlineResults runs) and sorts by "Most
    // Downloaded"; leaving drops any answer still on its way, goes back from
    // "Most Downloaded" to "A-Z" and keeps a downloaded or published preset
    // selected in the local list.
    void setOnlineMode(bool online);

    // Asks the community source for the query's rows; the answer goes to
    // applyOnlineResults. Without a source it only ends any loading state.
    void refreshOnlineResults();
    // The answer of an online query. An empty answer asks the store for a
    // server search (text or tags) or a sync (empty query).
    void applyOnlineResults(std::vector<BrowserItem> rows);

    static constexpr size_t maxUploadBytes = 1048576;

    // Every answer below comes on the message thread, possibly after the
    // selection changed; it acts on the row and callbacks of its request, and
    // does nothing once the controller is gone.

    // Publishes the selected local, non-factory preset. False, with no
    // callback, when there is nothing to publish; false with onError when the
    // payload cannot be built (status 0) or is too large (413).
    bool uploadSelected(std::function<void(const juce::String& slug)> onSuccess,
                        std::function<void(int status, const juce::String& message)> onError);
    // Saves the selected online row into the folder as a new file and writes
    // the catalogue's slug, name, description, tags and artist into it; onDone
    // gets the file and true. When a local preset already carries the slug,
    // onDone gets that file at once and false: nothing is fetched or written,
    // so a user's own edits and factory files stay as they are.
    using DownloadDone = std::function<void(const juce::File&, bool fetched)>;
    bool downloadSelected(const juce::File& targetFolder,
                          DownloadDone onDone,
                          std::function<void(const juce::String& message)> onError);
    // Fetches the selected online row's bytes for onPreviewBytes; nothing is
    // saved. Only the latest preview is answered.
    bool previewSelected(std::function<void()> onDone, std::function<void(const juce::String& message)> onError);

    // What an upload's answer acts on: the file and the texts written into it.
    struct PendingUpload
    {
        juce::File file;
        juce::String name, description, artist;
        juce::StringArray tags;
        std::function<void(const juce::String&)> onSuccess;
        std::function<void(int, const juce::String&)> onError;
    };
    struct PendingDownload
    {
        BrowserItem item;
        DownloadDone onDone;
        std::function<void(const juce::String&)> onError;
    };
    struct PendingPreview
    {
        std::uint64_t number = 0;
        BrowserItem item;
        std::function<void()> onDone;
        std::function<void(const juce::String&)> onError;
    };
    void handleUploadResult(const CommunityUploadResult& result, const PendingUpload& pending);
    void handleDownloadResult(const CommunityDownloadResult& result, const PendingDownload& pending);
    void handlePreviewResult(const CommunityFetchResult& result, const PendingPreview& pending);

private:
    struct LibraryWatch : LocalBrowserSource::Listener
    {
        explicit LibraryWatch(PresetBrowserController& c) : controller(c) {}
        void libraryScanStarted() override;
        void libraryScanFinished(bool rowsChanged) override;
        void libraryFileChanged(const juce::File& file) override;
        const BrowserQuery* queryToPrepare() override;
        PresetBrowserController& controller;
    };
    LibraryWatch libraryWatch { *this };
    // This browser's own search state in the library (none without one).
    std::unique_ptr<LocalBrowserSource::Matches> matches;
    // The library's generation the results were searched at.
    std::uint64_t listedGeneration = 0;
    // Searches again unless the results already show the library as it is.
    void refreshIfStale();
    // Whether the rows follow every change of the library (scans, file changes).
    bool followsLibrary() const;
    // A selected row whose file is gone: dropped everywhere, and said so.
    bool reportGone(const BrowserItem& item, const juce::String& action);

    void reportFailure(const juce::String& message);
    // Lists the rows, keeping the selected file selected.
    void showResults(BrowserRows rows);
    // The selected local row's file, as a list change starts (empty for none).
    juce::String rememberSelection() const;
    // Lists the rows and selects the file's row when it is listed. With
    // keepListed, the rows listed were brought along in place and `rows` is unused.
    void showResults(BrowserRows rows, const juce::String& selectedPath, bool keepListed);
    // The index of the file's row among the results, -1 when not listed.
    int indexOfListedFile(const juce::String& fullPath) const;
    void refreshForQueryChange();
    void fireSelectionChanged();
    void fireResultsChanged();
    void setLoading(bool isLoading);
    // In online mode, a changed search text or tag may call for a sync.
    void requestQuerySync();

    JUCE_DECLARE_WEAK_REFERENCEABLE(PresetBrowserController)
};
} // namespace Service
