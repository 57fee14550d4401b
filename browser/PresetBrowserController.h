#pragma once

#include "browser/BrowserItem.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace Service
{
class LocalBrowserSource;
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

    std::function<void()> onOpen;
    std::function<void()> onClose;
    std::function<void(bool loading)> onLoadingChanged;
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

    LocalBrowserSource* library = nullptr;
    PresetManager* fullPatchManager = nullptr;
    PresetManager* transferFunctionManager = nullptr;
    int kind = 0;
    BrowserQuery query;
    std::vector<BrowserItem> results;
    int selectedIndex = -1;
    bool isOpen = false;
    bool onlineMode = false;
    HalvikCommunityClient* client = nullptr;
    CommunityBrowserSource* communitySource = nullptr;
    CommunityCatalogStore* catalogStore = nullptr;
    bool loading = false;
    std::uint64_t previewRequestCounter = 0;

    // Rebuilds the library, resets the query and shows the browser.
    void open();
    void close();

    void setSearchText(const juce::String& text);
    void toggleTag(const juce::String& tag);
    bool isTagSelected(const juce::String& tag) const;
    void setFolderFilter(int folderType, const juce::String& folder);
    void clearFilters();

    void setSelectedIndex(int index);
    const BrowserItem* getSelectedItem() const;

    // Hands the selected local row to the host; false when nothing loads.
    bool loadSelected();

    // Factory rows keep their file and store the texts as overrides; other
    // rows get their file's metadata rewritten. False when nothing was stored.
    bool saveSelectedMetadata(const MetadataEdit& edit);

    // Hides a factory row; moves any other row's file to the trash (deletes
    // it when that fails).
    bool deleteSelected();

    // Lists the file (clearing the filters when they hide it) and selects it.
    bool revealFile(const juce::File& file);

    // Runs the local search again, keeping the selected file selected.
    void refresh();
    int indexOfFile(const juce::String& fullPath) const;

    // Removes every extra scan folder of that name from the manager and the
    // stored list, then rebuilds.
    void removeScanFolder(bool transferFunctions, const juce::String& folderName);

    // Online mode: the catalogue query. Until the online catalogue is wired in
    // there is no source to ask, so it only ends any loading state.
    void refreshOnlineResults();

private:
    void refreshForQueryChange();
    void fireSelectionChanged();
    void fireResultsChanged();
};
} // namespace Service
