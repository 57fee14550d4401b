// Cabinet and room impulse responses, synthesised: an impulse with a few early
// reflections and a decaying noise tail, band-limited and coloured by filters.
#include "tools/factory_library/ImpulseResponses.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace factory_library
{
namespace
{
// A small generator of its own, so that the noise is the same on every run and machine.
class NoiseSource
{
public:
    // A zero seed is replaced by 1 because xorshift stays at zero forever from a zero state.
    explicit NoiseSource(juce::uint32 seed) : state(seed != 0 ? seed : 1u) {}

    // Uniform in [-1, 1).
    double next()
    {
        // A 32-bit xorshift: the state is never zero, so state / 2^31 lies in (0, 2) and the
        // result in (-1, 1).
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return double(state) / 2147483648.0 - 1.0;
    }

private:
    juce::uint32 state;
};

void applyFilter(std::vector<double>& samples, const juce::dsp::IIR::Coefficients<double>::Ptr& coefficients)
{
    // Each pass uses a fresh filter starting from silence, so every stage filters the whole buffer
    // in place, one after another.
    juce::dsp::IIR::Filter<double> filter(coefficients);
    filter.reset();
    for (auto& s : samples)
        s = filter.processSample(s);
}

std::vector<ImpulseResponseRecipe> makeImpulseResponses()
{
    std::vector<ImpulseResponseRecipe> r;
    // Every cabinet gets a tail level of 0.08 and a tail decay of a sixth of its length, e.g. 60
    // ms gives 10 ms.
    auto cab = [&r](juce::String name, double lengthMs, double hp, double hpQ, double lp, std::vector<ImpulseResponseRecipe::Peak> peaks,
                    int reflections, double spacingMs, juce::uint32 seed)
    {
        ImpulseResponseRecipe recipe;
        recipe.name = std::move(name);
        recipe.lengthMs = lengthMs;
        recipe.highPassHz = hp;
        recipe.highPassQ = hpQ;
        recipe.lowPassHz = lp;
        recipe.peaks = std::move(peaks);
        recipe.reflections = reflections;
        recipe.reflectionSpacingMs = spacingMs;
        recipe.tailLevel = 0.08;
        recipe.tailDecayMs = lengthMs / 6.0;
        recipe.seed = seed;
        r.push_back(std::move(recipe));
    };
    cab("Cab 1x10 Small Combo", 40.0, 130.0, 0.9, 4800.0, { { 1500.0, 4.0, 1.2 }, { 400.0, -2.0, 1.0 } }, 2, 0.7, 11);
    cab("Cab 1x12 Open Back", 60.0, 90.0, 1.0, 5200.0, { { 120.0, 3.0, 1.2 }, { 2400.0, 4.0, 1.5 }, { 3600.0, -6.0, 4.0 } }, 2, 1.1, 23);
    cab("Cab 1x15 Bass", 80.0, 45.0, 1.1, 3000.0, { { 80.0, 4.0, 1.0 }, { 800.0, -2.0, 0.8 } }, 2, 1.6, 37);
    cab("Cab 2x12 Bright", 60.0, 80.0, 1.0, 6500.0, { { 3200.0, 5.0, 1.4 }, { 1200.0, -2.0, 1.0 } }, 3, 0.9, 41);
    cab("Cab 4x12 Closed", 70.0, 70.0, 1.3, 4500.0, { { 100.0, 4.0, 1.2 }, { 1800.0, 3.0, 1.2 }, { 700.0, -3.0, 1.0 } }, 3, 0.6, 53);
    cab("Cab 4x12 Dark", 70.0, 65.0, 1.2, 3200.0, { { 250.0, 3.0, 1.0 }, { 2200.0, -3.0, 1.5 } }, 3, 0.6, 67);

    // Rooms share one band (100 Hz to 9 kHz), one peak, five reflections and a stronger tail of
    // 0.35; only length, decay, spacing and seed vary.
    auto room = [&r](juce::String name, double lengthMs, double decayMs, double spacingMs, juce::uint32 seed)
    {
        ImpulseResponseRecipe recipe;
        recipe.name = std::move(name);
        recipe.lengthMs = lengthMs;
        recipe.highPassHz = 100.0;
        recipe.lowPassHz = 9000.0;
        recipe.peaks = { { 3000.0, -2.0, 0.7 } };
        recipe.reflections = 5;
        recipe.reflectionSpacingMs = spacingMs;
        recipe.tailLevel = 0.35;
        recipe.tailDecayMs = decayMs;
        recipe.seed = seed;
        r.push_back(std::move(recipe));
    };
    room("Room Booth", 200.0, 35.0, 2.3, 71);
    room("Room Short", 350.0, 70.0, 4.1, 83);
    return r;
}
} // namespace

const std::vector<ImpulseResponseRecipe>& impulseResponseRecipes()
{
    // Built once on first use and kept for the program's life.
    static const auto recipes = makeImpulseResponses();
    return recipes;
}

juce::AudioBuffer<float> synthesiseImpulseResponse(const ImpulseResponseRecipe& recipe)
{
    const double rate = impulseResponseSampleRate;
    // E.g. 60 ms at 48000 Hz gives 2880 samples; anything shorter than 64 samples is raised to 64.
    const int length = juce::jmax(64, (int) std::lround(recipe.lengthMs * 0.001 * rate));
    std::vector<double> samples((size_t) length, 0.0);

    // The direct sound and its reflections off the cabinet or the walls.
    samples[0] = 1.0;
    for (int k = 1; k <= recipe.reflections; ++k)
    {
        // The spacing is stretched by 1.17, 1.34 and 1.0 in turn; e.g. a spacing of 1 ms puts
        // reflection 1 at 1.17 ms, sample 56. Reflections past the end are dropped.
        const double delayMs = recipe.reflectionSpacingMs * k * (1.0 + 0.17 * (k % 3));
        const auto at = (size_t) std::lround(delayMs * 0.001 * rate);
        if (at < samples.size())
            samples[at] += (k % 2 == 0 ? 0.45 : -0.4) * std::pow(0.62, k - 1);
    }

    // A diffuse tail.
    NoiseSource noise(recipe.seed);
    // The decay is at least one sample; the noise envelope falls to 1/e after decaySamples, and
    // sample 0 gets no noise.
    const double decaySamples = juce::jmax(1.0, recipe.tailDecayMs * 0.001 * rate);
    for (size_t i = 1; i < samples.size(); ++i)
        samples[i] += recipe.tailLevel * noise.next() * std::exp(-double(i) / decaySamples);

    using Coefficients = juce::dsp::IIR::Coefficients<double>;
    // The speaker's low resonance and its roll-off below it, the cone's roll-off on top.
    applyFilter(samples, Coefficients::makeHighPass(rate, recipe.highPassHz, recipe.highPassQ));
    // A second high-pass at 0.7 times the frequency steepens the low roll-off; the second low-pass
    // at 1.3 times does the same on top.
    applyFilter(samples, Coefficients::makeHighPass(rate, recipe.highPassHz * 0.7, 0.6));
    for (const auto& peak : recipe.peaks)
        applyFilter(samples, Coefficients::makePeakFilter(rate, peak.hz, peak.q, juce::Decibels::decibelsToGain(peak.gainDb)));
    applyFilter(samples, Coefficients::makeLowPass(rate, recipe.lowPassHz, 0.707));
    applyFilter(samples, Coefficients::makeLowPass(rate, recipe.lowPassHz * 1.3, 0.6));

    // Fade the last fifth out (half a cosine), so the response ends without a step.
    const int fade = juce::jmax(16, length / 5);
    // g runs from just under 1 down to exactly 0 at the last sample; the 64-sample minimum length
    // keeps the fade inside the buffer.
    for (int i = 0; i < fade; ++i)
    {
        const double g = 0.5 * (1.0 + std::cos(juce::MathConstants<double>::pi * (i + 1) / fade));
        samples[(size_t) (length - fade + i)] *= g;
    }

    double energy = 0.0;
    for (double s : samples)
        energy += s * s;
    // The first scale gives unit energy; if that puts the peak above 0.95 it is scaled down
    // further, leaving the energy below 1.
    double scale = energy > 0.0 ? 1.0 / std::sqrt(energy) : 1.0;
    double peak = 0.0;
    for (double s : samples)
        peak = juce::jmax(peak, std::abs(s * scale));
    if (peak > 0.95)
        scale *= 0.95 / peak;

    juce::AudioBuffer<float> buffer(1, length);
    for (int i = 0; i < length; ++i)
        buffer.setSample(0, i, (float) (samples[(size_t) i] * scale));
    return buffer;
}

juce::MemoryBlock encodeWav(const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    juce::MemoryBlock bytes;
    {
        juce::WavAudioFormat wav;
        auto stream = std::make_unique<juce::MemoryOutputStream>(bytes, false);
        // The writer takes the stream over and completes the header when it is deleted.
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(stream.get(), sampleRate, (unsigned int) buffer.getNumChannels(), 24, {}, 0));
        // On failure the stream is still owned here and deleted, and the empty block makes
        // writeFile fail.
        if (writer == nullptr)
            return {};
        // Ownership passes to the writer only after it exists; the writer is destroyed at the
        // closing brace, finishing the header before the bytes are returned.
        stream.release();
        if (!writer->writeFromAudioSampleBuffer(buffer, 0, buffer.getNumSamples()))
            return {};
    }
    return bytes;
}
} // namespace factory_library
