#pragma once

#include "engine/LaneMixer.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace dsp_core
{
class EventDrivenRenderer;

// Hands the mixed table and one lane's preview to the editor's views on the message
// thread, at most once per minDispatchIntervalMs.
class VisualizerUpdateDispatcher : public juce::AsyncUpdater, public juce::Timer
{
public:
    static constexpr double minDispatchIntervalMs = 16.67;
    // Between dispatches the timer looks for a new mixer version at about the dispatch
    // rate: changes made on the audio thread post no update of their own. After a
    // second without one it looks only on the rest grid of RestingPoller.
    static constexpr int idleIntervalMs = 17;
    static constexpr int lanePreviewSize = 1024;

    explicit VisualizerUpdateDispatcher(LaneMixer& mixer);
    ~VisualizerUpdateDispatcher() override;

    // Starts looking for new mixer versions. Everything the timer and posted updates
    // read is set up before: the plug-in is built on the host's thread, and in a
    // plug-in its message thread can be another one, so they may fire at once.
    void start();

    void setCallback(std::function<void()> callback);
    void setRenderer(EventDrivenRenderer* r) noexcept { renderer = r; }
    // The engine's lane preview (lanePreviewSize doubles) and preview lane index.
    void setLanePreview(double* preview, const int* laneIndex) noexcept;

    // Throttled dispatch (message thread).
    void handleAsyncUpdate() override;
    void timerCallback() override;
    // The timer's look for a new mixer version, for a display that refreshes anyway
    // (the editor's tick): it sees the audio thread's changes at its own pace while the
    // timer rests.
    void lookForChanges();

    // Immediate dispatch with a synchronous mix.
    void dispatchNow();

    // Shows a table mixed elsewhere as the current display, without calling the callback.
    void showTable(const double* table, std::uint64_t version);

    const std::vector<double>& getMixedTable() const noexcept { return mixedTable; }
    std::uint64_t getUpdateCounter() const noexcept { return updateCounter.load(); }
    // The counter itself, for views that redraw the table only when it moves.
    const std::atomic<std::uint64_t>& getUpdateCounterSource() const noexcept { return updateCounter; }
    std::uint64_t getLastDispatchedVersion() const noexcept { return lastDispatchedVersion; }
    double getLastDispatchTime() const noexcept { return lastDispatchTime; }

    // A lane's curve at lanePreviewSize points (missing points read as 0).
    static void fillLanePreview(const LaneMixer& mixer, int lane, double* preview);

private:
    // Returns the mixer version the displayed table belongs to.
    std::uint64_t dispatch(bool forceMix);
    int currentPreviewLane() const noexcept { return previewLane != nullptr ? *previewLane : -1; }
    bool hasChanges() const noexcept;

    LaneMixer& mixer;
    EventDrivenRenderer* renderer = nullptr;
    std::function<void()> callback;
    std::uint64_t lastDispatchedVersion = 0;
    double* lanePreview = nullptr;
    const int* previewLane = nullptr;
    int lastPreviewLane = -1;
    std::vector<double> mixedTable;
    std::atomic<std::uint64_t> updateCounter { 0 };
    double lastDispatchTime = 0.0;
    int idleMs = 0;

    JUCE_DECLARE_NON_COPYABLE(VisualizerUpdateDispatcher)
};
} // namespace dsp_core
