/*
 * Runs the editor's options pages, the two modulator slot chips with their context menus, and the
 * settings that live outside the parameter tree. Every page change goes through
 * setOpenOptionsPage, which updates chip selection, the tone and character highlights, and the
 * shape overlay, rebinds the depth rings to an opened slot, and lays the editor out again. Slot
 * type and source edits go through setChoiceWithUndo, which writes the parameter inside a host
 * gesture and then pushes one undo entry. Clearing a slot's destinations instead records a single
 * PluginSettingsCommand holding every value it changed. syncSettingsControls copies the
 * processor's settings into the matching widgets.
 */
#include "editor/PluginProcessorEditor.h"
#include "editor/ParameterReading.h"

#include "editing/CurveEditorController.h"
#include "engine/LaneMixer.h"
#include "processor/PluginAudioProcessor.h"
#include "processor/commands/PluginSettingsCommand.h"

// Options pages, slot chips and their menus, and the settings that are not parameters.

namespace
{
// Turns a zero-based slot into the one-based id, so slot 0 with "_type" gives "slot1_type".
juce::String slotParam(int slot, const char* suffix) { return "slot" + juce::String(slot + 1) + suffix; }

// The 17 depth parameters one modulator slot drives.
juce::StringArray slotDepthParameters(int slot)
{
    juce::StringArray ids;
    // Slot 1, for example, gives ids such as "modDepth_slot2_morph", seventeen in all.
    const juce::String prefix = "modDepth_slot" + juce::String(slot + 1) + "_";
    for (const char* target : { "morph", "surgeDuration", "coercivity", "inputGain", "outputGain", "dryWetMix", "bias",
                                "tonePreCutoff", "tonePreResonance", "tonePreGain", "tonePostCutoff",
                                "tonePostResonance", "tonePostGain", "tonePreIRMix", "tonePostIRMix", "slot1Amount",
                                "slot2Amount" })
        ids.add(prefix + target);
    return ids;
}

// Reads a choice parameter's current index through currentIndex.
int rawIndex(juce::AudioProcessorValueTreeState& tree, const juce::String& id) { return currentIndex(tree, id); }
} // namespace

// Page 0 and page 1 are the slot pages, 2 is tone, 3 is character, and noOptionsPage closes them
// all. Asking for the page already open returns at once, so nothing is rebound or laid out again.
void PluginProcessorEditor::setOpenOptionsPage(int page)
{
    if (page == openOptionsPage)
        return;
    openOptionsPage = page;
    if (optionsRow != nullptr)
        optionsRow->setActivePage(page == noOptionsPage ? -1 : page);
    for (int slot = 0; slot < 2; ++slot)
        if (auto* chip = slotChips[(size_t) slot])
            chip->setSelected(page == slot);
    updateToneChipHighlights();
    // The chip and the panel are touched only when their state differs from the new page, which
    // avoids needless repaints.
    if (characterChip != nullptr && characterChip->selected != (page == 3))
    {
        characterChip->selected = page == 3;
        characterChip->repaint();
    }
    if (characterOptionsPanel != nullptr && characterOptionsPanel->isHighlighted() != (page == 3))
        characterOptionsPanel->setHighlighted(page == 3);
    refreshHysteresisLoop();
    updateModulatorShapeOverlay();
    // Opening a slot page points the depth rings at that slot's depth parameters.
    if (page == 0 || page == 1)
    {
        bindModDepthRings(page);
        ringSlot = page;
    }
    // Lays the editor out again for the page now shown.
    resized();
    updateModulationSlotHighlight();
}

//==============================================================================
int PluginProcessorEditor::getSlotSourceIndex(int slot) const
{
    auto& tree = audioProcessor.getValueTreeState();
    // A type index of 0 means envelope, and any other index means LFO. The source is then read
    // from that kind's own choice, where index 0 means the slot is off.
    const bool lfo = rawIndex(tree, slotParam(slot, "_type")) != 0;
    return rawIndex(tree, slotParam(slot, lfo ? "_lfo_shape" : "_env_input"));
}

