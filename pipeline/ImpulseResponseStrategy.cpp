/*
 * Loads impulse-response files off the audio thread and plays them through a convolution blended
 * with a latency-aligned dry signal. A load reads and measures the file, builds a fully prepared
 * Response and hands it over through the offered slot. process takes it through takeOffered only
 * when no switch is running, then crossfades linearly from the old response or from dry. Responses
 * the audio thread stops using go into the retired slots and are deleted by the next load, prepare
 * or the destructor, so the audio thread frees nothing. Before prepare, a load only validates the
 * file and keeps its path for prepareToPlay to build.
 */
#include "pipeline/ImpulseResponseStrategy.h"

#include <cmath>
#include <filesystem>
#include <vector>

namespace dsp_core::audio_pipeline
{
namespace
{
// Only the first 65536 samples are measured for the gain; with kMaxFftOrder 16 the FFT size 2^16
// covers exactly that many.
constexpr int kMaxAnalysedSamples = 65536;
constexpr int kMaxFftOrder = 16;
constexpr int kMaxConvolutionChannels = 2; // the convolution handles mono and stereo
constexpr double kNormalisedLevel = 0.125; // loudest channel's energy after normalising: 0.125^2
} // namespace

ImpulseResponseStrategy::ImpulseResponseStrategy()
{
    formatManager.registerBasicFormats();
}

ImpulseResponseStrategy::~ImpulseResponseStrategy()
{
    // The audio thread no longer runs here, so an offer never taken, the retired ones, the fading
    // one and the active one are all deleted.
    delete offered.exchange(nullptr);
    releaseRetired();
    delete fading;
    delete active;
}

juce::String ImpulseResponseStrategy::getPendingPath() const
{
    const std::lock_guard<std::mutex> lock(loadMutex);
    return pendingPath;
}

int ImpulseResponseStrategy::getCurrentResponseLength() const
{
    return active != nullptr ? active->convolution->getCurrentIRSize() : 0;
}

void ImpulseResponseStrategy::prepareToPlay(double sr, int block, int channels)
{
    // Holding loadMutex keeps a concurrent load from building against a half-updated rate or block
    // size; prepared false makes process return at once meanwhile.
    const std::lock_guard<std::mutex> lock(loadMutex);
    prepared.store(false);

    sampleRate = sr > 0.0 ? sr : 48000.0;
    samplesPerBlock = std::max(block, 1);
    numChannels = juce::jlimit(1, kMaxConvolutionChannels, channels);

    // Audio is stopped: everything handed over belongs to this thread again.
    releaseRetired();
    delete fading;
    fading = nullptr;
    // An offer the audio thread never took becomes active directly, with no crossfade.
    if (auto* next = offered.exchange(nullptr))
    {
        delete active;
        active = next;
    }

    bool built = false;
    // A path accepted by loadFile before prepare is built now; if building fails the path is
    // dropped and any previous response stays active.
    if (pendingPath.isNotEmpty())
    {
        const auto path = pendingPath;
        pendingPath.clear();
        if (auto response = build(path))
        {
            delete active;
            active = response.release();
            gainTarget.store(active->gain);
            loaded.store(true);
            built = true;
        }
    }
    if (! built && active != nullptr)
    {
        // Rebuilt from the response it holds, at the new rate and block size.
        active->convolution->prepare({ sampleRate, (juce::uint32) samplesPerBlock, (juce::uint32) numChannels });
    }

    workBuffer.setSize(numChannels, samplesPerBlock);
    workBuffer.clear();
    fadeBuffer.setSize(numChannels, samplesPerBlock);
    fadeBuffer.clear();

    mix.reset(sampleRate, 0.01);
    mix.setCurrentAndTargetValue(mixTarget.load());
    // Example: 48000 Hz and 0.02 s give 960 frames; fadePosition equal to fadeLength marks no
    // switch in progress.
    fadeLength = std::max(1, (int) std::floor(sampleRate * switchSeconds));
    fadePosition = fadeLength;
    fadingFromDry = false;
    // wasAudible decides in takeOffered whether the next switch fades out the old response or
    // fades in from dry.
    wasAudible = loaded.load() && active != nullptr;

    // The dry path is delayed by the convolution's reported latency so wet and dry line up; the
    // maximum delay is kept at least one sample, and process skips the delay line when latency is
    // 0.
    latency = active != nullptr ? std::max(0, active->convolution->getLatency()) : 0;
    dryDelay.prepare({ sampleRate, (juce::uint32) samplesPerBlock, (juce::uint32) numChannels });
    dryDelay.setMaximumDelayInSamples(std::max(latency, 1));
    dryDelay.setDelay((double) latency);
    dryDelay.reset();

    prepared.store(true);
}

// Clears the convolution histories and the dry delay and jumps the mix smoother to its target,
// without changing which response plays or a running fade.
void ImpulseResponseStrategy::reset()
{
    if (active != nullptr)
        active->convolution->reset();
    if (fading != nullptr)
        fading->convolution->reset();
    dryDelay.reset();
    mix.setCurrentAndTargetValue(mixTarget.load());
}

bool ImpulseResponseStrategy::analyse(const juce::String& path, double& result, juce::AudioBuffer<float>* samples,
                                      double* fileRate)
{
    // Relative paths are refused before touching the file system.
    if (! juce::File::isAbsolutePath(path))
        return false;

    const juce::File file(path);
    if (! file.existsAsFile())
        return false;
    // Asked before opening: opening a named pipe waits for a writer, forever.
    std::error_code error;
    if (! std::filesystem::is_regular_file(std::filesystem::path(path.toStdString()), error))
        return false;

    std::unique_ptr<juce::AudioFormatReader> reader(formatManager.createReaderFor(file));
    if (reader == nullptr || reader->lengthInSamples <= 0 || reader->sampleRate <= 0.0)
        return false;

    // Gain is measured on at most 65536 samples: a 100000-sample file is measured on its start,
    // while the playable copy read below may be up to maxResponseSamples long.
    const int n = (int) std::min<juce::int64>(reader->lengthInSamples, kMaxAnalysedSamples);
    juce::AudioBuffer<float> response(std::max(1, (int) reader->numChannels), n);
    response.clear();
    if (! reader->read(response.getArrayOfWritePointers(), response.getNumChannels(), 0, n))
        return false;

    if (samples != nullptr)
    {
        // What the convolution plays: the first two channels, the file's whole length up to the limit.
        const int length = (int) std::min<juce::int64>(reader->lengthInSamples, maxResponseSamples);
        // A mono file gives one channel, wider files their first two; the file's own rate is
        // returned for loadImpulseResponse alongside the samples.
        samples->setSize(juce::jlimit(1, kMaxConvolutionChannels, (int) reader->numChannels), length);
        samples->clear();
        if (! reader->read(samples->getArrayOfWritePointers(), samples->getNumChannels(), 0, length))
            return false;
        if (fileRate != nullptr)
            *fileRate = reader->sampleRate;
    }

    result = compensationGain(response, reader->sampleRate);
    return true;
}

// Builds a complete Response off the audio thread: analyse fills the gain and samples, then a
// non-uniform partitioned convolution with a 512-sample head loads them with trimming and
// normalisation on. Returns null, building nothing, when analyse fails.
std::unique_ptr<ImpulseResponseStrategy::Response> ImpulseResponseStrategy::build(const juce::String& path)
{
    juce::AudioBuffer<float> samples;
    double fileRate = 0.0;
    auto response = std::make_unique<Response>();
    if (! analyse(path, response->gain, &samples, &fileRate))
        return nullptr;

    response->convolution = std::make_unique<juce::dsp::Convolution>(juce::dsp::Convolution::NonUniform { 512 });
    response->convolution->loadImpulseResponse(std::move(samples), fileRate, juce::dsp::Convolution::Stereo::yes,
                                               juce::dsp::Convolution::Trim::yes,
                                               juce::dsp::Convolution::Normalise::yes);
    // Preparing runs the queued load on this thread, so the convolution plays the response from its first block.
    response->convolution->prepare({ sampleRate, (juce::uint32) samplesPerBlock, (juce::uint32) numChannels });
    return response;
}

// Each slot is emptied with exchange, so a response the audio thread retires at the same moment is
// either deleted now or left for the next call, never both.
void ImpulseResponseStrategy::releaseRetired()
{
    for (auto& slot : retired)
        delete slot.exchange(nullptr);
}

void ImpulseResponseStrategy::offer(std::unique_ptr<Response> response)
{
    // Draining the slots first gives the audio thread room to retire into when it takes this
    // offer.
    releaseRetired();
    // One the audio thread has not taken yet is replaced; it never played.
    delete offered.exchange(response.release());
}

bool ImpulseResponseStrategy::loadFile(const juce::String& path)
{
    const std::lock_guard<std::mutex> lock(loadMutex);
    // Before prepare there is no rate or block size to build for, so the file is only validated
    // and its path kept for prepareToPlay.
    if (! prepared.load())
    {
        double g = 1.0;
        if (! analyse(path, g))
            return false;
        pendingPath = path;
        return true;
    }

    auto response = build(path);
    if (response == nullptr)
        return false;
    const double g = response->gain;
    offer(std::move(response));
    // gainTarget reports the new gain at once, though the audio thread keeps the playing
    // response's own gain until it takes the offer.
    gainTarget.store(g);
    pendingPath.clear();
    loaded.store(true);
    return true;
}

bool ImpulseResponseStrategy::setFile(const juce::String& path)
{
    // Clearing only drops loaded: process then goes dry at once, and the active response stays in
    // place.
    if (path.isEmpty())
    {
        const std::lock_guard<std::mutex> lock(loadMutex);
        pendingPath.clear();
        loaded.store(false);
        gainTarget.store(1.0);
        return true;
    }
    return loadFile(path);
}

// True when either slot is empty; only the audio thread fills slots, so an empty slot seen here
// stays empty until retire uses it.
bool ImpulseResponseStrategy::canRetire() const noexcept
{
    for (const auto& slot : retired)
        if (slot.load(std::memory_order_acquire) == nullptr)
            return true;
    return false;
}

// A null pointer needs no slot and counts as done; on success the caller's pointer is nulled, so
// retiring the same variable again does nothing.
bool ImpulseResponseStrategy::retire(Response*& response) noexcept
{
    if (response == nullptr)
        return true;
    // Only this thread fills the slots; the loading side only empties them.
    for (auto& slot : retired)
    {
        if (slot.load(std::memory_order_acquire) == nullptr)
        {
            slot.store(response, std::memory_order_release);
            response = nullptr;
            return true;
        }
    }
    // Kept (still owned here) until a slot is free at a later block.
    return false;
}

void ImpulseResponseStrategy::takeOffered() noexcept
{
    // A switch under way finishes first, from a response or from the dry signal
    // alike: taken halfway through a fade-in, the half-faded response would jump to
    // full weight. The newest offer waits in its slot (a later load replaces it
    // there), so the last one offered is the one taken.
    if (offered.load(std::memory_order_relaxed) == nullptr || fading != nullptr || fadePosition < fadeLength)
        return;
    // With the old response audible it becomes fading and is crossfaded out; otherwise the switch
    // fades in from dry and the old response must go to a retired slot at once, so without a free
    // slot the offer waits for a later block.
    const bool fadesOut = active != nullptr && wasAudible;
    if (! fadesOut && active != nullptr && ! canRetire())
        return;
    // The exchange, not the earlier load, claims the offer; a null result leaves everything
    // unchanged.
    auto* next = offered.exchange(nullptr, std::memory_order_acq_rel);
    if (next == nullptr)
        return;

    auto* previous = active;
    active = next;
    fadePosition = 0;
    if (fadesOut)
    {
        fading = previous;
        fadingFromDry = false;
    }
    else
    {
        retire(previous);
        fadingFromDry = true;
    }
}

void ImpulseResponseStrategy::process(juce::AudioBuffer<double>& buffer)
{
    if (! prepared.load(std::memory_order_relaxed))
        return;

    // Acquire pairs with the store of loaded in loadFile, made after the offer.
    const bool wanted = loaded.load(std::memory_order_acquire);
    if (wanted)
        takeOffered();
    if (! wanted || active == nullptr)
    {
        // Dry at once; a response that was fading out is done.
        fadePosition = fadeLength;
        retire(fading);
        wasAudible = false;
        return;
    }

    // C counts channels both prepared and present; prepared channels beyond C are convolved on
    // silence, so the convolution always sees numChannels.
    const int C = std::min(numChannels, buffer.getNumChannels());
    const int n = buffer.getNumSamples();
    if (C <= 0 || n <= 0)
        return;

    mix.setTargetValue(mixTarget.load(std::memory_order_relaxed));
    auto* const* channels = buffer.getArrayOfWritePointers();
    const double activeGain = active->gain;

    // Longer blocks than prepared are convolved in prepared-size pieces.
    for (int offset = 0; offset < n; offset += samplesPerBlock)
    {
        const int len = std::min(samplesPerBlock, n - offset);
        // During a switch from a response, the old one gets the same input in fadeBuffer, so both
        // convolutions run for the crossfade.
        const bool switching = fadePosition < fadeLength;
        auto* from = switching && ! fadingFromDry ? fading : nullptr;

        for (int ch = 0; ch < numChannels; ++ch)
        {
            float* work = workBuffer.getWritePointer(ch);
            if (ch < C)
                for (int i = 0; i < len; ++i)
                    work[i] = (float) channels[ch][offset + i];
            else
                juce::FloatVectorOperations::clear(work, len);
            if (from != nullptr)
                juce::FloatVectorOperations::copy(fadeBuffer.getWritePointer(ch), work, len);
        }

        juce::dsp::AudioBlock<float> block(workBuffer.getArrayOfWritePointers(), (size_t) numChannels, (size_t) len);
        active->convolution->process(juce::dsp::ProcessContextReplacing<float>(block));
        if (from != nullptr)
        {
            juce::dsp::AudioBlock<float> old(fadeBuffer.getArrayOfWritePointers(), (size_t) numChannels, (size_t) len);
            from->convolution->process(juce::dsp::ProcessContextReplacing<float>(old));
        }

        // Per sample, m is the wet/dry mix and w the fade weight, rising by 1/fadeLength each
        // sample across blocks; with fadeLength 960, w is 1/960 on the switch's first sample and 1
        // after 960.
        for (int i = 0; i < len; ++i)
        {
            const double m = mix.getNextValue();
            double w = 1.0;
            if (fadePosition < fadeLength)
                w = (double) ++fadePosition / fadeLength;
            for (int ch = 0; ch < C; ++ch)
            {
                // The dry sample is delayed by latency per channel before blending.
                double dry = channels[ch][offset + i];
                if (latency > 0)
                {
                    dryDelay.pushSample(ch, dry);
                    dry = dryDelay.popSample(ch);
                }
                const double wet = (double) workBuffer.getSample(ch, i);
                // Example: m 0.75, activeGain 2, wet 0.1 and dry 0.4 give 0.15 + 0.1 = 0.25.
                double out = wet * activeGain * m + (1.0 - m) * dry;
                if (w < 1.0)
                {
                    const double before = from != nullptr
                                              ? (double) fadeBuffer.getSample(ch, i) * from->gain * m + (1.0 - m) * dry
                                              : dry;
                    // Linear crossfade from the old output, the old response mixed the same way or
                    // plain dry, to the new one.
                    out = before + w * (out - before);
                }
                channels[ch][offset + i] = out;
            }
        }
    }

    // The old response is retired only after its fade ends; without a free slot it stays in
    // fading, and retiring is tried again each block.
    if (fadePosition >= fadeLength)
        retire(fading);
    wasAudible = true;
}

// Picks the channel with the most energy, takes its FFT magnitudes and compares the mean power
// from 80 Hz to 5 kHz with the mean power over all bins; the gain is 20·log10(1/(0.125·t)) dB with
// t the RMS ratio, limited to -6..+18 dB.
double ImpulseResponseStrategy::compensationGain(const juce::AudioBuffer<float>& response, double fs)
{
    const int channels = response.getNumChannels();
    const int n = response.getNumSamples();
    if (channels <= 0 || n <= 0 || fs <= 0.0)
        return 1.0;

    int loudest = 0;
    double maxEnergy = -1.0;
    for (int ch = 0; ch < channels; ++ch)
    {
        double energy = 0.0;
        const float* data = response.getReadPointer(ch);
        for (int i = 0; i < n; ++i)
            energy += (double) data[i] * (double) data[i];
        if (energy > maxEnergy)
        {
            maxEnergy = energy;
            loudest = ch;
        }
    }
    // Near-silent responses get unity gain instead of a huge boost.
    if (maxEnergy < 1e-8)
        return 1.0;

    // Example: n = 1000 gives order 10 and N = 1024; below 3 samples order 1 (N = 2) is used.
    const int order = n >= 3 ? std::min(kMaxFftOrder, (int) std::ceil(std::log2((double) n))) : 1;
    const int N = 1 << order;
    // The frequency-only transform works in place and needs twice the FFT size; samples past n
    // stay zero as padding.
    std::vector<float> data((size_t) (2 * N), 0.0f);
    std::copy_n(response.getReadPointer(loudest), std::min(N, n), data.begin());
    juce::dsp::FFT(order).performFrequencyOnlyForwardTransform(data.data());

    const int half = N / 2;
    const double width = fs / N;
    // Bin width is fs/N: at 48000 Hz and N = 1024 it is 46.875 Hz, so lo = ceil(80/46.875) = 2 and
    // hi = floor(5000/46.875) = 106.
    const int lo = juce::jlimit(0, half, (int) std::ceil(80.0 / width));
    const int hi = juce::jlimit(0, half, (int) std::floor(5000.0 / width));

    double total = 0.0;
    for (int k = 0; k <= half; ++k)
        total += (double) data[(size_t) k] * (double) data[(size_t) k];
    double band = 0.0;
    for (int k = lo; k <= hi; ++k)
        band += (double) data[(size_t) k] * (double) data[(size_t) k];
    const int count = hi - lo + 1;

    const double meanTotal = total / (half + 1);
    if (count < 1 || total < 1e-20 || meanTotal < 1e-30)
        return 1.0;

    // A flat spectrum gives t = 1, so the gain is 1/0.125 = 8, about 18.06 dB, clamped to 18 dB.
    const double t = std::sqrt((band / count) / meanTotal);
    // A band with essentially no energy gets the maximum boost.
    if (kNormalisedLevel * t < 1e-9)
        return std::pow(10.0, 18.0 / 20.0);

    const double dB = juce::jlimit(-6.0, 18.0, std::max(-100.0, 20.0 * std::log10(1.0 / (kNormalisedLevel * t))));
    return std::pow(10.0, dB / 20.0);
}
} // namespace dsp_core::audio_pipeline
