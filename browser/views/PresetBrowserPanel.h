#pragma once

#include "browser/views/ContextMenuOverlay.h"
#include "browser/views/DeleteConfirmDialog.h"
#include "browser/views/LoadingSpinner.h"
#include "browser/views/PresetBrowserButtons.h"
#include "browser/views/PresetBrowserEditPane.h"
#include "browser/views/PresetBrowserFilter.h"
#include "browser/views/PresetBrowserListView.h"
#include "browser/views/PresetBrowserTreeView.h"
#include "widgets/TextEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace Service
{
class PresetBrowserController;
class PresetManager;
} // namespace Service

namespace Gui
{
// The full-size preset browser over one controller: folder tree, result list,
// sort and filter buttons, tag pills, edit pane, Init and OK, spinner, its
// own search field in the lane browser, and a status line. Turns clicks and
// keys into calls on the controller and redraws from it; keeps no preset data.
class PresetBrowserPanel : public juce::Component
{
public:
    static constexpr int inset = 14;
    static constexpr int statusHeight = 22;

    explicit PresetBrowserPanel(Service::PresetBrowserController& controller);
    ~PresetBrowserPanel() override;

    std::function<void()> onInitRequested;
    std::function<void(const juce::String&)> onTypeToSearch;
    std::function<void()> onPublishRequested;

    void refresh();
    void scrollToSelection();
    void applyTheme();
    void updateVisibility();
    void resetView();
    void setUsesExternalSearch(bool external);
    void setStatusText(const juce::String& text);
    void updateResultCount();
    // The spinner and status line while the library scans in the background.
    void showScanState();
    juce::String getStatusText() const;
    const juce::String& getStatusLine() const noexcept { return statusText; }

    bool isEditMode() const noexcept { return editMode; }
    bool isPublishing() const noexcept { return publishing; }

    // The children, for the host's layout checks and for tests.
    PresetBrowserInitButton& getInitButton() noexcept { return initButton; }
    ui_core::TextEditor& getSearchField() noexcept { return searchField; }
    PresetBrowserTreeView& getTreeView() noexcept { return treeView; }
    PresetBrowserSortButton& getSortButton() noexcept { return sortButton; }
    PresetBrowserFilterButton& getFilterButton() noexcept { return filterButton; }
    PresetBrowserActiveTagPills& getTagPills() noexcept { return tagPills; }
    PresetBrowserListView& getListView() noexcept { return listView; }
    LoadingSpinner& getSpinner() noexcept { return spinner; }
    PresetBrowserEditPane& getEditPane() noexcept { return editPane; }
    PresetBrowserOkButton& getOkButton() noexcept { return okButton; }
    DeleteConfirmDialogOverlay* getDeleteOverlay() noexcept { return deleteOverlay.get(); }

    void paint(juce::Graphics& g) override;
    void resized() override;
    bool keyPressed(const juce::KeyPress& key) override;
    void mouseDown(const juce::MouseEvent& event) override;

    // What the views' callbacks run; public so the host and tests can drive them.
    void handleRowClicked(int row);
    void handleRowDoubleClicked(int row);
    void handleEditClicked(int row);
    void handlePublishClicked(int row);
    void handleTreeRowClicked(int row);
    void handleDownloadRequested();
    void handleTrashClicked(int row);
    void dismissDeleteDialog();
    void handleRowRightClicked(int row);
    void handleTreeRowRightClicked(int row);
    void addScanFolder(bool transferFunctions, const juce::File& folder);
    void moveSelectionUp();
    void moveSelectionDown();

private:
    void wireController();
    void wireListView();
    void closeBrowser();
    void enterEditMode();
    void leaveEditMode();
    void resetTreeSelection();
    void openContextMenu(std::vector<ContextMenuOverlay::Item> items);
    void restoreFactoryPresets(Service::PresetManager& manager);
    void chooseScanFolder(bool transferFunctions);
    void setOnlineMode(bool online);
    void startPreview();
    void requestCatalogueRetry();
    juce::Component& overlayHost();
    juce::Rectangle<int> statusRow() const;

    Service::PresetBrowserController& controller;
    PresetBrowserInitButton initButton;
    ui_core::TextEditor searchField { "presetBrowserSearch" };
    PresetBrowserTreeView treeView;
    PresetBrowserSortButton sortButton;
    PresetBrowserFilterButton filterButton;
    PresetBrowserActiveTagPills tagPills;
    PresetBrowserListView listView;
    LoadingSpinner spinner;
    PresetBrowserEditPane editPane;
    bool editMode = false;
    bool usesExternalSearch = false;
    bool publishing = false;
    std::unique_ptr<DeleteConfirmDialogOverlay> deleteOverlay;
    std::unique_ptr<juce::FileChooser> folderChooser;
    juce::String statusText;
    // The answer to the user's last action (a download, a preview, a failure)
    // stays on show through refreshes the user did not ask for (a catalogue
    // sync arriving, the library changing); their next click or keystroke in the
    // browser hands the line back to the result count.
    bool holdActionStatus = false;
    struct PressWatch : juce::MouseListener
    {
        std::function<void()> onPress;
        void mouseDown(const juce::MouseEvent&) override
        {
            if (onPress)
                onPress();
        }
    } pressWatch;
    PresetBrowserOkButton okButton;

    JUCE_DECLARE_WEAK_REFERENCEABLE(PresetBrowserPanel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetBrowserPanel)
};

// Appends "Show in File Manager" and "Copy Path" for a folder.
void appendDirRevealActions(std::vector<ContextMenuOverlay::Item>& items, const juce::File& folder);

struct TreeRowFolder
{
    juce::File folder;  // empty when the row stands for no folder
    bool isScanFolder = false;
};

// The folder a tree row stands for in one preset manager.
TreeRowFolder resolveTreeRowFolder(const PresetBrowserTreeView::Row& row, const Service::PresetManager* manager,
                                   bool isRoot);
} // namespace Gui
