#include "engine/SeamlessTransferFunction.h"

#include "engine/EventDrivenRenderer.h"
#include "engine/MessageThread.h"
#include "engine/VisualizerUpdateDispatcher.h"

namespace dsp_core
{
static_assert(SeamlessTransferFunction::lanePreviewSize == VisualizerUpdateDispatcher::lanePreviewSize);

struct SeamlessTransferFunction::Impl
{
    LaneMixer mixer;
    LutState lutState;
    std::unique_ptr<EventDrivenRenderer> renderer;
    std::unique_ptr<VisualizerUpdateDispatcher> dispatcher;
    std::function<void()> visualizerCallback;
    LanePreview lanePreview {};
    int previewLane = -1;
    std::vector<double> scratch = std::vector<double>(static_cast<std::size_t>(transferTableSize), 0.0);

    // Stops the renderer thread before anything it calls goes away.
    void stopUpdates()
    {
        mixer.setOnChange(nullptr);
        if (renderer != nullptr)
            renderer->setDispatcher(nullptr);
        if (dispatcher != nullptr)
        {
            dispatcher->cancelPendingUpdate();
            dispatcher->stopTimer();
            dispatcher->setRenderer(nullptr);
        }
        if (renderer != nullptr)
        {
            renderer->stop();
            renderer->cancelPendingUpdate();
            renderer->stopTimer();
        }
        dispatcher.reset();
        renderer.reset();
    }
};

SeamlessTransferFunction::SeamlessTransferFunction() : impl(std::make_unique<Impl>())
{
}

SeamlessTransferFunction::~SeamlessTransferFunction()
{
    impl->stopUpdates();
    impl->visualizerCallback = nullptr;
}

LaneMixer& SeamlessTransferFunction::getMixer() noexcept
{
    return impl->mixer;
}

const LaneMixer& SeamlessTransferFunction::getMixer() const noexcept
{
    return impl->mixer;
}

SeamlessTransferFunction::LutState& SeamlessTransferFunction::getLutState() noexcept
{
    return impl->lutState;
}

const SeamlessTransferFunction::LutState& SeamlessTransferFunction::getLutState() const noexcept
{
    return impl->lutState;
}

EventDrivenRenderer* SeamlessTransferFunction::getRenderer() noexcept
{
    return impl->renderer.get();
}

VisualizerUpdateDispatcher* SeamlessTransferFunction::getDispatcher() noexcept
{
    return impl->dispatcher.get();
}

const SeamlessTransferFunction::LanePreview& SeamlessTransferFunction::getLanePreview() const noexcept
{
    return impl->lanePreview;
}

int SeamlessTransferFunction::getPreviewLane() const noexcept
{
    return impl->previewLane;
}

void SeamlessTransferFunction::startSeamlessUpdates()
{
    auto& d = *impl;
    d.stopUpdates();

    d.renderer = std::make_unique<EventDrivenRenderer>(d.mixer, &d.lutState);
    d.dispatcher = std::make_unique<VisualizerUpdateDispatcher>(d.mixer);
    d.dispatcher->setCallback(d.visualizerCallback);
    d.dispatcher->setLanePreview(d.lanePreview.data(), &d.previewLane);

    auto* renderer = d.renderer.get();
    auto* dispatcher = d.dispatcher.get();
    {
        EventDrivenRenderer::ScopedRenderPass pass(*renderer);
        renderer->renderFull();
    }
    dispatcher->dispatchNow();
    // Only now may anything post to the dispatcher and its timer run: this may be
    // the host's thread, not the one they run on.
    // Changes also arrive from the audio thread (per-block modulation, slot automation),
    // which must post nothing: there the renderer is woken through an atomic and the
    // dispatcher's timer finds the new version.
    d.mixer.setOnChange([renderer, dispatcher] {
        renderer->triggerRender();
        if (isMessageThread())
            dispatcher->triggerAsyncUpdate();
    });

    d.dispatcher->setRenderer(renderer);
    renderer->setDispatcher(dispatcher);
    dispatcher->start();
}

double SeamlessTransferFunction::processSample(double x) const noexcept
{
    const auto& state = impl->lutState;
    if (!state.isCrossfading())
        return state.lookup(state.getFrontTable(), x);
    const double w = state.crossfadeWeight();
    return state.lookupCrossfaded(*state.getFromTable(), *state.getToTable(), x, 1.0 - w, w);
}

void SeamlessTransferFunction::processBlock(juce::AudioBuffer<double>& buffer) noexcept
{
    auto& state = impl->lutState;
    state.acquirePendingTable();

    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    auto* const* channels = buffer.getArrayOfWritePointers();
    for (int s = 0; s < numSamples; ++s)
    {
        if (state.isCrossfading())
        {
            const double w = state.crossfadeWeight();
            const auto& from = *state.getFromTable();
            const auto& to = *state.getToTable();
            for (int ch = 0; ch < numChannels; ++ch)
                channels[ch][s] = state.lookupCrossfaded(from, to, channels[ch][s], 1.0 - w, w);
            state.advanceCrossfade();
        }
        else
        {
            const auto& front = state.getFrontTable();
            for (int ch = 0; ch < numChannels; ++ch)
                channels[ch][s] = state.lookup(front, channels[ch][s]);
        }
    }
    buffer.setNotClear();
}

void SeamlessTransferFunction::renderNow()
{
    auto& d = *impl;
    // Exclude the renderer thread for the whole render; without one, this thread is the only writer.
    std::optional<EventDrivenRenderer::ScopedRenderPass> pass;
    std::optional<LaneMixer::ScopedLaneLock> lanes;
    if (d.renderer != nullptr)
        pass.emplace(*d.renderer);
    else
        lanes.emplace(d.mixer);

    const auto h = d.mixer.getVersion();
    const auto l = d.mixer.getWeightChangeCount();
    const double s = d.mixer.getScanPosition();
    d.mixer.mix(d.scratch.data());

    // A pending table that the audio thread has not taken yet is replaced; one it is
    // taking over is never written.
    auto* table = d.lutState.beginWrite(true);
    std::copy(d.scratch.begin(), d.scratch.end(), table->values.begin());
    d.lutState.publish(static_cast<int>(d.mixer.getEdgeMode()), d.mixer.isSoftClipEnabled());

    if (d.renderer != nullptr)
        d.renderer->adoptRender(d.scratch.data(), h, l, s);

    // The display belongs to the message thread. A host restoring on its own thread
    // leaves it to the dispatcher, whose timer finds the new version and shows it.
    const bool showHere = juce::MessageManager::getInstanceWithoutCreating() == nullptr || isMessageThread();
    if (showHere)
    {
        if (d.dispatcher != nullptr)
            d.dispatcher->showTable(d.scratch.data(), h);
        if (d.previewLane >= 0 && d.previewLane < d.mixer.getNumLanes())
            VisualizerUpdateDispatcher::fillLanePreview(d.mixer, d.previewLane, d.lanePreview.data());
    }

    pass.reset();
    lanes.reset();
    if (showHere && d.visualizerCallback)
        d.visualizerCallback();
}

void SeamlessTransferFunction::setVisualizerCallback(std::function<void()> callback)
{
    auto& d = *impl;
    d.visualizerCallback = std::move(callback);
    if (d.dispatcher != nullptr)
    {
        d.dispatcher->setCallback(d.visualizerCallback);
        d.dispatcher->setLanePreview(d.lanePreview.data(), &d.previewLane);
    }
}

void SeamlessTransferFunction::setPreviewLane(int index)
{
    auto& d = *impl;
    if (index == d.previewLane)
        return;
    d.previewLane = index;
    if (d.dispatcher != nullptr)
        d.dispatcher->triggerAsyncUpdate();
}
} // namespace dsp_core
