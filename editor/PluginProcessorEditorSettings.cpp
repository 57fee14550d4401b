/*
 * Builds the bottom of the window: the logo, the settings strip of chips and the mixer display,
 * the dial pop-ups, the options pages in the options row, and the mixer knobs, buttons and pills.
 * Knobs and number boxes are bound to value tree parameters through a slider attachment plus a
 * drag listener that turns each drag, wheel burst or typed value into one host gesture and one
 * undo step. Combos push their own undo steps through the processor. Parameter listeners mirror
 * values back into chips and panels. unbindSettingsPanel releases every binding and clears every
 * callback that captures the window. restyleSettingsPanel reapplies the styles after a theme
 * change.
 */
#include "editor/PluginProcessorEditor.h"
#include "editor/ParameterReading.h"
#include "editor/ProductVersion.h"

#include "processor/PluginAudioProcessor.h"
#include "widgets/StyleMakers.h"

// The bottom of the window: the chip row, the dial pop-ups above it, the options pages
// and the mixer controls. Built once, in this order; each step uses only earlier ones.

namespace
{
// The control panel style with fill, border and shadow alpha all at zero, so the slot pages draw
// none of them. restyleSettingsPanel reuses it.
ui_panels::ControlPanelStyle makeSlotPageStyle()
{
    auto style = makeControlPanelStyle();
    style.fillAlpha = 0.0f;
    style.borderAlpha = 0.0f;
    style.shadowAlpha = 0.0f;
    return style;
}

// Slots are zero-based here and one-based in ids and labels. For example, slot 0 with "_env_gain"
// gives "slot1_env_gain", and slot 1 with "Env Rise" gives "Adjust Slot 2 Env Rise".
juce::String slotId(int slot, const char* suffix) { return "slot" + juce::String(slot + 1) + suffix; }
juce::String slotLabel(int slot, const char* suffix) { return "Adjust Slot " + juce::String(slot + 1) + " " + suffix; }
} // namespace

void PluginProcessorEditor::createSettingsPanel()
{
    auto logo = makeLogoButton();
    logo->setTooltip("Halvik Quorvex v" + juce::String(productVersion()));
    logo->setSize(58, 58);
    logoButton = std::move(logo);
    // A non-owning pointer to the button, which logoButton owns.
    logoWatch = logoButton.get();
    themed(logoButton.get(), makeLogoButtonStyle);
    addAndMakeVisible(*logoButton);

    settingsStrip = std::make_unique<ui_panels::HorizontalStrip>();
    settingsStrip->setSize(600, 40);
    themed(settingsStrip.get(), makeSettingsStripStyle);
    settingsStrip->setCentreOffset(8);
    // Set again in restyleSettingsPanel, so combo pop-ups follow theme changes.
    comboPopupLookAndFeel.setStyle(ui_core::makeDropdownStyle().popup);

    createSettingsChips();
    createDialPopups();
    createOptionsPages();
    createMixerControls();

    settingsStrip->setVisible(true);
    addAndMakeVisible(*settingsStrip);
}

void PluginProcessorEditor::createSettingsChips()
{
    // Slot 0 gets the envelope chip and slot 1 the LFO chip. The strip takes ownership, and the
    // arrays keep raw pointers cast back from what addItem returns.
    for (int slot = 0; slot < 2; ++slot)
    {
        auto chip = slot == 0 ? makeEnvSlotChip() : makeLfoSlotChip();
        // The slot index is passed for both of the handler's arguments.
        chip->onClick = [this, slot] { handleSlotChipClick(slot, slot); };
        chip->onRightClick = [this, slot](const juce::MouseEvent& e) { showSlotChipContextMenu(slot, e); };
        slotChips[(size_t) slot] = static_cast<ui_core::ModSourceChip*>(
            settingsStrip->addItem(std::move(chip), false, slot == 0, 0, slot == 1));
    }
    for (int side = 0; side < 2; ++side)
    {
        // Side indices are compared with pre and post, so the chip order in toneChips follows
        // those constants.
        auto chip = side == pre ? makePreToneChip() : makePostToneChip();
        const auto toneSide = (ToneSide) side;
        chip->onClick = [this, toneSide] { handleToneChipClick(toneSide); };
        chip->onRightClick = [this, toneSide](const juce::MouseEvent& e) { showToneChipContextMenu(toneSide, e); };
        toneChips[(size_t) side] = static_cast<ui_core::ToneChip*>(
            settingsStrip->addItem(std::move(chip), false, side == pre, 1, side == post));
    }
    auto character = makeCharacterChip();
    character->setActive(true);
    character->setValueText(overflowModeShortName(audioProcessor.getOverflowMode()));
    // Page 3 is the character options page, the fourth added to the options row. A click while it
    // is open closes it with noOptionsPage; any other state opens it.
    character->onClick = [this] { setOpenOptionsPage(openOptionsPage == 3 ? noOptionsPage : 3); };
    characterChip = static_cast<ui_core::ToneChip*>(settingsStrip->addItem(std::move(character), false, false, 1, true));
    // The pre tone chip's width, or 0 when that chip is missing.
    settingsChipWidth = toneChips[pre] != nullptr ? toneChips[pre]->getWidth() : 0;
}

