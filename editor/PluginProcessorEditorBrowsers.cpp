/*
 * Builds the editor's preset browsing: a local library over the full-patch and transfer-function
 * preset managers, plus two browser controllers, one for whole patches at the top level and one
 * that loads curves into the selected lane. buildPresetLibraryIndex creates the library first,
 * because makeBrowserController hands its pointer, along with the two managers, community client
 * and catalog store, to each controller. Every callback captures a weak reference and does nothing
 * once the editor is gone. A successful load copies artist and description into the plugin preset
 * manager or the active preset tool, and refreshPresetBar then updates the panel.
 */
#include "editor/PluginProcessorEditor.h"

#include "browser/CustomScanPaths.h"
#include "browser/LibraryMetadata.h"
#include "curve_editor/PresetTool.h"
#include "curve_editor/ToolCoordinator.h"
#include "editing/CurveEditorController.h"
#include "engine/TableGrid.h"
#include "presets/PluginPresetFile.h"
#include "presets/PresetFileIO.h"
#include "presets/PresetManager.h"
#include "presets/PresetPanel.h"
#include "presets/PresetSerializer.h"
#include "processor/PluginAudioProcessor.h"

namespace
{

// Prepends the dot and ignores case, so "tfunc" matches both "Bass.tfunc" and "Bass.TFUNC".
bool hasExtension(const juce::File& file, const char* extension)
{
    return file.getFileExtension().equalsIgnoreCase(juce::String(".") + extension);
}

// Copies the user's custom scan paths for one preset kind into that manager's extra folders;
// transferFunctions picks which path list is read.
void appendScanFolders(Service::PresetManager& manager, bool transferFunctions)
{
    for (const auto& path : CustomScanPaths::get(transferFunctions))
    {
        // Relative entries are skipped so that a juce::File is only ever built from an absolute
        // path.
        if (! juce::File::isAbsolutePath(path))
            continue;
        const juce::File folder(path);
        // A reopened window must not list (and rescan) the same folder again.
        if (! manager.extraScanFolders.contains(folder))
            manager.extraScanFolders.add(folder);
    }
}
} // namespace

// Plain function used as the metadata reader that LocalBrowserSource receives at construction.
Service::BrowserMetadata readLibraryMetadata(const juce::File& file)
{
    return Service::readLibraryMetadata(file);
}

//==============================================================================
void PluginProcessorEditor::buildPresetLibraryIndex()
{
    auto& plugInManager = audioProcessor.getPluginPresetManager();
    auto& curveManager = audioProcessor.getTransferFunctionPresetManager();
    presetLibrary = std::make_unique<Service::LocalBrowserSource>(&plugInManager, &curveManager, readLibraryMetadata,
                                                                  "Full Patch", "Transfer Function");
    // Opening a browser or adding a folder never waits for the disk.
    presetLibrary->setBackgroundScanning(true);
    // false takes the full-patch path list for the plugin manager, true the transfer-function list
    // for the curve manager.
    appendScanFolders(plugInManager, false);
    appendScanFolders(curveManager, true);

    // Must run before the two wiring calls, since makeBrowserController stores communityClient and
    // catalogStore pointers in each controller as it is built.
    buildHalvikCommunityClient();
    wireTopLevelBrowserController();
    // Runs last, so both controllers exist before the catalog store callbacks set here can reach
    // them.
    wireLaneBrowserController();
}

std::unique_ptr<Service::PresetBrowserController>
PluginProcessorEditor::makeBrowserController(int kind, Service::CommunityBrowserSource* source)
{
    auto browser = std::make_unique<Service::PresetBrowserController>(
        presetLibrary.get(), &audioProcessor.getPluginPresetManager(),
        &audioProcessor.getTransferFunctionPresetManager(), kind);
    // Kind 0 gets type filter 0; any other kind, such as the lane browser's 1, gets filter 2.
    browser->query.typeFilter = kind == 0 ? 0 : 2;
    browser->client = communityClient.get();
    browser->communitySource = source;
    browser->catalogStore = catalogStore.get();
    return browser;
}

