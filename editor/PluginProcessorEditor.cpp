/*
 * Builds the plug-in window, takes it apart again, and runs its top row, status line and undo
 * buttons. The constructor reads the stored size first, applies the theme, creates the top row,
 * curve area, settings panel, overlays and status line, and only then wires callbacks, since
 * wiring reaches the undo buttons and the preset bar. The destructor works in the other order: it
 * stops the display tick, ends open gestures, clears every callback the processor, panels and
 * widgets hold into the window, and stops the workers before members are released. Undo state
 * reaches the buttons through the controller's UndoStateChanged event, and the status line asks
 * getStatusLineText for its text.
 */
#include "editor/PluginProcessorEditor.h"

#include "curve_editor/LaneMixerPanel.h"
#include "curve_editor/ToolCoordinator.h"
#include "editor/KeyboardFocusKeeper.h"
#include "engine/VisualizerUpdateDispatcher.h"
#include "processor/PluginAudioProcessor.h"
#include "processor/PluginPreferences.h"
#include "widgets/ThemeSettings.h"

PluginProcessorEditor::PluginProcessorEditor(PluginAudioProcessor& p)
    : juce::AudioProcessorEditor(p),
      audioProcessor(p),
      inputTap(&p.getInputFifo()),
      controller(*p.getController())
{
    // Read before any step can change them: the first layout must not overwrite them.
    storedWidth = audioProcessor.editorWidth;
    storedHeight = audioProcessor.editorHeight;

    themeEditValues = readThemeSettings();
    applyThemeValues(themeEditValues);

    buildPresetLibraryIndex();
    // The lane is selected before the panels are built, so they are created with the stored lane
    // already current.
    controller.selectLane(audioProcessor.lastSelectedLane);
    createTopPanel();
    createTransferFunctionPanel();
    createSettingsPanel();
    createOverlaysAndTooltip();
    wireCallbacks();

    // The engine may have no dispatcher; when it has one, it is run now, after every callback
    // above is already wired.
    if (auto* dispatcher = audioProcessor.getEngine().getDispatcher())
        dispatcher->dispatchNow();

    setResizable(true, false);
    setResizeLimits(minWidth, minHeight, maxWidth, maxHeight);
    // A stored size of zero or less means none was saved. For example, a stored 0 × 2000 opens at
    // 550 × 2000, and 300 × 2400 is limited to 500 × 2000.
    const int width = storedWidth <= 0 ? defaultSize : juce::jlimit(minWidth, maxWidth, storedWidth);
    const int height = storedHeight <= 0 ? defaultSize : juce::jlimit(minHeight, maxHeight, storedHeight);
    setSize(width, height);

    // setSize above may already call resized. The flag is raised only afterwards, and the curve
    // area is then laid out once at the final size.
    constructionComplete = true;
    if (transferFunctionPanel != nullptr)
        transferFunctionPanel->applyLayoutImmediately();

    // The keeper's key handler calls this same keyPressed, so a key it catches at the window's top
    // takes the same path as one the editor hears itself.
    addKeyListener(this);
    setWantsKeyboardFocus(true);
    // The Standalone's window is the editor's own: its buttons and dialogs give the focus back.
    KeyboardFocusKeeper::attachTo(*this,
                                  audioProcessor.wrapperType == juce::AudioProcessor::wrapperType_Standalone
                                      ? KeyboardFocusKeeper::Reach::wholeWindow
                                      : KeyboardFocusKeeper::Reach::parents,
                                  [this](const juce::KeyPress& key) { return keyPressed(key, this); });
    // The tick is started last so that no refresh runs on a window that is only half built; the
    // destructor resets it first.
    displayTick = std::make_unique<ui_core::DisplayTick>(*this, timerPeriodMs, [this] { timerCallback(); });
    // The window watches the morph for as long as it lives; the destructor sets this back to
    // false.
    controller.setMorphWatchedByWindow(true);
    // Every step the history takes, whoever takes it, first ends the window's open
    // edits through this.
    audioProcessor.getUndoCoordinator().setOpenEditCloser([this] { closeWindowEdits(); });
}

