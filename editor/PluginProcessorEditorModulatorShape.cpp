/*
 * Draws the focused modulator slot's shape over the transfer curve. The audio thread's display
 * ring for each of the two slots is copied into editor-side state, either as an LFO cycle table or
 * as an envelope history. The view is then given overlays that point into that state, each with a
 * version counter it can watch for changes. refreshModulatorDisplaySources has to run first: while
 * a slot's ring pointer is null, pulling and table building both return early.
 * updateModulatorShapeOverlay is the entry point. It hides both overlays when the slot is invalid
 * or inactive; otherwise it pulls, rebuilds the table when needed, shows one overlay and hides the
 * other.
 */
#include "editor/PluginProcessorEditor.h"
#include "editor/ParameterReading.h"

#include "pipeline/LfoStage.h"
#include "processor/PluginAudioProcessor.h"
#include "widgets/ThemeSettings.h"

#include <atomic>
#include <cmath>

// The shape of the modulator in focus over the transfer curve: one cycle of its LFO, or
// the recent history of its envelope follower.

namespace
{
// Slots count from 0 but parameter ids from 1: slotParameter(1, "_type") gives "slot2_type".
juce::String slotParameter(int slot, const char* suffix) { return "slot" + juce::String(slot + 1) + suffix; }
} // namespace

void PluginProcessorEditor::refreshModulatorDisplaySources()
{
    for (int slot = 0; slot < 2; ++slot)
        modulatorShapes[(size_t) slot].ring = &audioProcessor.getDisplayRing(slot);
}

void PluginProcessorEditor::pullModulatorDisplay(int slot)
{
    auto& state = modulatorShapes[(size_t) slot];
    if (state.ring == nullptr)
        return;
    const auto& ring = *state.ring;
    state.lfoPhase = ring.lfoPhase.load(std::memory_order_relaxed);
    state.lfoCycles = ring.lfoCycles.load(std::memory_order_relaxed);
    state.lfoSeed = (int) ring.lfoSeed.load(std::memory_order_relaxed);
    // The history is copied only when the audio thread wrote something since the last copy.
    const auto counter = ring.updateCounter.load(std::memory_order_acquire);
    if (counter == state.ringCounterSeen)
        return;
    state.ringCounterSeen = counter;
    for (size_t i = 0; i < state.history.size(); ++i)
        state.history[i] = ring.values[i].load(std::memory_order_relaxed);
    // The mask keeps the copied write index inside the ring.
    state.historyWriteIndex = ring.writeIndex.load(std::memory_order_relaxed) & dsp_core::audio_pipeline::ModulatorDisplayRing::mask;
    // Bumping the version through atomic_ref is what tells the view, which holds a pointer to it,
    // that the samples changed.
    std::atomic_ref<std::uint64_t>(state.historyVersion).fetch_add(1);
}

ui_core::WaveformVisualizer::CurveOverlay PluginProcessorEditor::makeModulatorOverlay(int slot, bool lfo, double amount)
{
    auto& state = modulatorShapes[(size_t) slot];
    const auto& theme = themeSettings;
    ui_core::WaveformVisualizer::CurveOverlay overlay;
    if (lfo)
    {
        // The overlay holds raw pointers into this slot's state, so the state has to outlive the
        // overlay in the view.
        overlay.samples = state.lfoTable.data();
        overlay.numSamples = lfoShapeTableSize;
        overlay.changeCounter = &state.lfoTableVersion;
        overlay.xMode = 0; // one cycle, left to right
        overlay.marker = &state.lfoPhase;
    }
    else
    {
        overlay.samples = state.history.data();
        overlay.numSamples = (int) state.history.size();
        overlay.changeCounter = &state.historyVersion;
        overlay.writePosition = &state.historyWriteIndex;
        overlay.xMode = 2; // a ring, the newest value at the right edge
    }
    overlay.yMode = 0;
    overlay.xMin = 10.0;
    overlay.xMax = 20000.0;
    overlay.yRange = 24.0;
    overlay.gain = (float) amount;
    // The theme's saturation scale is clamped to 0..1 before use, so a large scale cannot give an
    // invalid colour.
    overlay.lineColour = juce::Colour::fromHSV(theme.primaryHue,
                                               juce::jlimit(0.0f, 1.0f, 0.027f * theme.primarySaturationScale), 0.94f, 1.0f);
    overlay.lineWidth = 1.25f;
    overlay.lineAlpha = lfo ? 0.55f : 0.65f;
    overlay.markerColour = lfo ? overlay.lineColour : juce::Colours::white;
    overlay.markerWidth = 1.5f;
    overlay.markerAlpha = 0.85f;
    overlay.markerSpan = 0.04f;
    overlay.glow = true;
    overlay.coreColour = juce::Colours::white;
    overlay.coreWidth = 1.0f;
    overlay.visible = true;
    return overlay;
}

