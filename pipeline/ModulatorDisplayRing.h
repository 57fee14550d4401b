#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace dsp_core::audio_pipeline
{
// What a modulator slot shows the editor: the envelope history and the LFO's
// position. Written by the audio thread, read by the editor without a lock;
// updateCounter tells the reader something new arrived. The other fields are
// relaxed atomics: a stale or mixed read only affects the drawing.
struct ModulatorDisplayRing
{
    static constexpr int size = 2048;
    static constexpr int mask = size - 1;

    ModulatorDisplayRing()
    {
        for (auto& v : values)
            v.store(0.0, std::memory_order_relaxed);
    }

    std::array<std::atomic<double>, size> values;
    std::atomic<int> writeIndex { 0 };
    std::atomic<std::uint64_t> updateCounter { 0 };
    std::atomic<double> lfoPhase { 0.0 };
    std::atomic<double> lfoCycles { 0.0 };
    std::atomic<std::uint32_t> lfoSeed { 0 }; // set by the LFO when it is given the ring
    std::atomic<int> type { 0 };
};
} // namespace dsp_core::audio_pipeline
