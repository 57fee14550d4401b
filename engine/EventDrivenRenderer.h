#pragma once

#include "engine/LaneMixer.h"
#include "engine/SeamlessTransferFunction.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace dsp_core
{
class VisualizerUpdateDispatcher;

class IRenderTrigger
{
public:
    virtual ~IRenderTrigger() = default;
    virtual void triggerRender() noexcept = 0;
};

// Background thread "QVX-LUTRenderer": mixes the lanes into the back table whenever the
// mixer's version moves, with at least minRenderIntervalMs between passes, and keeps its latest mix
// as a preview for the displays. A change that finds the back table taken (a table pending,
// or a crossfade running) is rendered as soon as the audio thread has ended its crossfade,
// which wakes this thread; the look-out timer on the rest grid only backs that up while
// no audio runs.
class EventDrivenRenderer : public juce::AsyncUpdater,
                            public juce::Timer,
                            public IRenderTrigger,
                            public juce::Thread
{
public:
    static constexpr double minRenderIntervalMs = 8.33;

    // Holds what a render pass needs, in the one order every pass takes them: the
    // mixer's lane lock, then the render lock.
    class ScopedRenderPass
    {
    public:
        explicit ScopedRenderPass(EventDrivenRenderer& r) : lanes(r.mixer), render(r.renderLock) {}

    private:
        LaneMixer::ScopedLaneLock lanes;
        std::lock_guard<std::mutex> render;
    };

    EventDrivenRenderer(LaneMixer& mixer, SeamlessTransferFunction::LutState* lutState);
    ~EventDrivenRenderer() override;

    // Wakes the thread. Safe from any thread, including the audio thread: it only
    // writes an atomic and, when the thread sleeps on it, wakes it without a lock
    // or an allocation.
    void triggerRender() noexcept override;
    void handleAsyncUpdate() override;
    void timerCallback() override;
    void run() override;

    // Signals the thread to exit and waits until it has: every wait of its loop ends on
    // the signal and a pass is short, so it is never stopped by force. Idempotent.
    void stop();

    // Mixes into the back table and marks it pending. Caller holds a ScopedRenderPass.
    void renderFull();
    // Mixes into the preview only. Caller holds a ScopedRenderPass.
    void renderPreviewOnly();
    // Records a table rendered elsewhere (the engine's immediate render) as the latest
    // render and preview. Caller holds a ScopedRenderPass.
    void adoptRender(const double* table, std::uint64_t version, std::uint64_t weightCount, double scanPosition);

    void setDispatcher(VisualizerUpdateDispatcher* d) noexcept { dispatcher.store(d); }

    // Copies the latest preview into dest (transferTableSize points); false when none
    // has been made. version receives the mixer version the preview was mixed for.
    bool copyPreview(double* dest, std::uint64_t& version) const;

    // Diagnostics: called on the rendering thread at the start of each pass that
    // renders something, with the pass start time and whether it wrote a table.
    void setPassObserver(std::function<void(double startMs, bool fullRender)> observer);

private:
    void renderPass(double startMs);
    void notifyDispatcher() noexcept;
    void storePreview(const double* table, std::uint64_t version);

    LaneMixer& mixer;
    SeamlessTransferFunction::LutState* lutState;
    std::atomic<VisualizerUpdateDispatcher*> dispatcher { nullptr };
    // Set by every wake, cleared by the thread before each pass; the thread sleeps on it.
    std::atomic<int> wakeFlag { 0 };
    std::mutex renderLock;

    std::uint64_t lastRenderedVersion = 0;
    std::uint64_t lastWeightCount = 0;
    double lastScanPosition = 0.0;
    std::uint64_t lastPreviewVersion = 0;
    double nextRenderTime = 0.0;

    mutable std::mutex previewLock;
    std::vector<double> preview;
    std::uint64_t previewVersion = 0;
    bool previewFresh = false;

    std::vector<double> scratch;
    std::mutex observerLock;
    std::function<void(double, bool)> passObserver;

    JUCE_DECLARE_NON_COPYABLE(EventDrivenRenderer)
};
} // namespace dsp_core
