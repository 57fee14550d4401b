/*
 * Decides, on each updateHoverPopups call, which hover pop-ups are visible, whether a click
 * outside closes the open slot page, and whether holding the logo runs the game. Every pointer
 * check goes through readPointer, which uses either the replacement pointerSource or the tracked
 * window state. pointerIsOver and knobIsBusy build on readPointer, so a pop-up stays open while
 * the pointer is over its chip or over the pop-up itself, or while one of its knobs is in use.
 * Each visibility change calls resized(). positionSettingsPopups sizes each visible pop-up and
 * places it above its anchor chip.
 */
#include "editor/PluginProcessorEditor.h"

#include "curve_editor/LaneMixerPanel.h"
#include "processor/PluginAudioProcessor.h"

// Hover pop-ups, outside clicks on an open slot page and the logo hold. Every check reads
// the pointer through one place, which the window's own mouse events keep up to date (no
// round trip to the X server), and which tests can replace to stand in for the mouse.

PluginProcessorEditor::PointerState PluginProcessorEditor::readPointer() const
{
    // When pointerSource is set, it supplies the whole state, including buttons and drag.
    if (pointerSource)
        return pointerSource();
    const auto source = juce::Desktop::getInstance().getMainMouseSource();
    PointerState state;
    state.screenPosition = pointerTracker.getScreenPosition();
    state.overWindow = pointerTracker.isOverWindow();
    state.buttonsDown = juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown();
    // dragged is set only during a drag; knobIsBusy compares it with a knob and that knob's
    // children.
    state.dragged = source.isDragging() ? source.getComponentUnderMouse() : nullptr;
    return state;
}

std::optional<juce::Point<float>> PluginProcessorEditor::pointerPositionOverWindow() const
{
    const auto pointer = readPointer();
    // Off the window this gives nullopt, which the mixer display receives as its position.
    if (! pointer.overWindow)
        return std::nullopt;
    return pointer.screenPosition;
}

bool PluginProcessorEditor::pointerIsOver(const juce::Component& component) const
{
    // Visible up to the window (the window itself need not be on screen, so tests can paint it).
    for (auto* c = &component; c != nullptr && c != this; c = c->getParentComponent())
        if (! c->isVisible())
            return false;
    const auto pointer = readPointer();
    // The position is rounded to whole pixels before the bounds test. The pointer must also be
    // over the window, so a stale position outside it never matches.
    return pointer.overWindow && component.getScreenBounds().contains(pointer.screenPosition.roundToInt());
}

bool PluginProcessorEditor::knobIsBusy(const ui_core::Rotary3DKnob& knob) const
{
    if (ui_panels::isKnobBusy(knob) || pointerIsOver(knob))
        return true;
    const auto* dragged = readPointer().dragged;
    // The knob is also busy when it, or a child of it, is the component being dragged.
    return dragged != nullptr && (dragged == &knob || knob.isParentOf(dragged));
}

//==============================================================================
void PluginProcessorEditor::updateHoverPopups()
{
    updateToneDialPopup();
    updateSlotAmountPopups();
    updateCharacterDialPopup();
    // This runs after the pop-ups are updated, because pointerIsOver needs the current visibility:
    // a click on a pop-up that has just appeared counts as inside.
    dismissSlotPageOnOutsideClick();
    updateLogoHoldGame();
}

void PluginProcessorEditor::updateToneDialPopup()
{
    if (toneControlsPanel == nullptr || (toneChips[0] == nullptr && toneChips[1] == nullptr))
    {
        toneDialPopupShown = false;
        return;
    }
    const bool overPre = toneChips[pre] != nullptr && pointerIsOver(*toneChips[pre]);
    // Pre wins if both chips report the pointer. Hovering either chip also switches the side the
    // dials edit.
    const bool overPost = ! overPre && toneChips[post] != nullptr && pointerIsOver(*toneChips[post]);
    if (overPre || overPost)
        setToneDialSide(overPre ? pre : post);

    const bool insidePopup = pointerIsOver(*toneControlsPanel);
    // Busy dials count only while the panel is visible.
    const bool dialBusy = toneControlsPanel->isVisible()
                          && (knobIsBusy(toneControlsPanel->getMainDial()) || knobIsBusy(toneControlsPanel->getSecondDial()));
    const bool show = overPre || overPost || insidePopup || dialBusy;
    toneDialPopupShown = show;
    if (show != toneControlsPanel->isVisible())
    {
        toneControlsPanel->setVisible(show);
        resized();
    }
    // A chip lights only while the pointer is inside the pop-up or a dial is busy, not while the
    // chip itself is hovered. Only the current side's chip lights, and it repaints only when that
    // state changes.
    const bool focus = insidePopup || dialBusy;
    for (int side = 0; side < 2; ++side)
        if (auto* chip = toneChips[(size_t) side])
        {
            const bool lit = focus && (int) toneDialSide == side;
            if (chip->linkedHighlight != lit)
            {
                chip->linkedHighlight = lit;
                chip->repaint();
            }
        }
    updateToneOverlayVisibility();
}