void PluginProcessorEditor::createDialPopups()
{
    // Each pop-up starts hidden and always on top. Every call here passes false, so each becomes a
    // hidden child until a hover shows it.
    auto popup = [this](juce::Component& panel, bool visible)
    {
        panel.setVisible(false);
        panel.setAlwaysOnTop(true);
        if (visible)
            addAndMakeVisible(panel);
        else
            addChildComponent(panel);
    };

    toneControlsPanel = std::make_unique<ui_panels::ToneControlsPanel>();
    toneControlsPanel->setStyle(makeControlPanelStyle());
    // Hidden until a hover asks for it: shown at first, it flashed in the window's first frames.
    popup(*toneControlsPanel, false);
    themedRing(toneControlsPanel->getMainDial());
    themedRing(toneControlsPanel->getSecondDial());
    {
        // The dials are bound for the side in toneDialSide. Tone type 0 leaves the panel inactive.
        const int type = getToneType(toneDialSide);
        toneControlsPanel->setActive(type != 0);
        bindToneDials(toneDialSide, type);
    }

    for (int slot = 0; slot < 2; ++slot)
    {
        auto& panel = slotAmountPanels[(size_t) slot];
        panel = std::make_unique<ui_panels::ModulatorAmountPanel>();
        panel->setStyle(makeControlPanelStyle());
        popup(*panel, false);
        // The knob is stored in its binding so unbindSettingsPanel can reach it later.
        auto& binding = slotAmountBindings[(size_t) slot];
        binding.knob = &panel->amountKnob;
        // Slot 0 binds "modAmount_slot1", and slot 1 binds "modAmount_slot2".
        bindKnob(panel->amountKnob, "modAmount_slot" + juce::String(slot + 1),
                 "Adjust Slot " + juce::String(slot + 1) + " Modulation Amount", binding.attachment, binding.listener);
        slotAmountKnobs[(size_t) slot] = &panel->amountKnob;
        themedRing(panel->amountKnob);
    }

    characterControlsPanel = std::make_unique<ui_panels::CharacterControlsPanel>();
    characterControlsPanel->setStyle(makeControlPanelStyle());
    popup(*characterControlsPanel, false);
    {
        // The plain value counts as on above 0.5.
        characterControlsPanel->setCoercivityActive(
            currentPlainValue(audioProcessor.getValueTreeState(), "hysteresisEnabled") > 0.5f);
    }
    auto& biasBinding = characterDialBindings[0];
    biasBinding.knob = &characterControlsPanel->getBiasKnob();
    bindKnob(*biasBinding.knob, "bias", "Adjust Bias", biasBinding.attachment, biasBinding.listener);
    auto& widthBinding = characterDialBindings[1];
    widthBinding.knob = &characterControlsPanel->getCoercivityKnob();
    bindKnob(*widthBinding.knob, "hysteresisWidth", "Adjust Hysteresis Width", widthBinding.attachment,
             widthBinding.listener);
    themedRing(*biasBinding.knob);
    themedRing(*widthBinding.knob);
    // The curve view's bias dot shows only while the bias dial is being dragged.
    biasBinding.knob->onDragStart = [this] { setBiasDotShown(true); };
    biasBinding.knob->onDragEnd = [this] { setBiasDotShown(false); };
}

