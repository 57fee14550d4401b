/*
 * Drives the modulation depth rings on the modulatable knobs and the views that follow whichever
 * modulator slot is in focus. modulatableKnobs pairs each knob with the tail of its depth id, and
 * bindModDepthRings attaches every knob's ring to that slot's depth parameter.
 * updateModulationSlotHighlight finds the focused slot from hover, the amount pop-ups or the open
 * page, rebinds the rings when that slot changes, and shows or hides them together with the lane
 * thumbs. On each update, updateModulatedValueIndicators reads both modulation signals for the
 * chip levels and the moved knob values, then updateActiveSlotOverlay redraws the
 * transfer-function overlay only when its cached state changes. ringSlot, slotOverlayCache and
 * laneThumbsDeferred carry state from one call to the next.
 */
#include "editor/PluginProcessorEditor.h"

#include "editor/ParameterReading.h"

#include "curve_editor/LaneMixerPanel.h"
#include "processor/PluginAudioProcessor.h"
#include "widgets/VerticalSlider.h"

#include <cmath>
#include <optional>

// Modulation depth rings: which slot the rings edit, and when they show.

std::vector<PluginProcessorEditor::RingKnob> PluginProcessorEditor::modulatableKnobs() const
{
    // The tone entries follow the side the dial pop-up is showing, pre or post.
    const juce::String tone = toneDialSide == pre ? "tonePre" : "tonePost";
    // Twelve entries, each with a knob, the tail of its depth id and the name used in undo labels.
    // Tone knobs are null where bindToneDials left a ringTargets slot empty, and callers skip
    // them.
    std::vector<RingKnob> knobs {
        { morphKnob, "morph", "Morph" },
        { mixerBindings[0].knob, "inputGain", "Input Gain" },
        { mixerBindings[1].knob, "outputGain", "Output Gain" },
        { mixerBindings[2].knob, "dryWetMix", "Mix" },
        { ringTargets[0], tone + "Cutoff", "Tone Cutoff" },
        { ringTargets[1], tone + "Resonance", "Tone Resonance" },
        { ringTargets[2], tone + "Gain", "Tone Gain" },
        { ringTargets[3], tone + "IRMix", "Tone IR Mix" },
        { slotAmountKnobs[0], "slot1Amount", "Slot 1 Amount" },
        { slotAmountKnobs[1], "slot2Amount", "Slot 2 Amount" },
        { characterDialBindings[0].knob, "bias", "Bias" },
        { characterDialBindings[1].knob, "coercivity", "Hysteresis Width" },
    };
    return knobs;
}

void PluginProcessorEditor::bindModDepthRings(int slot)
{
    if (slot != 0 && slot != 1)
        return;
    // Old bindings go first: a ring may move to another knob (the tone dials change roles).
    for (auto& binding : ringBindings)
    {
        // An edit still open on the ring ends while its old binding still hears it.
        if (binding.ring != nullptr)
            binding.ring->getGesture().close();
        // Drops the attachment and the listener so the ring stops writing to the old slot's
        // parameter.
        binding.attachment.reset();
        binding.listener.reset();
        binding.ring = nullptr;
    }
    ringBindings.clear();
    auto& tree = audioProcessor.getValueTreeState();
    for (const auto& target : modulatableKnobs())
    {
        // Knobs that are absent or have no ring are skipped and get no binding.
        if (target.knob == nullptr)
            continue;
        target.knob->ensureDepthRing();
        auto* ring = target.knob->getDepthRing();
        if (ring == nullptr)
            continue;
        // Slot 0 with suffix "bias" gives "modDepth_slot1_bias".
        const auto id = "modDepth_slot" + juce::String(slot + 1) + "_" + target.suffix;
        RingBinding binding;
        binding.ring = ring;
        // The attachment is made only when the parameter exists, but the drag listener is created
        // in either case.
        if (tree.getParameter(id) != nullptr)
            binding.attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(tree, id, *ring);
        binding.listener = std::make_unique<ApvtsParamDragListener>(
            *this, id, "Adjust Slot " + juce::String(slot + 1) + " " + target.name + " Mod Depth");
        // The ring brackets its drags, wheel bursts and resets as gestures itself.
        binding.listener->attachTo(*ring);
        ringBindings.push_back(std::move(binding));
    }
    ringSlot = slot;
}

// Checks in order: a hovered chip that is on, then a visible amount pop-up that is hovered or
// whose knob is busy, slot 0 before slot 1. Failing those, an open slot page wins, and otherwise
// -1 means no slot. A chip that is off is skipped for hover, but its open page still counts.
int PluginProcessorEditor::getActiveModulatorSlot() const
{
    for (int slot = 0; slot < 2; ++slot)
    {
        auto* chip = slotChips[(size_t) slot];
        if (chip == nullptr || ! chip->isActive())
            continue;
        if (pointerIsOver(*chip))
            return slot;
        auto* popup = slotAmountPanels[(size_t) slot].get();
        if (popup != nullptr && popup->isVisible() && (pointerIsOver(*popup) || knobIsBusy(popup->amountKnob)))
            return slot;
    }
    if (openOptionsPage == 0 || openOptionsPage == 1)
        return openOptionsPage;
    return -1;
}