void PluginProcessorEditor::handleSlotChipClick(int slot, int page)
{
    // Opening an Off slot first switches its source to index 1 as its own undo step. Clicking the
    // page that is already open only closes it.
    if (page != openOptionsPage && getSlotSourceIndex(slot) == 0)
        setSlotSourceWithUndo(slot, 1, "Enable Slot " + juce::String(slot + 1));
    setOpenOptionsPage(page == openOptionsPage ? noOptionsPage : page);
}

void PluginProcessorEditor::refreshSlotChip(int slot)
{
    // Only slots 0 and 1 that have a chip are refreshed.
    if (slot < 0 || slot > 1 || slotChips[(size_t) slot] == nullptr)
        return;
    auto& tree = audioProcessor.getValueTreeState();
    if (tree.getParameter(slotParam(slot, "_type")) == nullptr)
        return;
    const bool envelope = rawIndex(tree, slotParam(slot, "_type")) == 0;
    slotChips[(size_t) slot]->setButtonText(envelope ? "Env" : "LFO");
    if (auto* page = slotBindings[(size_t) slot].panel.get())
    {
        // Acts only when the panel's mode disagrees with the type.
        if (page->getShowsLfo() == envelope)
        {
            page->setShowsLfo(! envelope);
            if (! page->getBounds().isEmpty())
            {
                // Keeps the right edge fixed while the width changes. With right 500 and width 320
                // the page spans x 180 to 500. A width larger than right is clipped to x 0 with
                // width equal to right.
                const int width = envelope ? page->envelopePanel.getPreferredWidth() : page->lfoPanel.getPreferredWidth();
                const int right = page->getRight();
                page->setBounds(juce::jmax(0, right - width), page->getY(), right - juce::jmax(0, right - width),
                                optionsPageHeight);
            }
        }
    }
    refreshSlotChipActive(slot);
    if (openOptionsPage == slot)
        updateModulatorShapeOverlay();
    updateModulationSlotHighlight();
}

void PluginProcessorEditor::refreshSlotChipActive(int slot)
{
    if (slot >= 0 && slot <= 1 && slotChips[(size_t) slot] != nullptr)
        slotChips[(size_t) slot]->setActive(getSlotSourceIndex(slot) != 0);
}

// True when any of the slot's seventeen depth parameters, or any lane's depth for this slot, is
// nonzero.
bool PluginProcessorEditor::slotHasDestinations(int slot) const
{
    auto& tree = audioProcessor.getValueTreeState();
    for (const auto& id : slotDepthParameters(slot))
        if (currentPlainValue(tree, id) != 0.0f)
            return true;
    auto& mixer = audioProcessor.getEngine().getMixer();
    for (int lane = 0; lane < mixer.getNumLanes(); ++lane)
        if (controller.getLaneModulationDepth(lane, slot) != 0.0)
            return true;
    return false;
}

juce::PopupMenu PluginProcessorEditor::buildSlotChipMenu(int slot) const
{
    juce::PopupMenu menu;
    auto& tree = audioProcessor.getValueTreeState();
    const bool envelope = rawIndex(tree, slotParam(slot, "_type")) == 0;
    const int source = getSlotSourceIndex(slot);
    // Items 1 to 4 map to handleSlotChipMenuResult. Off is greyed out when the slot is already
    // off, and Clear is greyed out when there is nothing to clear.
    menu.addItem(1, "Audio Follower", true, envelope);
    menu.addItem(2, "LFO", true, ! envelope);
    menu.addItem(3, "Off", source != 0, source == 0);
    menu.addSeparator();
    menu.addItem(4, "Clear All Destinations", slotHasDestinations(slot), false);
    return menu;
}

void PluginProcessorEditor::showSlotChipContextMenu(int slot, const juce::MouseEvent&)
{
    if (slot < 0 || slot > 1 || slotChips[(size_t) slot] == nullptr
        || audioProcessor.getValueTreeState().getParameter(slotParam(slot, "_type")) == nullptr)
        return;
    auto menu = buildSlotChipMenu(slot);
    menu.setLookAndFeel(&comboPopupLookAndFeel);
    // The menu answers later, so the callback checks that the editor still exists before using it.
    juce::WeakReference<PluginProcessorEditor> weak(this);
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(slotChips[(size_t) slot]).withMousePosition(),
                       [weak, slot](int result)
                       {
                           if (weak != nullptr)
                               weak->handleSlotChipMenuResult(slot, result);
                       });
}

