/*
 * Opens a card where the user types a knob's value and its two modulation depths, and records each
 * committed change as an undo step. wireDialEditCardCallbacks builds the one card and gives each
 * supported knob a double-click handler that calls openDialEditCard with parameter IDs.
 * openDialEditCard looks up those parameters, fills the card's bindings and installs commit
 * callbacks that capture them. Dismissing the card clears those callbacks and the remembered knob,
 * so each open must install them again. Every commit goes through setAsGesture, and its old and
 * new normalised values become the undo step.
 */
#include "editor/PluginProcessorEditor.h"

#include "editor/ParameterReading.h"
#include "processor/PluginAudioProcessor.h"

// The value card: a double-click on a modulatable knob types its value and its two depths.

namespace
{
// Sets a parameter to a plain value as one complete gesture; returns the old and new normalised values.
// A value the parameter already holds makes no gesture.
std::pair<float, float> setAsGesture(juce::RangedAudioParameter& parameter, double plain)
{
    const float oldValue = parameter.getValue();
    // Goes to normalised, back to plain and to normalised again, so the value compared and sent is
    // one the parameter's range can hold after any rounding or snapping it applies.
    const float newValue = parameter.convertTo0to1(parameter.convertFrom0to1(parameter.convertTo0to1((float) plain)));
    // An unchanged value sends nothing to the host, but the caller still gets the equal old and
    // new values.
    if (newValue == oldValue)
        return { oldValue, newValue };
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost(newValue);
    parameter.endChangeGesture();
    return { oldValue, newValue };
}
} // namespace

void PluginProcessorEditor::wireDialEditCardCallbacks()
{
    dialEditCard = std::make_unique<ui_components::DialValueEditCard>();
    auto* card = dialEditCard.get();
    // Dropping the commit callbacks stops a late commit from writing to the parameters captured
    // for the last knob.
    card->onDismiss = [this, card]
    {
        card->onValueCommit = nullptr;
        card->onModDepthCommit = nullptr;
        dialEditCardKnob = nullptr;
    };
    // Undo and redo typed on the card are the window's: it closes the card first.
    card->onHistoryKey = [this](const juce::KeyPress& key) { return keyPressed(key, nullptr); };

    // The depth IDs come from the suffix, which need not match the value ID: suffix dryWetMix
    // gives modDepth_slot1_dryWetMix for value dry_wet_mix. A null knob is skipped.
    auto wire = [this](ui_core::Rotary3DKnob* knob, const char* valueId, const char* suffix, const char* title)
    {
        if (knob == nullptr)
            return;
        const juce::String depth = suffix;
        knob->onDoubleClick = [this, knob, valueId, depth, title]
        { openDialEditCard(*knob, valueId, "modDepth_slot1_" + depth, "modDepth_slot2_" + depth, title); };
    };
    wire(morphKnob, "morph", "morph", "Morph");
    if (mixerControlsPanel != nullptr)
    {
        wire(&mixerControlsPanel->inKnob, "inputGain", "inputGain", "Input Gain");
        wire(&mixerControlsPanel->outKnob, "outputGain", "outputGain", "Output Gain");
        wire(&mixerControlsPanel->mixKnob, "dry_wet_mix", "dryWetMix", "Dry/Wet Mix");
    }
    if (toneControlsPanel != nullptr)
    {
        // IDs are chosen at click time, not wiring time, because the tone dials serve whichever
        // side and tone type is current. Example: side post, type 4, second dial gives
        // tonePostGain and modDepth_slot1_tonePostGain.
        auto toneCard = [this](ui_core::Rotary3DKnob& knob, bool main)
        {
            const juce::String side = toneDialSide == pre ? "tonePre" : "tonePost";
            const int type = getToneType(toneDialSide);
            if (main && type == 7)
            {
                openDialEditCard(knob, "hysteresisWidth", "modDepth_slot1_coercivity", "modDepth_slot2_coercivity",
                                 "Hysteresis Width");
                return;
            }
            juce::String role, title;
            if (main)
            {
                role = type == 10 ? "IRMix" : "Cutoff";
                title = type == 10 ? "Tone IR Mix" : "Tone Cutoff";
            }
            else
            {
                // Types 3 to 6 give the second dial a gain role, and every other type gives it
                // resonance.
                const bool gain = type >= 3 && type <= 6;
                role = gain ? "Gain" : "Resonance";
                title = gain ? "Tone Gain" : "Tone Resonance";
            }
            openDialEditCard(knob, side + role, "modDepth_slot1_" + side + role, "modDepth_slot2_" + side + role, title);
        };
        auto& mainDial = toneControlsPanel->getMainDial();
        auto& secondDial = toneControlsPanel->getSecondDial();
        mainDial.onDoubleClick = [toneCard, &mainDial] { toneCard(mainDial, true); };
        secondDial.onDoubleClick = [toneCard, &secondDial] { toneCard(secondDial, false); };
    }
}

