/*
 * Binds the tone controls to one filter side, pre or post, through parameter ids that begin with
 * "tonePre" or "tonePost". The options page follows toneOptionsSide and the dial pop-up follows
 * toneDialSide. handleToneChipClick moves both of them to the clicked side, switches an Off filter
 * on and opens page 2. bindToneDials chooses the parameters the two dials drive from the filter
 * type, records the dials in ringTargets and rebinds the depth rings to the new dials. Type picks
 * from the chip menu go through setChoiceWithUndo as a single undo step.
 */
#include "editor/PluginProcessorEditor.h"
#include "editor/ParameterReading.h"

#include "processor/PluginAudioProcessor.h"

// The two tone filters share one options page and one dial pop-up, each bound to a side.

namespace
{
// Pre with "Cutoff" gives "tonePreCutoff".
juce::String toneId(PluginProcessorEditor::ToneSide side, const char* role)
{
    return juce::String(side == PluginProcessorEditor::pre ? "tonePre" : "tonePost") + role;
}

juce::String toneTypeLabel(PluginProcessorEditor::ToneSide side)
{
    return side == PluginProcessorEditor::pre ? "Change Pre Tone Type" : "Change Post Tone Type";
}
} // namespace

int PluginProcessorEditor::getToneType(ToneSide side) const
{
    return currentIndex(audioProcessor.getValueTreeState(), toneId(side, "Type"));
}

void PluginProcessorEditor::bindToneOptionsPanel(ToneSide side)
{
    if (toneOptionsPanel == nullptr)
        return;
    // The old attachment is dropped before the new one is made, so the combo is never bound to two
    // parameters at once.
    toneTypeAttachment.reset();
    const auto typeId = toneId(side, "Type");
    toneTypeAttachment = std::make_unique<ui_panels::InlineComboBoxAttachment>(audioProcessor.getValueTreeState(),
                                                                               typeId, toneOptionsPanel->typeCombo);
    // The side is captured by value, so the undo label names the side that was bound at the time.
    toneTypeAttachment->onChange = [this, typeId, side](float oldValue, float newValue)
    { audioProcessor.pushApvtsParamUndo(typeId, oldValue, newValue, toneTypeLabel(side)); };

    auto& page = *toneOptionsPanel;
    // Eight boxes, each bound to this side's parameter, in the same order as toneOptionsBindings.
    const std::array<std::tuple<ui_core::NumberBox*, const char*, const char*>, 8> boxes {
        { { &page.resBox, "Resonance", "Adjust Tone Resonance" },
          { &page.fatBox, "Fat", "Adjust Tone Fat" },
          { &page.freqBox, "Cutoff", "Adjust Tone Frequency" },
          { &page.gainBox, "Gain", "Adjust Tone Gain" },
          { &page.lowBox, "LowShelfRatio", "Adjust Tone LS Ratio" },
          { &page.qBox, "Q", "Adjust Tone Q" },
          { &page.mixBox, "IRMix", "Adjust IR Mix" },
          { &page.chokeBox, "Choke", "Adjust Tone Choke" } }
    };
    for (size_t i = 0; i < boxes.size(); ++i)
        bindNumberBox(*std::get<0>(boxes[i]), toneId(side, std::get<1>(boxes[i])), std::get<2>(boxes[i]),
                      toneOptionsBindings[i].attachment, toneOptionsBindings[i].listener);
}

void PluginProcessorEditor::bindToneDials(ToneSide side, int type)
{
    if (toneControlsPanel == nullptr)
        return;
    // The cache skips all rebinding while both the side and the type are unchanged.
    if (toneDialCache.side == side && toneDialCache.type == type)
        return;
    toneDialCache = { side, type };

    auto& mainDial = toneControlsPanel->getMainDial();
    auto& secondDial = toneControlsPanel->getSecondDial();
    // Both dials are unbound before setDialMode, so neither keeps its old parameter in the new
    // mode.
    unbindKnob(secondDial, toneDialBindings[1].attachment, toneDialBindings[1].listener);
    unbindKnob(mainDial, toneDialBindings[0].attachment, toneDialBindings[0].listener);
    toneControlsPanel->setDialMode(type);

    // Type 10, Impulse Response in the menu, uses a single dial for IR mix.
    const bool impulse = type == 10;
    // Type 7 (reached by automation, presets or undo, never from the menu) is the
    // hysteresis width: its one dial moves that parameter, as its caption says.
    const bool width = type == 7;
    toneDialBindings[0].knob = &mainDial;
    if (width)
        bindKnob(mainDial, "hysteresisWidth", "Adjust Hysteresis Width", toneDialBindings[0].attachment,
                 toneDialBindings[0].listener);
    else
        bindKnob(mainDial, toneId(side, impulse ? "IRMix" : "Cutoff"), impulse ? "Adjust IR Mix" : "Adjust Tone Cutoff",
                 toneDialBindings[0].attachment, toneDialBindings[0].listener);
    // Types 3 through 6 (Low Shelf, High Shelf, Smile and Bell) put gain on the second dial; the
    // other types put resonance there.
    const bool gainDial = type >= 3 && type <= 6;
    if (! impulse && ! width)
    {
        toneDialBindings[1].knob = &secondDial;
        bindKnob(secondDial, toneId(side, gainDial ? "Gain" : "Resonance"),
                 gainDial ? "Adjust Tone Gain" : "Adjust Tone Resonance", toneDialBindings[1].attachment,
                 toneDialBindings[1].listener);
    }

    // The index order matches modulatableKnobs: 0 cutoff, 1 resonance, 2 gain, 3 IR mix. Empty
    // entries stay null and get no ring, and the width type gets none at all.
    ringTargets = {};
    if (impulse)
        ringTargets[3] = &mainDial;
    else if (! width)
    {
        ringTargets[0] = &mainDial;
        ringTargets[gainDial ? 2 : 1] = &secondDial;
    }
    // Rebinds an open slot's rings so they move onto the dials' new parameters.
    if (openOptionsPage == 0 || openOptionsPage == 1)
        bindModDepthRings(openOptionsPage);
}

