/*
 * Opens, places and closes the two preset browser overlays, and keeps the search fields and arrow
 * keys that drive them in step. The top-level overlay is a child of the window and covers the area
 * between the top row and the curve divider. The preset bar's search field and arrows feed it. The
 * lane overlay is handed to the curve panel as its editor overlay, and the active preset tool's
 * search field feeds it. The ensure methods install the search and arrow callbacks, and the hide
 * methods remove them again. Every callback holds only a weak reference to the window, so one that
 * runs after the window is gone does nothing. The switchingBrowserOverlay flag is set only while
 * the lane browser is closed to make way for the top-level one.
 */
#include "editor/PluginProcessorEditor.h"

#include "browser/views/PresetBrowserPanel.h"
#include "curve_editor/PresetTool.h"
#include "curve_editor/ToolCoordinator.h"
#include "editing/CurveEditorController.h"
#include "presets/PresetManager.h"
#include "presets/PresetMenu.h"
#include "presets/PresetPanel.h"
#include "processor/PluginAudioProcessor.h"

namespace
{
// Closing from the window: the open flag first, then the controller's own close callback.
void closeController(Service::PresetBrowserController* browser)
{
    // A missing controller is a no-op, so callers can pass the result of get() directly.
    if (browser == nullptr)
        return;
    // Cleared before onClose runs, so anything onClose calls already sees the browser as closed
    // and does not toggle it back open.
    browser->isOpen = false;
    if (browser->onClose)
        browser->onClose();
}

// Selects the row of the file when it is listed and scrolls the panel to the selection.
void selectFileInResults(Service::PresetBrowserController& browser, Gui::PresetBrowserPanel* panel,
                         const juce::File& file)
{
    // A default File or a file no longer on disk leaves the selection alone and does not scroll.
    if (file == juce::File() || ! file.existsAsFile())
        return;
    // A listed row that differs from the selection is selected. A row that is not listed while a
    // scan is still running is remembered by its path in selectWhenListed. A row that is already
    // selected, or an unlisted one with no scan running, changes nothing.
    const int index = browser.indexOfFile(file.getFullPathName());
    if (index >= 0 && index != browser.selectedIndex)
        browser.setSelectedIndex(index);
    else if (index < 0 && browser.isScanning())
        browser.selectWhenListed = file.getFullPathName();
    // Scrolls even when the selection did not change, so an already selected row is brought into
    // view.
    if (panel != nullptr)
        panel->scrollToSelection();
}

// Moves the selection one row without wrapping and loads the row.
void stepSelection(Service::PresetBrowserController* browser, Gui::PresetBrowserPanel* panel, int delta)
{
    if (browser == nullptr)
        return;
    // No wrapping. With 5 results and the selection on row 4, delta 1 gives 5 and the call
    // returns. With the selection on 0, delta -1 gives -1 and the call returns. With no selection
    // (-1), delta 1 gives 0 and loads the first row.
    const int index = browser->selectedIndex + delta;
    if (index < 0 || index >= (int) browser->results.size())
        return;
    // A delta of 0 reloads the current row without touching the selection.
    if (delta != 0)
        browser->setSelectedIndex(index);
    browser->loadSelected();
    if (panel != nullptr)
        panel->scrollToSelection();
}
} // namespace

void PluginProcessorEditor::wireBrowserOpeners()
{
    // The preset bar's name and the curve preset tool's name button open and close their browsers.
    juce::WeakReference<PluginProcessorEditor> weak(this);
    // Only the preset bar is wired here; the preset tool's name button is wired by
    // wirePresetToolCallbacks.
    if (presetPanel != nullptr)
        presetPanel->onPresetNameClicked = [weak]
        {
            if (weak != nullptr)
                weak->toggleBrowser(false);
        };
    wirePresetToolCallbacks();
}

void PluginProcessorEditor::toggleBrowser(bool lane)
{
    // true picks the lane browser, false the top-level one. A missing controller makes the call a
    // no-op.
    auto* browser = lane ? laneBrowserController.get() : topLevelBrowserController.get();
    if (browser != nullptr && browser->isOpen)
        closeController(browser);
    else if (browser != nullptr)
        browser->open();
}

void PluginProcessorEditor::initializePresetFromButton()
{
    // The preset is initialized first, then an open top-level browser is closed.
    audioProcessor.initializePreset();
    if (topLevelBrowserController != nullptr && topLevelBrowserController->isOpen)
        closeController(topLevelBrowserController.get());
}