void PluginProcessorEditor::updateModulationSlotHighlight()
{
    const int a = getActiveModulatorSlot();
    const int pageSlot = (openOptionsPage == 0 || openOptionsPage == 1) ? openOptionsPage : -1;
    // Rings show only when the focused slot's chip is on, so an open page for an Off slot shows
    // none.
    const bool active = (a == 0 || a == 1) && slotChips[(size_t) a] != nullptr && slotChips[(size_t) a]->isActive();
    for (int slot = 0; slot < 2; ++slot)
    {
        if (auto* chip = slotChips[(size_t) slot])
            chip->setSelected(openOptionsPage == slot || (active && a == slot));
        if (auto* page = slotBindings[(size_t) slot].panel.get())
            page->setHighlighted(pageSlot == slot && active);
    }
    // Rebinds only when the focus moves to a slot the rings are not already bound to.
    if (active && a != ringSlot)
        bindModDepthRings(a);
    // Only knobs whose ring visibility differs are changed, and a ring is created before it is
    // first shown.
    for (const auto& target : modulatableKnobs())
        if (target.knob != nullptr && target.knob->isDepthRingShown() != active)
        {
            if (active)
                target.knob->ensureDepthRing();
            target.knob->setDepthRingVisible(active);
        }
    updateLaneMixerDepthThumbs(a, active);
}

void PluginProcessorEditor::updateLaneMixerDepthThumbs(int activeSlot, bool active)
{
    if (transferFunctionPanel == nullptr)
        return;
    auto& lanes = transferFunctionPanel->getLaneMixerPanel();
    // A thumb drag keeps writing to the depth it started on: neither the mode (slot depth or
    // morph depth) nor the slot changes under it. The first tick after the drag catches up.
    laneThumbsDeferred = false;
    for (int lane = 0; lane < lanes.getLaneCount(); ++lane)
        if (auto* thumb = lanes.getThumb(lane); thumb != nullptr && thumb->isDragging())
        {
            laneThumbsDeferred = true;
            return;
        }
    // In modulation view the thumbs edit the slot's depth of every lane, in the slot colour.
    if (lanes.isModulationMode() != active)
        lanes.setModulationEditMode(active);
    // A slot of -1 leaves the mixer's slot as it was.
    if ((activeSlot == 0 || activeSlot == 1) && activeSlot != lanes.getModulationSlot())
        lanes.setModulationSlot(activeSlot);
}

//==============================================================================
namespace
{
// An empty value makes the knob show its own parameter value. The knob repaints only when the
// shown value changes.
void showKnobValue(ui_core::Rotary3DKnob* knob, std::optional<double> value)
{
    if (knob == nullptr || knob->displayValue == value)
        return;
    knob->displayValue = value;
    knob->repaint();
}

constexpr double modulationEpsilon = 0.000001;
} // namespace

void PluginProcessorEditor::updateModulatedValueIndicators()
{
    const double m1 = audioProcessor.getModulationSignal(0), m2 = audioProcessor.getModulationSignal(1);
    for (int slot = 0; slot < 2; ++slot)
        if (auto* chip = slotChips[(size_t) slot])
            chip->setLevel(juce::jlimit(0.0, 1.0, slot == 0 ? m1 : m2)); // repaints on a move of 0.0001

    auto& tree = audioProcessor.getValueTreeState();
    for (int slot = 0; slot < 2; ++slot)
    {
        const auto* raw = tree.getRawParameterValue("modAmount_slot" + juce::String(slot + 1));
        if (slotAmountKnobs[(size_t) slot] == nullptr || raw == nullptr)
            continue;
        const double effective = audioProcessor.getModulatorAmount(slot);
        // When the processor's effective amount differs from the raw parameter by more than the
        // epsilon, the knob shows the effective amount; otherwise it shows its own value.
        showKnobValue(slotAmountKnobs[(size_t) slot],
                      std::abs(effective - (double) raw->load()) > modulationEpsilon ? std::optional<double>(effective)
                                                                                     : std::nullopt);
    }

    // With both signals at zero no knob is moved, whatever the depths: once the knobs
    // show their own values, a window at rest looks up nothing more.
    const bool modulating = m1 != 0.0 || m2 != 0.0;
    // The one extra call after the signals fall to zero computes an offset of 0 for each knob,
    // which clears every moved value.
    if (modulating || modulatedValuesShown)
        showModulatedKnobValues(m1, m2);
    modulatedValuesShown = modulating;
    updateActiveSlotOverlay();
}