void PluginProcessorEditor::updateSlotAmountPopups()
{
    bool changed = false;
    for (int slot = 0; slot < 2; ++slot)
    {
        auto* chip = slotChips[(size_t) slot];
        auto* popup = slotAmountPanels[(size_t) slot].get();
        if (chip == nullptr || popup == nullptr)
            continue;
        // A slot whose source index is 0 never shows its amount pop-up, even when hovered. resized
        // runs once, after both slots are checked.
        const bool show = getSlotSourceIndex(slot) != 0
                          && (pointerIsOver(*chip) || pointerIsOver(*popup)
                              || (popup->isVisible() && knobIsBusy(popup->amountKnob)));
        if (show != popup->isVisible())
        {
            popup->setVisible(show);
            changed = true;
        }
    }
    if (changed)
        resized();
}

void PluginProcessorEditor::updateCharacterDialPopup()
{
    if (characterControlsPanel == nullptr || characterChip == nullptr)
        return;
    auto& panel = *characterControlsPanel;
    const bool show = pointerIsOver(*characterChip) || pointerIsOver(panel)
                      || (panel.isVisible() && (knobIsBusy(panel.getBiasKnob()) || knobIsBusy(panel.getCoercivityKnob())));
    if (show != panel.isVisible())
    {
        panel.setVisible(show);
        resized();
    }
}

void PluginProcessorEditor::wireMixerDisplayHover()
{
    mixerDisplay->setPositionSource([this] { return pointerPositionOverWindow(); });
    mixerDisplay->onHoverStart = [this]
    {
        mixerControlsPanel->setVisible(true);
        resized();
    };
    mixerDisplay->onHoverEnd = [this]
    {
        mixerControlsPanel->setVisible(false);
        resized();
    };
    mixerDisplay->isPanelHovered = [this] { return pointerIsOver(*mixerControlsPanel); };
    // Only the panel helper is asked here; pointer position and drag state are left to the
    // display's other callbacks.
    mixerDisplay->isPanelDragging = [this]
    {
        if (! mixerControlsPanel->isVisible())
            return false;
        for (auto* knob : { &mixerControlsPanel->inKnob, &mixerControlsPanel->outKnob, &mixerControlsPanel->mixKnob })
            if (ui_panels::isKnobBusy(*knob))
                return true;
        return false;
    };
}

void PluginProcessorEditor::showMixerControls()
{
    if (mixerControlsPanel == nullptr || mixerDisplay == nullptr)
        return;
    mixerControlsPanel->setVisible(true);
    // The display is marked hovered at the same moment the panel opens, and then rechecks its own
    // hover state.
    mixerDisplay->setHovered(true);
    mixerDisplay->updateHoverState();
    resized();
}

void PluginProcessorEditor::dismissSlotPageOnOutsideClick()
{
    const auto pointer = readPointer();
    // Only page 0 or 1, with a chip and a bound panel, can be dismissed; any other state resets
    // the press tracking.
    if ((openOptionsPage != 0 && openOptionsPage != 1) || slotChips[(size_t) openOptionsPage] == nullptr
        || slotBindings[(size_t) openOptionsPage].panel == nullptr)
    {
        slotPageMouseWasDown = false;
        return;
    }
    if (juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0)
    {
        // The button state is still recorded, so a press made while a modal is up does not count
        // as a new outside click once the modal closes.
        slotPageMouseWasDown = pointer.buttonsDown;
        return;
    }
    // Only the first check that sees the button go down acts. A press held across many checks
    // dismisses at most once.
    if (! pointer.buttonsDown || slotPageMouseWasDown)
    {
        slotPageMouseWasDown = pointer.buttonsDown;
        return;
    }
    slotPageMouseWasDown = true;

    // A click on any of these (chips, options row, pop-ups, morph knob, lane mixer or mixer knobs)
    // leaves the page open; null entries are skipped.
    std::vector<juce::Component*> keepers { slotChips[0], slotChips[1], optionsRow.get(), toneControlsPanel.get(),
                                            slotAmountPanels[0].get(), slotAmountPanels[1].get(), morphKnob };
    if (transferFunctionPanel != nullptr)
        keepers.push_back(&transferFunctionPanel->getLaneMixerPanel());
    if (mixerControlsPanel != nullptr)
        for (auto* knob : { &mixerControlsPanel->inKnob, &mixerControlsPanel->outKnob, &mixerControlsPanel->mixKnob })
            keepers.push_back(knob);
    for (auto* keeper : keepers)
        if (keeper != nullptr && pointerIsOver(*keeper))
            return;
    setOpenOptionsPage(noOptionsPage);
}

