/*
 * Draws a glow behind a path at half resolution, kept in a per-State accumulation image that fades
 * over successive renders. Each render decays that image, strokes the path into a reusable scratch
 * trace, adds it with a strength-dependent weight and blurs with three rounds of 3-tap averages
 * across and down, then doubles it with quarter-pixel bilinear weights into a full-size image
 * drawn at the glow rectangle's whole-pixel position. State remembers the last traced path,
 * colour, width and strength and whether the last traced render left the image byte for byte
 * unchanged; once it has, later renders only redraw the cached full-size image. Byte passes come
 * in scalar and SSE2 forms computing the same per-byte formulas; scratch buffers are per thread,
 * while phase times and the image count are globals.
 */
#include "widgets/GlowRenderer.h"

#include "platform/System.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <cmath>
#include <vector>

namespace ui_core
{
namespace
{
// Example: a byte of 200 becomes 200 * 198 >> 8 = 154, about 77% kept per render.
constexpr int decayFactor = 198;      // per frame, out of 256
// Paired with _mm_mulhi_epu16, whose kept high 16 bits of the product are the >> 16.
constexpr int divideByThree = 21846;  // (sum * 21846) >> 16 == sum / 3 for sums up to 765

enum Phase
{
    phaseDecay,
    phaseTrace,
    phaseAccumulate,
    phaseBlur,
    phaseComposite,
    phaseBlurTail,
    phaseCompositeTail,
    phaseInnerBloom
};

// Indexed by Phase, so the order must match the enum.
const char* const phaseNames[GlowRenderer::numPhases] = {
    "decay", "trace render", "accumulate", "stackblur (phosphor)", "composite phosphor",
    "stackblur (tail)", "composite tail", "inner bloom (12-pass)"
};

// One set of totals for every State and thread.
GlowRenderer::PhaseTimes phaseTimes;
int imagesMade = 0;

// Reused across renders and only grown, so a steady render allocates nothing.
struct Scratch
{
    juce::Image trace;
    std::vector<std::uint8_t> rowA, rowB;

    // Grows to the larger of old and requested sizes and never shrinks, so it can exceed the
    // current glow; callers clear and clip to the w by h corner.
    juce::Image& traceImage(int w, int h)
    {
        if (! trace.isValid() || trace.getWidth() < w || trace.getHeight() < h)
            ++imagesMade, trace = juce::Image(juce::Image::ARGB, std::max(w, trace.isValid() ? trace.getWidth() : 0),
                                std::max(h, trace.isValid() ? trace.getHeight() : 0), true,
                                juce::SoftwareImageType());
        return trace;
    }

    // upsample uses rowA alone, for three expanded rows.
    void growRows(size_t bytes)
    {
        if (rowA.size() < bytes)
            rowA.resize(bytes);
        if (rowB.size() < bytes)
            rowB.resize(bytes);
    }
};

Scratch& scratch()
{
    // thread_local, so renders on different threads never share buffers.
    thread_local Scratch s;
    return s;
}

double nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

// Maps plot coordinates into the half-resolution image: x goes to (x - glowRect.x) / 2. Example:
// with glowRect at x = 10, x = 30 lands at 10.
juce::AffineTransform halfResolution(juce::Rectangle<float> glowRect)
{
    return juce::AffineTransform(0.5f, 0.0f, -0.5f * glowRect.getX(), 0.0f, 0.5f, -0.5f * glowRect.getY());
}

// The transform also halves the stroke, so width is given in plot units.
void strokeTrace(juce::Graphics& g, const juce::Path& path, juce::Colour colour, float width,
                 juce::Rectangle<float> glowRect)
{
    g.setColour(colour);
    g.strokePath(path,
                 juce::PathStrokeType(width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
                 halfResolution(glowRect));
}

template <typename RowFn>
void forEachRow(juce::Image& image, RowFn&& fn)
{
    // Each row is passed as its first byte, its length width * pixelStride in bytes, and its
    // index.
    juce::Image::BitmapData data(image, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < data.height; ++y)
        fn(data.getLinePointer(y), data.width * data.pixelStride, y);
}
} // namespace

// ---------------------------------------------------------------------------
// Byte passes

void GlowRenderer::Passes::decayScalar(std::uint8_t* bytes, int count) noexcept
{
    // Every byte, colour and alpha alike, is scaled by 198 / 256.
    for (int i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>((bytes[i] * decayFactor) >> 8);
}

void GlowRenderer::Passes::decayVector(std::uint8_t* bytes, int count) noexcept
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i factor = _mm_set1_epi16(decayFactor);
    int i = 0;
    // Bytes widen to 16-bit lanes; 255 * 198 = 50490 fits unsigned and the logical shift reads it
    // so, matching decayScalar. Leftover bytes go through the scalar loop.
    for (; i + 16 <= count; i += 16)
    {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(v, zero), factor), 8);
        const __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(v, zero), factor), 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + i), _mm_packus_epi16(lo, hi));
    }
    decayScalar(bytes + i, count - i);
}