juce::Rectangle<int> PluginProcessorEditor::computeTopLevelBrowserBounds() const
{
    // Worked example: window height 800, options row 120, bottom block 60 gives a bottom of 620. A
    // divider ending at 500 lowers it to 500. With a top row of 40, the height is 460.
    const int options = optionsRow != nullptr ? optionsRow->getCurrentHeight() : 0;
    int bottom = getHeight() - options - bottomBlockHeight;
    if (transferFunctionPanel != nullptr)
    {
        auto& divider = transferFunctionPanel->getResizeHandle();
        // A divider of zero height is ignored, so the bottom stays at the options row.
        if (divider.getHeight() > 0)
            bottom = juce::jmin(bottom, getLocalArea(&divider, divider.getLocalBounds()).getBottom());
    }
    const int height = bottom - topRowHeight;
    // A bottom at or above the top row gives a height of 0 instead of a negative one.
    return { 0, topRowHeight, getWidth(), height >= 1 ? height : 0 };
}

void PluginProcessorEditor::layoutTopLevelBrowser()
{
    // Only while the overlay is a child of the window; hideTopLevelBrowserOverlay removes it but
    // keeps the panel.
    if (topLevelBrowserPanel != nullptr && topLevelBrowserPanel->getParentComponent() == this)
        topLevelBrowserPanel->setBounds(computeTopLevelBrowserBounds());
}

void PluginProcessorEditor::restyleBrowsers()
{
    // Both panels are restyled whether shown or not; either may still be unbuilt.
    for (auto* panel : { topLevelBrowserPanel.get(), laneBrowserPanel.get() })
        if (panel != nullptr)
            panel->applyTheme();
}

void PluginProcessorEditor::ensureTopLevelBrowserOverlay()
{
    // The lane browser is closed first, so the two overlays are never open together. If
    // hideLaneBrowserOverlay runs during this close, it passes true to exitLaneBrowserLayout.
    if (laneBrowserController != nullptr && laneBrowserController->isOpen)
    {
        switchingBrowserOverlay = true;
        closeController(laneBrowserController.get());
        switchingBrowserOverlay = false;
    }
    if (topLevelBrowserController == nullptr)
        return;
    juce::WeakReference<PluginProcessorEditor> weak(this);
    // The panel is built once, and its callbacks are installed only then; later openings reuse it.
    if (topLevelBrowserPanel == nullptr)
    {
        topLevelBrowserPanel = std::make_unique<Gui::PresetBrowserPanel>(*topLevelBrowserController);
        topLevelBrowserPanel->onInitRequested = [weak]
        {
            if (weak != nullptr)
                weak->initializePresetFromButton();
        };
        // Typed text goes to the preset menu's search field only while that menu is in search
        // mode; otherwise it is dropped.
        topLevelBrowserPanel->onTypeToSearch = [weak](const juce::String& text)
        {
            if (weak == nullptr || weak->presetPanel == nullptr)
                return;
            auto& menu = weak->presetPanel->getPresetMenu();
            if (! menu.isSearchMode())
                return;
            auto& field = menu.getSearchField();
            field.grabKeyboardFocus();
            field.insertTextAtCaret(text);
        };
        topLevelBrowserPanel->onPublishRequested = [weak]
        {
            if (weak != nullptr && weak->topLevelBrowserController != nullptr)
                weak->requestUpload(*weak->topLevelBrowserController, weak->topLevelBrowserPanel.get());
        };
    }
    // The view is reset on every opening, before the bounds are set and the panel is shown.
    topLevelBrowserPanel->resetView();
    if (transferFunctionPanel != nullptr)
        transferFunctionPanel->enterBrowserLayout();
    topLevelBrowserPanel->setBounds(computeTopLevelBrowserBounds());
    topLevelBrowserPanel->setVisible(true);
    addAndMakeVisible(*topLevelBrowserPanel);
    // Brought in front of the other children without taking keyboard focus, which the preset bar's
    // search field keeps.
    topLevelBrowserPanel->toFront(false);

    if (presetPanel != nullptr)
    {
        // While the overlay is open, the preset bar's search text filters this browser, and its
        // arrows step the selection without wrapping.
        presetPanel->setOnSearchTextChanged([weak](const juce::String& text)
        {
            if (weak != nullptr && weak->topLevelBrowserController != nullptr)
                weak->topLevelBrowserController->setSearchText(text);
        });
        presetPanel->setSearchMode(true);
        presetPanel->setSearchCallbacks(
            [weak]
            {
                if (weak != nullptr)
                    stepSelection(weak->topLevelBrowserController.get(), weak->topLevelBrowserPanel.get(), -1);
            },
            [weak]
            {
                if (weak != nullptr)
                    stepSelection(weak->topLevelBrowserController.get(), weak->topLevelBrowserPanel.get(), 1);
            });
    }
    // Selects the plug-in preset currently loaded, or remembers it if the scan has not listed it
    // yet.
    selectFileInResults(*topLevelBrowserController, topLevelBrowserPanel.get(),
                        audioProcessor.getPluginPresetManager().getCurrentPresetFile());
}

