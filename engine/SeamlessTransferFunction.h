#pragma once

#include "engine/LaneMixer.h"
#include "engine/TableGrid.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace dsp_core
{
class EventDrivenRenderer;
class IRenderTrigger;
class VisualizerUpdateDispatcher;

// Catmull-Rom interpolation between p1 (t = 0) and p2 (t = 1).
inline double catmullRom(double p0, double p1, double p2, double p3, double t) noexcept
{
    return 0.5
           * (2.0 * p1 + (p2 - p0) * t + (2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3) * t * t
              + (-p0 + 3.0 * p1 - 3.0 * p2 + p3) * t * t * t);
}

// The processor's handle on the transfer-function engine: the lane mixer, the table
// that the audio path reads, the background renderer and the display dispatcher.
class SeamlessTransferFunction
{
public:
    struct LutTable
    {
        std::array<double, transferTableSize> values {};
        int edgeMode = static_cast<int>(LaneMixer::EdgeMode::Clamp);
        double slopeLeft = 0.0;  // Linear mode: change per step left of point 0
        double slopeRight = 0.0; // Linear mode: change per step right of the last point
        bool softClipEnabled = false;
    };

    // Three tables in rotation (front plays, middle fades out, back is free for the
    // writer), handed to the audio thread without a lock, and the lookups.
    //
    // Hand-over: a writer (renderer thread or message thread, one at a time) claims the
    // back table with beginWrite, fills it and calls publish; the audio thread takes it
    // over in acquirePendingTable and crossfades to it. The writer and the audio thread
    // exchange ownership of the back table through one atomic state, so neither can
    // touch a table the other owns.
    class LutState
    {
    public:
        static constexpr double kneeThreshold = 0.95;
        static constexpr double kneeWidth = 3.14159265358979323846 / 40.0;
        static constexpr double kneeEnd = kneeThreshold + kneeWidth;
        static constexpr double kneeHeight = 1.0 - kneeThreshold;
        static constexpr double inverseKneeWidth = 40.0 / 3.14159265358979323846;
        static constexpr double linearLimit = 15.848931924611135; // 10^1.2
        static constexpr double slopeLimit = 16.0;

        LutState() noexcept;

        // Reading (audio thread; no lock, no allocation)
        double softClip(double x) const noexcept;
        double lookup(const LutTable& table, double x) const noexcept;
        double slope(const LutTable& table, double x) const noexcept;
        double lookupCrossfaded(const LutTable& from, const LutTable& to, double x, double weightFrom,
                                double weightTo) const noexcept;
        double crossfadeWeight() const noexcept;
        void advanceCrossfade() noexcept;

        // Taking over a pending table (audio thread, once per block).
        void acquirePendingTable() noexcept;

        // Crossfade timing; called while audio is stopped. Non-finite or negative rates are ignored.
        void setSampleRate(double rate) noexcept;

        // Writers. beginWrite returns the back table when the writer may fill it, or null:
        // without replacePending it refuses while a table is pending or a crossfade runs;
        // with it, it takes back a pending table that the audio thread has not taken yet.
        LutTable* beginWrite(bool replacePending) noexcept;
        // Stamps the claimed back table (edge mode, soft clip, end slopes) and marks it pending.
        void publish(int edgeMode, bool softClipEnabled) noexcept;

        // A writer that found the back table taken (pending, or a crossfade running) asks
        // to be woken once it is free again: the audio thread, when its crossfade ends,
        // wakes whoever setFreeTableTrigger named (lock-free; never more than once per ask).
        // Asked before the writer looks at the state, so that a crossfade ending in
        // between still wakes it.
        void setFreeTableTrigger(IRenderTrigger* trigger) noexcept { freeTableTrigger.store(trigger); }
        // Clears the trigger if it is still the given one.
        void clearFreeTableTrigger(IRenderTrigger* trigger) noexcept;
        void wakeWriterWhenFree() noexcept { writerWaiting.store(true); }
        void stopWaitingForFreeTable() noexcept { writerWaiting.store(false); }

        bool isPending() const noexcept { return handOver.load(std::memory_order_acquire) == pendingState; }
        bool isCrossfading() const noexcept { return crossfading.load(); }

        const LutTable& getFrontTable() const noexcept { return tables[static_cast<std::size_t>(frontIndex)]; }
        const LutTable& getTable(int index) const noexcept { return tables[static_cast<std::size_t>(std::clamp(index, 0, 2))]; }
        const LutTable* getFromTable() const noexcept { return fromTable; }
        const LutTable* getToTable() const noexcept { return toTable; }
        int getFrontIndex() const noexcept { return frontIndex; }
        int getMiddleIndex() const noexcept { return middleIndex; }
        int getBackIndex() const noexcept { return backIndex; }
        double getSampleRate() const noexcept { return sampleRate; }
        int getCrossfadeLength() const noexcept { return crossfadeLength; }
        int getCrossfadePosition() const noexcept { return crossfadePosition; }

    private:
        static constexpr std::uint8_t freeState = 0;
        static constexpr std::uint8_t pendingState = 1;
        static constexpr std::uint8_t takingState = 2;

        double readPoint(const LutTable& table, int edgeMode, int j) const noexcept;
        // Table position of x, sanitised; false for NaN.
        static bool position(double x, int& index, double& fraction) noexcept;
        // The soft knee when enabled, then the table position.
        bool locate(bool softClipEnabled, double x, int& index, double& fraction) const noexcept
        {
            return position(softClipEnabled ? softClip(x) : x, index, fraction);
        }
        // Linear mode (and unknown modes) turn non-finite results into 0 and limit the rest.
        static double limit(int edgeMode, double y) noexcept
        {
            if (edgeMode == static_cast<int>(LaneMixer::EdgeMode::Clamp)
                || edgeMode == static_cast<int>(LaneMixer::EdgeMode::Mirror))
                return y;
            return std::isfinite(y) ? std::clamp(y, -linearLimit, linearLimit) : 0.0;
        }

        std::array<LutTable, 3> tables;
        int frontIndex = 0;
        int middleIndex = 1;
        int backIndex = 2;
        std::atomic<std::uint8_t> handOver { freeState };
        double sampleRate = 44100.0;
        int crossfadeLength = 441;
        int crossfadePosition = 0;
        std::atomic<bool> crossfading { false };
        LutTable* fromTable = nullptr;
        LutTable* toTable = nullptr;
        std::atomic<bool> writerWaiting { false };
        std::atomic<IRenderTrigger*> freeTableTrigger { nullptr };

        // The back table is free again: wakes a writer that asked.
        void crossfadeEnded() noexcept;
    };

    static constexpr int lanePreviewSize = 1024;
    using LanePreview = std::array<double, lanePreviewSize>;

    SeamlessTransferFunction();
    ~SeamlessTransferFunction();

    // Starts the renderer thread and the display dispatcher and renders the first table.
    void startSeamlessUpdates();

    // Audio thread
    double processSample(double x) const noexcept;
    void processBlock(juce::AudioBuffer<double>& buffer) noexcept;

    // Message thread
    void renderNow();
    void setVisualizerCallback(std::function<void()> callback);
    void setPreviewLane(int index);

    void setSampleRate(double rate) noexcept { getLutState().setSampleRate(rate); }

    LaneMixer& getMixer() noexcept;
    const LaneMixer& getMixer() const noexcept;
    LutState& getLutState() noexcept;
    const LutState& getLutState() const noexcept;
    // Null until startSeamlessUpdates.
    EventDrivenRenderer* getRenderer() noexcept;
    VisualizerUpdateDispatcher* getDispatcher() noexcept;
    const LanePreview& getLanePreview() const noexcept;
    int getPreviewLane() const noexcept;

    struct Impl;

private:
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE(SeamlessTransferFunction)
};

//==============================================================================
inline double SeamlessTransferFunction::LutState::softClip(double x) const noexcept
{
    if (std::isnan(x))
        return x; // the lookups turn NaN into silence
    const double s = x >= 0.0 ? 1.0 : -1.0;
    const double a = std::abs(x);
    if (a <= kneeThreshold)
        return x;
    if (a >= kneeEnd)
        return s;
    return s * (kneeThreshold + kneeHeight * std::sin((a - kneeThreshold) * inverseKneeWidth * 1.5707963267948966));
}

inline bool SeamlessTransferFunction::LutState::position(double x, int& index, double& fraction) noexcept
{
    if (std::isnan(x))
        return false;
    // Far inputs are limited before the int conversion; every edge mode reads the same
    // there (clamped, folded, or beyond the linear limit).
    const double pos = std::clamp((x + 1.0) * 0.5 * (transferTableSize - 1), -1.0e9, 1.0e9);
    index = static_cast<int>(pos);
    fraction = pos - index;
    return true;
}

inline double SeamlessTransferFunction::LutState::readPoint(const LutTable& table, int edgeMode, int j) const noexcept
{
    constexpr int last = transferTableSize - 1;
    if (j >= 0 && j <= last)
        return table.values[static_cast<std::size_t>(j)];
    if (edgeMode == static_cast<int>(LaneMixer::EdgeMode::Clamp))
        return table.values[static_cast<std::size_t>(j < 0 ? 0 : last)];
    if (edgeMode == static_cast<int>(LaneMixer::EdgeMode::Mirror))
    {
        constexpr int period = 2 * last;
        int m = ((j % period) + period) % period;
        if (m > last)
            m = period - m;
        return table.values[static_cast<std::size_t>(m)];
    }
    if (j < 0)
        return table.values[0] + j * table.slopeLeft;
    return table.values[static_cast<std::size_t>(last)] + (j - last) * table.slopeRight;
}

inline double SeamlessTransferFunction::LutState::lookup(const LutTable& table, double x) const noexcept
{
    int i = 0;
    double t = 0.0;
    if (!locate(table.softClipEnabled, x, i, t))
        return 0.0;
    const int mode = table.edgeMode;
    double y;
    if (i >= 1 && i + 2 < transferTableSize)
    {
        const double* v = table.values.data() + (i - 1);
        y = catmullRom(v[0], v[1], v[2], v[3], t);
    }
    else
    {
        y = catmullRom(readPoint(table, mode, i - 1), readPoint(table, mode, i), readPoint(table, mode, i + 1),
                       readPoint(table, mode, i + 2), t);
    }
    return limit(mode, y);
}

inline double SeamlessTransferFunction::LutState::slope(const LutTable& table, double x) const noexcept
{
    if (std::isnan(x))
        return 0.0;
    double k = 1.0;
    if (table.softClipEnabled)
    {
        const double a = std::abs(x);
        if (a <= kneeThreshold)
            k = 1.0;
        else if (a >= kneeEnd)
            k = 0.0;
        else
            k = std::cos((a - kneeThreshold) * inverseKneeWidth * 1.5707963267948966);
        x = softClip(x);
    }
    int i = 0;
    double t = 0.0;
    if (!position(x, i, t))
        return 0.0;
    const int mode = table.edgeMode;
    const double p0 = readPoint(table, mode, i - 1);
    const double p1 = readPoint(table, mode, i);
    const double p2 = readPoint(table, mode, i + 1);
    const double p3 = readPoint(table, mode, i + 2);
    const double dydt = 0.5 * ((p2 - p0) + 2.0 * (2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3) * t
                               + 3.0 * (-p0 + 3.0 * p1 - 3.0 * p2 + p3) * t * t);
    const double result = dydt * 8191.5 * k;
    return std::isfinite(result) ? result : 0.0;
}

inline double SeamlessTransferFunction::LutState::lookupCrossfaded(const LutTable& from, const LutTable& to, double x,
                                                                   double weightFrom, double weightTo) const noexcept
{
    int i = 0;
    double t = 0.0;
    if (!locate(to.softClipEnabled, x, i, t))
        return 0.0;
    const int mode = to.edgeMode;
    double p[4];
    if (i >= 1 && i + 2 < transferTableSize)
    {
        const double* a = from.values.data() + (i - 1);
        const double* b = to.values.data() + (i - 1);
        for (int k = 0; k < 4; ++k)
            p[k] = weightFrom * a[k] + weightTo * b[k];
    }
    else
    {
        for (int k = 0; k < 4; ++k)
            p[k] = weightFrom * readPoint(from, mode, i - 1 + k) + weightTo * readPoint(to, mode, i - 1 + k);
    }
    return limit(mode, catmullRom(p[0], p[1], p[2], p[3], t));
}

inline double SeamlessTransferFunction::LutState::crossfadeWeight() const noexcept
{
    if (crossfadeLength <= 0)
        return 1.0;
    const double d = std::clamp(static_cast<double>(crossfadePosition) / static_cast<double>(crossfadeLength), 0.0, 1.0);
    return (3.0 - 2.0 * d) * d * d;
}

inline void SeamlessTransferFunction::LutState::advanceCrossfade() noexcept
{
    if (!crossfading.load(std::memory_order_relaxed))
        return;
    ++crossfadePosition;
    if (crossfadePosition >= crossfadeLength)
    {
        crossfading.exchange(false);
        crossfadeEnded();
    }
}
} // namespace dsp_core