void PluginProcessorEditor::createOptionsPages()
{
    for (int slot = 0; slot < 2; ++slot)
    {
        auto& binding = slotBindings[(size_t) slot];
        binding.panel = std::make_unique<ui_panels::ModulatorSlotPanel>();
        binding.panel->setStyle(makeSlotPageStyle());
        addAndMakeVisible(*binding.panel);
        // bindSlotPage runs after the page exists, since it binds into the page's own boxes and
        // combos.
        bindSlotPage(slot);
    }

    toneOptionsPanel = std::make_unique<ui_panels::ToneOptionsPanel>();
    bindToneOptionsPanel(toneOptionsSide);
    wireIRPillbox();
    // The tone page shows the type of toneOptionsSide, which can differ from the dials'
    // toneDialSide.
    toneOptionsPanel->setToneType(getToneType(toneOptionsSide));

    characterOptionsPanel = std::make_unique<ui_panels::CharacterOptionsPanel>();
    {
        const int mode = audioProcessor.getOverflowMode();
        // Combo ids are the mode plus one, so mode 0 selects id 1. onOverflowModeChosen receives
        // the id, not the mode.
        characterOptionsPanel->overflowCombo.setSelectedId(mode + 1);
        characterOptionsPanel->setOverflowMode(mode);
        characterOptionsPanel->overflowCombo.onChange = [this](int id) { onOverflowModeChosen(id); };
        characterOptionsPanel->setHysteresisEnabled(
            currentPlainValue(audioProcessor.getValueTreeState(), "hysteresisEnabled") > 0.5f);
        characterOptionsPanel->hysteresisToggle.onClick = [this] { toggleHysteresis(); };
        auto& b = characterOptionsBindings;
        bindNumberBox(characterOptionsPanel->coercivityBox, "hysteresisWidth", "Adjust Hysteresis Width",
                      b[0].attachment, b[0].listener);
        bindNumberBox(characterOptionsPanel->biasBox, "bias", "Adjust Bias", b[1].attachment, b[1].listener);
        // The bias dot shows while the Bias box is dragged.
        auto& biasBox = characterOptionsPanel->biasBox;
        biasBox.onDragStarted = [this] { setBiasDotShown(true); };
        biasBox.onDragEnded = [this] { setBiasDotShown(false); };
        bindNumberBox(characterOptionsPanel->surgeBox, "surgeDuration", "Adjust Surge Duration", b[2].attachment,
                      b[2].listener);
    }

    // Each listener is made only when its parameter exists. Its callback also runs once at
    // creation, so the hysteresis loop is drawn from the current values.
    if (audioProcessor.getValueTreeState().getParameter("hysteresisWidth") != nullptr)
        hysteresisWidthListener = makeParameterListener("hysteresisWidth", [this](float) { refreshHysteresisLoop(); });
    if (audioProcessor.getValueTreeState().getParameter("hysteresisEnabled") != nullptr)
        hysteresisEnabledListener = makeParameterListener("hysteresisEnabled",
                                                          [this](float)
                                                          {
                                                              syncHysteresisControls();
                                                              refreshHysteresisLoop();
                                                          });

    optionsRow = std::make_unique<ui_panels::OptionsRow>();
    optionsRow->setVisible(true);
    addAndMakeVisible(*optionsRow);
    // The order of adding sets the page indices, 0 to 3, that openOptionsPage uses: slot 1, slot
    // 2, tone, character.
    optionsRow->addPage(slotBindings[0].panel.get(), [] { return optionsPageHeight; });
    optionsRow->addPage(slotBindings[1].panel.get(), [] { return optionsPageHeight; });
    optionsRow->addPage(toneOptionsPanel.get(), [] { return optionsPageHeight; });
    optionsRow->addPage(characterOptionsPanel.get(), [] { return optionsPageHeight; });
    // The window is laid out again, since the top-level browser's bounds and the bottom layout
    // depend on the row's current height.
    optionsRow->onHeightChanged = [this]
    {
        resized();
        repaint();
    };

    if (morphKnob != nullptr)
        themedRing(*morphKnob);
}