void PluginProcessorEditor::hideTopLevelBrowserOverlay()
{
    // Only detached; the panel is kept for the next opening.
    if (topLevelBrowserPanel != nullptr)
        removeChildComponent(topLevelBrowserPanel.get());
    if (transferFunctionPanel != nullptr)
        transferFunctionPanel->exitBrowserLayout();
    if (presetPanel != nullptr)
    {
        if (presetPanel->getPresetMenu().isSearchMode())
            presetPanel->setSearchMode(false);
        // The callbacks are cleared so the preset bar no longer drives a closed browser.
        presetPanel->setOnSearchTextChanged(nullptr);
        presetPanel->setSearchCallbacks(nullptr, nullptr);
        refreshPresetBar();
    }
}

// Unlike the top-level one, the lane overlay is not added to the window. It is given to the curve
// panel through setEditorOverlay.
void PluginProcessorEditor::ensureLaneBrowserOverlay()
{
    if (laneBrowserController == nullptr)
        return;
    juce::WeakReference<PluginProcessorEditor> weak(this);
    if (laneBrowserPanel == nullptr)
    {
        laneBrowserPanel = std::make_unique<Gui::PresetBrowserPanel>(*laneBrowserController);
        laneBrowserPanel->onPublishRequested = [weak]
        {
            if (weak != nullptr && weak->laneBrowserController != nullptr)
                weak->requestUpload(*weak->laneBrowserController, weak->laneBrowserPanel.get());
        };
    }
    // The panel's search comes from the preset tool's field, wired below.
    laneBrowserPanel->setUsesExternalSearch(true);
    laneBrowserPanel->resetView();
    if (transferFunctionPanel != nullptr)
    {
        transferFunctionPanel->enterLaneBrowserLayout();
        transferFunctionPanel->setEditorOverlay(laneBrowserPanel.get());
    }
    // With no active preset tool, the overlay opens without search, arrow or escape wiring.
    if (auto* tool = getActivePresetTool())
    {
        tool->setOnSearchTextChanged([weak](const juce::String& text)
        {
            if (weak != nullptr && weak->laneBrowserController != nullptr)
                weak->laneBrowserController->setSearchText(text);
        });
        tool->setSearchNavigationCallbacks(
            [weak]
            {
                if (weak != nullptr)
                    weak->stepLaneBrowserSelection(-1);
            },
            [weak]
            {
                if (weak != nullptr)
                    weak->stepLaneBrowserSelection(1);
            });
        // Escape closes through a posted message, not directly from inside the tool's key
        // handling.
        tool->setOnSearchEscape([weak]
        {
            if (weak != nullptr)
                weak->closeLaneBrowserLater();
        });
        tool->setSearchMode(true);
    }
    // The row of the curve the selected lane was loaded from, not the plug-in's preset:
    // the arrows then step to that curve's neighbours.
    juce::String sourcePath;
    const auto& mixer = audioProcessor.getEngine().getMixer();
    // The lane lock is not taken for this read; an invalid selected lane leaves the path empty.
    if (const int lane = controller.getSelectedLane(); mixer.isValidLane(lane))
        sourcePath = mixer.getLane(lane).presetSourcePath;
    // An empty or relative source path selects nothing.
    if (juce::File::isAbsolutePath(sourcePath))
        selectFileInResults(*laneBrowserController, laneBrowserPanel.get(), juce::File(sourcePath));
}

void PluginProcessorEditor::stepLaneBrowserSelection(int delta)
{
    // No wrapping: the arrows stop at the first and last rows.
    stepSelection(laneBrowserController.get(), laneBrowserPanel.get(), delta);
}

void PluginProcessorEditor::hideLaneBrowserOverlay()
{
    // Undoes every piece of wiring that ensureLaneBrowserOverlay installs on the tool.
    if (auto* tool = getActivePresetTool())
    {
        if (tool->isSearchMode())
            tool->setSearchMode(false);
        tool->setOnSearchTextChanged(nullptr);
        tool->setSearchNavigationCallbacks(nullptr, nullptr);
        tool->setOnSearchEscape(nullptr);
    }
    if (transferFunctionPanel != nullptr)
    {
        // The overlay is detached before the layout is left. The flag tells the panel whether the
        // top-level overlay is about to take over.
        transferFunctionPanel->setEditorOverlay(nullptr);
        transferFunctionPanel->exitLaneBrowserLayout(switchingBrowserOverlay);
    }
}

void PluginProcessorEditor::closeLaneBrowserLater()
{
    // Posted, so a key or tool change finishes before the browser goes; the message
    // holds only a weak reference to the window.
    juce::WeakReference<PluginProcessorEditor> weak(this);
    juce::MessageManager::callAsync([weak]
    {
        // Checked again when the message runs, since the browser may have closed or the window
        // gone in the meantime.
        if (weak != nullptr && weak->laneBrowserController != nullptr && weak->laneBrowserController->isOpen)
            closeController(weak->laneBrowserController.get());
    });
}
