/*
 * Checks the glow at two levels: the byte passes (truncating decay, weighted saturating
 * accumulate, three-round box blur, stretch by two and row blend) against hand-computed numbers,
 * with each vectorised pass held byte for byte to its plain one, and whole renders into a
 * GlowRenderer::State, which carries the accumulation image, the transition counter and the
 * settled flag from one render to the next. The helpers build software ARGB images and read or
 * write raw bytes through BitmapData, so every expectation is on stored bytes. A render deadline
 * of 1e18 leaves time to trace, while -1 puts a render past its deadline.
 */
#include "widgets/GlowRenderer.h"

#include "platform/System.h"

#include <gtest/gtest.h>

#include <random>

using ui_core::GlowRenderer;

namespace
{
// Fills every byte of every pixel, alpha included, with value; the software image type gives
// BitmapData plain memory, and the fill goes line by line, w * 4 bytes each, because a line's
// stride may be longer than its pixels.
juce::Image solid(int w, int h, std::uint8_t value)
{
    juce::Image image(juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    juce::Image::BitmapData data(image, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < h; ++y)
        std::memset(data.getLinePointer(y), value, static_cast<size_t>(w * 4));
    return image;
}

// channel is a raw byte offset within the pixel's memory, not a named colour component.
std::uint8_t byteAt(const juce::Image& image, int x, int y, int channel)
{
    const juce::Image::BitmapData data(image, 0, 0, image.getWidth(), image.getHeight());
    return data.getPixelPointer(x, y)[channel];
}

void setByte(juce::Image& image, int x, int y, int channel, std::uint8_t v)
{
    juce::Image::BitmapData data(image, juce::Image::BitmapData::readWrite);
    data.getPixelPointer(x, y)[channel] = v;
}

// Copies only width * 4 bytes of each line, leaving out any padding past them, so two images
// compare equal byte for byte whatever their line stride.
std::vector<std::uint8_t> bytesOf(const juce::Image& image)
{
    const juce::Image::BitmapData data(image, 0, 0, image.getWidth(), image.getHeight());
    std::vector<std::uint8_t> out;
    for (int y = 0; y < data.height; ++y)
        out.insert(out.end(), data.getLinePointer(y), data.getLinePointer(y) + data.width * 4);
    return out;
}

// A fixed seed gives the same bytes on every run, so a mismatch between plain and vectorised
// passes can be reproduced; each byte is the low eight bits of one draw.
juce::Image randomImage(int w, int h, unsigned seed)
{
    auto image = solid(w, h, 0);
    std::mt19937 rng(seed);
    juce::Image::BitmapData data(image, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < w * 4; ++i)
            data.getLinePointer(y)[i] = static_cast<std::uint8_t>(rng() & 0xff);
    return image;
}
} // namespace

// The cases fit a multiply by about 0.77 per frame with the result truncated: 255 gives 197 then
// 152, 128 gives 99 then 76, and 1 drops straight to 0, so a faint glow dies out instead of
// lingering. The reads come from opposite corners and different bytes, so the pass must cover the
// whole image.
TEST(GlowRendererBytes, DecayFollowsTheFactorPerFrame)
{
    struct Case { std::uint8_t from; std::uint8_t once; std::uint8_t twice; };
    for (const auto c : { Case { 255, 197, 152 }, Case { 1, 0, 0 }, Case { 128, 99, 76 }, Case { 0, 0, 0 } })
    {
        auto image = solid(5, 3, c.from);
        GlowRenderer::decay(image);
        EXPECT_EQ(byteAt(image, 4, 2, 3), c.once) << int(c.from);
        GlowRenderer::decay(image);
        EXPECT_EQ(byteAt(image, 0, 0, 0), c.twice) << int(c.from);
    }
}

TEST(GlowRendererBytes, AccumulateWeighsTheTraceAndSaturatesEveryChannel)
{
    // 200 plus 255 * 150 / 256 = 149 would be 349, so each of the four bytes must clamp at 255
    // rather than wrap.
    auto target = solid(4, 2, 200);
    const auto source = solid(4, 2, 255);
    GlowRenderer::accumulate(target, source, 150);
    for (int channel = 0; channel < 4; ++channel)
        EXPECT_EQ(byteAt(target, 3, 1, channel), 255);

    auto low = solid(4, 2, 10);
    GlowRenderer::accumulate(low, solid(4, 2, 100), 135);
    // Below saturation the weighted trace is truncated: 100 * 135 / 256 = 52, so the byte goes
    // from 10 to 62.
    EXPECT_EQ(byteAt(low, 0, 0, 3), 10 + (100 * 135) / 256);
}

TEST(GlowRendererBytes, WeightsAndTraceWidthFollowIntensityAndAlpha)
{
    struct Case { float intensity; float alpha; float u; int k; };
    // A full-alpha intensity of 0.716 passes through as strength 0.716 and weight 135, while zero
    // intensity and zero alpha both land on the same floor, strength 0.01 and weight 100, so a
    // trace never gets weight zero.
    for (const auto c : { Case { 0.716f, 1.0f, 0.716f, 135 }, Case { 0.0f, 1.0f, 0.01f, 100 },
                          Case { 0.5f, 0.0f, 0.01f, 100 } })
    {
        GlowRenderer::State state;
        state.intensity = c.intensity;
        state.alpha = c.alpha;
        EXPECT_FLOAT_EQ(GlowRenderer::traceStrength(state), c.u);
        EXPECT_EQ(GlowRenderer::accumulateWeight(c.u), c.k);
    }
}

TEST(GlowRendererBytes, BlurSpreadsOnePixelThreePixelsAtMost)
{
    auto image = solid(15, 15, 0);
    for (int channel = 0; channel < 4; ++channel)
        setByte(image, 7, 7, channel, 255);
    // Three rounds of a truncating three-tap mean take a lone 255 along a row to 85, then 28 56 85
    // 56 28, then 9 28 56 65 56 28 9, so nothing reaches past three pixels; the same rounds down
    // the column turn the centre's 65 into 16 and the neighbour's 56 into 14.
    GlowRenderer::blur(image);

    EXPECT_EQ(byteAt(image, 7, 7, 3), 16);
    EXPECT_EQ(byteAt(image, 6, 7, 3), 14);
    EXPECT_EQ(byteAt(image, 7, 8, 0), 14);
    for (int d = 4; d <= 7; ++d)
    {
        EXPECT_EQ(byteAt(image, 7 + d, 7, 3), 0);
        EXPECT_EQ(byteAt(image, 7, 7 - d, 3), 0);
    }
    // The 9 at the row's end, spread by three vertical rounds, is 0 three rows out, which is why
    // the corners at three pixels diagonally stay dark.
    EXPECT_EQ(byteAt(image, 4, 4, 3), 0);
    EXPECT_EQ(byteAt(image, 10, 4, 3), 0);
    EXPECT_EQ(byteAt(image, 4, 10, 3), 0);
    EXPECT_EQ(byteAt(image, 10, 10, 3), 0);
}

TEST(GlowRendererBytes, OnePixelWideImageBlursVerticallyOnly)
{
    auto column = solid(1, 9, 0);
    setByte(column, 0, 4, 3, 255);
    GlowRenderer::blur(column);

    auto reference = solid(1, 9, 0);
    setByte(reference, 0, 4, 3, 255);
    // The vertical passes alone, three rounds: the same numbers a 1-D blur gives.
    int v[9] = { 0, 0, 0, 0, 255, 0, 0, 0, 0 };
    // The reference clamps at the column's ends; with that rule a one-pixel row averages a pixel
    // with itself, (3v)/3 = v, so the horizontal rounds leave the column as it was.
    for (int round = 0; round < 3; ++round)
    {
        int out[9];
        for (int i = 0; i < 9; ++i)
            out[i] = (v[std::max(0, i - 1)] + v[i] + v[std::min(8, i + 1)]) / 3;
        std::copy(out, out + 9, v);
    }
    for (int y = 0; y < 9; ++y)
        EXPECT_EQ(byteAt(column, 0, y, 3), v[y]) << y;
}

TEST(GlowRendererBytes, VectorisedPassesMatchThePlainOnes)
{
    // Sizes such as 1x1 and odd widths give byte counts that leave remainders after any
    // whole-block loop, so the vectorised tails are compared too; the seed offsets keep the three
    // buffers different.
    for (const auto size : { juce::Point<int>(1, 1), juce::Point<int>(5, 3), juce::Point<int>(7, 4),
                             juce::Point<int>(33, 17), juce::Point<int>(265, 40) })
    {
        for (unsigned seed = 1; seed <= 3; ++seed)
        {
            auto a = randomImage(size.x, size.y, seed);
            auto b = a.createCopy();
            GlowRenderer::Passes::blurImage(a, false);
            GlowRenderer::Passes::blurImage(b, true);
            EXPECT_EQ(bytesOf(a), bytesOf(b)) << size.x << "x" << size.y;

            auto bytes = bytesOf(randomImage(size.x, size.y, seed + 10));
            auto plain = bytes, vector = bytes;
            GlowRenderer::Passes::decayScalar(plain.data(), static_cast<int>(plain.size()));
            GlowRenderer::Passes::decayVector(vector.data(), static_cast<int>(vector.size()));
            EXPECT_EQ(plain, vector);

            const auto source = bytesOf(randomImage(size.x, size.y, seed + 20));
            // Weights 100, 135 and 150 cover the floor weight, the one for intensity 0.716, and
            // the one used in the saturation test.
            for (int k : { 100, 135, 150 })
            {
                auto p = bytes, v = bytes;
                GlowRenderer::Passes::accumulateScalar(p.data(), source.data(), static_cast<int>(p.size()), k);
                GlowRenderer::Passes::accumulateVector(v.data(), source.data(), static_cast<int>(v.size()), k);
                EXPECT_EQ(p, v);
            }
        }
    }
    // The division by three through a multiply and shift is exact over every sum a pass makes.
    for (int sum = 0; sum <= 765; ++sum)
        ASSERT_EQ((sum * 21846) >> 16, sum / 3) << sum;
}

TEST(GlowRendererRender, GlowRectangleOfAnEmptyPlot)
{
    GlowRenderer::State state;
    state.width = 1.0f;
    state.spread = 4.0f;
    state.spreadScale = 1.0f; // margin 5
    // The empty rectangle at (20, 30) grows by the margin on every side, to 10 by 10 from (15,
    // 25); halfSize halves each side to 5.
    const auto r = GlowRenderer::glowRectangle(state, { 20.0f, 30.0f, 0.0f, 0.0f });
    EXPECT_EQ(r, juce::Rectangle<float>(15.0f, 25.0f, 10.0f, 10.0f));
    EXPECT_EQ(GlowRenderer::halfSize(r), juce::Point<int>(5, 5));
}

TEST(GlowRendererRender, EmptyPathChangesNothing)
{
    GlowRenderer::State state;
    state.transitionCounter = 30;
    juce::Image canvas(juce::Image::ARGB, 50, 50, true);
    juce::Graphics g(canvas);
    // The phase counters are shared by all renders, so the test compares the count before and
    // after rather than an absolute value.
    const auto before = GlowRenderer::getPhaseTimes().renders;
    GlowRenderer::render(state, g, juce::Path(), { 0, 0, 50, 50 }, false, 1.0e18);
    // An empty path returns before any work: no accumulation image is made and the transition
    // counter stays at 30.
    EXPECT_FALSE(state.accumulation.isValid());
    EXPECT_EQ(state.transitionCounter, 30);
    EXPECT_EQ(GlowRenderer::getPhaseTimes().renders, before);
}

TEST(GlowRendererRender, RendersPrintNothingAndCountDownTheTransition)
{
    GlowRenderer::State state;
    state.colour = juce::Colours::green;
    state.width = 2.0f;
    state.intensity = 0.5f;
    state.spread = 3.0f;
    state.transitionCounter = 30;
    juce::Path path;
    path.startNewSubPath(10, 50);
    path.lineTo(90, 50);
    juce::Image canvas(juce::Image::ARGB, 100, 100, true);
    juce::Graphics g(canvas);

    testing::internal::CaptureStdout();
    // A deadline of 1e18 is never reached, so every render may trace; twice the report interval
    // passes any reporting point at least once, yet captured stdout must stay empty and the
    // counter of 30 must reach 0.
    for (int i = 0; i < 2 * GlowRenderer::reportInterval; ++i)
        GlowRenderer::render(state, g, path, { 0, 0, 100, 100 }, false, 1.0e18);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(state.transitionCounter, 0);

    // The glow reaches beside the stroke: a few pixels above the line.
    EXPECT_GT(canvas.getPixelAt(50, 44).getAlpha(), 0);
    EXPECT_EQ(canvas.getPixelAt(50, 5).getAlpha(), 0);
}

TEST(GlowRendererRender, WithoutTraceTheGlowOnlyFades)
{
    GlowRenderer::State state;
    state.colour = juce::Colours::white;
    state.width = 3.0f;
    state.intensity = 1.0f;
    state.spread = 2.0f;
    juce::Path path;
    path.startNewSubPath(10, 30);
    path.lineTo(50, 30);
    juce::Image canvas(juce::Image::ARGB, 60, 60, true);
    juce::Graphics g(canvas);

    // Brightest byte of the accumulation over all channels, read fresh at each call.
    const auto peak = [&] {
        const auto bytes = bytesOf(state.accumulation);
        return *std::max_element(bytes.begin(), bytes.end());
    };
    GlowRenderer::render(state, g, path, { 0, 0, 60, 60 }, false, 1.0e18);
    const auto lit = peak();
    EXPECT_GT(lit, 0);
    EXPECT_TRUE(state.lastRenderTraced);
    // Past the deadline a curve that moved takes no new trace: its glow decays...
    juce::Path moved;
    moved.startNewSubPath(10, 34);
    moved.lineTo(50, 34);
    GlowRenderer::render(state, g, moved, { 0, 0, 60, 60 }, false, -1.0);
    EXPECT_LT(peak(), lit);
    EXPECT_FALSE(state.lastRenderTraced);
    EXPECT_FALSE(state.lastRenderBuilding);
    // ...while the glow building up over a curve that stays put still takes it.
    GlowRenderer::render(state, g, moved, { 0, 0, 60, 60 }, false, -1.0);
    EXPECT_TRUE(state.lastRenderTraced);
    EXPECT_TRUE(state.lastRenderBuilding);
    // In low quality: decay without new traces.
    for (int i = 0; i < 40; ++i)
        GlowRenderer::render(state, g, moved, { 0, 0, 60, 60 }, true, 1.0e18);
    // Forty truncating decays at about 0.77 each take even 255 down to 0.
    EXPECT_EQ(peak(), 0);
    EXPECT_FALSE(state.lastRenderTraced);
}

TEST(GlowRendererBytes, StretchByTwoIsSmoothAndItsFastRowsMatchThePlainOnes)
{
    // A flat image stays flat; a single lit pixel spreads over a 4 x 4 block.
    auto flat = solid(7, 5, 90);
    juce::Image full(juce::Image::ARGB, 14, 10, false, juce::SoftwareImageType());
    // upsample doubles both sides; a flat source must give the same 90 everywhere, checked on byte
    // 2.
    GlowRenderer::Passes::upsample(flat, full);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 14; ++x)
            ASSERT_EQ(byteAt(full, x, y, 2), 90);