void PluginProcessorEditor::createMixerControls()
{
    auto display = std::make_unique<ui_core::MixerDisplay>(audioProcessor.getValueTreeState());
    display->setTooltip("Mixer controls.");
    // The strip owns the display, and mixerDisplay keeps a raw pointer to it.
    mixerDisplay = static_cast<ui_core::MixerDisplay*>(settingsStrip->addItem(std::move(display), false, true, 2, false));
    mixerDisplay->takeTicksFromOwner(); // the window's tick runs it
    themed(mixerDisplay, makeMixerDisplayStyle);

    mixerControlsPanel = std::make_unique<ui_panels::MixerControlsPanel>();
    mixerControlsPanel->setStyle(makeControlPanelStyle());
    mixerControlsPanel->setAlwaysOnTop(true);
    addAndMakeVisible(*mixerControlsPanel);
    // Parameter ids and undo labels pair with the knobs by index: input, output, mix.
    const std::array<std::pair<const char*, const char*>, 3> mixer { { { "inputGain", "Adjust Input Gain" },
                                                                       { "outputGain", "Adjust Output Gain" },
                                                                       { "dry_wet_mix", "Adjust Dry/Wet Mix" } } };
    const std::array<ui_core::Rotary3DKnob*, 3> knobs { &mixerControlsPanel->inKnob, &mixerControlsPanel->outKnob,
                                                        &mixerControlsPanel->mixKnob };
    for (size_t i = 0; i < 3; ++i)
    {
        mixerBindings[i].knob = knobs[i];
        bindKnob(*knobs[i], mixer[i].first, mixer[i].second, mixerBindings[i].attachment, mixerBindings[i].listener);
        themedRing(*knobs[i]);
    }
    bindModDepthRings(0);
    updateModulationSlotHighlight();

    gainLinkButtonOwner = makeGainLinkButton();
    gainLinkButton = gainLinkButtonOwner.get();
    themed(gainLinkButton, makeEditorIconButtonStyle);
    mixerControlsPanel->setLinkControl(gainLinkButton);
    gainLinkButton->setToggleState(audioProcessor.isGainLinkEnabled(), juce::dontSendNotification);
    // The button's new state goes to the processor as an undoable change and is mirrored on the
    // indicator's L.
    gainLinkButton->onClick = [this]
    {
        audioProcessor.setGainLinkEnabledWithUndo(gainLinkButton->getToggleState());
        if (mixerIndicator != nullptr)
            mixerIndicator->setLOn(gainLinkButton->getToggleState());
    };
    mixerControlsPanel->setGainLinked(audioProcessor.isGainLinkEnabled());

    normButtonOwner = makeNormButton();
    normButton = normButtonOwner.get();
    themed(normButton, makeNormButtonStyle);
    normButton->setSize(44, 16);
    mixerControlsPanel->setNormalizeControl(normButton);
    normButton->setToggleState(audioProcessor.isAutoEnabled(), juce::dontSendNotification);
    normButton->onClick = [this]
    {
        audioProcessor.setAutoEnabledWithUndo(normButton->getToggleState());
        if (mixerIndicator != nullptr)
            mixerIndicator->setNOn(normButton->getToggleState());
    };

    // The hover wiring is installed before the panel is hidden and the display is marked not
    // hovered, so the pop-up starts closed.
    wireMixerDisplayHover();
    mixerControlsPanel->setVisible(false);
    mixerDisplay->setHovered(false);

    mixerIndicator = std::make_unique<ui_core::MixerIndicatorPillbox>();
    mixerIndicator->setMouseCursor(juce::MouseCursor::PointingHandCursor);
    mixerIndicator->setStyle(makeDcPillStyle());
    mixerIndicator->setSize(mixerIndicator->getPreferredWidth(), 14);
    mixerIndicator->setTooltip("Click N to toggle Auto-Normalize, L to toggle Gain Link.");
    mixerIndicator->setNOn(audioProcessor.isAutoEnabled());
    mixerIndicator->setLOn(audioProcessor.isGainLinkEnabled());
    // The indicator's toggles go only to the processor; the gain link and normalize buttons are
    // not updated here.
    mixerIndicator->onNToggled = [this](bool on) { audioProcessor.setAutoEnabledWithUndo(on); };
    mixerIndicator->onLToggled = [this](bool on) { audioProcessor.setGainLinkEnabledWithUndo(on); };
    mixerIndicator->onMouseEnter = [this] { showMixerControls(); };
    mixerIndicator->onMouseExit = [] {};
    // Reports whether the pointer is over the indicator, and false once the indicator is gone.
    mixerDisplay->isIndicatorHovered = [this] { return mixerIndicator != nullptr && pointerIsOver(*mixerIndicator); };
    addAndMakeVisible(*mixerIndicator);

    dcPill = std::make_unique<ui_core::TogglePillbox>("DC");
    themed(dcPill.get(), makeDcPillStyle);
    dcPill->setSize(dcPill->getPreferredWidth(), 14);
    dcPill->setTooltip("DC blocking filter (5 Hz high-pass). Removes any DC offset from the output.");
    // Starts from the processor's current DC blocking state; toggles go back as undoable changes.
    dcPill->setOn(audioProcessor.isDCBlockingEnabled());
    dcPill->onToggle = [this](bool on) { audioProcessor.setDCBlockingEnabledWithUndo(on); };
    addAndMakeVisible(*dcPill);
}