void PluginProcessorEditor::updateModulatorShapeOverlay()
{
    if (transferFunctionPanel == nullptr || transferFunctionPanel->getCurveView() == nullptr)
        return;
    auto* view = transferFunctionPanel->getCurveView();
    const auto hideBoth = [view]
    {
        view->setCurveOverlayVisible(envelopeOverlayId, false);
        view->setCurveOverlayVisible(lfoOverlayId, false);
    };
    const int slot = getActiveModulatorSlot();
    auto& tree = audioProcessor.getValueTreeState();
    if ((slot != 0 && slot != 1) || tree.getParameter(slotParameter(slot, "_type")) == nullptr)
    {
        hideBoth();
        return;
    }
    // A slot whose source is off moves nothing: no shape to show.
    if (slotChips[(size_t) slot] != nullptr && ! slotChips[(size_t) slot]->isActive())
    {
        hideBoth();
        return;
    }
    // A type index of 0 selects the envelope history; any other index selects the LFO table.
    const bool lfo = currentIndex(tree, slotParameter(slot, "_type")) != 0;
    const double amount = audioProcessor.getModulatorAmount(slot);
    pullModulatorDisplay(slot);
    if (lfo)
    {
        // Clearing the key forces updateLfoShapeTable to rebuild the table on every overlay
        // update.
        modulatorShapes[(size_t) slot].lfoTableKey = {};
        updateLfoShapeTable(slot);
        view->setCurveOverlay(lfoOverlayId, makeModulatorOverlay(slot, true, amount));
        view->setCurveOverlayVisible(envelopeOverlayId, false);
    }
    else
    {
        view->setCurveOverlay(envelopeOverlayId, makeModulatorOverlay(slot, false, amount));
        view->setCurveOverlayVisible(lfoOverlayId, false);
    }
}

void PluginProcessorEditor::updateLfoShapeTable(int slot)
{
    if (slot != 0 && slot != 1)
        return;
    auto& state = modulatorShapes[(size_t) slot];
    if (state.ring == nullptr)
        return;
    const int shape = currentIndex(audioProcessor.getValueTreeState(), slotParameter(slot, "_lfo_shape"));
    const int seed = state.lfoSeed;
    // The cache key uses the whole cycle count, so lfoCycles of 3.2 and 3.7 share cycle 3 and
    // produce the same table.
    const double cycle = std::floor(state.lfoCycles);
    auto& key = state.lfoTableKey;
    if (key.shape == shape && key.seed == seed && key.cycle == cycle)
        return;
    key = { shape, seed, cycle };
    for (int i = 0; i < lfoShapeTableSize; ++i)
    {
        // The phase runs from 0 at the first entry to exactly 1 at the last, so both ends of the
        // table fall on cycle edges.
        const double phase = (double) i / (lfoShapeTableSize - 1);
        state.lfoTable[(size_t) i] =
            dsp_core::audio_pipeline::LfoStage::waveform(shape, phase, phase + cycle, (std::uint32_t) seed);
    }
    std::atomic_ref<std::uint64_t>(state.lfoTableVersion).fetch_add(1);
}
