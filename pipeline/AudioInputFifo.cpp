#include "pipeline/AudioInputFifo.h"

#include <algorithm>
#include <cmath>

namespace dsp_core::audio_pipeline
{
void AudioInputFifo::prepare(int newNumChannels)
{
    const int channels = juce::jlimit(0, maxChannels, newNumChannels);
    int allocated = allocatedChannels.load(std::memory_order_acquire);
    for (; allocated < channels; ++allocated)
        storage[static_cast<size_t>(allocated)] = std::make_unique<double[]>(capacity);
    allocatedChannels.store(allocated, std::memory_order_release);

    generation.fetch_add(1, std::memory_order_acq_rel);
    fifo.reset();
    numChannels.store(channels, std::memory_order_release);
}

int AudioInputFifo::write(const juce::AudioBuffer<double>& block)
{
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    fifo.prepareToWrite(block.getNumSamples(), start1, size1, start2, size2);
    const int written = size1 + size2;
    if (written <= 0)
        return 0;

    const int channels = std::min(getNumChannels(), block.getNumChannels());
    for (int ch = 0; ch < channels; ++ch)
    {
        const double* source = block.getReadPointer(ch);
        double* dest = storage[static_cast<size_t>(ch)].get();
        std::copy(source, source + size1, dest + start1);
        std::copy(source + size1, source + written, dest + start2);
    }
    fifo.finishedWrite(written);
    return written;
}

void AudioInputFifo::reset()
{
    generation.fetch_add(1, std::memory_order_acq_rel);
    fifo.reset();
    const int allocated = allocatedChannels.load(std::memory_order_acquire);
    for (int ch = 0; ch < allocated; ++ch)
        std::fill(storage[static_cast<size_t>(ch)].get(), storage[static_cast<size_t>(ch)].get() + capacity, 0.0);
}

template <typename Visitor>
int AudioInputFifo::readReady(int maxSamples, Visitor&& visit)
{
    const unsigned generationBefore = generation.load(std::memory_order_acquire);
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    fifo.prepareToRead(maxSamples, start1, size1, start2, size2);
    const int taken = size1 + size2;
    if (taken <= 0)
        return 0;

    const int channels = std::min(getNumChannels(), allocatedChannels.load(std::memory_order_acquire));
    for (int ch = 0; ch < channels; ++ch)
    {
        const double* source = storage[static_cast<size_t>(ch)].get();
        visit(ch, 0, source + start1, size1);
        visit(ch, size1, source + start2, size2);
    }
    // A prepare or reset meanwhile has emptied the FIFO: do not move its
    // read position past the new write position.
    if (generation.load(std::memory_order_acquire) == generationBefore)
        fifo.finishedRead(taken);
    return taken;
}

int AudioInputFifo::read(juce::AudioBuffer<double>& destination)
{
    destination.clear();
    return readReady(destination.getNumSamples(), [&destination](int ch, int offset, const double* source, int count) {
        if (ch < destination.getNumChannels() && count > 0)
            std::copy(source, source + count, destination.getWritePointer(ch) + offset);
    });
}

double AudioInputFifo::readPeak()
{
    double peak = 0.0;
    readReady(capacity, [&peak](int, int, const double* source, int count) {
        for (int i = 0; i < count; ++i)
            peak = std::max(peak, std::abs(source[i]));
    });
    return peak;
}
} // namespace dsp_core::audio_pipeline