void PluginProcessorEditor::handleSlotChipMenuResult(int slot, int result)
{
    // A result of 0, which is a dismissed menu, does nothing.
    switch (result)
    {
        case 1: setSlotTypeWithUndo(slot, 0); break;
        case 2: setSlotTypeWithUndo(slot, 1); break;
        case 3: setSlotSourceWithUndo(slot, 0, "Turn off Slot " + juce::String(slot + 1)); break;
        case 4: clearSlotDestinations(slot); break;
        default: break;
    }
}

void PluginProcessorEditor::setChoiceWithUndo(const juce::String& id, int index, const juce::String& label)
{
    auto* parameter = audioProcessor.getValueTreeState().getParameter(id);
    if (parameter == nullptr)
        return;
    // Compares the rounded plain index, so choosing the current value adds no empty undo entry.
    if (juce::roundToInt(parameter->convertFrom0to1(parameter->getValue())) == index)
        return;
    const float oldValue = parameter->getValue();
    const float newValue = parameter->convertTo0to1((float) index);
    // The gesture around the single write lets the host record it as one change.
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost(newValue);
    parameter->endChangeGesture();
    // The undo entry stores normalised values, the same kind that getValue returns.
    audioProcessor.pushApvtsParamUndo(id, oldValue, newValue, label);
}

void PluginProcessorEditor::setSlotTypeWithUndo(int slot, int type)
{
    // Types outside 0 to 1 and slots outside 0 to 1 are ignored.
    if (slot >= 0 && slot <= 1 && type >= 0 && type <= 1)
        setChoiceWithUndo(slotParam(slot, "_type"), type, "Change Slot " + juce::String(slot + 1) + " Type");
}

void PluginProcessorEditor::setSlotSourceWithUndo(int slot, int index, const juce::String& label)
{
    if (slot < 0 || slot > 1)
        return;
    // Which source parameter is written depends on the slot's current type.
    const bool lfo = rawIndex(audioProcessor.getValueTreeState(), slotParam(slot, "_type")) != 0;
    setChoiceWithUndo(slotParam(slot, lfo ? "_lfo_shape" : "_env_input"), index, label);
}

void PluginProcessorEditor::clearSlotDestinations(int slot)
{
    if (slot < 0 || slot > 1)
        return;
    // One step restores both the slot's depth parameters and every lane's depth for the slot.
    struct Saved
    {
        juce::RangedAudioParameter* parameter;
        float value, cleared;
    };
    // Records only the parameters not already at a plain value of 0, keeping each one's normalised
    // value and the normalised value of 0.
    std::vector<Saved> parameters;
    for (const auto& id : slotDepthParameters(slot))
        if (auto* p = audioProcessor.getValueTreeState().getParameter(id))
        {
            const float cleared = p->convertTo0to1(0.0f);
            if (p->getValue() != cleared)
                parameters.push_back({ p, p->getValue(), cleared });
        }
    // Records only lanes whose depth for this slot is nonzero, so a restore writes back just those
    // lanes.
    std::vector<std::pair<int, double>> lanes;
    auto& mixer = audioProcessor.getEngine().getMixer();
    for (int lane = 0; lane < mixer.getNumLanes(); ++lane)
        if (const double depth = controller.getLaneModulationDepth(lane, slot); depth != 0.0)
            lanes.emplace_back(lane, depth);
    // Nothing to clear means no undo step is created.
    if (parameters.empty() && lanes.empty())
        return;

    auto* controllerPtr = &controller;
    // The lambda holds copies of both lists and a pointer to the controller, so the command keeps
    // its own data after this method returns.
    auto write = [parameters, lanes, controllerPtr, slot](bool restore)
    {
        for (const auto& saved : parameters)
        {
            saved.parameter->beginChangeGesture();
            saved.parameter->setValueNotifyingHost(restore ? saved.value : saved.cleared);
            saved.parameter->endChangeGesture();
        }
        for (const auto& [lane, depth] : lanes)
            controllerPtr->setLaneModulationDepth(lane, slot, restore ? depth : 0.0);
    };
    const juce::String name = "Clear All Modulation Destinations";
    auto& history = audioProcessor.beginUndoStep(name);
    // The command takes two callbacks: the first writes the cleared values and the second restores
    // the saved ones.
    history.perform(new Commands::PluginSettingsCommand(name, [write](bool) { write(false); },
                                                        [write](bool) { write(true); }));
    // Starts a new transaction so the next edit is not merged into this step.
    history.beginNewTransaction();
    controller.notifyUndoStateChanged();
}