void GlowRenderer::Passes::accumulateScalar(std::uint8_t* target, const std::uint8_t* source, int count,
                                            int k) noexcept
{
    // Example: target 100, source 200, k = 150 adds 30000 >> 8 = 117, giving 217; sums above 255
    // stop there.
    for (int i = 0; i < count; ++i)
        target[i] = static_cast<std::uint8_t>(std::min(255, target[i] + ((source[i] * k) >> 8)));
}

void GlowRenderer::Passes::accumulateVector(std::uint8_t* target, const std::uint8_t* source, int count,
                                            int k) noexcept
{
    // s * k stays below 65536 for the weights in use (k <= 255), so 16-bit lanes hold it.
    const __m128i zero = _mm_setzero_si128();
    const __m128i weight = _mm_set1_epi16(static_cast<short>(k));
    int i = 0;
    for (; i + 16 <= count; i += 16)
    {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
        const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(s, zero), weight), 8);
        const __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(s, zero), weight), 8);
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(target + i));
        // _mm_adds_epu8 saturates at 255, as std::min does in the scalar version.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + i), _mm_adds_epu8(a, _mm_packus_epi16(lo, hi)));
    }
    accumulateScalar(target + i, source + i, count - i, k);
}

void GlowRenderer::Passes::blurRowScalar(std::uint8_t* out, const std::uint8_t* in, int pixels) noexcept
{
    // Per channel, the edge pixel stands in for its missing neighbour. Example: a channel row 30,
    // 60, 90 gives (30 + 30 + 60) / 3 = 40 first.
    for (int x = 0; x < pixels; ++x)
    {
        const int left = std::max(0, x - 1) * 4, centre = x * 4, right = std::min(pixels - 1, x + 1) * 4;
        for (int c = 0; c < 4; ++c)
            out[centre + c] = static_cast<std::uint8_t>((in[left + c] + in[centre + c] + in[right + c]) / 3);
    }
}

namespace
{
inline __m128i divideSumsByThree(__m128i sums) noexcept
{
    return _mm_mulhi_epu16(sums, _mm_set1_epi16(static_cast<short>(divideByThree)));
}

inline __m128i averageOfThree(__m128i a, __m128i b, __m128i c) noexcept
{
    const __m128i zero = _mm_setzero_si128();
    // Inputs are widened to 16 bits before adding, since a sum reaches 765.
    const __m128i lo = _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero)),
                                     _mm_unpacklo_epi8(c, zero));
    const __m128i hi = _mm_add_epi16(_mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero)),
                                     _mm_unpackhi_epi8(c, zero));
    return _mm_packus_epi16(divideSumsByThree(lo), divideSumsByThree(hi));
}
} // namespace