void PluginProcessorEditor::wireTopLevelBrowserController()
{
    topLevelBrowserController = makeBrowserController(0, topLevelBrowserSource.get());
    auto& browser = *topLevelBrowserController;
    // Callbacks hold only this weak reference, so a controller firing after the editor is deleted
    // finds null and returns.
    juce::WeakReference<PluginProcessorEditor> weak(this);

    browser.onOpen = [weak]
    {
        if (weak != nullptr)
            weak->ensureTopLevelBrowserOverlay();
    };
    browser.onClose = [weak]
    {
        if (weak != nullptr)
            weak->hideTopLevelBrowserOverlay();
    };
    browser.onLoadFile = [weak](const juce::File& file)
    {
        if (weak == nullptr)
            return;
        auto& p = weak->audioProcessor;
        // Files ending in .tfunc go to the transfer-function loader; every other file is loaded as
        // a full patch. The result is kept for onItemLoaded.
        weak->lastTopLevelLoadSucceeded = hasExtension(file, "tfunc") ? p.loadTransferFunctionFile(file)
                                                                       : p.getPluginPresetManager().loadPreset(file);
        // A failure is reported only while the controller still exists; the preset bar is
        // refreshed either way.
        if (! weak->lastTopLevelLoadSucceeded && weak->topLevelBrowserController != nullptr)
            weak->topLevelBrowserController->reportLoadFailure(file, "the file could not be loaded");
        weak->refreshPresetBar();
    };
    // Reads the flag left by the latest onLoadFile, so metadata is applied only when that load
    // worked.
    browser.onItemLoaded = [weak](const Service::BrowserItem& item)
    {
        if (weak == nullptr)
            return;
        // A factory override's texts win over the file's, but only over a load that worked.
        if (weak->lastTopLevelLoadSucceeded)
        {
            auto& manager = weak->audioProcessor.getPluginPresetManager();
            manager.currentArtist = item.artist;
            manager.currentDescription = item.description;
        }
        weak->refreshPresetBar();
    };
    browser.onPreviewBytes = [weak](const juce::MemoryBlock& bytes, const Service::BrowserItem& item)
    {
        if (weak != nullptr)
            weak->loadTopLevelPreviewBytes(bytes, item);
    };
    browser.onDownloaded = [weak](const juce::File& file, const Service::BrowserItem&)
    {
        if (weak == nullptr)
            return;
        // The downloaded file becomes the current preset path before the bar is refreshed to show
        // it.
        weak->audioProcessor.setCurrentPresetPath(file);
        weak->refreshPresetBar();
    };
}

void PluginProcessorEditor::wireLaneBrowserController()
{
    laneBrowserController = makeBrowserController(1, laneBrowserSource.get());
    auto& browser = *laneBrowserController;
    juce::WeakReference<PluginProcessorEditor> weak(this);

    if (catalogStore != nullptr)
    {
        // A catalog update refreshes only those controllers that are currently in online mode.
        catalogStore->onCatalogUpdated = [weak]
        {
            if (weak == nullptr)
                return;
            for (auto* each : { weak->topLevelBrowserController.get(), weak->laneBrowserController.get() })
                if (each != nullptr && each->onlineMode)
                    each->refreshOnlineResults();
        };
        // The sync state is forwarded as an int, and only to controllers that set a handler.
        catalogStore->onSyncStateChanged = [weak](Service::CommunityCatalogStore::SyncState state)
        {
            if (weak == nullptr)
                return;
            for (auto* each : { weak->topLevelBrowserController.get(), weak->laneBrowserController.get() })
                if (each != nullptr && each->onSyncStateChanged)
                    each->onSyncStateChanged((int) state);
        };
    }
    browser.onOpen = [weak]
    {
        if (weak != nullptr)
            weak->ensureLaneBrowserOverlay();
    };
    browser.onClose = [weak]
    {
        if (weak != nullptr)
            weak->hideLaneBrowserOverlay();
    };
    browser.onLoadLaneFile = [weak](const juce::File& file)
    {
        // An empty path or a file that does not exist is ignored without a failure report.
        if (weak == nullptr || file.getFullPathName().isEmpty() || ! file.existsAsFile())
            return;
        juce::MemoryBlock bytes;
        juce::String whyNot;
        if (! Service::PresetFileIO::readWholeFile(file, bytes, &whyNot))
        {
            if (weak->laneBrowserController != nullptr)
                weak->laneBrowserController->reportLoadFailure(file, whyNot);
            return;
        }
        // A read failure reports the reader's reason; a decode failure reports the serializer's
        // generic unreadable text instead.
        if (weak->loadCurveBytesIntoSelectedLane(bytes.getData(), (int) bytes.getSize(), file.getFullPathName()))
            weak->applyLanePresetFileInfo(file);
        else if (weak->laneBrowserController != nullptr)
            weak->laneBrowserController->reportLoadFailure(file, Service::PresetSerializer::unreadablePresetText);
    };
    browser.onPreviewBytes = [weak](const juce::MemoryBlock& bytes, const Service::BrowserItem& item)
    {
        // Full patches previewed here are left alone: this browser only fills a lane.
        if (weak == nullptr || item.type != Service::PresetType::transferFunction)
            return;
        // Previews pass an empty source path, and a failed decode leaves the tool untouched.
        if (! weak->loadCurveBytesIntoSelectedLane(bytes.getData(), (int) bytes.getSize(), {}))
            return;
        // The item's name and author overwrite the author just taken from the curve's embedded
        // metadata.
        if (auto* tool = weak->getActivePresetTool())
        {
            tool->setPresetName(item.name);
            tool->setPresetAuthor(item.artist);
        }
    };
}

