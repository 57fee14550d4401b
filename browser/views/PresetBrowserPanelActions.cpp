// The panel's handlers that act on files and folders: deletion, the
// right-click menus of rows and folders, and adding, removing and restoring
// preset folders.
#include "browser/views/PresetBrowserPanel.h"

#include "browser/CustomScanPaths.h"
#include "browser/LocalBrowserSource.h"
#include "browser/PresetBrowserController.h"
#include "browser/views/DeferredDelete.h"
#include "browser/views/FolderChooser.h"
#include "platform/FileManager.h"
#include "presets/FactoryOverrideStore.h"
#include "presets/PresetManager.h"

namespace Gui
{
namespace
{
// Each action's lambda holds its own copy of the file, so the items stay usable after the caller's
// file is gone; "Show in File Manager" always comes before "Copy Path".
void appendRevealActions(std::vector<ContextMenuOverlay::Item>& items, const juce::File& item)
{
    items.push_back({ "Show in File Manager", [item] { platform::revealInFileManager(item); } });
    items.push_back({ "Copy Path", [item] { juce::SystemClipboard::copyTextToClipboard(item.getFullPathName()); } });
}

// Compares the full path text ignoring letter case, so two spellings that differ only in case
// count as one folder; no other normalisation of the paths is done here.
bool samePath(const juce::File& a, const juce::File& b)
{
    return a.getFullPathName().equalsIgnoreCase(b.getFullPathName());
}
} // namespace

void appendDirRevealActions(std::vector<ContextMenuOverlay::Item>& items, const juce::File& folder)
{
    appendRevealActions(items, folder);
}

// With no manager there is no folder. A root row takes the user folder if it exists, else the
// factory folder, else nothing. Any other row tries these in order: "User" gives the user folder
// and "User/x" gives that child of it, neither tested for existence; then an existing factory
// subfolder; then a scan folder. For example, "User/Bass/Sub" resolves to the user folder's
// "Bass/Sub".
TreeRowFolder resolveTreeRowFolder(const PresetBrowserTreeView::Row& row, const Service::PresetManager* manager,
                                   bool isRoot)
{
    if (manager == nullptr)
        return {};
    if (isRoot)
    {
        if (manager->userFolder.isDirectory())
            return { manager->userFolder };
        if (manager->factoryFolder.isDirectory())
            return { manager->factoryFolder };
        return {};
    }
    if (row.folder == "User")
        return { manager->userFolder };
    if (row.folder.startsWith("User/"))
        return { manager->userFolder.getChildFile(row.folder.fromFirstOccurrenceOf("User/", false, false)) };
    if (const auto factoryChild = manager->factoryFolder.getChildFile(row.folder); factoryChild.isDirectory())
        return { factoryChild };
    // Scan folders are matched by their own name against the row's label, not by path, and the
    // first existing match wins, so two scan folders with the same name both resolve to the first
    // one listed.
    for (const auto& scan : manager->extraScanFolders)
        if (scan.getFileName() == row.label && scan.isDirectory())
            return { scan, true };
    return {};
}

// Overlays go on the top-level component so they cover the whole window; a panel with no parent is
// its own top level.
juce::Component& PresetBrowserPanel::overlayHost()
{
    return *getTopLevelComponent();
}

void PresetBrowserPanel::openContextMenu(std::vector<ContextMenuOverlay::Item> items)
{
    if (items.empty())
        return;
    // The menu opens at the mouse's screen position and is handed to the host as a raw pointer.
    auto* menu = new ContextMenuOverlay(std::move(items), juce::Desktop::getMousePosition());
    // The overlay removes and deletes itself after a choice or an outside click.
    overlayHost().addAndMakeVisible(menu);
    menu->toFront(false);
}

//==============================================================================
void PresetBrowserPanel::handleTrashClicked(int row)
{
    // The filter dropdown closes even when the row is out of range and nothing else happens.
    filterButton.closeDropdown();
    if (row < 0 || row >= static_cast<int>(controller.results.size()))
        return;
    const auto name = controller.results[size_t(row)].name;
    // The row is selected first because the confirm action deletes whatever is selected when it
    // runs.
    controller.setSelectedIndex(row);

    // Any earlier dialog is dismissed through the deferred path, not destroyed by the reassignment
    // below, so at most one delete overlay exists.
    dismissDeleteDialog();
    deleteOverlay = std::make_unique<DeleteConfirmDialogOverlay>();
    auto& dialog = deleteOverlay->getDialog();
    dialog.setMessage("Are you sure you want to delete \"" + name + "\"?");
    dialog.onConfirm = [this] {
        controller.deleteSelected();
        dismissDeleteDialog();
    };
    dialog.onCancel = [this] { dismissDeleteDialog(); };

    auto& host = overlayHost();
    deleteOverlay->setBounds(0, 0, host.getWidth(), host.getHeight());
    host.addAndMakeVisible(*deleteOverlay);
    deleteOverlay->toFront(false);
}

void PresetBrowserPanel::dismissDeleteDialog()
{
    if (deleteOverlay == nullptr)
        return;
    // Releasing first empties deleteOverlay at once, so a second call, such as both confirm and
    // cancel firing, returns early.
    std::unique_ptr<juce::Component> released(deleteOverlay.release());
    if (auto* parent = released->getParentComponent())
        parent->removeChildComponent(released.get());
    // The button whose click brought us here is still on the stack.
    deleteAfterPendingMessages(std::move(released));
}

void PresetBrowserPanel::handleRowRightClicked(int row)
{
    if (row < 0 || row >= static_cast<int>(controller.results.size()))
        return;
    const auto file = controller.results[size_t(row)].file;
    // Rows with no file path or a missing file get no menu.
    if (file.getFullPathName().isEmpty() || !file.exists())
        return;
    std::vector<ContextMenuOverlay::Item> items;
    appendRevealActions(items, file);
    openContextMenu(std::move(items));
}

void PresetBrowserPanel::handleTreeRowRightClicked(int row)
{
    const auto& rows = treeView.getRows();
    if (row < 0 || row >= static_cast<int>(rows.size()))
        return;
    const auto target = rows[size_t(row)];
    if (target.isOnlineRoot)
        return;

    // The lane browser's "Local" row is the one with type any and no folder; "Search Online" also
    // fits that, but it has already returned above.
    const bool laneLocalRoot = target.type == Service::PresetType::any && target.folder.isEmpty();
    Service::PresetManager* manager = nullptr;
    bool transferFunctions = false;
    if (laneLocalRoot || target.type == Service::PresetType::transferFunction)
    {
        manager = controller.transferFunctionManager;
        transferFunctions = true;
    }
    else if (target.type == Service::PresetType::plugin)
    {
        manager = controller.fullPatchManager;
    }
    // A typed row with no folder is a library root; so is "Local". A typed row with a folder, or
    // an untyped row with one, is not.
    const bool isRoot = laneLocalRoot || (target.type != Service::PresetType::any && target.folder.isEmpty());

    const auto resolved = resolveTreeRowFolder(target, manager, isRoot);
    const bool folderExists = resolved.folder.isDirectory();
    // Roots still get a menu without an existing folder, since Add Folder and Restore need none.
    if (!folderExists && !isRoot)
        return;

    std::vector<ContextMenuOverlay::Item> items;
    if (folderExists)
        appendDirRevealActions(items, resolved.folder);
    // Only typed roots offer Add Folder, so the lane's "Local" row never does.
    if (isRoot && target.type != Service::PresetType::any)
        items.push_back({ "Add Folder...", [this, transferFunctions] { chooseScanFolder(transferFunctions); } });
    if (resolved.isScanFolder && target.type != Service::PresetType::any)
    {
        const auto label = target.label;
        items.push_back({ "Remove Folder", [this, transferFunctions, label] {
                             // The folder is removed by its label, the same key the scan-folder
                             // lookup above used.
                             controller.removeScanFolder(transferFunctions, label);
                         } });
    }
    if (manager != nullptr)
        items.push_back({ "Restore factory presets", [this, manager] { restoreFactoryPresets(*manager); } });
    openContextMenu(std::move(items));
}

void PresetBrowserPanel::chooseScanFolder(bool transferFunctions)
{
    // The weak reference makes a choice that arrives after the panel is gone do nothing;
    // folderChooser keeps the chooser alive while it is open.
    juce::WeakReference<PresetBrowserPanel> weak(this);
    chooseFolder(folderChooser, "Choose preset folder", [weak, transferFunctions](const juce::File& folder) {
        if (weak != nullptr)
            weak->addScanFolder(transferFunctions, folder);
    });
}

void PresetBrowserPanel::restoreFactoryPresets(Service::PresetManager& manager)
{
    Service::FactoryOverrideStore::restoreAll(manager.factoryFolder.getFileName());
    // The selection is cleared before the reindex and refresh so no index survives into the
    // rebuilt results, and listeners hear of the change last.
    controller.selectedIndex = -1;
    if (controller.library != nullptr)
        controller.library->reindex();
    controller.refresh();
    if (controller.onSelectionChanged)
        controller.onSelectionChanged();
}

void PresetBrowserPanel::addScanFolder(bool transferFunctions, const juce::File& folder)
{
    auto* manager = transferFunctions ? controller.transferFunctionManager : controller.fullPatchManager;
    if (manager == nullptr || !folder.isDirectory())
        return;
    // Unset roots are skipped; otherwise the folder is refused when it is the root itself or lies
    // anywhere below it, such as "Presets/User/Bass" for the user folder "Presets/User".
    auto inside = [&folder](const juce::File& root) {
        return root != juce::File() && (samePath(folder, root) || folder.isAChildOf(root));
    };
    if (inside(manager->factoryFolder) || inside(manager->userFolder))
        return;
    for (const auto& existing : manager->extraScanFolders)
        if (samePath(existing, folder))
            return;

    // The folder joins the live list first and is then stored, so later sessions scan it too.
    manager->extraScanFolders.add(folder);
    CustomScanPaths::add(transferFunctions, folder.getFullPathName());
    // The folder's rows come when its scan ends (at once without background scanning).
    if (controller.library != nullptr)
        controller.library->reindex();
    controller.refresh();
}
} // namespace Gui