void GlowRenderer::Passes::blurRowVector(std::uint8_t* out, const std::uint8_t* in, int pixels) noexcept
{
    // Short rows take the scalar path, which also handles one pixel that is its own neighbour on
    // both sides.
    if (pixels < 6)
    {
        blurRowScalar(out, in, pixels);
        return;
    }
    // The edge pixels clamp their outer neighbour; the interior reads both neighbours directly.
    const int bytes = pixels * 4;
    for (int c = 0; c < 4; ++c)
    {
        // The clamped neighbour is the edge pixel itself, so it counts twice.
        out[c] = static_cast<std::uint8_t>((in[c] + in[c] + in[4 + c]) / 3);
        const int last = bytes - 4 + c;
        out[last] = static_cast<std::uint8_t>((in[last - 4] + in[last] + in[last]) / 3);
    }

    int i = 4;
    // Each step reads 16 bytes one pixel left and right of i; stopping at bytes - 4 keeps the
    // right read inside the row, and leftover interior bytes go through the scalar loop.
    for (; i + 16 <= bytes - 4; i += 16)
    {
        const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i - 4));
        const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), averageOfThree(l, m, r));
    }
    for (; i < bytes - 4; ++i)
        out[i] = static_cast<std::uint8_t>((in[i - 4] + in[i] + in[i + 4]) / 3);
}

void GlowRenderer::Passes::blurColumnScalar(std::uint8_t* out, const std::uint8_t* above, const std::uint8_t* centre,
                                            const std::uint8_t* below, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        out[i] = static_cast<std::uint8_t>((above[i] + centre[i] + below[i]) / 3);
}

void GlowRenderer::Passes::blurColumnVector(std::uint8_t* out, const std::uint8_t* above, const std::uint8_t* centre,
                                            const std::uint8_t* below, int count) noexcept
{
    int i = 0;
    for (; i + 16 <= count; i += 16)
    {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(centre + i));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(below + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), averageOfThree(a, b, c));
    }
    blurColumnScalar(out + i, above + i, centre + i, below + i, count - i);
}

// Three rounds of a horizontal then a vertical 3-tap average spread each pixel wider and smoother
// than one round would. Each pass writes over the image, so input rows are copied first.
void GlowRenderer::Passes::blurImage(juce::Image& image, bool vectorised)
{
    if (! image.isValid())
        return;
    juce::Image::BitmapData data(image, juce::Image::BitmapData::readWrite);
    const int w = data.width, h = data.height;
    const int rowBytes = w * 4;
    auto& s = scratch();
    s.growRows(static_cast<size_t>(rowBytes));
    auto* copyA = s.rowA.data();
    auto* copyB = s.rowB.data();

    for (int round = 0; round < 3; ++round)
    {
        for (int y = 0; y < h; ++y)
        {
            auto* row = data.getLinePointer(y);
            // blurRow writes over the row it reads, so it works from the copy.
            std::memcpy(copyA, row, static_cast<size_t>(rowBytes));
            if (vectorised)
                blurRowVector(row, copyA, w);
            else
                blurRowScalar(row, copyA, w);
        }

        // copyA holds the original of the row above (clamped), copyB the original of the current row.
        std::memcpy(copyA, data.getLinePointer(0), static_cast<size_t>(rowBytes));
        // Rows above are already overwritten when row y is blurred, so their originals ride in
        // copyA; the row below is still original and read in place, and the last row uses its own
        // copy as its lower neighbour.
        for (int y = 0; y < h; ++y)
        {
            auto* row = data.getLinePointer(y);
            std::memcpy(copyB, row, static_cast<size_t>(rowBytes));
            const std::uint8_t* below = y + 1 < h ? data.getLinePointer(y + 1) : copyB;
            if (vectorised)
                blurColumnVector(row, copyA, copyB, below, rowBytes);
            else
                blurColumnScalar(row, copyA, copyB, below, rowBytes);
            // copyA now holds this row's original for the next row.
            std::swap(copyA, copyB);
        }
    }
}

void GlowRenderer::decay(juce::Image& image)
{
    // Decay treats every byte alike, so each row is one flat byte run.
    if (image.isValid())
        forEachRow(image, [](std::uint8_t* row, int bytes, int) { Passes::decayVector(row, bytes); });
}

