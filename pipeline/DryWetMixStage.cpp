/*
 * Blends the wet stage's output with a dry copy of the same input, which passes an oversampling
 * wrapper around an identity and then a delay line so that both sides stay aligned. Blocks are
 * split into chunks of the prepared size; each chunk is stored in a history ring, copied to the
 * dry buffer and run through the dry side when the mix can be heard, processed in place by the wet
 * stage, then cross-faded sample by sample. A dry side that restarts after a stop is primed from
 * that history.
 */
#include "pipeline/DryWetMixStage.h"

namespace dsp_core::audio_pipeline
{
namespace
{
class IdentityStage : public AudioProcessingStage
{
public:
    void prepareToPlay(double, int, int) override {}
    void process(juce::AudioBuffer<double>&) override {}
    void reset() override {}
    juce::String getName() const override { return "Identity"; }
};
} // namespace

DryWetMixStage::DryWetMixStage(std::unique_ptr<AudioProcessingStage> wetStage)
    : wet(std::move(wetStage)), dryPath(std::make_unique<OversamplingWrapper>(std::make_unique<IdentityStage>(), 0))
{
    mix.setCurrentAndTargetValue(0.0);
}

void DryWetMixStage::prepareToPlay(double sampleRate, int newSamplesPerBlock, int numChannels)
{
    // At least one, so the chunk loop in process always advances.
    samplesPerBlock = juce::jmax(1, newSamplesPerBlock);
    dryBuffer.setSize(maxChannels, samplesPerBlock);
    dryBuffer.clear();
    delayBuffer.setSize(maxChannels, delayLength);
    delayBuffer.clear();
    writeIndex = 0;
    history.setSize(maxChannels, historyLength);
    history.clear();
    historyIndex = 0;
    // Counts as running after prepare, so the first audible chunk does not prime from the freshly
    // cleared history.
    dryRunning = true;
    dryPath->prepareToPlay(sampleRate, newSamplesPerBlock, numChannels);
    wet->prepareToPlay(sampleRate, newSamplesPerBlock, numChannels);
    updateDryDelay();
    // Ramps over 10 ms in whole samples, e.g. 441 steps at 44.1 kHz, starting fully wet.
    mix.reset(static_cast<int>(std::floor(sampleRate * 0.01)));
    mix.setCurrentAndTargetValue(1.0);
}

void DryWetMixStage::updateDryDelay()
{
    // The wet latency beyond the dry wrapper's, clamped to 0..delayLength-1 so the read stays
    // inside the ring; e.g. wet 70 and dry 30 give 40, and a slower dry side gives 0.
    const int difference = wet->getLatencySamples() - dryPath->getLatencySamples();
    dryDelay.store(difference < 0 ? 0 : juce::jmin(difference, juce::jmax(0, delayLength - 1)),
                   std::memory_order_release);
}

void DryWetMixStage::reset()
{
    wet->reset();
    dryPath->reset();
    dryBuffer.clear();
    delayBuffer.clear();
    writeIndex = 0;
    history.clear();
    historyIndex = 0;
}

void DryWetMixStage::process(juce::AudioBuffer<double>& buffer)
{
    // Blocks longer than prepared run in prepared-size pieces, so no stage of
    // the chain ever sees more than it was sized for.
    const int total = buffer.getNumSamples();
    // Empty blocks, or a stage never prepared (empty dry buffer), go straight to the wet stage
    // unmixed.
    if (total == 0 || dryBuffer.getNumSamples() == 0)
    {
        wet->process(buffer);
        return;
    }
    for (int start = 0; start < total; start += samplesPerBlock)
        processChunk(buffer, start, juce::jmin(samplesPerBlock, total - start));
}

void DryWetMixStage::processChunk(juce::AudioBuffer<double>& buffer, int start, int length)
{
    const int channels = buffer.getNumChannels();
    const int dryChannels = juce::jmin(channels, maxChannels);
    const bool whole = start == 0 && length == buffer.getNumSamples();

    dryPath->applyPendingFactor();
    // The dry side runs when forced, while the mix ramps, or while it rests below fully wet.
    const bool dryAudible = dryAlwaysRunning || mix.isSmoothing() || mix.getTargetValue() < 1.0;
    if (dryAudible && !dryRunning)
        primeDryPath(dryChannels);
    dryRunning = dryAudible;
    // Stored after any priming, so the history that primeDryPath reads ends just before this
    // chunk.
    remember(buffer, start, length, dryChannels);

    if (dryAudible)
    {
        for (int ch = 0; ch < dryChannels; ++ch)
        {
            if (buffer.hasBeenCleared())
                juce::FloatVectorOperations::clear(dryBuffer.getWritePointer(ch), length);
            else
                juce::FloatVectorOperations::copy(dryBuffer.getWritePointer(ch), buffer.getReadPointer(ch, start), length);
        }
        runDryPath(length, dryChannels);
    }

    if (whole)
    {
        wet->process(buffer);
    }
    else
    {
        // A view over the chunk that refers to the buffer's memory, so the wet stage writes in
        // place.
        juce::AudioBuffer<double> wetView(buffer.getArrayOfWritePointers(), channels, start, length);
        wet->process(wetView);
    }

    // At rest at 100 % the output is the wet signal as it stands.
    if (!dryAudible)
        return;
    double* const* out = buffer.getArrayOfWritePointers();
    const double* const* dry = dryBuffer.getArrayOfReadPointers();
    for (int i = 0; i < length; ++i)
    {
        // One mix step per sample, shared by all channels; m = 0.25 gives 75 % dry plus 25 % wet.
        const double m = mix.getNextValue();
        for (int ch = 0; ch < dryChannels; ++ch)
            out[ch][start + i] = (1.0 - m) * dry[ch][i] + m * out[ch][start + i];
    }
}

void DryWetMixStage::remember(const juce::AudioBuffer<double>& buffer, int start, int length, int channels)
{
    // Only the last historyLength samples matter.
    const int skipped = juce::jmax(0, length - historyLength);
    int done = skipped;
    while (done < length)
    {
        const int count = juce::jmin(length - done, historyLength - historyIndex);
        for (int ch = 0; ch < channels; ++ch)
        {
            if (buffer.hasBeenCleared())
                juce::FloatVectorOperations::clear(history.getWritePointer(ch, historyIndex), count);
            else
                juce::FloatVectorOperations::copy(history.getWritePointer(ch, historyIndex),
                                                  buffer.getReadPointer(ch, start + done), count);
        }
        historyIndex = (historyIndex + count) & (historyLength - 1);
        done += count;
    }
}

void DryWetMixStage::runDryPath(int length, int channels)
{
    if (dryPath->getActiveFactorIndex() > 0)
    {
        juce::AudioBuffer<double> dryView(dryBuffer.getArrayOfWritePointers(), channels, length);
        dryPath->process(dryView);
    }

    const int delay = dryDelay.load(std::memory_order_acquire);
    if (delay > 0)
    {
        double* const* dry = dryBuffer.getArrayOfWritePointers();
        double* const* line = delayBuffer.getArrayOfWritePointers();
        for (int i = 0; i < length; ++i)
        {
            // Reads delay samples behind the write position; adding delayLength keeps the value
            // positive before the mask, e.g. write 3 with delay 40 reads 987.
            const int read = (writeIndex + delayLength - delay) & (delayLength - 1);
            for (int ch = 0; ch < channels; ++ch)
            {
                line[ch][writeIndex] = dry[ch][i];
                dry[ch][i] = line[ch][read];
            }
            writeIndex = (writeIndex + 1) & (delayLength - 1);
        }
    }
}

void DryWetMixStage::primeDryPath(int channels)
{
    dryPath->reset();
    delayBuffer.clear();
    writeIndex = 0;

    // The history ends where the current chunk begins.
    const int length = juce::jmin(historyLength, dryDelay.load(std::memory_order_acquire) + settleLength);
    // Steps back from the current ring position with wrap-around; e.g. index 100 and length 296
    // start at 1852.
    int from = (historyIndex - length) & (historyLength - 1);
    for (int done = 0; done < length;)
    {
        const int count = juce::jmin(length - done, samplesPerBlock, historyLength - from);
        for (int ch = 0; ch < channels; ++ch)
            juce::FloatVectorOperations::copy(dryBuffer.getWritePointer(ch), history.getReadPointer(ch, from), count);
        // The primed output is overwritten later; only the state left in the wrapper and the delay
        // line matters.
        runDryPath(count, channels);
        from = (from + count) & (historyLength - 1);
        done += count;
    }
}
} // namespace dsp_core::audio_pipeline