PluginProcessorEditor::~PluginProcessorEditor()
{
    displayTick.reset();
    controller.setMorphWatchedByWindow(false);
    // Open gestures end while the undo closer is still set, before the callbacks they could use
    // are cleared.
    closeOpenGestures();
    audioProcessor.getUndoCoordinator().setOpenEditCloser(nullptr);
    // The engine gets an empty callback, so it no longer calls into this window.
    audioProcessor.getEngine().setVisualizerCallback({});

    audioProcessor.getUndoManager().removeChangeListener(this);
    audioProcessor.getSettingsBroadcaster().removeChangeListener(this);
    audioProcessor.onPresetStateChanged = nullptr;
    audioProcessor.onMixerModeChanged = nullptr;
    removeKeyListener(this);

    releaseRingBindings();
    unbindSettingsPanel();
    if (dialEditCard != nullptr)
    {
        dialEditCard->onDismiss = nullptr;
        dialEditCard->onValueCommit = nullptr;
        dialEditCard->onModDepthCommit = nullptr;
    }
    if (morphKnob != nullptr)
        morphKnob->onDoubleClick = nullptr;
    pointerSource = nullptr;
    // The listener is taken off the knob before it is destroyed, so the knob never holds a
    // dangling listener.
    if (morphKnob != nullptr && morphDragListener != nullptr)
        morphKnob->removeListener(morphDragListener.get());
    morphDragListener.reset();
    morphAttachment.reset();

    // Gestures this window began are ended, so the host never sees one left open.
    if (morphGestureOpen)
        endMorphDrag();
    if (biasGestureOpen)
    {
        // The pending reset is dropped before the drag ends.
        biasResetPending = false;
        endBiasDrag();
    }

    if (tooltipPanel != nullptr)
    {
        tooltipPanel->textProvider = nullptr;
        tooltipPanel->setPositionSource(nullptr);
    }
    if (undoButton != nullptr)
        undoButton->onClick = nullptr;
    if (redoButton != nullptr)
        redoButton->onClick = nullptr;
    if (menuButton != nullptr)
        menuButton->onClick = nullptr;
    if (oversamplingCombo != nullptr)
        oversamplingCombo->onChange = nullptr;
    if (presetPanel != nullptr)
        presetPanel->onInit = nullptr;
    if (transferFunctionPanel != nullptr)
    {
        // The tool coordinator, mixer panel and curve view belong to the curve area, which may
        // outlive this body; their callbacks into this window are cleared here.
        auto& tools = transferFunctionPanel->getToolCoordinator();
        tools.onToolChanged = nullptr;
        tools.onDragStarted = nullptr;
        tools.onDragged = nullptr;
        tools.onDragEnded = nullptr;
        auto& mixerPanel = transferFunctionPanel->getLaneMixerPanel();
        mixerPanel.onMixerModeChanged = nullptr;
        mixerPanel.getMixerMode = nullptr;
        mixerPanel.onMorphChanged = nullptr;
        transferFunctionPanel->onRefreshLaneBrowser = nullptr;
        transferFunctionPanel->onGridStrengthChanged = nullptr;
        transferFunctionPanel->onLayoutChanged = nullptr;
        auto* view = transferFunctionPanel->getCurveView();
        view->onBiasDragStarted = nullptr;
        view->onBiasChanged = nullptr;
        view->onBiasDragEnded = nullptr;
        view->onBiasDoubleClicked = nullptr;
    }
    // The game is stopped before the workers, while everything it reaches still exists.
    if (skiGameOverlay != nullptr)
        skiGameOverlay->stopGame();
    stopOwnedWorkers();

    // The subscriptions go last, so no controller event arrives once the parts above are gone.
    laneSelectionSubscription.reset();
    undoStateSubscription.reset();
    themedParts.clear();
}

//==============================================================================
void PluginProcessorEditor::stopOwnedWorkers()
{
    // Every worker the window owns is stopped here, before any member it could reach is
    // released, and none is ever killed (a thread killed inside a lock or a library call
    // can take the host down). The update check's open connection is aborted first, so
    // the wait for it is one poll of its socket; the curve read owns what it reads and
    // is only told to stop.
    cancelImpulseResponseCurveRead();
    if (updateCheckThread != nullptr)
        updateCheckThread.reset();
    releaseBrowsersAndCommunity();
}

