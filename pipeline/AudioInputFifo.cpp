/*
 * Implements a single-producer ring buffer for per-channel samples. prepare grows the per-channel
 * atomic sample arrays and empties the juce::AbstractFifo that tracks positions. write copies a
 * block into the one or two regions the AbstractFifo grants. Both readers go through readReady,
 * which hands each ready sample to a visitor and commits the read only if no prepare or reset has
 * bumped the shared generation counter meanwhile. read fills a buffer, while readPeak drains every
 * ready sample into one magnitude.
 */
#include "pipeline/AudioInputFifo.h"

#include <algorithm>
#include <cmath>

namespace dsp_core::audio_pipeline
{
void AudioInputFifo::prepare(int newNumChannels)
{
    // Out-of-range requests are clamped, so 12 becomes 8 and -1 becomes 0.
    const int channels = juce::jlimit(0, maxChannels, newNumChannels);
    int allocated = allocatedChannels.load(std::memory_order_acquire);
    // Allocation starts from the channels already allocated, so existing arrays are kept and
    // lowering the count frees nothing; with 2 allocated and 4 asked, only channels 2 and 3 are
    // created.
    for (; allocated < channels; ++allocated)
    {
        storage[static_cast<size_t>(allocated)] = std::make_unique<std::atomic<double>[]>(capacity);
        for (int i = 0; i < capacity; ++i)
            storage[static_cast<size_t>(allocated)][static_cast<size_t>(i)].store(0.0, std::memory_order_relaxed);
    }
    // The release store makes the new arrays visible to any reader that loads allocatedChannels
    // with acquire before indexing storage.
    allocatedChannels.store(allocated, std::memory_order_release);

    // The generation is bumped before the positions are reset, so a read already under way sees
    // the change and discards its samples.
    generation.fetch_add(1, std::memory_order_acq_rel);
    fifo.reset();
    numChannels.store(channels, std::memory_order_release);
}

int AudioInputFifo::write(const juce::AudioBuffer<double>& block)
{
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    // A write that wraps gets two regions: with the write position at 47900 and 256 samples free,
    // size1 is 100 at 47900 and size2 is 156 at 0.
    fifo.prepareToWrite(block.getNumSamples(), start1, size1, start2, size2);
    const int written = size1 + size2;
    // When the FIFO is full the block is dropped whole and the ready count is unchanged.
    if (written <= 0)
        return 0;

    // Block channels beyond the prepared count are ignored, and prepared channels the block lacks
    // keep whatever their slots held.
    const int channels = std::min(getNumChannels(), block.getNumChannels());
    for (int ch = 0; ch < channels; ++ch)
    {
        const double* source = block.getReadPointer(ch);
        std::atomic<double>* dest = storage[static_cast<size_t>(ch)].get();
        for (int i = 0; i < size1; ++i)
            dest[start1 + i].store(source[i], std::memory_order_relaxed);
        for (int i = 0; i < size2; ++i)
            dest[start2 + i].store(source[size1 + i], std::memory_order_relaxed);
    }
    // The samples become ready for the reader only here, after every channel has been stored.
    fifo.finishedWrite(written);
    return written;
}

void AudioInputFifo::reset()
{
    // Only allocated channels are zeroed; the generation bump makes an overlapping read return 0.
    generation.fetch_add(1, std::memory_order_acq_rel);
    fifo.reset();
    const int allocated = allocatedChannels.load(std::memory_order_acquire);
    for (int ch = 0; ch < allocated; ++ch)
        for (int i = 0; i < capacity; ++i)
            storage[static_cast<size_t>(ch)][static_cast<size_t>(i)].store(0.0, std::memory_order_relaxed);
}

template <typename Visitor>
int AudioInputFifo::readReady(int maxSamples, Visitor&& visit)
{
    // The generation is sampled before the read positions, so any prepare or reset after this
    // point is detected below.
    const unsigned generationBefore = generation.load(std::memory_order_acquire);
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    fifo.prepareToRead(maxSamples, start1, size1, start2, size2);
    const int taken = size1 + size2;
    if (taken <= 0)
        return 0;

    // The smaller count is used, so a channel count that is published ahead of its arrays never
    // indexes an unallocated channel.
    const int channels = std::min(getNumChannels(), allocatedChannels.load(std::memory_order_acquire));
    for (int ch = 0; ch < channels; ++ch)
    {
        const std::atomic<double>* source = storage[static_cast<size_t>(ch)].get();
        for (int i = 0; i < size1; ++i)
            visit(ch, i, source[start1 + i].load(std::memory_order_relaxed));
        for (int i = 0; i < size2; ++i)
            visit(ch, size1 + i, source[start2 + i].load(std::memory_order_relaxed));
    }
    // A prepare or reset meanwhile has emptied the FIFO: what was read may
    // belong to new blocks, and the read position must not pass the new write
    // position.
    if (generation.load(std::memory_order_acquire) != generationBefore)
        return 0;
    // The read position advances only when no reset intervened, so the taken samples leave the
    // FIFO just once.
    fifo.finishedRead(taken);
    return taken;
}

int AudioInputFifo::read(juce::AudioBuffer<double>& destination)
{
    // Clearing first leaves zeros in channels the FIFO lacks and past the last sample taken.
    destination.clear();
    const int taken = readReady(destination.getNumSamples(), [&destination](int ch, int index, double value) {
        if (ch < destination.getNumChannels())
            destination.setSample(ch, index, value);
    });
    // The visitor may already have written samples that were then discarded, so they are wiped.
    if (taken == 0)
        destination.clear();
    return taken;
}

double AudioInputFifo::readPeak()
{
    double peak = 0.0;
    // Asking for capacity takes everything ready; nothing ready or a discarded read gives 0.
    const int taken = readReady(capacity, [&peak](int, int, double value) { peak = std::max(peak, std::abs(value)); });
    return taken > 0 ? peak : 0.0;
}
} // namespace dsp_core::audio_pipeline