// Returns null when there is no panel or when the active tool is not a PresetTool.
transfer_function_editor::PresetTool* PluginProcessorEditor::getActivePresetTool() const
{
    if (transferFunctionPanel == nullptr)
        return nullptr;
    auto& tools = transferFunctionPanel->getToolCoordinator();
    return dynamic_cast<transfer_function_editor::PresetTool*>(tools.getActiveTool());
}

void PluginProcessorEditor::loadTopLevelPreviewBytes(const juce::MemoryBlock& bytes, const Service::BrowserItem& item)
{
    // An item without a name is loaded as "Untitled".
    const auto name = item.name.isEmpty() ? juce::String("Untitled") : item.name;
    // Only plugin items load as full patches; every other type goes to the transfer-function
    // loader. Artist and description change only when loading worked.
    const bool loaded = item.type == Service::PresetType::plugin
                            ? audioProcessor.loadPluginPresetData(bytes.getData(), (int) bytes.getSize(), {}, name)
                            : audioProcessor.loadTransferFunctionData(bytes.getData(), (int) bytes.getSize(), {}, name);
    if (loaded)
    {
        auto& manager = audioProcessor.getPluginPresetManager();
        manager.currentArtist = item.artist;
        manager.currentDescription = item.description;
    }
    refreshPresetBar();
}

bool PluginProcessorEditor::loadCurveBytesIntoSelectedLane(const void* data, int size, const juce::String& sourcePath)
{
    // Decodes into a table of transferTableSize entries; on failure it returns false before the
    // lane is touched.
    auto decoded = Service::PresetSerializer::decodeTransferFunction(data, size, dsp_core::transferTableSize);
    if (! decoded.ok)
        return false;
    controller.loadCurveDataIntoSelectedLane(std::move(decoded.table), sourcePath);
    // Metadata is read separately from the same bytes, only after the table is in the lane.
    const auto metadata = Service::PresetSerializer::readMetadata(data, size);
    if (auto* tool = getActivePresetTool())
        tool->setPresetAuthor(metadata.artist);
    return true;
}

void PluginProcessorEditor::applyLanePresetFileInfo(const juce::File& file)
{
    auto* tool = getActivePresetTool();
    if (tool == nullptr)
        return;
    tool->setPresetName(file.getFileNameWithoutExtension());
    // For file loads this runs after loadCurveBytesIntoSelectedLane, so the selected item's
    // artist, or an empty string, replaces the author from the file's metadata.
    const auto* selected = laneBrowserController != nullptr ? laneBrowserController->getSelectedItem() : nullptr;
    tool->setPresetAuthor(selected != nullptr ? selected->artist : juce::String());
}

void PluginProcessorEditor::refreshPresetBar()
{
    // Without a preset panel there is nothing to refresh.
    if (presetPanel == nullptr)
        return;
    presetPanel->getPresetMenu().refreshPresetName();
    presetPanel->refreshPresetInfo();
}
