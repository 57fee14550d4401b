// The panel's online handlers: switching to the catalogue, previews,
// downloads and the Retry of an unreachable catalogue.
#include "browser/views/PresetBrowserPanel.h"

#include "browser/LocalBrowserSource.h"
#include "browser/PresetBrowserController.h"
#include "community/CommunityCatalogStore.h"
#include "presets/PresetManager.h"

namespace Gui
{
void PresetBrowserPanel::setOnlineMode(bool online)
{
    controller.setOnlineMode(online);
}

void PresetBrowserPanel::requestCatalogueRetry()
{
    // Retry only asks for a manual sync; with no catalogue store it does nothing.
    if (controller.catalogStore != nullptr)
        controller.catalogStore->requestSync(Service::CommunityCatalogStore::SyncTrigger::Manual);
}

void PresetBrowserPanel::startPreview()
{
    // "Previewing..." shows at once, then gives way to the count on success or to the error
    // message on failure.
    setStatusText("Previewing...");
    juce::WeakReference<PresetBrowserPanel> weak(this);
    controller.previewSelected(
        [weak] {
            if (weak != nullptr)
            {
                // The hold is cleared first so the result count takes the status line back from
                // "Previewing...".
                weak->holdActionStatus = false;
                weak->updateResultCount();
            }
        },
        [weak](const juce::String& message) {
            if (weak != nullptr)
                weak->setStatusText("Preview failed: " + message);
        });
}

void PresetBrowserPanel::handleDownloadRequested()
{
    const auto* selected = controller.getSelectedItem();
    if (selected == nullptr || !selected->isOnline)
        return;
    // The item is copied because the selection can change before the download finishes.
    const auto item = *selected;
    auto* manager = item.type == Service::PresetType::transferFunction ? controller.transferFunctionManager
                                                                       : controller.fullPatchManager;
    if (manager == nullptr)
        return;
    // Downloads go into a "Downloads" subfolder of the user folder of whichever manager matches
    // the item's type.
    const auto folder = manager->userFolder.getChildFile("Downloads");
    // A folder that cannot be made is still asked for: the failure comes back
    // as the download's own message.
    folder.createDirectory();

    juce::WeakReference<PresetBrowserPanel> weak(this);
    controller.downloadSelected(
        folder,
        [weak, item](const juce::File& file, bool fetched) {
            if (weak == nullptr)
                return;
            auto& panel = *weak;
            // The library is told of the file only when it was actually fetched, not when it was
            // already present.
            if (fetched && panel.controller.library != nullptr)
                panel.controller.library->updateFile(file);
            if (panel.controller.onDownloaded)
                panel.controller.onDownloaded(file, item);
            // The weak reference is tested again because onDownloaded may have destroyed the
            // panel.
            if (weak != nullptr)
                weak->setStatusText((fetched ? "Downloaded: " : "Already in your library: ") + file.getFileName());
        },
        [weak](const juce::String& message) {
            if (weak != nullptr)
                weak->setStatusText("Download failed: " + message);
        });
}
} // namespace Gui