//==============================================================================
void PluginProcessorEditor::bindKnob(ui_core::Rotary3DKnob& knob, const juce::String& id, const juce::String& label,
                                     SliderAttachmentPtr& attachment, DragListenerPtr& listener)
{
    // Rebinding first ends any edit still open on the knob and drops its old attachment and
    // listener.
    unbindKnob(knob, attachment, listener);
    auto& tree = audioProcessor.getValueTreeState();
    // With no such parameter, the knob gets no attachment but still gets a drag listener.
    if (tree.getParameter(id) != nullptr)
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(tree, id, knob);
    listener = std::make_unique<ApvtsParamDragListener>(*this, id, label);
    listener->attachTo(knob);
}

void PluginProcessorEditor::unbindKnob(ui_core::Rotary3DKnob& knob, SliderAttachmentPtr& attachment,
                                       DragListenerPtr& listener)
{
    // An edit still open on the knob ends while its binding still hears it:
    // the host sees the end, and the edit its undo step. A value still being
    // typed goes to the parameter it was typed for.
    knob.getGesture().commitOpenEntry();
    knob.getGesture().close();
    // So does a value typed on the value card opened from the knob.
    if (dialEditCard != nullptr && dialEditCardKnob == &knob)
        dialEditCard->closeCommitting();
    // The listener is detached from the knob before it is destroyed.
    if (listener != nullptr)
        knob.removeListener(listener.get());
    attachment.reset();
    listener.reset();
}

void PluginProcessorEditor::bindNumberBox(ui_core::NumberBox& box, const juce::String& id, const juce::String& label,
                                          SliderAttachmentPtr& attachment, DragListenerPtr& listener)
{
    // Open edits on the box end the same way as on a knob before its old attachment and listener
    // are dropped.
    box.getGesture().commitOpenEntry();
    box.getGesture().close();
    attachment.reset();
    listener.reset();
    auto& tree = audioProcessor.getValueTreeState();
    if (tree.getParameter(id) != nullptr)
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(tree, id, box);
    // The box brackets its drags, wheel bursts and typed commits with the slider's
    // drag notifications, like a knob: one host gesture and one undo step each.
    listener = std::make_unique<ApvtsParamDragListener>(*this, id, label);
    listener->attachTo(box);
}

PluginProcessorEditor::ParameterListenerPtr PluginProcessorEditor::makeParameterListener(
    const juce::String& id, std::function<void(float)> onChange)
{
    // A missing parameter gives an empty pointer, which callers may hold and reset like a live
    // one.
    auto* parameter = audioProcessor.getValueTreeState().getParameter(id);
    if (parameter == nullptr)
        return {};
    auto listener = std::make_unique<juce::ParameterAttachment>(*parameter, std::move(onChange));
    // The callback runs once now with the current value, so the mirrored control starts in sync.
    listener->sendInitialUpdate();
    return listener;
}