void PluginProcessorEditor::setToneDialSide(ToneSide side)
{
    if (side == toneDialSide)
        return;
    toneDialSide = side;
    const int type = getToneType(side);
    // The dial panel is active only while the type is not Off.
    if (toneControlsPanel != nullptr)
        toneControlsPanel->setActive(type != 0);
    bindToneDials(side, type);
    if (toneControlsPanel != nullptr && toneControlsPanel->isVisible())
        resized();
}

void PluginProcessorEditor::handleToneChipClick(ToneSide side)
{
    // Clicking the chip of the side already open closes the page.
    if (openOptionsPage == 2 && side == toneOptionsSide)
    {
        setOpenOptionsPage(noOptionsPage);
        return;
    }
    if (side != toneOptionsSide)
    {
        toneOptionsSide = side;
        bindToneOptionsPanel(side);
        if (toneOptionsPanel != nullptr)
            toneOptionsPanel->setToneType(getToneType(side));
        updateToneChipHighlights();
    }
    setToneDialSide(side);
    // An Off filter is switched on as type 2, Lowpass 24 dB, in its own undo step.
    if (getToneType(side) == 0)
        setToneTypeWithUndo(side, 2);
    setOpenOptionsPage(2);
    // Runs again because setOpenOptionsPage does nothing when page 2 is already open.
    updateToneChipHighlights();
}

void PluginProcessorEditor::updateToneChipHighlights()
{
    const bool open = openOptionsPage == 2;
    for (int side = 0; side < 2; ++side)
        if (auto* chip = toneChips[(size_t) side])
        {
            const bool selected = open && (int) toneOptionsSide == side;
            if (chip->selected != selected)
            {
                chip->selected = selected;
                chip->repaint();
            }
        }
    if (toneOptionsPanel != nullptr && toneOptionsPanel->isHighlighted() != open)
        toneOptionsPanel->setHighlighted(open);
}

void PluginProcessorEditor::updateToneChipActiveFlags()
{
    for (int side = 0; side < 2; ++side)
        if (auto* chip = toneChips[(size_t) side])
        {
            const int type = getToneType((ToneSide) side);
            chip->setActive(type != 0);
            chip->setValueText(toneTypeShortName(type));
        }
}

void PluginProcessorEditor::setToneTypeWithUndo(ToneSide side, int type)
{
    // Types outside 0 to 10 are ignored.
    if (type >= 0 && type <= 10)
        setChoiceWithUndo(toneId(side, "Type"), type, toneTypeLabel(side));
}

juce::PopupMenu PluginProcessorEditor::buildToneChipMenu(ToneSide side) const
{
    static const char* const names[] = { "Off",       "Lowpass 12 dB", "Lowpass 24 dB",  "Low Shelf",
                                         "High Shelf", "Smile",         "Bell",           "Hysteresis",
                                         "Highpass 12 dB", "Highpass 24 dB", "Impulse Response" };
    juce::PopupMenu menu;
    const int current = getToneType(side);
    // Item ids are the index plus 1, because a result of 0 means the menu was dismissed.
    for (int i = 0; i <= 10; ++i)
        if (i != 7) // hysteresis is reached by automation only
            menu.addItem(i + 1, names[i], true, i == current);
    return menu;
}

void PluginProcessorEditor::showToneChipContextMenu(ToneSide side, const juce::MouseEvent&)
{
    auto* chip = toneChips[(size_t) side];
    if (chip == nullptr || audioProcessor.getValueTreeState().getParameter(toneId(side, "Type")) == nullptr)
        return;
    auto menu = buildToneChipMenu(side);
    menu.setLookAndFeel(&comboPopupLookAndFeel);
    // The menu answers later, so the callback checks that the editor still exists.
    juce::WeakReference<PluginProcessorEditor> weak(this);
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(chip).withMousePosition(),
                       [weak, side](int result)
                       {
                           if (weak != nullptr)
                               weak->handleToneChipMenuResult(side, result);
                       });
}

void PluginProcessorEditor::handleToneChipMenuResult(ToneSide side, int result)
{
    // Ids 1 to 11 map to types 0 to 10, and anything else, including a dismissed menu, is ignored.
    if (result >= 1 && result <= 11)
        setToneTypeWithUndo(side, result - 1);
}
