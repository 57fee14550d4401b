#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <memory>

namespace dsp_core::audio_pipeline
{
// Single-producer single-consumer ring of the signal that drives the
// waveshaper: the audio thread writes, the editor reads. Channel storage only
// ever grows and lives as long as the FIFO, so a reader is never left reading
// freed memory when the FIFO is prepared again. Samples are relaxed atomics and
// a read overlapped by a prepare or reset is discarded, so such an overlap
// gives the reader nothing rather than torn data.
class AudioInputFifo
{
public:
    static constexpr int capacity = 48000;
    static constexpr int maxChannels = 8;

    AudioInputFifo() = default;

    // Sets the channel count (at most maxChannels) and empties the FIFO.
    // Call while no block is processed.
    void prepare(int numChannels);

    // Audio thread: appends the block's first channels; what does not fit is
    // dropped, nothing stored is overwritten. Returns the samples taken.
    int write(const juce::AudioBuffer<double>& block);

    // Empties the FIFO and zeroes the stored samples.
    void reset();

    // Reader: takes up to destination's length of ready samples into its first
    // channels (others get zeros). Returns the samples taken; 0 when a prepare
    // or reset emptied the FIFO meanwhile.
    int read(juce::AudioBuffer<double>& destination);

    // Reader: takes every ready sample and returns their largest magnitude.
    double readPeak();

    int getNumChannels() const { return numChannels.load(std::memory_order_acquire); }
    int getNumReady() const { return fifo.getNumReady(); }
    int getFreeSpace() const { return fifo.getFreeSpace(); }

private:
    template <typename Visitor>
    int readReady(int maxSamples, Visitor&& visit);

    juce::AbstractFifo fifo{capacity};
    std::atomic<int> numChannels{0};
    std::atomic<int> allocatedChannels{0};
    std::atomic<unsigned> generation{0};
    std::array<std::unique_ptr<std::atomic<double>[]>, maxChannels> storage;
};
} // namespace dsp_core::audio_pipeline