void PluginProcessorEditor::showModulatedKnobValues(double m1, double m2)
{
    auto& tree = audioProcessor.getValueTreeState();
    // The knob's value moved by both slots' depths, as the audio path computes it; nothing
    // while the knob or one of its parameters is missing.
    const auto modulation = [&](const juce::String& depthSuffix) -> std::optional<double>
    {
        const auto* d1 = tree.getRawParameterValue("modDepth_slot1_" + depthSuffix);
        const auto* d2 = tree.getRawParameterValue("modDepth_slot2_" + depthSuffix);
        if (d1 == nullptr || d2 == nullptr)
            return std::nullopt;
        // The offset is d1·m1 + d2·m2, as a fraction of the parameter's range.
        return (double) d1->load() * m1 + (double) d2->load() * m2;
    };
    const auto linear = [&](ui_core::Rotary3DKnob* knob, const juce::String& valueId, const juce::String& depthSuffix,
                            double minimum, double maximum)
    {
        const auto* value = tree.getRawParameterValue(valueId);
        const auto e = modulation(depthSuffix);
        if (knob == nullptr || value == nullptr || ! e.has_value())
            return;
        // The value is shifted by range × offset and clamped. An input gain of 0 dB with an offset
        // of 0.25 shows 0 + 72 × 0.25 = 18 dB.
        if (std::abs(*e) > modulationEpsilon)
            showKnobValue(knob, juce::jlimit(minimum, maximum, (double) value->load() + (maximum - minimum) * *e));
        else
            showKnobValue(knob, std::nullopt);
    };
    const juce::String tone = toneDialSide == pre ? "tonePre" : "tonePost";
    linear(morphKnob, "morph", "morph", 0.0, 1.0);
    linear(mixerBindings[0].knob, "inputGain", "inputGain", -36.0, 36.0);
    linear(mixerBindings[1].knob, "outputGain", "outputGain", -36.0, 36.0);
    linear(mixerBindings[2].knob, "dry_wet_mix", "dryWetMix", 0.0, 100.0);
    linear(ringTargets[1], tone + "Resonance", tone + "Resonance", 0.0, 1.0);
    linear(ringTargets[2], tone + "Gain", tone + "Gain", -24.0, 24.0);
    linear(ringTargets[3], tone + "IRMix", tone + "IRMix", 0.0, 1.0);

    // The cutoff moves on a logarithmic scale over 20 Hz to 20 kHz.
    if (const auto* cutoff = tree.getRawParameterValue(tone + "Cutoff"); ringTargets[0] != nullptr && cutoff != nullptr)
        if (const auto e = modulation(tone + "Cutoff"))
        {
            // The offset is scaled by the log span of three decades. A cutoff of 1000 Hz with an
            // offset of 0.1 gives exp(ln 1000 + 0.1 × ln 1000), about 1995 Hz.
            const double low = std::log(20.0), high = std::log(20000.0);
            // The cutoff is clamped into 20 to 20000 Hz before the log is taken.
            const double p = juce::jlimit(20.0, 20000.0, (double) cutoff->load());
            if (std::abs(*e) > modulationEpsilon)
                showKnobValue(ringTargets[0], std::exp(juce::jlimit(low, high, std::log(p) + (high - low) * *e)));
            else
                showKnobValue(ringTargets[0], std::nullopt);
        }
}

void PluginProcessorEditor::updateActiveSlotOverlay()
{
    if (transferFunctionPanel == nullptr)
        return;
    const int a = getActiveModulatorSlot();
    const bool slotInFocus = a == 0 || a == 1;
    auto& tree = audioProcessor.getValueTreeState();
    // With no slot in focus this id reads "slot0_type", but it is used only when a slot is in
    // focus.
    const auto typeId = "slot" + juce::String(a + 1) + "_type";
    const int type = slotInFocus && tree.getParameter(typeId) != nullptr ? currentIndex(tree, typeId) : -1;
    const double amount = slotInFocus ? audioProcessor.getModulatorAmount(a) : 1.0;
    const bool sourceOn = slotInFocus && slotChips[(size_t) a] != nullptr && slotChips[(size_t) a]->isActive();
    // A change of slot, type or source redraws the overlay and the highlight. A change in amount
    // alone, above 0.0001, redraws only the overlay.
    if (a != slotOverlayCache.slot || type != slotOverlayCache.type || sourceOn != slotOverlayCache.sourceOn)
    {
        slotOverlayCache = { a, type, amount, sourceOn };
        updateModulatorShapeOverlay();
        updateModulationSlotHighlight();
    }
    else if (std::abs(amount - slotOverlayCache.amount) > 0.0001)
    {
        slotOverlayCache.amount = amount;
        updateModulatorShapeOverlay();
    }
    // Catches up the lane thumbs after a deferred drag has ended.
    if (laneThumbsDeferred)
        updateModulationSlotHighlight();
    if (slotInFocus)
    {
        pullModulatorDisplay(a);
        updateLfoShapeTable(a);
        // The marker and the envelope move with the audio; an Off slot draws nothing.
        if (auto* view = transferFunctionPanel->getCurveView(); view != nullptr && sourceOn)
            view->requestPaint();
    }
}

// Unlike bindModDepthRings, this also detaches each listener from its ring and clears the ring's
// drag callbacks before the bindings are dropped.
void PluginProcessorEditor::releaseRingBindings()
{
    for (auto& binding : ringBindings)
        if (binding.ring != nullptr && binding.listener != nullptr)
        {
            binding.ring->getGesture().close();
            binding.ring->removeListener(binding.listener.get());
            binding.ring->onDragStart = nullptr;
            binding.ring->onDragEnd = nullptr;
        }
    ringBindings.clear();
}