void GlowRenderer::accumulate(juce::Image& target, const juce::Image& source, int k)
{
    if (! target.isValid() || ! source.isValid())
        return;
    // Only the overlap is added, since the scratch trace may be larger than the accumulation
    // image.
    const int w = std::min(target.getWidth(), source.getWidth());
    const int h = std::min(target.getHeight(), source.getHeight());
    juce::Image::BitmapData dst(target, 0, 0, w, h, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData src(source, 0, 0, w, h);
    for (int y = 0; y < h; ++y)
        Passes::accumulateVector(dst.getLinePointer(y), src.getLinePointer(y), w * 4, k);
}

void GlowRenderer::blur(juce::Image& image)
{
    Passes::blurImage(image, true);
}

void GlowRenderer::Passes::upsampleRow(std::uint32_t* out, const std::uint32_t* in, int pixels) noexcept
{
    // Output pixel 2i sits a quarter pixel left of source i, 2i + 1 a quarter right.
    for (int i = 0; i < pixels; ++i)
    {
        // Ends clamp, so the first and last outputs equal their source pixel: (3c + c + 2) >> 2 =
        // c.
        const std::uint32_t c = in[i], l = in[std::max(0, i - 1)], r = in[std::min(pixels - 1, i + 1)];
        out[2 * i] = blendQuarter(c, l);
        out[2 * i + 1] = blendQuarter(c, r);
    }
}

std::uint32_t GlowRenderer::Passes::blendQuarter(std::uint32_t near, std::uint32_t far) noexcept
{
    // (3 near + far + 2) / 4 in each byte, two bytes at a time in 16-bit lanes.
    const std::uint32_t evenNear = near & 0x00ff00ffu, oddNear = (near >> 8) & 0x00ff00ffu;
    const std::uint32_t evenFar = far & 0x00ff00ffu, oddFar = (far >> 8) & 0x00ff00ffu;
    // Each byte sits alone in a 16-bit lane and 3 * 255 + 255 + 2 = 1022 never carries into the
    // next. Example: near 100, far 200 gives (300 + 200 + 2) >> 2 = 125.
    const std::uint32_t even = ((3u * evenNear + evenFar + 0x00020002u) >> 2) & 0x00ff00ffu;
    const std::uint32_t odd = ((3u * oddNear + oddFar + 0x00020002u) >> 2) & 0x00ff00ffu;
    return even | (odd << 8);
}

void GlowRenderer::Passes::blendRows(std::uint32_t* out, const std::uint32_t* nearRow, const std::uint32_t* farRow,
                                     int pixels) noexcept
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i two = _mm_set1_epi16(2);
    int x = 0;
    // Four pixels per step in 16-bit lanes, same formula; leftover pixels use blendQuarter.
    for (; x + 4 <= pixels; x += 4)
    {
        const __m128i n = _mm_loadu_si128(reinterpret_cast<const __m128i*>(nearRow + x));
        const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(farRow + x));
        const auto half = [&](__m128i nn, __m128i ff) {
            const __m128i sum = _mm_add_epi16(_mm_add_epi16(_mm_add_epi16(nn, nn), nn), _mm_add_epi16(ff, two));
            return _mm_srli_epi16(sum, 2);
        };
        const __m128i lo = half(_mm_unpacklo_epi8(n, zero), _mm_unpacklo_epi8(f, zero));
        const __m128i hi = half(_mm_unpackhi_epi8(n, zero), _mm_unpackhi_epi8(f, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(lo, hi));
    }
    for (; x < pixels; ++x)
        out[x] = blendQuarter(nearRow[x], farRow[x]);
}