void PluginProcessorEditor::updateLogoHoldGame()
{
    if (logoWatch == nullptr || skiGameOverlay == nullptr)
        return;
    const bool held = logoWatch->isDown();
    const bool idle = skiGameOverlay->getState() == transfer_function_editor::HalvikSkiGameOverlay::idle;
    // The game starts on the first check that sees the logo held while the game is idle, which
    // also closes the logo menu and hides the cursor. Releasing the logo stops the game and
    // restores the cursor.
    if (held && idle)
    {
        skiGameOverlay->startGame();
        closeLogoMenu();
        logoWatch->setMouseCursor(juce::MouseCursor::NoCursor);
    }
    else if (! held && ! idle)
    {
        skiGameOverlay->stopGame();
        logoWatch->setMouseCursor(juce::MouseCursor::NormalCursor);
    }
}

//==============================================================================
void PluginProcessorEditor::placePopupOnAnchor(juce::Component& popup, const juce::Component& anchor, int width,
                                               int height)
{
    const auto area = getLocalArea(anchor.getParentComponent(), anchor.getBounds());
    int x = area.getCentreX() - width / 2;
    // Centres the pop-up on the anchor and clamps x into the editor; jmax keeps the upper bound at
    // 0 when the pop-up is wider than the editor. Example: anchor centre 100, width 80 in a
    // 500-wide editor gives x 60.
    x = juce::jlimit(0, juce::jmax(0, getWidth() - width), x);
    // The pop-up's bottom edge sits on the anchor's top edge.
    popup.setBounds(x, area.getY() - height, width, height);
}

void PluginProcessorEditor::positionSettingsPopups()
{
    if (toneControlsPanel != nullptr && toneControlsPanel->isVisible())
        if (auto* anchor = toneChips[toneDialSide == post ? 1 : 0])
        {
            const auto& panel = *toneControlsPanel;
            const int d = panel.getKnobSize(), p = panel.getStyle().padding, mode = panel.getDialMode();
            const int t = panel.getStyle().labelGap;
            const int lh = toneControlsPanel->getMainCaption().getPreferredHeight();
            // The width is at least the chip's. Modes 7 and 10 fit one dial, and other modes fit
            // two dials plus 12. For example, d 40 and p 6 give 52 or 104.
            const int width = juce::jmax(anchor->getWidth(), (mode == 7 || mode == 10) ? d + 2 * p : 2 * (d + p) + 12);
            placePopupOnAnchor(*toneControlsPanel, *anchor, width, lh + t + 2 * p + d);
        }
    for (int slot = 0; slot < 2; ++slot)
    {
        auto* popup = slotAmountPanels[(size_t) slot].get();
        auto* chip = slotChips[(size_t) slot];
        if (popup == nullptr || chip == nullptr || ! popup->isVisible())
            continue;
        const int d = popup->getKnobSize(), p = popup->getStyle().padding;
        const int lh = popup->amountCaption.getPreferredHeight();
        placePopupOnAnchor(*popup, *chip, juce::jmax(chip->getWidth(), d + 2 * p),
                           lh + d + 2 * p + popup->getStyle().labelGap);
    }
    if (characterControlsPanel != nullptr && characterControlsPanel->isVisible() && characterChip != nullptr)
    {
        auto& panel = *characterControlsPanel;
        const int d = panel.getKnobSize(), p = panel.getStyle().padding;
        const int h = panel.getBiasCaption().getPreferredHeight();
        // Each of the two columns is as wide as a dial, or as the wider caption plus 8, whichever
        // is larger.
        const int column = juce::jmax(d, juce::jmax(panel.getBiasCaption().getPreferredWidth(),
                                                    panel.getCoercivityCaption().getPreferredWidth())
                                             + 8);
        placePopupOnAnchor(panel, *characterChip, juce::jmax(characterChip->getWidth(), 2 * (column + p) + 12),
                           panel.getStyle().labelGap + 2 * p + d + h);
    }
}
