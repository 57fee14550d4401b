#include "editor/PluginProcessorEditor.h"

#include "processor/PluginAudioProcessor.h"

// Modulation depth rings: which slot the rings edit, and when they show.

std::vector<PluginProcessorEditor::RingKnob> PluginProcessorEditor::modulatableKnobs() const
{
    const juce::String tone = toneDialSide == pre ? "tonePre" : "tonePost";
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
        if (binding.ring != nullptr && binding.listener != nullptr)
        {
            binding.ring->removeListener(binding.listener.get());
            binding.ring->onDragStart = nullptr;
            binding.ring->onDragEnd = nullptr;
        }
        binding.attachment.reset();
        binding.listener.reset();
        binding.ring = nullptr;
    }
    ringBindings.clear();
    auto& tree = audioProcessor.getValueTreeState();
    for (const auto& target : modulatableKnobs())
    {
        if (target.knob == nullptr)
            continue;
        target.knob->ensureDepthRing();
        auto* ring = target.knob->getDepthRing();
        if (ring == nullptr)
            continue;
        const auto id = "modDepth_slot" + juce::String(slot + 1) + "_" + target.suffix;
        RingBinding binding;
        binding.ring = ring;
        if (tree.getParameter(id) != nullptr)
            binding.attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(tree, id, *ring);
        binding.listener = std::make_unique<ApvtsParamDragListener>(
            *this, id, "Adjust Slot " + juce::String(slot + 1) + " " + target.name + " Mod Depth");
        ring->addListener(binding.listener.get());
        auto* listener = binding.listener.get();
        ring->onDragStart = [listener, ring] { listener->sliderDragStarted(ring); };
        ring->onDragEnd = [listener, ring] { listener->sliderDragEnded(ring); };
        ringBindings.push_back(std::move(binding));
    }
    ringSlot = slot;
}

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
    const bool active = (a == 0 || a == 1) && slotChips[(size_t) a] != nullptr && slotChips[(size_t) a]->isActive();
    for (int slot = 0; slot < 2; ++slot)
    {
        if (auto* chip = slotChips[(size_t) slot])
            chip->setSelected(openOptionsPage == slot || (active && a == slot));
        if (auto* page = slotBindings[(size_t) slot].panel.get())
            page->setHighlighted(pageSlot == slot && active);
    }
    if (active && a != ringSlot)
        bindModDepthRings(a);
    for (const auto& target : modulatableKnobs())
        if (target.knob != nullptr && target.knob->isDepthRingShown() != active)
        {
            if (active)
                target.knob->ensureDepthRing();
            target.knob->setDepthRingVisible(active);
        }
}

void PluginProcessorEditor::releaseRingBindings()
{
    for (auto& binding : ringBindings)
        if (binding.ring != nullptr && binding.listener != nullptr)
        {
            binding.ring->removeListener(binding.listener.get());
            binding.ring->onDragStart = nullptr;
            binding.ring->onDragEnd = nullptr;
        }
    ringBindings.clear();
}

void PluginProcessorEditor::updateModulatorShapeOverlay()
{
    // The active modulator's shape on the curve view arrives with its overlay.
}