// Output row 2y blends expanded row y 3:1 with row y - 1, row 2y + 1 with row y + 1, giving
// bilinear weights at quarter-pixel offsets both ways; full must be twice half's size.
void GlowRenderer::Passes::upsample(const juce::Image& half, juce::Image& full)
{
    const int w = half.getWidth(), h = half.getHeight();
    const juce::Image::BitmapData src(half, 0, 0, w, h);
    juce::Image::BitmapData dst(full, juce::Image::BitmapData::writeOnly);
    auto& s = scratch();
    const size_t rowBytes = static_cast<size_t>(2 * w) * 4;
    // Three expanded rows of 2w pixels each live in rowA.
    s.growRows(rowBytes * 3);
    // Three expanded source rows: above, centre and below the one being written.
    auto* rows = reinterpret_cast<std::uint32_t*>(s.rowA.data());
    auto* above = rows;
    auto* centre = rows + 2 * w;
    auto* below = rows + 4 * w;
    const auto expand = [&](int y, std::uint32_t* out) {
        // Source rows clamp at the top and bottom edges.
        upsampleRow(out, reinterpret_cast<const std::uint32_t*>(src.getLinePointer(juce::jlimit(0, h - 1, y))), w);
    };
    // Row 0's upper neighbour is row 0 itself.
    expand(0, above);
    expand(0, centre);
    for (int y = 0; y < h; ++y)
    {
        expand(y + 1, below);
        auto* top = reinterpret_cast<std::uint32_t*>(dst.getLinePointer(2 * y));
        auto* bottom = reinterpret_cast<std::uint32_t*>(dst.getLinePointer(2 * y + 1));
        blendRows(top, centre, above, 2 * w);
        blendRows(bottom, centre, below, 2 * w);
        // The pointers rotate so each source row is expanded once; the old above becomes the next
        // below and is overwritten.
        std::swap(above, centre);
        std::swap(centre, below);
    }
}

void GlowRenderer::composite(State& state, juce::Graphics& g)
{
    // The half-resolution glow is stretched by two with a smooth (bilinear) filter
    // here and placed on whole pixels, so the context only blends it: a transformed
    // draw with filtering costs many times more. The glow is drawn fully opaque: its
    // strength lives in the image itself.
    const int fw = 2 * state.accumulation.getWidth(), fh = 2 * state.accumulation.getHeight();
    // Made only when the size changes; upsample writes every pixel, so it is left uncleared.
    if (! state.fullSize.isValid() || state.fullSize.getWidth() != fw || state.fullSize.getHeight() != fh)
    {
        state.fullSize = juce::Image(juce::Image::ARGB, fw, fh, false, juce::SoftwareImageType());
        ++imagesMade;
    }
    Passes::upsample(state.accumulation, state.fullSize);
    state.fullSizeTiles.rebuild(state.fullSize);
    drawFullSize(state, g);
}

void GlowRenderer::drawFullSize(const State& state, juce::Graphics& g)
{
    state.fullSizeTiles.drawImageAt(g, state.fullSize, juce::roundToInt(state.glowRect.getX()),
                                    juce::roundToInt(state.glowRect.getY()));
}

// ---------------------------------------------------------------------------
// Rendering

float GlowRenderer::traceStrength(const State& state) noexcept
{
    // Floored at 0.01 so trace width and weight keep a minimum even at zero alpha.
    return std::max(state.alpha * state.intensity, 0.01f);
}

int GlowRenderer::accumulateWeight(float u) noexcept
{
    // Example: u = 1 gives 100 - (-50) = 150, u = 0.5 gives 125, the floor 0.01 gives 100.
    return 100 - static_cast<int>(std::trunc(-50.0f * u));
}

juce::Rectangle<float> GlowRenderer::glowRectangle(const State& state, juce::Rectangle<float> plot)
{
    // Example: width 2, spread 0.5, spreadScale 4 give m = 2 + 4 = 6, grown on every side of the
    // plot.
    const float m = state.width + state.width * state.spread * state.spreadScale;
    return { plot.getX() - m, plot.getY() - m, std::max(0.0f, plot.getWidth() + 2.0f * m),
             std::max(0.0f, plot.getHeight() + 2.0f * m) };
}

