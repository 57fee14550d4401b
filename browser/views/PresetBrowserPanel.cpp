/*
 * Lays out and drives the preset browser: a search field, folder tree, Init, sort and filter
 * buttons, tag pills, the result list with a spinner over it, a status line with an OK button, and
 * an edit pane that replaces all browsing children in edit mode. The controller owns the query,
 * results and selection; the panel sets its callbacks so result, selection, loading, scan and
 * error changes lead to refresh, scrolling or status text, and it turns list, tree and key input
 * into controller calls. The status line shows the result count unless holdActionStatus keeps an
 * action message; typing, any mouse press in the panel or an online error releases it.
 */
#include "browser/views/PresetBrowserPanel.h"

#include "browser/LocalBrowserSource.h"
#include "browser/PresetBrowserController.h"
#include "browser/views/PresetBrowserLook.h"
#include "presets/PresetSerializer.h"
#include "widgets/StyleMakers.h"
#include "widgets/ThemeSettings.h"

#include <algorithm>

namespace Gui
{
// The controller's callbacks are set only after every child exists, and the closing refresh and
// showScanState give the first result count, tree and spinner state.
PresetBrowserPanel::PresetBrowserPanel(Service::PresetBrowserController& c)
    : controller(c),
      sortButton(c),
      filterButton(makeControllerFilterSource(c), "Filter"),
      tagPills(c),
      listView(c),
      editPane(c)
{
    setWantsKeyboardFocus(true);
    setInterceptsMouseClicks(true, true);

    initButton.setTooltip("Initialize the plugin with the default configuration.");
    initButton.onClick = [this] {
        if (onInitRequested)
            onInitRequested();
    };
    addAndMakeVisible(initButton);

    searchField.setStyle(ui_core::makeTextEditorStyle());
    searchField.setTextToShowWhenEmpty("Search name, author, tag...", ui_core::getThemePalette()[11]);
    searchField.onTextChange = [this] {
        holdActionStatus = false;
        controller.setSearchText(searchField.getText());
    };
    // The first Escape clears a non-empty search; only Escape on an empty field closes the
    // browser.
    searchField.onEscapePressed = [this] {
        if (searchField.getText().isNotEmpty())
            searchField.setText({}, true);
        else
            closeBrowser();
    };
    searchField.onUpPressed = [this] { moveSelectionUp(); };
    searchField.onDownPressed = [this] { moveSelectionDown(); };
    addAndMakeVisible(searchField);

    treeView.onRowClicked = [this](int row) { handleTreeRowClicked(row); };
    treeView.onRowRightClicked = [this](int row) { handleTreeRowRightClicked(row); };
    addAndMakeVisible(treeView);

    sortButton.setTooltip("Select the sorting preference.");
    addAndMakeVisible(sortButton);

    filterButton.setTooltip("Select categories to filter down the presets.");
    filterButton.onChanged = [this] { refresh(); };
    addAndMakeVisible(filterButton);

    tagPills.onChanged = [this] { refresh(); };
    addAndMakeVisible(tagPills);

    listView.wireCallbacks();
    wireListView();
    addAndMakeVisible(listView);

    spinner.setInterceptsMouseClicks(false, false);
    spinner.setText("Searching online presets...");
    addChildComponent(spinner);

    editPane.onCancelled = [this] { leaveEditMode(); };
    // publishing is read before leaveEditMode because leaveEditMode resets it to false.
    editPane.onSaved = [this] {
        const bool wasPublishing = publishing;
        leaveEditMode();
        if (wasPublishing && onPublishRequested)
            onPublishRequested();
    };
    addChildComponent(editPane);

    okButton.onClick = [this] { closeBrowser(); };
    addAndMakeVisible(okButton);

    updateVisibility();
    wireController();
    pressWatch.onPress = [this] { holdActionStatus = false; };
    // Registered with true so presses on any nested child also reach pressWatch and release a held
    // status message.
    addMouseListener(&pressWatch, true);
    refresh();
    showScanState();
}

void PresetBrowserPanel::showScanState()
{
    // The spinner stands in for a list that has nothing yet; a list shown
    // from the last scan stays usable while the next one runs.
    const bool scanning = controller.isScanning() && !controller.onlineMode;
    // The spinner is shown only while a local scan runs and there are no results yet. The else
    // branch leaves it alone while an online load is running, so a scan ending mid-load does not
    // hide the load's spinner.
    if (scanning)
    {
        spinner.setText("Scanning presets...");
        spinner.setActive(controller.results.empty());
    }
    else if (!controller.loading && spinner.isActive())
    {
        spinner.setActive(false);
    }
    updateResultCount();
}

// The controller is held by reference and its callbacks capture this; clearing each one stops it
// from calling into a destroyed panel.
PresetBrowserPanel::~PresetBrowserPanel()
{
    removeMouseListener(&pressWatch);
    controller.onResultsChanged = nullptr;
    controller.onSelectionChanged = nullptr;
    controller.onLoadingChanged = nullptr;
    controller.onScanningChanged = nullptr;
    controller.onOnlineError = nullptr;
    controller.onSyncStateChanged = nullptr;
    controller.onActionFailed = nullptr;
    filterButton.closeDropdown();
}

void PresetBrowserPanel::wireController()
{
    controller.onResultsChanged = [this] { refresh(); };
    controller.onSelectionChanged = [this] {
        listView.getContent().repaint();
        scrollToSelection();
    };
    controller.onLoadingChanged = [this](bool loading) {
        // A held action message is not replaced by the loading text, but the spinner still follows
        // the loading state.
        if (loading && !holdActionStatus)
        {
            statusText = "Loading from HalvikCommunity...";
            repaint();
        }
        if (loading)
            spinner.setText("Searching online presets...");
        spinner.setActive(loading);
    };
    controller.onScanningChanged = [this](bool) { showScanState(); };
    // An error releases any held message so that the error text is not kept past the next count
    // update.
    controller.onOnlineError = [this](const juce::String& message) {
        statusText = "Online error: " + message;
        holdActionStatus = false;
        if (spinner.isActive())
            spinner.setActive(false);
        repaint();
    };
    controller.onSyncStateChanged = [this](int state) { listView.setSyncState(state); };
    controller.onActionFailed = [this](const juce::String& message) { setStatusText(message); };
}

void PresetBrowserPanel::wireListView()
{
    listView.onRowClicked = [this](int row) { handleRowClicked(row); };
    listView.onRowDoubleClicked = [this](int row) { handleRowDoubleClicked(row); };
    listView.onEditClicked = [this](int row) { handleEditClicked(row); };
    listView.onDeleteClicked = [this](int row) { handleTrashClicked(row); };
    // handleDownloadRequested takes no row, so the clicked row is made the selection first.
    listView.onDownloadClicked = [this](int row) {
        controller.setSelectedIndex(row);
        handleDownloadRequested();
    };
    listView.onPublishClicked = [this](int row) { handlePublishClicked(row); };
    listView.onRowRightClicked = [this](int row) { handleRowRightClicked(row); };
    listView.onSearchOnline = [this] { setOnlineMode(true); };
    listView.onSearchLocal = [this] { setOnlineMode(false); };
    listView.onRetry = [this] { requestCatalogueRetry(); };
}

//==============================================================================
void PresetBrowserPanel::closeBrowser()
{
    controller.close();
}

void PresetBrowserPanel::enterEditMode()
{
    editMode = true;
    editPane.loadSelection();
    updateVisibility();
    resized();
}

void PresetBrowserPanel::leaveEditMode()
{
    editPane.getTagsButton().closeDropdown();
    editMode = false;
    publishing = false;
    editPane.setPublishMode(false);
    updateVisibility();
    resized();
}

void PresetBrowserPanel::resetTreeSelection()
{
    treeView.selectRow(controller.kind == 1 ? 1 : -1);
}

// One click previews an online preset but loads a local one straight away.
void PresetBrowserPanel::handleRowClicked(int row)
{
    controller.setSelectedIndex(row);
    const auto* selected = controller.getSelectedItem();
    if (selected != nullptr && selected->isOnline)
        startPreview();
    else
        controller.loadSelected();
}

// A double-click on an online row downloads it; on a local row it loads it and closes the browser.
void PresetBrowserPanel::handleRowDoubleClicked(int row)
{
    controller.setSelectedIndex(row);
    const auto* selected = controller.getSelectedItem();
    if (selected == nullptr)
        return;
    if (selected->isOnline)
    {
        handleDownloadRequested();
        return;
    }
    controller.loadSelected();
    closeBrowser();
}

void PresetBrowserPanel::handleEditClicked(int row)
{
    filterButton.closeDropdown();
    controller.setSelectedIndex(row);
    if (controller.getSelectedItem() != nullptr)
        enterEditMode();
}

// Only a local, non-factory preset of the plugin or transferFunction type can be published;
// publish mode is set before the edit pane loads the selection, and leaveEditMode clears both.
void PresetBrowserPanel::handlePublishClicked(int row)
{
    controller.setSelectedIndex(row);
    const auto* selected = controller.getSelectedItem();
    if (selected == nullptr || selected->isOnline || selected->isFactory)
        return;
    if (selected->type != Service::PresetType::plugin && selected->type != Service::PresetType::transferFunction)
        return;
    publishing = true;
    editPane.setPublishMode(true);
    enterEditMode();
}

void PresetBrowserPanel::handleTreeRowClicked(int row)
{
    const auto& rows = treeView.getRows();
    // Out-of-range rows, including -1, are ignored.
    if (row < 0 || row >= static_cast<int>(rows.size()))
        return;
    treeView.selectRow(row);
    const auto target = rows[size_t(row)];  // the rows are rebuilt by the refreshes below
    if (target.isOnlineRoot)
    {
        setOnlineMode(true);
        return;
    }
    setOnlineMode(false);
    // A tree row of type any clears the folder filter, using the same arguments as a removed
    // folder.
    if (target.type == Service::PresetType::any)
        controller.setFolderFilter(2, {});
    else
        controller.setFolderFilter(static_cast<int>(target.type), target.folder);
}

void PresetBrowserPanel::moveSelectionUp()
{
    // selectedIndex below 1 covers both no selection (-1) and the top row, where Up has nowhere to
    // go.
    if (editMode || controller.selectedIndex < 1)
        return;
    controller.setSelectedIndex(controller.selectedIndex - 1);
    controller.loadSelected();
    scrollToSelection();
}

void PresetBrowserPanel::moveSelectionDown()
{
    if (editMode)
        return;
    // From no selection Down selects row 0; with 3 results and row 2 selected, next is 3 and the
    // call returns.
    const int next = controller.selectedIndex < 0 ? 0 : controller.selectedIndex + 1;
    if (next >= static_cast<int>(controller.results.size()))
        return;
    controller.setSelectedIndex(next);
    controller.loadSelected();
    scrollToSelection();
}

void PresetBrowserPanel::scrollToSelection()
{
    listView.scrollToRow(controller.selectedIndex);
}

//==============================================================================
void PresetBrowserPanel::refresh()
{
    // The tree is built from a copy of the query with folderType set to 2, the same value used to
    // clear the folder filter, so the live query keeps its folder.
    auto treeQuery = controller.query;
    treeQuery.folderType = 2;
    const auto tree = controller.buildFolderTree(treeQuery);
    treeView.setTree(tree, tree.totalCount, controller.kind == 1);

    // The folder is looked for in the whole library: a search text that
    // hides every row of it keeps the filter.
    if (const auto& folder = controller.query.folder; folder.isNotEmpty())
    {
        if (controller.library == nullptr || !controller.library->hasFolder(controller.query.folderType, folder))
        {
            // Its folder is gone (a scan folder removed): back to everything.
            resetTreeSelection();
            treeView.repaint();
            controller.setFolderFilter(2, {});
            return;
        }
    }

    sortButton.repaint();
    tagPills.layoutPills();
    if (filterButton.isOpen())
    {
        filterButton.getDropdown().refreshRows();
        filterButton.positionDropdown();
    }
    filterButton.repaint();

    // Visibility is set before resized, which lays out the search field and tag pills only when
    // they are visible.
    updateVisibility();
    resized();
    listView.updateContent();
    updateResultCount();
}

void PresetBrowserPanel::applyTheme()
{
    initButton.repaint();
    sortButton.repaint();
    filterButton.repaint();
    okButton.repaint();
    searchField.setStyle(ui_core::makeTextEditorStyle());
    treeView.setThumbColour(ui_core::getThemePalette()[18]);
    listView.applyTheme();
    editPane.applyTheme();
    repaint();
}

void PresetBrowserPanel::updateVisibility()
{
    const bool browsing = !editMode;
    editPane.setVisible(editMode);
    for (juce::Component* child : std::initializer_list<juce::Component*> { &listView, &initButton, &treeView,
                                                                             &sortButton, &filterButton, &okButton })
        child->setVisible(browsing);
    // Tag pills show only when the query has tags.
    tagPills.setVisible(browsing && !controller.query.tags.isEmpty());
    searchField.setVisible(browsing && controller.kind == 1 && !usesExternalSearch);
    if (editMode)
        filterButton.closeDropdown();
}

void PresetBrowserPanel::resetView()
{
    searchField.setText({}, false);
    resetTreeSelection();
    leaveEditMode();
    refresh();
}

void PresetBrowserPanel::setUsesExternalSearch(bool external)
{
    // An unchanged setting skips the relayout.
    if (external == usesExternalSearch)
        return;
    usesExternalSearch = external;
    updateVisibility();
    resized();
}

void PresetBrowserPanel::setStatusText(const juce::String& text)
{
    statusText = text;
    // A non-empty message is held against count updates; an empty one releases the hold.
    holdActionStatus = text.isNotEmpty();
    repaint();
}

void PresetBrowserPanel::updateResultCount()
{
    if (holdActionStatus)
        return;
    if (controller.isScanning() && !controller.onlineMode)
    {
        statusText = "Scanning presets...";
        repaint();
        return;
    }
    const auto n = controller.results.size();
    // 1 gives "1 result"; 0 or 5 give "0 results" or "5 results".
    statusText = juce::String(static_cast<juce::int64>(n)) + " result" + (n == 1 ? "" : "s");
    repaint();
}

juce::String PresetBrowserPanel::getStatusText() const
{
    // Priority runs from edit mode, to a hovered icon, to the hovered row's display name, to the
    // default hint.
    if (editMode)
        return "Editing preset metadata";
    if (listView.isVisible())
    {
        switch (listView.getHoverTarget())
        {
            case PresetBrowserListView::HoverTarget::edit: return "Edit Preset Metadata";
            case PresetBrowserListView::HoverTarget::remove: return "Delete Preset";
            case PresetBrowserListView::HoverTarget::download: return "Download Preset";
            case PresetBrowserListView::HoverTarget::publish: return "Publish to HalvikCommunity";
            case PresetBrowserListView::HoverTarget::none: break;
        }
        const int row = listView.getHoveredRow();
        if (row >= 0 && row < static_cast<int>(controller.results.size()))
        {
            const auto& item = controller.results[size_t(row)];
            return Service::PresetSerializer::formatDisplayName(item.name, item.artist, item.description);
        }
    }
    return "Preset Browser: (esc) to exit";
}

//==============================================================================
juce::Rectangle<int> PresetBrowserPanel::statusRow() const
{
    // The same bottom strip that resized cuts off for the status and OK button in browse mode.
    return getLocalBounds().reduced(inset).removeFromBottom(statusHeight);
}

void PresetBrowserPanel::resized()
{
    // Space is taken top-down from the inset bounds; the status strip exists only while browsing,
    // and in edit mode the pane gets everything below the search field.
    auto area = getLocalBounds().reduced(inset);
    if (!editMode)
    {
        auto status = area.removeFromBottom(statusHeight);
        if (okButton.isVisible())
            okButton.setBounds(status.removeFromRight(50));
        area.removeFromBottom(8);
    }
    if (searchField.isVisible())
    {
        searchField.setBounds(area.removeFromTop(28));
        area.removeFromTop(8);
    }
    if (editMode)
    {
        editPane.setBounds(area);
        return;
    }

    auto top = area.removeFromTop(24);
    initButton.setBounds(top.removeFromLeft(60));
    sortButton.setBounds(top.removeFromRight(sortButton.preferredWidth()));
    top.removeFromRight(4);
    filterButton.setBounds(top.removeFromRight(100));
    area.removeFromTop(8);

    if (tagPills.isVisible())
    {
        tagPills.setBounds(area.removeFromTop(controller.query.tags.isEmpty() ? 0 : PresetBrowserActiveTagPills::pillHeight));
        area.removeFromTop(8);
    }

    treeView.setBounds(area.removeFromLeft(160));
    area.removeFromLeft(8);
    listView.setBounds(area);
    // The spinner covers exactly the list's area so it overlays the rows.
    spinner.setBounds(area);

    // An open dropdown is moved to follow the filter button's new bounds.
    if (filterButton.isOpen())
        filterButton.positionDropdown();
}

void PresetBrowserPanel::paint(juce::Graphics& g)
{
    const auto& p = ui_core::getThemePalette();
    g.fillAll(p[5]);
    if (getWidth() > 0)
    {
        g.setColour(p[17]);
        g.fillRect(0, 0, getWidth(), 1);
    }
    if (!editMode)
    {
        g.setColour(p[11]);
        g.setFont(browserSmallFont());
        g.drawText(statusText, statusRow(), juce::Justification::centredLeft, true);
    }
}

bool PresetBrowserPanel::keyPressed(const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Escape is accepted only without Shift, Ctrl or Alt, while the arrow keys below need no
    // modifier at all.
    const bool plain = !(mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown());
    if (key.getKeyCode() == juce::KeyPress::escapeKey && plain)
    {
        if (editMode)
            leaveEditMode();
        else
            closeBrowser();
        return true;
    }
    // In edit mode only Escape is handled here; other keys are left unhandled.
    if (editMode)
        return false;
    const bool noModifier = !mods.isAnyModifierKeyDown();
    if (key.getKeyCode() == juce::KeyPress::downKey && noModifier)
    {
        moveSelectionDown();
        return true;
    }
    if (key.getKeyCode() == juce::KeyPress::upKey && noModifier)
    {
        moveSelectionUp();
        return true;
    }
    const auto character = key.getTextCharacter();
    // A printable key is sent to the visible search field, which takes focus, or else to
    // onTypeToSearch; the key counts as handled even when neither exists.
    if (character != 0 && juce::CharacterFunctions::isPrintable(character))
    {
        const auto text = juce::String::charToString(character);
        if (searchField.isVisible())
        {
            searchField.grabKeyboardFocus();
            searchField.insertTextAtCaret(text);
        }
        else if (onTypeToSearch)
        {
            onTypeToSearch(text);
        }
        return true;
    }
    return false;
}

void PresetBrowserPanel::mouseDown(const juce::MouseEvent&)
{
    // A press on the panel itself closes any open filter dropdown and takes focus so the arrow and
    // Escape keys reach keyPressed.
    filterButton.closeDropdown();
    grabKeyboardFocus();
}
} // namespace Gui
