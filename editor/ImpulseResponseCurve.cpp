#include "editor/ImpulseResponseCurve.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

namespace impulse_response_curve
{
namespace
{
// A file stream that reads nothing more once it is cancelled: a reader walking the
// file's header, or reading its samples, then sees the end of the file at once.
class CancellableFileStream final : public juce::InputStream
{
public:
    CancellableFileStream(const juce::File& file, const std::atomic<bool>* cancelledFlag)
        : in(file), cancelled(cancelledFlag)
    {
    }

    bool openedOk() const { return in.openedOk(); }

    juce::int64 getTotalLength() override { return in.getTotalLength(); }
    bool isExhausted() override { return isCancelled() || in.isExhausted(); }
    int read(void* destination, int maxBytes) override { return isCancelled() ? 0 : in.read(destination, maxBytes); }
    juce::int64 getPosition() override { return in.getPosition(); }
    bool setPosition(juce::int64 position) override { return ! isCancelled() && in.setPosition(position); }

private:
    bool isCancelled() const { return cancelled != nullptr && cancelled->load(std::memory_order_relaxed); }

    juce::FileInputStream in;
    const std::atomic<bool>* cancelled;
};

// The reader of the first format that takes the file's extension, as the manager picks
// one for a file, over a stream that ends when the read is cancelled.
std::unique_ptr<juce::AudioFormatReader> createCancellableReader(juce::AudioFormatManager& formats,
                                                                 const juce::File& file,
                                                                 const std::atomic<bool>* cancelled)
{
    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
    {
        auto* format = formats.getKnownFormat(i);
        if (! format->canHandleFile(file))
            continue;
        auto stream = std::make_unique<CancellableFileStream>(file, cancelled);
        if (! stream->openedOk())
            return nullptr;
        if (auto* reader = format->createReaderFor(stream.release(), true))
            return std::unique_ptr<juce::AudioFormatReader>(reader);
    }
    return nullptr;
}
} // namespace

int fftSizeFor(int sampleCount)
{
    if (sampleCount <= 4096)
        return 4096;
    int size = 8192;
    while (size < sampleCount && size < maxFrames)
        size *= 2;
    return size;
}

bool readCurve(juce::AudioFormatManager& formats, const juce::String& path, const double* frequencies, double* out,
               int pointCount, const std::atomic<bool>* cancelled)
{
    auto flat = [&]
    {
        if (out != nullptr && pointCount > 0)
            std::fill(out, out + pointCount, 0.0);
        return false;
    };
    if (path.isEmpty() || ! juce::File::isAbsolutePath(path))
        return flat();
    const juce::File file(path);
    // Asked before opening: opening a pipe waits for a writer.
    std::error_code error;
    if (! std::filesystem::is_regular_file(std::filesystem::path(path.toStdString()), error))
        return flat();
    const auto reader = createCancellableReader(formats, file, cancelled);
    if (reader == nullptr || reader->lengthInSamples <= 0 || ! (reader->sampleRate > 0.0) || reader->numChannels < 1)
        return flat();

    const int frames = (int) std::min<juce::int64>(reader->lengthInSamples, maxFrames);
    const int channels = reader->numChannels == 1 ? 1 : 2;
    juce::AudioBuffer<float> buffer(channels, frames);
    buffer.clear();
    if (! reader->read(&buffer, 0, frames, 0, true, channels > 1))
        return flat();
    if (cancelled != nullptr && cancelled->load())
        return flat();

    // The average of left and right; a mono file is its own right channel.
    std::vector<float> mono((size_t) frames);
    const float* left = buffer.getReadPointer(0);
    const float* right = buffer.getReadPointer(channels - 1);
    for (int i = 0; i < frames; ++i)
        mono[(size_t) i] = (left[i] + right[i]) * 0.5f;
    computeImpulseResponseCurve(mono.data(), frames, reader->sampleRate, frequencies, out, pointCount);
    return true;
}
} // namespace impulse_response_curve

void computeImpulseResponseCurve(const float* samples, int n, double sampleRate, const double* f, double* out, int count)
{
    using namespace impulse_response_curve;
    if (samples == nullptr || n < 1 || ! (sampleRate > 0.0) || f == nullptr)
    {
        if (out != nullptr && count > 0)
            std::fill(out, out + count, 0.0);
        return;
    }
    if (out == nullptr || count < 1)
        return;

    const int N = fftSizeFor(n);
    const int order = (int) std::lround(std::log2((double) N));
    std::vector<float> buffer((size_t) (2 * N), 0.0f);
    // A sample that is not a number counts as silence, so one bad value cannot blank the curve.
    std::transform(samples, samples + std::min(N, n), buffer.begin(),
                   [](float s) { return std::isfinite(s) ? s : 0.0f; });
    juce::dsp::FFT(order).performRealOnlyForwardTransform(buffer.data(), false);

    const int half = N / 2;
    std::vector<double> power((size_t) half + 1);
    for (int k = 0; k <= half; ++k)
    {
        const double re = buffer[(size_t) (2 * k)], im = buffer[(size_t) (2 * k + 1)];
        power[(size_t) k] = re * re + im * im;
    }

    // Power at each display frequency, read between the two nearest bins.
    std::vector<double> db((size_t) count, floorDb);
    const double binWidth = sampleRate / N, nyquist = sampleRate * 0.5;
    for (int j = 0; j < count; ++j)
    {
        if (! (f[j] > 0.0 && f[j] < nyquist))
            continue;
        const double pos = f[j] / binWidth;
        const int l = (int) std::floor(pos);
        const int i1 = l >= 1 ? std::min(l, half) : 1;
        const int i2 = l >= 1 ? std::min(i1 + 1, half) : std::min(2, half);
        const double t = juce::jlimit(0.0, 1.0, pos - l);
        const double value = (1.0 - t) * power[(size_t) i1] + t * power[(size_t) i2];
        db[(size_t) j] = 10.0 * std::log10(std::max(value, 1.0e-12));
    }

    // A triangular window about a twelfth of an octave to each side.
    int w = 1;
    if (count >= 2)
    {
        const double octavesPerPoint = std::log2(f[count - 1] / f[0]) / (count - 1);
        if (octavesPerPoint > 0.0)
            w = std::max(1, (int) std::lround((1.0 / 12.0) / octavesPerPoint));
    }
    for (int j = 0; j < count; ++j)
    {
        double sum = 0.0, weights = 0.0;
        for (int k = std::max(0, j - w); k <= std::min(count - 1, j + w); ++k)
        {
            const double weight = 1.0 - std::abs(k - j) / (double) (w + 1);
            sum += weight * db[(size_t) k];
            weights += weight;
        }
        out[j] = weights > 0.0 ? sum / weights : db[(size_t) j];
    }

    const double peak = *std::max_element(out, out + count);
    for (int j = 0; j < count; ++j)
        out[j] = std::max(out[j] - peak, floorDb);
}