juce::Point<int> GlowRenderer::halfSize(juce::Rectangle<float> r)
{
    // Half of each side rounded up, kept between 1 and a million, non-finite giving 1. Example:
    // 301 gives 151.
    const auto half = [](float v) {
        const double c = std::ceil(static_cast<double>(v) / 2.0);
        return std::isfinite(c) ? std::max(1, static_cast<int>(std::min(c, 1.0e6))) : 1;
    };
    return { half(r.getWidth()), half(r.getHeight()) };
}

void GlowRenderer::ensureAccumulationImage(State& state, const juce::Path& path, juce::Rectangle<float> glowRect,
                                           int hw, int hh)
{
    // Only a new half size or glow rectangle replaces the image; otherwise the faded content
    // carries on.
    if (state.accumulation.isValid() && state.accumulation.getWidth() == hw && state.accumulation.getHeight() == hh
        && state.glowRect == glowRect)
        return;

    // The new image starts cleared and seeded with one trace, so the first render after a resize
    // shows a glow; settling starts over.
    state.accumulation = juce::Image(juce::Image::ARGB, hw, hh, true, juce::SoftwareImageType());
    ++imagesMade;
    state.glowRect = glowRect;
    state.rendersSinceTrace = 0;
    state.settled = false;
    juce::Graphics g(state.accumulation);
    // Example: intensity 0.5 and width 2 stroke (0.8 + 0.4) * 2 = 2.4 plot units wide.
    strokeTrace(g, path, state.colour, (0.8f + 0.8f * std::max(state.intensity, 0.01f)) * state.width, glowRect);
}