//==============================================================================
void PluginProcessorEditor::onOverflowModeChosen(int itemId)
{
    // Combo item ids start at 1, so item 1 selects mode 0.
    audioProcessor.setOverflowModeWithUndo(itemId - 1);
    setOverflowModeShown(itemId - 1);
}

void PluginProcessorEditor::setOverflowModeShown(int mode)
{
    if (characterOptionsPanel != nullptr)
        characterOptionsPanel->setOverflowMode(mode);
    if (characterChip != nullptr)
        characterChip->setValueText(overflowModeShortName(mode));
    resized();
}

void PluginProcessorEditor::toggleHysteresis()
{
    auto* parameter = audioProcessor.getValueTreeState().getParameter("hysteresisEnabled");
    if (parameter == nullptr)
        return;
    const float before = parameter->getValue();
    // Flips the normalised value at the 0.5 mark, giving exactly 0 or 1.
    const float after = before < 0.5f ? 1.0f : 0.0f;
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost(after);
    parameter->endChangeGesture();
    // The label is chosen from the state before the toggle.
    audioProcessor.pushApvtsParamUndo("hysteresisEnabled", before, after,
                                      before < 0.5f ? "Enable Hysteresis" : "Disable Hysteresis");
    syncHysteresisControls();
}

void PluginProcessorEditor::syncHysteresisControls()
{
    // The plain value above 0.5 counts as on, and the coercivity control is active only while
    // hysteresis is on.
    const bool enabled = currentPlainValue(audioProcessor.getValueTreeState(), "hysteresisEnabled") > 0.5f;
    if (characterOptionsPanel != nullptr)
        characterOptionsPanel->setHysteresisEnabled(enabled);
    if (characterControlsPanel != nullptr)
        characterControlsPanel->setCoercivityActive(enabled);
}

void PluginProcessorEditor::syncSettingsControls()
{
    // Mirrors of processor settings, set without firing their own callbacks.
    const int mode = audioProcessor.getOverflowMode();
    // When the panel shows a different mode, the combo is set to id mode + 1 and the whole display
    // is updated. Otherwise only the chip text is refreshed.
    if (characterOptionsPanel != nullptr && characterOptionsPanel->getOverflowMode() != mode)
    {
        characterOptionsPanel->overflowCombo.setSelectedId(mode + 1);
        setOverflowModeShown(mode);
    }
    else if (characterChip != nullptr)
        characterChip->setValueText(overflowModeShortName(mode));
    const bool link = audioProcessor.isGainLinkEnabled(), autoOn = audioProcessor.isAutoEnabled();
    if (gainLinkButton != nullptr)
        gainLinkButton->setToggleState(link, juce::dontSendNotification);
    if (normButton != nullptr)
        normButton->setToggleState(autoOn, juce::dontSendNotification);
    if (mixerControlsPanel != nullptr)
        mixerControlsPanel->setGainLinked(link);
    if (mixerIndicator != nullptr)
    {
        // The indicator's N follows the auto setting and its L follows gain link.
        mixerIndicator->setNOn(autoOn);
        mixerIndicator->setLOn(link);
    }
    if (dcPill != nullptr)
        dcPill->setOn(audioProcessor.isDCBlockingEnabled());
    syncHysteresisControls();
    refreshIRPillboxText();
}