    auto dot = solid(5, 5, 0);
    for (int channel = 0; channel < 4; ++channel)
        setByte(dot, 2, 2, channel, 160);
    juce::Image big(juce::Image::ARGB, 10, 10, false, juce::SoftwareImageType());
    GlowRenderer::Passes::upsample(dot, big);
    // Each axis weights the nearer source pixel 3/4 and the farther 1/4 with +2 rounding: the lit
    // 160 gives (3*160+2)>>2 = 120 across and 90 down; an output whose nearer pixel is dark but
    // whose far one is lit gets 40 then 30; output 2 has no lit neighbour and stays 0, so the dot
    // covers outputs 3 to 6.
    EXPECT_EQ(byteAt(big, 4, 4, 3), (3 * ((3 * 160 + 2) >> 2) + 2) >> 2);
    EXPECT_EQ(byteAt(big, 3, 4, 3), (3 * ((160 + 2) >> 2) + 2) >> 2);
    EXPECT_EQ(byteAt(big, 2, 4, 3), 0);

    const auto a = bytesOf(randomImage(37, 1, 5)), b = bytesOf(randomImage(37, 1, 6));
    std::vector<std::uint32_t> nearRow(37), farRow(37), fast(37), plain(37);
    std::memcpy(nearRow.data(), a.data(), a.size());
    std::memcpy(farRow.data(), b.data(), b.size());
    // 37 pixels is an odd count, so the fast blend's remainder is checked against blendQuarter
    // applied pixel by pixel.
    GlowRenderer::Passes::blendRows(fast.data(), nearRow.data(), farRow.data(), 37);
    for (size_t i = 0; i < 37; ++i)
        plain[i] = GlowRenderer::Passes::blendQuarter(nearRow[i], farRow[i]);
    EXPECT_EQ(fast, plain);
}