void PluginProcessorEditor::openDialEditCard(ui_core::Rotary3DKnob& knob, const juce::String& valueId,
                                             const juce::String& depth1Id, const juce::String& depth2Id,
                                             const juce::String& title)
{
    auto& tree = audioProcessor.getValueTreeState();
    auto* value = tree.getParameter(valueId);
    std::array<juce::RangedAudioParameter*, 2> depths { tree.getParameter(depth1Id), tree.getParameter(depth2Id) };
    // Unless the card exists and all three IDs resolve, the double-click does nothing.
    if (dialEditCard == nullptr || value == nullptr || depths[0] == nullptr || depths[1] == nullptr)
        return;

    ui_components::DialValueEditCard::ModSlot slots[2];
    for (int slot = 0; slot < 2; ++slot)
    {
        // A slot is enabled only when its source index is non-zero, but its depth is read and
        // bound either way.
        slots[slot].enabled = getSlotSourceIndex(slot) != 0;
        auto* depth = depths[(size_t) slot];
        slots[slot].current = [depth] { return (double) depth->convertFrom0to1(depth->getValue()); };
        slots[slot].depth = slots[slot].current();
    }

    ui_components::DialValueEditCard::ValueBinding binding;
    binding.current = [value] { return (double) value->convertFrom0to1(value->getValue()); };
    binding.value = binding.current();
    // The card writes and reads the value as the knob shows it ("8.0 kHz", "37 %").
    const auto format = knob.getValueFormat().value_or(ui_core::ValueFormat::plainNumber(3));
    const auto range = value->getNormalisableRange();
    binding.toText = [format](double v) { return format.format(v); };
    // The text is parsed against the current value and the range bounds, then clamped and snapped.
    // So a typed 150 on a 0 to 100 range commits 100, and text that cannot be parsed gives
    // nullopt.
    binding.fromText = [format, range, value](const juce::String& text) -> std::optional<double>
    {
        const double current = value->convertFrom0to1(value->getValue());
        const auto parsed = format.parse(text, current, range.start, range.end);
        if (! parsed.has_value())
            return std::nullopt;
        return (double) range.snapToLegalValue((float) juce::jlimit((double) range.start, (double) range.end, *parsed));
    };

    auto* top = getTopLevelComponent();
    // The card is re-parented to the top-level component only when needed. The anchor is converted
    // into that component's coordinates, so the card sits over the knob however deeply it is
    // nested.
    if (dialEditCard->getParentComponent() != top)
        top->addChildComponent(*dialEditCard);
    const auto anchor = top->getLocalArea(knob.getParentComponent(), knob.getBounds());

    dialEditCard->onValueCommit = [this, value, valueId, title](double v)
    {
        const auto [oldValue, newValue] = setAsGesture(*value, v);
        // The card is an open edit of its own: its commit ends it, and leaves other
        // open edits be (the undo door ends the card with them).
        audioProcessor.pushApvtsParamUndo(valueId, oldValue, newValue, "Adjust " + title,
                                          PluginAudioProcessor::StepKind::endOfEdit);
    };
    const std::array<juce::String, 2> depthIds { depth1Id, depth2Id };
    // Any slot other than 0 maps to index 1, so the index stays within the two depths. The undo
    // name counts slots from 1, as in Adjust Slot 2 Morph Mod Depth.
    dialEditCard->onModDepthCommit = [this, depths, depthIds, title](int slot, double d)
    {
        const auto index = (size_t) (slot == 0 ? 0 : 1);
        const auto [oldValue, newValue] = setAsGesture(*depths[index], d);
        audioProcessor.pushApvtsParamUndo(depthIds[index], oldValue, newValue,
                                          "Adjust Slot " + juce::String((int) index + 1) + " " + title + " Mod Depth",
                                          PluginAudioProcessor::StepKind::endOfEdit);
    };
    dialEditCard->open(anchor, title, binding, slots[0], slots[1]);
    dialEditCardKnob = &knob;
    // Above the pop-up panels, which are always on top too.
    dialEditCard->setAlwaysOnTop(true);
    // toFront(false) raises the card without giving it keyboard focus.
    dialEditCard->toFront(false);
}