//==============================================================================
void PluginProcessorEditor::createTopPanel()
{
    // A starting size only; the window's layout sets the strip's real bounds later.
    topStrip = std::make_unique<ui_panels::HorizontalStrip>();
    topStrip->setSize(600, 40);
    themed(topStrip.get(), makeTopStripStyle);

    auto menu = makeMenuButton();
    menu->onClick = [this] { logoMenuOpen ? closeLogoMenu() : showLogoMenu(); };
    // The strip owns each item. The raw pointer kept here stays valid while topStrip lives, which
    // the destructor relies on when it clears onClick.
    menuButton = static_cast<ui_core::IconButton*>(topStrip->addItem(std::move(menu), false, false, 1, false));
    themed(menuButton, Gui::makeIconButtonStyle);

    auto combo = makeOversamplingCombo();
    // Item ids run one above the oversampling index: index 0 is id 1, index 2 is id 3.
    combo->setSelectedId(audioProcessor.getOversamplingIndex() + 1);
    combo->repaint();
    combo->addSeparator();
    // The toggle's tick is read from the preferences through the lambda each time it is asked, not
    // stored in the combo.
    combo->addToggleItem("Lock as default", [] { return PluginPreferences::isOversamplingLocked(); });
    combo->onChange = [this](int id) { onOversamplingChosen(id); };
    oversamplingCombo = static_cast<ui_core::InlineComboBox*>(topStrip->addItem(std::move(combo), false, false, 1, false));
    themed(oversamplingCombo, makeOversamplingComboStyle);

    // The preset bar takes the free width of the row.
    auto bar = std::make_unique<Gui::PresetPanel>(audioProcessor.getPluginPresetManager());
    bar->onInit = [this] { initializePresetFromButton(); };
    presetPanel = static_cast<Gui::PresetPanel*>(topStrip->addItem(std::move(bar), true, false, 1, false));
    themed(presetPanel, makePresetBarStyle);

    auto undo = makeUndoButton();
    undoButton = static_cast<ui_core::IconButton*>(topStrip->addItem(std::move(undo), false, false, 1, false));
    themed(undoButton, Gui::makeIconButtonStyle);
    auto redo = makeRedoButton();
    redoButton = static_cast<ui_core::IconButton*>(topStrip->addItem(std::move(redo), false, false, 1, false));
    themed(redoButton, Gui::makeIconButtonStyle);

    topStrip->setVisible(true);
    addAndMakeVisible(*topStrip);
}

void PluginProcessorEditor::onOversamplingChosen(int itemId)
{
    // The toggle item only flips the lock and records the current index as the default;
    // oversampling itself is left as it is.
    if (itemId == ui_core::InlineComboBox::toggleItemId)
    {
        PluginPreferences::setOversamplingLock(! PluginPreferences::isOversamplingLocked(),
                                               audioProcessor.getOversamplingIndex());
        return;
    }
    // Choosing a factor by hand releases any lock. For example, locked at index 2, picking id 2
    // turns the lock off and sets index 1 as one undo step.
    if (PluginPreferences::isOversamplingLocked())
        PluginPreferences::setOversamplingLock(false, 0);
    audioProcessor.setOversamplingIndexWithUndo(itemId - 1);
}

void PluginProcessorEditor::createOverlaysAndTooltip()
{
    // The hidden game over the curve: idle and letting every click through until started.
    skiGameOverlay = std::make_unique<transfer_function_editor::HalvikSkiGameOverlay>(audioProcessor.getEngine(),
                                                                                     transferFunctionPanel.get());
    // The overlay is added hidden and stays above its siblings once shown.
    skiGameOverlay->setAlwaysOnTop(true);
    addChildComponent(*skiGameOverlay);

    tooltipPanel = std::make_unique<ui_core::TooltipDisplayPanel>();
    themed(tooltipPanel.get(), makeStatusLineStyle);
    tooltipPanel->setSearchRoot(this);
    tooltipPanel->setPositionSource([this] { return pointerPositionOverWindow(); });
    tooltipPanel->textProvider = [this] { return getStatusLineText(); };
    addAndMakeVisible(*tooltipPanel);
}