TEST(GlowRendererRender, AStillCurveSettlesAndThenOnlyDrawsWhatItWouldHaveComputed)
{
    GlowRenderer::State state;
    state.colour = juce::Colours::orange;
    state.width = 2.0f;
    state.intensity = 0.7f;
    state.spread = 4.0f;
    juce::Path path;
    path.startNewSubPath(10, 60);
    path.quadraticTo(50, 5, 90, 60);
    const juce::Rectangle<float> plot(0, 0, 100, 100);
    // Each call draws on a fresh transparent canvas, so the image holds that render alone while
    // state carries the accumulation from call to call.
    const auto renderOnce = [&](const juce::Path& p) {
        juce::Image canvas(juce::Image::ARGB, 100, 100, true);
        juce::Graphics g(canvas);
        GlowRenderer::render(state, g, p, plot, false, 1.0e18);
        return canvas;
    };

    int renders = 0;
    for (; ! state.settled && renders < 400; ++renders)
        renderOnce(path);
    ASSERT_TRUE(state.settled) << "no fixed point after " << renders << " renders";

    // The settled render draws exactly what the full computation gives.
    const auto quick = renderOnce(path);
    // Clearing settled forces the full computation for comparison; that render must reach the same
    // fixed point and settle again at once.
    state.settled = false;
    const auto computed = renderOnce(path);
    EXPECT_TRUE(state.settled);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(quick.getPixelAt(x, y).getARGB(), computed.getPixelAt(x, y).getARGB()) << x << "," << y;

    // A moved curve, or another colour, computes again.
    juce::Path moved(path);
    moved.applyTransform(juce::AffineTransform::translation(0.0f, 5.0f));
    // A 5-pixel shift must leave the settled state and settle again within a few renders more than
    // the first time took; a colour change must also leave it.
    renderOnce(moved);
    EXPECT_FALSE(state.settled);
    for (int i = 0; i < renders + 5 && ! state.settled; ++i)
        renderOnce(moved);
    ASSERT_TRUE(state.settled);
    state.colour = juce::Colours::cyan;
    renderOnce(moved);
    EXPECT_FALSE(state.settled);
}