void GlowRenderer::render(State& state, juce::Graphics& g, const juce::Path& path, juce::Rectangle<float> plot,
                          bool lowQuality, double deadline)
{
    // An empty path draws nothing and leaves the state untouched.
    if (path.isEmpty())
        return;

    // Restores the context on every return.
    juce::Graphics::ScopedSaveState saved(g);

    const auto glowRect = glowRectangle(state, plot);
    const auto half = halfSize(glowRect);
    const int hw = half.x, hh = half.y;
    ensureAccumulationImage(state, path, glowRect, hw, hh);
    if (! state.accumulation.isValid())
        return;
    // The glow building up over a curve that stays put takes its trace even past the
    // paint's deadline: the run ends by itself, and cut short on a slow machine it would
    // leave the view at rest with no glow at all.
    const bool samePath = state.lastRenderedPath == path;
    if (! samePath)
        state.lastRenderedPath = path;
    // Build-up runs only while the path matches the last render and the image has not settled or a
    // transition is counting down.
    const bool buildingUp = ! lowQuality && samePath && (! state.settled || state.transitionCounter > 0);
    // Otherwise a trace is taken only before the deadline; low quality never traces and only lets
    // the glow fade.
    const bool traceNow = ! lowQuality && (buildingUp || platform::getMillisecondCounterHiRes() < deadline);
    state.lastRenderTraced = traceNow;
    state.lastRenderBuilding = buildingUp;
    if (! traceNow && ! hasVisibleGlow(state))
    {
        // Faded to nothing: decaying, blurring and drawing an empty image changes no pixel.
        if (state.transitionCounter > 0)
            --state.transitionCounter;
        return;
    }

    const float u = traceStrength(state);
    // The last trace used this exact path, colour, width and strength.
    const bool tracedBefore = state.settledColour == state.colour && state.settledWidth == state.width
                              && state.settledStrength == u && state.settledPath == path;
    const bool sameTrace = traceNow && state.fullSize.isValid() && tracedBefore;
    // Settled and unchanged: the cached full-size image is drawn again with no decay, trace or
    // blur.
    if (sameTrace && state.settled)
    {
        if (! g.getClipBounds().isEmpty())
            drawFullSize(state, g);
        state.rendersSinceTrace = 0;
        if (state.transitionCounter > 0)
            --state.transitionCounter;
        return;
    }
    // Unsettled from here until the comparison below shows the image stopped changing.
    state.settled = false;
    if (traceNow)
    {
        // Kept to tell whether this render still changes the image.
        const juce::Image::BitmapData data(state.accumulation, juce::Image::BitmapData::readOnly);
        const size_t rowBytes = static_cast<size_t>(data.width * data.pixelStride);
        state.previousBytes.resize(rowBytes * static_cast<size_t>(data.height));
        for (int y = 0; y < data.height; ++y)
            std::memcpy(state.previousBytes.data() + rowBytes * static_cast<size_t>(y), data.getLinePointer(y), rowBytes);
    }
    bool unchanged = false;
    double t = nowMs();
    std::array<double, numPhases> spent {};

    // Runs on every render reaching here, so one without a trace only fades the glow.
    decay(state.accumulation);
    double t1 = nowMs();
    spent[phaseDecay] = t1 - t;
    t = t1;

    if (traceNow)
    {
        auto& trace = scratch().traceImage(hw, hh);
        // Only the corner in use is cleared and clipped, since the scratch image may be larger.
        trace.clear({ 0, 0, hw, hh });
        {
            juce::Graphics tg(trace);
            tg.reduceClipRegion(0, 0, hw, hh);
            // Width here follows traceStrength, alpha included, unlike the seed stroke.
            strokeTrace(tg, path, state.colour, (0.8f + 0.8f * u) * state.width, glowRect);
        }
        t1 = nowMs();
        spent[phaseTrace] = t1 - t;
        t = t1;

        accumulate(state.accumulation, trace, accumulateWeight(u));
        t1 = nowMs();
        spent[phaseAccumulate] = t1 - t;
        t = t1;

        blur(state.accumulation);
        state.rendersSinceTrace = 0;

        // Starts true only for a repeated trace, then every byte must equal the snapshot: decay
        // balanced by the same trace and blur.
        unchanged = sameTrace;
        {
            const juce::Image::BitmapData data(state.accumulation, juce::Image::BitmapData::readOnly);
            const size_t rowBytes = static_cast<size_t>(data.width * data.pixelStride);
            for (int y = 0; y < data.height && unchanged; ++y)
                unchanged = std::memcmp(state.previousBytes.data() + rowBytes * static_cast<size_t>(y),
                                        data.getLinePointer(y), rowBytes) == 0;
        }
        state.settledPath = path;
        state.settledColour = state.colour;
        state.settledWidth = state.width;
        state.settledStrength = u;
    }
    else
    {
        // Counts renders that only faded.
        ++state.rendersSinceTrace;
    }
    // phaseBlur's time also covers the comparison; without a trace it is near zero.
    t1 = nowMs();
    spent[phaseBlur] = t1 - t;
    t = t1;

    // An empty clip skips upsampling and drawing, and the state cannot settle.
    const bool drawn = ! g.getClipBounds().isEmpty();
    if (drawn)
        composite(state, g);
    // Settled only once the stretched image shows the unchanged glow.
    state.settled = unchanged && drawn;
    spent[phaseComposite] = nowMs() - t;

    // Totals grow across renders until reportPhaseTimes clears them.
    for (int i = 0; i < numPhases; ++i)
        phaseTimes.totalsMs[static_cast<size_t>(i)] += spent[static_cast<size_t>(i)];
    reportPhaseTimes();

    // Each path that returns counts the transition down by one.
    if (state.transitionCounter > 0)
        --state.transitionCounter;
}

int GlowRenderer::getImagesMade() noexcept
{
    return imagesMade;
}

const char* GlowRenderer::phaseName(int phase) noexcept
{
    // Out-of-range phases give an empty name.
    return phase >= 0 && phase < numPhases ? phaseNames[phase] : "";
}

GlowRenderer::PhaseTimes GlowRenderer::getPhaseTimes() noexcept
{
    return phaseTimes;
}

// The render that reaches reportInterval clears totals and count together, so getPhaseTimes covers
// only the renders since.
void GlowRenderer::reportPhaseTimes() noexcept
{
    // A window closes every reportInterval renders; the figures are kept, not printed.
    if (++phaseTimes.renders >= reportInterval)
        phaseTimes = {};
}
} // namespace ui_core
