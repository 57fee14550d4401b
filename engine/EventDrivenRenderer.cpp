#include "engine/EventDrivenRenderer.h"

#include "engine/RestingPoller.h"
#include "engine/VisualizerUpdateDispatcher.h"
#include "platform/System.h"

#include <algorithm>

namespace dsp_core
{
EventDrivenRenderer::EventDrivenRenderer(LaneMixer& m, SeamlessTransferFunction::LutState* state)
    : juce::Thread("QVX-LUTRenderer"),
      mixer(m),
      lutState(state),
      preview(static_cast<std::size_t>(transferTableSize), 0.0),
      scratch(static_cast<std::size_t>(transferTableSize), 0.0)
{
    lutState->setFreeTableTrigger(this);
    startTimer(RestingPoller::msUntilNextRestPoint());
    startThread(juce::Thread::Priority::high);
}

EventDrivenRenderer::~EventDrivenRenderer()
{
    stop();
    cancelPendingUpdate();
    stopTimer();
}

void EventDrivenRenderer::stop()
{
    lutState->clearFreeTableTrigger(this);
    signalThreadShouldExit();
    notify();
    triggerRender();
    // No time limit: a thread ended by force would leave the lane lock held.
    waitForThreadToExit(-1);
}

void EventDrivenRenderer::triggerRender() noexcept
{
    // Only the first wake after a pass needs to reach the thread; later ones see the flag set.
    if (wakeFlag.exchange(1) == 0)
        wakeFlag.notify_one();
}

void EventDrivenRenderer::handleAsyncUpdate()
{
    triggerRender();
}

void EventDrivenRenderer::timerCallback()
{
    triggerRender();
    // On the pollers' rest grid: the look-out wakes the message thread with them.
    startTimer(RestingPoller::msUntilNextRestPoint());
}

void EventDrivenRenderer::setPassObserver(std::function<void(double, bool)> observer)
{
    const std::lock_guard<std::mutex> lock(observerLock);
    passObserver = std::move(observer);
}

void EventDrivenRenderer::run()
{
    while (!threadShouldExit())
    {
        wakeFlag.wait(0);
        // Cleared before the pass reads the mixer, so a change published from here on wakes the next pass.
        wakeFlag.store(0);
        if (threadShouldExit())
            break;

        // Throttle: sleep out the rest of the interval; only a stop request cuts it short.
        for (double now = platform::getMillisecondCounterHiRes(); nextRenderTime > now && !threadShouldExit();
             now = platform::getMillisecondCounterHiRes())
        {
            wait(static_cast<int>(nextRenderTime - now) + 1);
        }
        if (threadShouldExit())
            break;

        const double start = platform::getMillisecondCounterHiRes();
        {
            ScopedRenderPass pass(*this);
            renderPass(start);
        }
        // Counted from the end of the pass: a pass holds the lane lock throughout, so a pass
        // slower than the interval (many lanes, a slow machine) must still leave the editing
        // threads a whole interval to take it, or back-to-back passes starve them.
        nextRenderTime = platform::getMillisecondCounterHiRes() + minRenderIntervalMs;
    }
}

void EventDrivenRenderer::renderPass(double startMs)
{
    const auto h = mixer.getVersion();
    if (h == lastRenderedVersion)
        return;

    const auto l = mixer.getWeightChangeCount();
    const bool weightsOnly = (h - l) == (lastRenderedVersion - lastWeightCount);
    const bool observe = [this] {
        const std::lock_guard<std::mutex> lock(observerLock);
        return static_cast<bool>(passObserver);
    }();
    const auto report = [&](bool full) {
        if (!observe)
            return;
        const std::lock_guard<std::mutex> lock(observerLock);
        if (passObserver)
            passObserver(startMs, full);
    };

    if (weightsOnly && mixer.getMixerMode() == LaneMixer::MixerMode::Scan
        && mixer.getScanPosition() == lastScanPosition)
    {
        // Scan mixing ignores weights: the table cannot have changed.
        lastRenderedVersion = h;
        lastWeightCount = l;
        report(false);
        renderPreviewOnly();
        return;
    }

    // Asked before looking: a crossfade that ends between the look and the ask still wakes this thread.
    lutState->wakeWriterWhenFree();
    if (lutState->isCrossfading() || lutState->isPending())
    {
        // The back table is not free: the audio thread wakes this one when its crossfade ends.
        report(false);
        renderPreviewOnly();
        return;
    }
    lutState->stopWaitingForFreeTable();

    report(true);
    renderFull();
}

void EventDrivenRenderer::renderFull()
{
    const auto h = mixer.getVersion();
    const auto l = mixer.getWeightChangeCount();
    const double s = mixer.getScanPosition();

    auto* table = lutState->beginWrite(true);
    mixer.mix(table->values.data());
    storePreview(table->values.data(), h);
    lutState->publish(static_cast<int>(mixer.getEdgeMode()), mixer.isSoftClipEnabled());

    lastRenderedVersion = h;
    lastWeightCount = l;
    lastScanPosition = s;
    lastPreviewVersion = h;
    notifyDispatcher();
}

void EventDrivenRenderer::renderPreviewOnly()
{
    const auto v = mixer.getVersion();
    if (v == lastPreviewVersion)
        return;
    mixer.mix(scratch.data());
    storePreview(scratch.data(), v);
    lastPreviewVersion = v;
    notifyDispatcher();
}

void EventDrivenRenderer::adoptRender(const double* table, std::uint64_t version, std::uint64_t weightCount,
                                      double scanPosition)
{
    storePreview(table, version);
    lastRenderedVersion = version;
    lastWeightCount = weightCount;
    lastScanPosition = scanPosition;
    lastPreviewVersion = version;
}

void EventDrivenRenderer::storePreview(const double* table, std::uint64_t version)
{
    const std::lock_guard<std::mutex> lock(previewLock);
    std::copy(table, table + transferTableSize, preview.begin());
    previewVersion = version;
    previewFresh = true;
}

bool EventDrivenRenderer::copyPreview(double* dest, std::uint64_t& version) const
{
    const std::lock_guard<std::mutex> lock(previewLock);
    if (!previewFresh)
        return false;
    std::copy(preview.begin(), preview.end(), dest);
    version = previewVersion;
    return true;
}

void EventDrivenRenderer::notifyDispatcher() noexcept
{
    if (auto* d = dispatcher.load())
        d->triggerAsyncUpdate();
}
} // namespace dsp_core