void PluginProcessorEditor::bindSlotPage(int slot)
{
    auto& binding = slotBindings[(size_t) slot];
    auto& env = binding.panel->envelopePanel;
    auto& lfo = binding.panel->lfoPanel;
    auto& tree = audioProcessor.getValueTreeState();

    // Index i of this table pairs with sliders[i] and dragListeners[i] in the slot's binding.
    const std::array<std::tuple<ui_core::NumberBox*, const char*, const char*>, 6> boxes {
        { { &env.gainBox, "_env_gain", "Env Gain" },
          { &env.riseBox, "_env_attack", "Env Rise" },
          { &env.fallBox, "_env_release", "Env Fall" },
          { &env.hpfBox, "_env_hpfHz", "Env HPF" },
          { &lfo.rateBox, "_lfo_rate", "LFO Rate" },
          { &lfo.phaseBox, "_lfo_phase", "LFO Phase" } }
    };
    for (size_t i = 0; i < boxes.size(); ++i)
        bindNumberBox(*std::get<0>(boxes[i]), slotId(slot, std::get<1>(boxes[i])), slotLabel(slot, std::get<2>(boxes[i])),
                      binding.sliders[i], binding.dragListeners[i]);

    const std::array<std::tuple<ui_core::InlineComboBox*, const char*, const char*>, 3> combos {
        { { &env.inputCombo, "_env_input", "Env Input" },
          { &lfo.shapeCombo, "_lfo_shape", "LFO Shape" },
          { &lfo.unitsCombo, "_lfo_units", "LFO Units" } }
    };
    for (size_t i = 0; i < combos.size(); ++i)
    {
        const auto id = slotId(slot, std::get<1>(combos[i]));
        const auto label = slotLabel(slot, std::get<2>(combos[i]));
        // Combos get no drag listener; each change pushes one undo step with the old and new
        // values under the slot's label.
        binding.combos[i] = std::make_unique<ui_panels::InlineComboBoxAttachment>(tree, id, *std::get<0>(combos[i]));
        binding.combos[i]->onChange = [this, id, label](float oldValue, float newValue)
        { audioProcessor.pushApvtsParamUndo(id, oldValue, newValue, label); };
    }
    const auto divisionId = slotId(slot, "_lfo_div"), flavorId = slotId(slot, "_lfo_flavor");
    // Division and flavor are two parameters driven from the one division combo, and each pushes
    // its own undo step.
    binding.divisionFlavor = std::make_unique<ui_panels::LfoDivFlavorAttachment>(tree, divisionId, flavorId,
                                                                                 lfo.divisionCombo);
    binding.divisionFlavor->onDivisionChange = [this, divisionId, slot](float o, float n)
    { audioProcessor.pushApvtsParamUndo(divisionId, o, n, slotLabel(slot, "LFO Division")); };
    binding.divisionFlavor->onFlavorChange = [this, flavorId, slot](float o, float n)
    { audioProcessor.pushApvtsParamUndo(flavorId, o, n, slotLabel(slot, "LFO Flavor")); };

    // The input and shape listeners also refresh the slot chip's active state. Only the input
    // listener updates the modulation slot highlight.
    binding.listeners[0] = makeParameterListener(slotId(slot, "_env_input"),
                                                 [this, slot](float v)
                                                 {
                                                     slotBindings[(size_t) slot].panel->envelopePanel.setInputIndex((int) v);
                                                     refreshSlotChipActive(slot);
                                                     updateModulationSlotHighlight();
                                                 });
    binding.listeners[1] = makeParameterListener(slotId(slot, "_lfo_units"),
                                                 [this, slot](float v)
                                                 { slotBindings[(size_t) slot].panel->lfoPanel.setUnitsIndex((int) v); });
    binding.listeners[2] = makeParameterListener(slotId(slot, "_lfo_shape"),
                                                 [this, slot](float v)
                                                 {
                                                     slotBindings[(size_t) slot].panel->lfoPanel.setShapeIndex((int) v);
                                                     refreshSlotChipActive(slot);
                                                 });
    binding.listeners[3] = makeParameterListener(slotId(slot, "_type"), [this, slot](float) { refreshSlotChip(slot); });
}

