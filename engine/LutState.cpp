/*
 * Hands transfer tables from a writer thread to the audio thread for SeamlessTransferFunction,
 * using three LutTables and an atomic handOver state that moves between free, pending and taking.
 * The writer gets the back table from beginWrite, fills its values, and calls publish, which sets
 * the edge data and marks the table pending. The audio thread's acquirePendingTable then rotates
 * that table to the front and starts a crossfade from the middle table. crossfadeEnded wakes a
 * waiting writer through the registered render trigger.
 */
#include "engine/SeamlessTransferFunction.h"

#include "engine/EventDrivenRenderer.h"

#include <thread>

namespace dsp_core
{
SeamlessTransferFunction::LutState::LutState() noexcept
{
    for (auto& table : tables)
    {
        // Every table starts as the identity grid with Clamp edges, so all three hold the identity
        // curve before any publish.
        for (int i = 0; i < transferTableSize; ++i)
            table.values[static_cast<std::size_t>(i)] = gridX(i);
        table.edgeMode = static_cast<int>(LaneMixer::EdgeMode::Clamp);
        table.slopeLeft = 0.0;
        table.slopeRight = 0.0;
        table.softClipEnabled = false;
    }
}

void SeamlessTransferFunction::LutState::setSampleRate(double rate) noexcept
{
    if (!std::isfinite(rate) || rate < 0.0)
        return;
    sampleRate = rate;
    // This is 5 ms of samples, which is 240 at 48000 Hz. The min bounds the value before the int
    // conversion.
    crossfadeLength = static_cast<int>(std::min(rate * 5.0 / 1000.0, 1.0e9));
    // A shorter length can leave the running crossfade already past its end, so the crossfade is
    // ended here.
    if (crossfading.load() && crossfadePosition >= crossfadeLength)
    {
        crossfading.exchange(false);
        crossfadeEnded();
    }
}

void SeamlessTransferFunction::LutState::crossfadeEnded() noexcept
{
    // Sequentially consistent against the writer's ask-then-look: either it saw the
    // crossfade over, or it is woken here.
    if (writerWaiting.load() && writerWaiting.exchange(false))
        if (auto* trigger = freeTableTrigger.load())
            trigger->triggerRender();
}

void SeamlessTransferFunction::LutState::clearFreeTableTrigger(IRenderTrigger* trigger) noexcept
{
    // Clears the trigger only if it is still the one given, so a newer registration is kept.
    freeTableTrigger.compare_exchange_strong(trigger, nullptr);
}

void SeamlessTransferFunction::LutState::acquirePendingTable() noexcept
{
    if (handOver.load(std::memory_order_acquire) != pendingState)
        return;
    auto expected = pendingState;
    if (!handOver.compare_exchange_strong(expected, takingState, std::memory_order_acq_rel))
        return; // a writer took the table back to replace it

    const int f = frontIndex;
    const int m = middleIndex;
    const int b = backIndex;
    // While a crossfade is running, the new crossfade starts from the current mix instead of
    // jumping.
    if (crossfading.load())
    {
        // Bake what is audible now into the middle table, so the new crossfade starts from it.
        const double w = crossfadeWeight();
        auto& front = tables[static_cast<std::size_t>(f)];
        auto& middle = tables[static_cast<std::size_t>(m)];
        const auto& incoming = tables[static_cast<std::size_t>(b)];
        for (std::size_t i = 0; i < middle.values.size(); ++i)
            middle.values[i] = w * front.values[i] + (1.0 - w) * middle.values[i];
        middle.slopeLeft = w * front.slopeLeft + (1.0 - w) * middle.slopeLeft;
        middle.slopeRight = w * front.slopeRight + (1.0 - w) * middle.slopeRight;
        middle.edgeMode = incoming.edgeMode;
        middle.softClipEnabled = incoming.softClipEnabled;
        // The old front becomes the back for the next write, and the middle table keeps its index.
        frontIndex = b;
        backIndex = f;
    }
    else
    {
        // With no crossfade running, the new table goes to the front, the old front becomes the
        // fade source and the old middle is freed for writing.
        frontIndex = b;
        middleIndex = f;
        backIndex = m;
    }

    fromTable = &tables[static_cast<std::size_t>(middleIndex)];
    toTable = &tables[static_cast<std::size_t>(frontIndex)];
    crossfadePosition = 0;
    crossfading.exchange(true);
    // The release happens after the indices are set, so a writer's acquire of the free state sees
    // the new backIndex.
    handOver.store(freeState, std::memory_order_release);
}

SeamlessTransferFunction::LutTable* SeamlessTransferFunction::LutState::beginWrite(bool replacePending) noexcept
{
    for (;;)
    {
        const auto state = handOver.load(std::memory_order_acquire);
        if (state == freeState)
        {
            // Without replacePending, the writer gets nullptr while a crossfade runs.
            if (!replacePending && crossfading.load())
                return nullptr;
            return &tables[static_cast<std::size_t>(backIndex)];
        }
        if (state == pendingState)
        {
            if (!replacePending)
                return nullptr;
            auto expected = pendingState;
            // Moving pending back to free lets the writer overwrite the back table before the
            // audio thread claims it. If the audio thread won the race, the loop runs again.
            if (handOver.compare_exchange_strong(expected, freeState, std::memory_order_acq_rel))
                return &tables[static_cast<std::size_t>(backIndex)];
            continue;
        }
        // The audio thread is rotating the tables: a few microseconds at most.
        std::this_thread::yield();
    }
}

void SeamlessTransferFunction::LutState::publish(int edgeMode, bool softClipEnabled) noexcept
{
    auto& table = tables[static_cast<std::size_t>(backIndex)];
    table.edgeMode = edgeMode;
    table.softClipEnabled = softClipEnabled;
    if (edgeMode == static_cast<int>(LaneMixer::EdgeMode::Linear))
    {
        const auto& v = table.values;
        const auto clampSlope = [](double s) { return std::isfinite(s) ? std::clamp(s, -slopeLimit, slopeLimit) : 0.0; };
        // Linear edges extend with the slope of the first two and last two points, bounded by
        // slopeLimit. Non-finite slopes become 0.
        table.slopeLeft = clampSlope(v[1] - v[0]);
        table.slopeRight = clampSlope(v[transferTableSize - 1] - v[transferTableSize - 2]);
    }
    else
    {
        table.slopeLeft = 0.0;
        table.slopeRight = 0.0;
    }
    // The release store comes after every table write, so the audio thread's acquire sees a
    // complete table.
    handOver.store(pendingState, std::memory_order_release);
}
} // namespace dsp_core
