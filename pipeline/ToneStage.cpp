/*
 * Holds every tone filter in a table indexed by type number, and runs only the selected one.
 * setParameters sends each parameter to every strategy and copies it into atomic fields for the
 * editor. prepareToPlay and reset reach all strategies. A log-spaced frequency grid for drawing
 * the response is built once at construction.
 */
#include "pipeline/ToneStage.h"

#include <cmath>

namespace dsp_core::audio_pipeline
{
namespace
{
// Each display field is stored and loaded on its own. A snapshot may therefore mix values from two
// different blocks.
constexpr auto relaxed = std::memory_order_relaxed;
}

ToneStage::ToneStage()
{
    // The array position is the type number, so the order here fixes what each type means. Slot 0
    // is empty, so type 0 maps to no filter.
    strategies = { nullptr,    &lowpass12,  &lowpass24,  &lowShelf,  &highShelf,      &smile,
                   &bell,      &hysteresis, &highpass12, &highpass24, &impulseResponse };

    const double lo = std::log10(10.0);
    const double hi = std::log10(20000.0);
    for (int i = 0; i < displayPoints; ++i)
        displayFrequencies[(size_t) i] = std::pow(10.0, lo + (double) i / (displayPoints - 1) * (hi - lo));
    // Pins the top point to exactly 20 kHz, whatever rounding pow leaves.
    displayFrequencies.back() = 20000.0;
    for (auto& v : displayResponse)
        v.store(0.0, relaxed);
}

ToneFilterStrategy* ToneStage::getStrategy(int toneType)
{
    // Zero, negative or too-large types give nullptr, never an index into the table.
    return toneType > 0 && toneType < numTypes ? strategies[(size_t) toneType] : nullptr;
}

void ToneStage::prepareToPlay(double sampleRate, int samplesPerBlock, int numChannels)
{
    // Starts at 1 so the empty slot 0 is never dereferenced.
    for (int t = 1; t < numTypes; ++t)
        strategies[(size_t) t]->prepareToPlay(sampleRate, samplesPerBlock, numChannels);
    // Marks the current type as already switched in, so the first block after preparing does not
    // reset it again.
    lastType = type;
    display.sampleRate.store(sampleRate, relaxed);
}

void ToneStage::process(juce::AudioBuffer<double>& buffer)
{
    auto* strategy = getStrategy(type);
    if (! active || strategy == nullptr)
        return;

    // Only a change of type resets the filter. Parameter changes within one type keep its state.
    if (type != lastType)
    {
        // A filter switched in starts from silence rather than from stale state.
        strategy->reset();
        lastType = type;
    }
    strategy->process(buffer);
}

void ToneStage::reset()
{
    for (int t = 1; t < numTypes; ++t)
        strategies[(size_t) t]->reset();
}

void ToneStage::setParameters(int newType, double cutoff, double resonance, double gain, float fat,
                              float lowShelfRatio, float Q, double irMix, float choke)
{
    type = newType;
    const auto each = [this](auto&& fn)
    {
        for (int t = 1; t < numTypes; ++t)
            fn(*strategies[(size_t) t]);
    };

    each([&](ToneFilterStrategy& s) { s.setCutoff(cutoff); });
    display.cutoff.store(cutoff, relaxed);

    // The user value is clamped to 0..1 and sent on as 0..3.5. The display keeps the 0..1 value.
    const double r = juce::jlimit(0.0, 1.0, resonance);
    each([&](ToneFilterStrategy& s) { s.setResonance(3.5 * r); });
    display.resonance.store(r, relaxed);

    each([&](ToneFilterStrategy& s) { s.setFat(fat); });
    display.fat.store(fat, relaxed);

    each([&](ToneFilterStrategy& s) { s.setGain(gain); });
    display.gain.store(gain, relaxed);

    each([&](ToneFilterStrategy& s) { s.setLowShelfRatio(lowShelfRatio); });
    display.lowShelfRatio.store(lowShelfRatio, relaxed);

    each([&](ToneFilterStrategy& s) { s.setQ(Q); });
    display.q.store(Q, relaxed);

    // Only the impulse-response strategy takes a mix, so it is set directly rather than through
    // each.
    impulseResponse.setMixTarget(irMix);

    each([&](ToneFilterStrategy& s) { s.setChoke(choke); });
    display.choke.store(choke, relaxed);

    // Type 7 is the hysteresis slot, so it never counts as active and process leaves the audio
    // alone for it.
    active = type != 0 && type != 7 && getStrategy(type) != nullptr;
}

bool ToneStage::setImpulseResponseFile(const juce::String& path)
{
    return impulseResponse.setFile(path);
}

ToneStage::DisplaySettings ToneStage::getDisplaySettings() const
{
    DisplaySettings s;
    s.cutoff = display.cutoff.load(relaxed);
    s.resonance = display.resonance.load(relaxed);
    s.gain = display.gain.load(relaxed);
    s.fat = display.fat.load(relaxed);
    s.lowShelfRatio = display.lowShelfRatio.load(relaxed);
    s.q = display.q.load(relaxed);
    s.choke = display.choke.load(relaxed);
    s.sampleRate = display.sampleRate.load(relaxed);
    return s;
}
} // namespace dsp_core::audio_pipeline