void PluginProcessorEditor::unbindSettingsPanel()
{
    // Bindings never given a knob are skipped.
    auto unbind = [this](KnobBinding& b)
    {
        if (b.knob != nullptr)
            unbindKnob(*b.knob, b.attachment, b.listener);
    };
    for (auto& b : mixerBindings)
        unbind(b);
    for (auto& b : slotAmountBindings)
        unbind(b);
    for (auto& b : characterDialBindings)
        unbind(b);
    for (auto& b : toneDialBindings)
        unbind(b);
    // The bias dial's drag callbacks capture the window, so they are cleared with the bindings.
    if (characterDialBindings[0].knob != nullptr)
    {
        characterDialBindings[0].knob->onDragStart = nullptr;
        characterDialBindings[0].knob->onDragEnd = nullptr;
    }
    // Parameter listeners go first, then the division and flavor attachment, then the combos.
    for (auto& slot : slotBindings)
    {
        for (auto& listener : slot.listeners)
            listener.reset();
        slot.divisionFlavor.reset();
        for (auto& combo : slot.combos)
            combo.reset();
    }
    hysteresisWidthListener.reset();
    hysteresisEnabledListener.reset();
    toneTypeAttachment.reset();
    if (toneOptionsPanel != nullptr)
        toneOptionsPanel->setImpulseResponseControl(nullptr);
    if (irPillbox != nullptr)
    {
        irPillbox->onClick = nullptr;
        irPillbox->onPrevious = nullptr;
        irPillbox->onNext = nullptr;
        irPillbox->onFileDropped = nullptr;
    }
    // The impulse response control is detached from the tone page, and every callback on the pill
    // and its chooser launcher is dropped.
    irChooserLauncher = nullptr;
    for (auto* chip : slotChips)
        if (chip != nullptr)
        {
            chip->onClick = nullptr;
            chip->onRightClick = nullptr;
        }
    for (auto* chip : toneChips)
        if (chip != nullptr)
        {
            chip->onClick = nullptr;
            chip->onRightClick = nullptr;
        }
    if (characterChip != nullptr)
        characterChip->onClick = nullptr;
    if (optionsRow != nullptr)
        optionsRow->onHeightChanged = nullptr;
    if (mixerDisplay != nullptr)
    {
        mixerDisplay->onHoverStart = nullptr;
        mixerDisplay->onHoverEnd = nullptr;
        mixerDisplay->isPanelHovered = nullptr;
        mixerDisplay->isPanelDragging = nullptr;
        mixerDisplay->isIndicatorHovered = nullptr;
    }
    if (mixerIndicator != nullptr)
    {
        mixerIndicator->onNToggled = nullptr;
        mixerIndicator->onLToggled = nullptr;
        mixerIndicator->onMouseEnter = nullptr;
        mixerIndicator->onMouseExit = nullptr;
    }
    if (dcPill != nullptr)
        dcPill->onToggle = nullptr;
    if (gainLinkButton != nullptr)
        gainLinkButton->onClick = nullptr;
    if (normButton != nullptr)
        normButton->onClick = nullptr;
    if (characterOptionsPanel != nullptr)
    {
        characterOptionsPanel->overflowCombo.onChange = nullptr;
        characterOptionsPanel->hysteresisToggle.onClick = nullptr;
    }
}

void PluginProcessorEditor::setBiasDotShown(bool shown)
{
    // A repeated call with the same state does nothing, so a drag start or end does not repaint
    // twice.
    if (transferFunctionPanel == nullptr || biasDotShown == shown)
        return;
    biasDotShown = shown;
    auto* view = transferFunctionPanel->getCurveView();
    view->setBiasActive(shown);
    view->requestPaint();
}

void PluginProcessorEditor::restyleSettingsPanel()
{
    // The four pop-up panels share one style built once.
    const auto panelStyle = makeControlPanelStyle();
    if (toneControlsPanel != nullptr)
        toneControlsPanel->setStyle(panelStyle);
    for (auto& panel : slotAmountPanels)
        if (panel != nullptr)
            panel->setStyle(panelStyle);
    if (characterControlsPanel != nullptr)
        characterControlsPanel->setStyle(panelStyle);
    if (mixerControlsPanel != nullptr)
        mixerControlsPanel->setStyle(panelStyle);
    for (auto& slot : slotBindings)
        if (slot.panel != nullptr)
        {
            // Slot pages get the transparent page style again, not the pop-ups' style.
            slot.panel->setStyle(makeSlotPageStyle());
            slot.panel->refreshStyles();
        }
    if (toneOptionsPanel != nullptr)
        toneOptionsPanel->refreshStyles();
    if (characterOptionsPanel != nullptr)
        characterOptionsPanel->refreshStyles();
    comboPopupLookAndFeel.setStyle(ui_core::makeDropdownStyle().popup);
    for (auto* chip : slotChips)
        if (chip != nullptr)
        {
            chip->setStyle(makeModSourceChipStyle());
            chip->setActiveStyle(makeModSourceChipActiveStyle());
        }
    // The character chip is styled like the two tone chips.
    for (auto* chip : { toneChips[0], toneChips[1], characterChip })
        if (chip != nullptr)
        {
            chip->setStyle(makeToneChipStyle());
            chip->setHighlightStyle(makeToneChipHighlightStyle());
        }
    if (mixerIndicator != nullptr)
        mixerIndicator->setStyle(makeDcPillStyle());
}
