/*
 * Pushes mixed transfer tables to a visualizer at a throttled rate. A timer polls the mixer's
 * version and the selected preview lane. On a change, handleAsyncUpdate waits out the minimum
 * dispatch interval, then dispatch copies the renderer's preview or mixes the lanes into
 * mixedTable, refreshes the lane preview and runs the callback. While nothing changes, the timer
 * slows to RestingPoller's rest points.
 */
#include "engine/VisualizerUpdateDispatcher.h"

#include "engine/EventDrivenRenderer.h"
#include "engine/RestingPoller.h"
#include "platform/System.h"

#include <algorithm>

namespace dsp_core
{
VisualizerUpdateDispatcher::VisualizerUpdateDispatcher(LaneMixer& m)
    : mixer(m), mixedTable(static_cast<std::size_t>(transferTableSize), 0.0)
{
}

void VisualizerUpdateDispatcher::start()
{
    startTimer(idleIntervalMs);
}

VisualizerUpdateDispatcher::~VisualizerUpdateDispatcher()
{
    // Pending async work and the timer are stopped first so neither can run the callback while it
    // is being cleared.
    cancelPendingUpdate();
    stopTimer();
    callback = nullptr;
}

void VisualizerUpdateDispatcher::setCallback(std::function<void()> cb)
{
    callback = std::move(cb);
}

void VisualizerUpdateDispatcher::setLanePreview(double* preview, const int* laneIndex) noexcept
{
    lanePreview = preview;
    previewLane = laneIndex;
}

bool VisualizerUpdateDispatcher::hasChanges() const noexcept
{
    return mixer.getVersion() != lastDispatchedVersion || currentPreviewLane() != lastPreviewLane;
}

void VisualizerUpdateDispatcher::lookForChanges()
{
    if (hasChanges())
        handleAsyncUpdate();
}

void VisualizerUpdateDispatcher::timerCallback()
{
    if (hasChanges())
    {
        handleAsyncUpdate();
        return;
    }
    // Idle time grows by the timer interval only until it reaches restAfterMs; after that, each
    // tick reschedules the timer to the next rest point.
    if (idleMs < RestingPoller::restAfterMs)
    {
        idleMs += getTimerInterval();
        if (idleMs < RestingPoller::restAfterMs)
            return;
    }
    startTimer(RestingPoller::msUntilNextRestPoint());
}

void VisualizerUpdateDispatcher::handleAsyncUpdate()
{
    const auto v = mixer.getVersion();
    const int p = currentPreviewLane();
    if (v == lastDispatchedVersion && p == lastPreviewLane)
        return;

    const double now = platform::getMillisecondCounterHiRes();
    const double elapsed = now - lastDispatchTime;
    // When a dispatch comes too soon after the last one, the timer is rearmed for the remaining
    // time plus 1 ms, e.g. 5.6 ms left gives 6 ms.
    if (elapsed < minDispatchIntervalMs)
    {
        startTimer(static_cast<int>(minDispatchIntervalMs - elapsed) + 1);
        return;
    }

    lastDispatchTime = now;
    // Record the version the shown table was mixed for: a newer change is dispatched later.
    lastDispatchedVersion = std::min(v, dispatch(false));
    lastPreviewLane = p;
    // A dispatch resets the idle backoff and restores the normal poll interval.
    idleMs = 0;
    startTimer(idleIntervalMs);
}

void VisualizerUpdateDispatcher::dispatchNow()
{
    // Forces a fresh mix and skips the dispatch interval, but stamps the time so the next
    // throttled dispatch waits from now.
    const auto shown = dispatch(true);
    lastDispatchedVersion = shown;
    lastPreviewLane = currentPreviewLane();
    lastDispatchTime = platform::getMillisecondCounterHiRes();
}

std::uint64_t VisualizerUpdateDispatcher::dispatch(bool forceMix)
{
    std::uint64_t shownVersion = 0;
    bool copied = false;
    // The renderer's preview is preferred unless a mix is forced; its version comes back through
    // shownVersion.
    if (!forceMix && renderer != nullptr)
        copied = renderer->copyPreview(mixedTable.data(), shownVersion);
    if (!copied)
    {
        // The version is read before mixing, so a change that lands mid-mix leaves the recorded
        // version behind and is dispatched again.
        shownVersion = mixer.getVersion();
        mixer.mix(mixedTable.data());
    }
    updateCounter.fetch_add(1);

    const int p = currentPreviewLane();
    // The preview is filled only when a target buffer is set and the lane index is in range.
    if (lanePreview != nullptr && p >= 0 && p < mixer.getNumLanes())
        fillLanePreview(mixer, p, lanePreview);

    if (callback)
        callback();
    return shownVersion;
}

void VisualizerUpdateDispatcher::showTable(const double* table, std::uint64_t version)
{
    // table must hold transferTableSize values. The pending update is cancelled because the shown
    // table already matches version.
    std::copy(table, table + transferTableSize, mixedTable.begin());
    updateCounter.fetch_add(1);
    lastDispatchedVersion = version;
    lastPreviewLane = currentPreviewLane();
    lastDispatchTime = platform::getMillisecondCounterHiRes();
    cancelPendingUpdate();
}

void VisualizerUpdateDispatcher::fillLanePreview(const LaneMixer& mixer, int lane, double* preview)
{
    // The lane lock is held while the curve is read. Each preview point linearly interpolates the
    // 16384-point curve; e.g. with 256 preview points, point 1 lies at 16383/255 ≈ 64.25 and takes
    // 0.75 of index 64 plus 0.25 of index 65. Indices past the curve's size read as 0.
    const LaneMixer::ScopedLaneLock lock(mixer);
    const auto& curve = mixer.getLane(lane).curve;
    const auto size = curve.size();
    const auto read = [&](std::size_t j) { return j < size ? curve[j] : 0.0; };
    for (int k = 0; k < lanePreviewSize; ++k)
    {
        const double pos = static_cast<double>(k) / (lanePreviewSize - 1) * (transferTableSize - 1);
        const auto j = static_cast<std::size_t>(pos);
        const auto j1 = std::min<std::size_t>(j + 1, transferTableSize - 1);
        const double f = pos - static_cast<double>(j);
        preview[k] = (1.0 - f) * read(j) + f * read(j1);
    }
}
} // namespace dsp_core