juce::String PluginProcessorEditor::getStatusLineText() const
{
    // A status notice takes precedence over every hover text while it lasts.
    if (const auto notice = getStatusNotice(); notice.isNotEmpty())
        return notice;
    // A knob in a pop-up speaks only while a button is held on it or its ring.
    auto held = [](const ui_core::Rotary3DKnob* knob) -> juce::String
    {
        if (knob == nullptr)
            return {};
        if (auto* ring = knob->getDepthRing(); ring != nullptr && ring->isMouseButtonDown())
            return ring->getTooltip();
        return knob->isMouseButtonDown() ? knob->getHoverTooltip() : juce::String();
    };
    // Stop when there is text, or when the pointer is over that pop-up even with nothing to say. A
    // hovered pop-up then shows an empty line instead of falling through to the curve area's text.
    auto answer = [this](const juce::Component* c, const juce::String& text, bool& stop)
    {
        stop = text.isNotEmpty() || (c != nullptr && pointerIsOver(*c));
        return text;
    };
    bool stop = false;
    // Pop-ups are asked in a fixed order: tone dials, slot amounts, character dials, mixer, slot
    // panels. The curve area answers only when none stops.
    if (toneControlsPanel != nullptr && toneControlsPanel->isVisible())
    {
        auto text = held(&toneControlsPanel->getMainDial());
        if (text.isEmpty())
            text = held(&toneControlsPanel->getSecondDial());
        text = answer(toneControlsPanel.get(), text, stop);
        if (stop)
            return text;
    }
    for (auto& popup : slotAmountPanels)
        if (popup != nullptr && popup->isVisible())
        {
            auto text = answer(popup.get(), held(&popup->amountKnob), stop);
            if (stop)
                return text;
        }
    if (characterControlsPanel != nullptr && characterControlsPanel->isVisible())
    {
        auto text = held(&characterControlsPanel->getBiasKnob());
        if (text.isEmpty())
            text = held(&characterControlsPanel->getCoercivityKnob());
        text = answer(characterControlsPanel.get(), text, stop);
        if (stop)
            return text;
    }
    if (mixerControlsPanel != nullptr && mixerControlsPanel->isVisible())
    {
        auto text = answer(mixerControlsPanel.get(), mixerControlsPanel->getHoveredTooltip(), stop);
        if (stop)
            return text;
    }
    // Slot panels count only while showing, that is visible with every parent visible, not just
    // flagged visible.
    for (auto& slot : slotBindings)
        if (slot.panel != nullptr && slot.panel->isShowing())
        {
            auto text = answer(slot.panel.get(), slot.panel->getHoveredTooltip(), stop);
            if (stop)
                return text;
        }
    return transferFunctionPanel != nullptr ? transferFunctionPanel->getStatusText() : juce::String();
}

void PluginProcessorEditor::wireCallbacks()
{
    // Both listeners are removed in the destructor.
    audioProcessor.getUndoManager().addChangeListener(this);
    audioProcessor.getSettingsBroadcaster().addChangeListener(this);
    undoStateSubscription = controller.subscribe<tfe::events::UndoStateChanged>(
        [this](const tfe::events::UndoStateChanged& e)
        { onUndoStateChanged(e.canUndo, e.canRedo, e.undoDescription, e.redoDescription); });
    audioProcessor.onPresetStateChanged = [this] { resyncPresetState(); };

    // An edit still open on a control is ended before the history steps, so it is not left outside
    // the step.
    undoButton->onClick = [this]
    {
        closeOpenGestures();
        controller.undo();
    };
    redoButton->onClick = [this]
    {
        closeOpenGestures();
        controller.redo();
    };
    // The buttons get their state once now; after that, only the subscription above updates them.
    refreshUndoButtons();
    wireBrowserOpeners();
    if (presetPanel != nullptr)
        wirePresetPanelNavCallbacks(*presetPanel);
    wireDialEditCardCallbacks();
}

void PluginProcessorEditor::onUndoStateChanged(bool canUndo, bool canRedo, const juce::String& undoText,
                                               const juce::String& redoText)
{
    if (undoButton != nullptr)
    {
        undoButton->setEnabled(canUndo);
        // With something to undo, the tooltip names it, as in "Undo: " followed by the step's
        // description; otherwise it reads just "Undo".
        undoButton->setTooltip(canUndo ? "Undo: " + undoText : juce::String("Undo"));
    }
    if (redoButton != nullptr)
    {
        redoButton->setEnabled(canRedo);
        redoButton->setTooltip(canRedo ? "Redo: " + redoText : juce::String("Redo"));
    }
    if (presetPanel != nullptr)
    {
        // The preset bar's name and info are refreshed on every history change, since undo or redo
        // can change the preset state they show.
        presetPanel->getPresetMenu().refreshPresetName();
        presetPanel->refreshPresetInfo();
    }
}

void PluginProcessorEditor::refreshUndoButtons()
{
    // The controller's view of the history also counts an open edit (a nudge run).
    onUndoStateChanged(controller.canUndo(), controller.canRedo(), controller.getUndoDescription(),
                       controller.getRedoDescription());
}
